:setup
number_of_coordinate_sets=1
minutes=5
:esetup
:object_data
:object
type=awing
name=RED ONE
cargo=NONE
coords0=10 -20 30
coords1=1 2 3
reaction=friend
appearing=2
formation=3
:eobject
:eobject_data
:briefing_setup
map_top=-1000 2000 0
map_bot=1 1 1
map_set=2 2 2
full_top=3 3 3
full_bot=4 4 4
map_style=surface
clock_period=9
:ebriefing_setup
:page_data
:page
view_coord_set=0
:commands
header=0 7
b_id=4 0
end_cmds=20
:ecommands
:epage
:epage_data
:tag_data
tag=DOCK
:etag_data
:text_data
text
Go ^now^

:etext_data
:dump_data
