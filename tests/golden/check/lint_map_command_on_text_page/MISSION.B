:setup
number_of_coordinate_sets=1
:esetup
:object_data
:object
type=xwing
name=Red 1
coords0=1500 0 0
:eobject
:eobject_data
:briefing_setup
map_top=2 2 12
map_bot=152 2 198
map_set=14 2 150
full_top=4 4 16
full_bot=20 4 196
clock_period=20
:ebriefing_setup
:page_data
:page
view_coord_set=0
:commands
a_id=0 0
zoom=10 60 60
end_cmds=20
:ecommands
:epage
:page
view_coord_set=0
:commands
header=0 1
a_id=0 0
center=5 100 100
zoom=5 20 20
b_tag=10 0 0 0
end_cmds=20
:ecommands
:epage
:epage_data
:tag_data
tag=Base
:etag_data
:text_data
text
Second page

:etext_data
:efile
