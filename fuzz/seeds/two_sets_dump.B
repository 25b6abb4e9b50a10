:dump_data
:setup
number_of_coordinate_sets=2
minutes=30
:esetup
:object_data
:object
id=1
type=star destroyer
name=A name longer than sixteen
cargo=Parts
coords0=100 -200 300
coords1=-1 65535 65536
reaction=friend
appearing=2
formation=4
:eobject
:object
type=planet14
reaction=default
:eobject
:eobject_data
:briefing_setup
map_top=1 2 3
map_bot=-4 -5 -6
map_style=surface
clock_period=-1
:ebriefing_setup
:page_data
:page
view_coord_set=1
:commands
clear_text=0
header=1 0
main=2 1
center=3 100 200
zoom=4 50 50
clear_ids=5
a_id=6 0
b_id=6 1
c_id=6 2
d_id=6 3
clear_tags=7
a_tag=8 0 10 20
b_tag=8 1 10 20
c_tag=8 2 10 20
d_tag=8 3 10 20
end_cmds=9
:ecommands
:epage
:page
:commands
end_cmds=1
:ecommands
:epage
:epage_data
:efile
