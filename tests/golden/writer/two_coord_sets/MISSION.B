:setup
number_of_coordinate_sets=2
minutes=-3
:esetup
:briefing_setup
map_top=1 2 3
map_bot=-1 -2 -3
map_set=4 5 6
full_top=7 8 9
full_bot=-7 -8 -9
map_style=surface
clock_period=12
:ebriefing_setup
:object_data
:object
type=tie fighter
name=ABCDEFGHIJKLMNOP
cargo=spare parts
coords0=100 200 300
coords1=-100 -200 -300
reaction=friend
appearing=2
formation=4
:eobject
:object
type=star destroyer
name=IMPERATOR
coords0=1 1 1
coords1=2 2 2
:eobject
:eobject_data
:page_data
:page
view_coord_set=1
:commands
center=0 10 20
a_tag=5 1 2 3
clear_text=6
end_cmds=9
:ecommands
:epage
:page
view_coord_set=0
:commands
zoom=1 300 400
:ecommands
:epage
:epage_data
:tag_data
tag=ONE
tag=TWO
:etag_data
:text_data
text
Red ^alert^!

text=Two

:etext_data
