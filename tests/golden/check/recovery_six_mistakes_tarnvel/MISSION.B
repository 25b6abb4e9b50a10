:setup
number_of_coordinate_sets=1
minutes=5
:esetup
:object_data
:object
type=xwing
nmae=Red 1
coords0=0 0 0
:eobject
:object
type=corvete
name=Tantive
coords0=500 0 0
:object
type=nav buoy
name=NB 1
coords0=-40000 0 0
:eobject
:eobject_data
:briefing_setup
map_top=2 2 12
map_bot=152 2 198
map_set=14 2 150
full_top=4 4 16
full_bot=20 4 44
:ebriefing_setup
:page_data
:page
view_coord_set=0
:commands
header=0 1
main=0 2
end_cmds=0
:epage
:page
view_coord_set=0
:commands
header=0 1
main=0 2
end_cmds=0
:ecommands
:epage
:epage_data
:tag_data
:etag_data
:text_data
text
Operation ^DARK^ HARBOUR

text
The corvette is running silent. Stay within two 
kilometres of her and answer no hail until the 
navigation computer has the jump plotted. Imperial 
patrols are expected near the buoy.

:etext_data
:efile
