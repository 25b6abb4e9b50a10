:setup
number_of_coordinate_sets=1
:esetup
:object_data
:object
type=xwing
name=Red 1
:eobject
:eobject_data
:briefing_setup
map_top=2 2 12
map_bot=152 2 198
map_set=14 2 150
full_top=4 4 16
full_bot=20 4 44
clock_period=20
:ebriefing_setup
:page_data
:page
view_coord_set=0
:commands
header=0 1
main=0 2
header=10 2
header=12 4
header=14 5
header=16 6
end_cmds=20
:ecommands
:epage
:page
view_coord_set=0
:commands
header=0 1
main=0 3
main=5 3
end_cmds=20
:ecommands
:epage
:epage_data
:tag_data
:etag_data
:text_data
text
Operation ^DARK^ HARBOUR

text
Red Squadron escorts the corvette Tantive to the 
hyperspace point beyond nav buoy NB 1.

text
The corvette is running silent. Stay within two 
kilometres of her and answer no hail until the 
navigation computer has the jump plotted. Imperial 
patrols are expected near the buoy.

text
FIRSTROW$SECONDROW

text
>XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX

text
XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX

:etext_data
:efile
