:setup
number_of_coordinate_sets=1
minutes=5
:esetup
:object_data
:object
type=xwing
name=ALPHA
cargo=FOOD
coords0=5 -5 0
reaction=foe
appearing=3
formation=1
:eobject
:eobject_data
:briefing_setup
map_top=10 20 30
map_bot=-10 -20 -30
map_set=0 0 0
full_top=100 200 300
full_bot=-100 -200 -300
map_style=space
clock_period=8
:ebriefing_setup
:page_data
:page
view_coord_set=0
:commands
header=0 7
end_cmds=10
:ecommands
:epage
:epage_data
:tag_data
tag=BASE
:etag_data
:text_data
text
F^LY

:etext_data
:efile
