:setup
number_of_coordinate_sets=2
minutes=8
:esetup

:object_data
:object
type=ywing
name=Gold 1
cargo=Torpedoes
coords0=-1500 0 0
coords1=-1000 200 0
reaction=friend
appearing=2
formation=1
:eobject

:object
type=container
name=Depot
coords0=2000 -500 0
coords1=2500 -500 0
reaction=foe
:eobject
:eobject_data

:briefing_setup
map_top=-4000 4000 0
map_bot=4000 -4000 0
map_set=0 0 0
full_top=-6000 6000 0
full_bot=6000 -6000 0
map_style=surface
clock_period=40
:ebriefing_setup

:page_data
:page
view_coord_set=0
:commands
clear_text=0
header=0, 1
main=0, 2
a_id=10, 0
b_id=10, 1
a_tag=15, 0, 2500, -500
center=20, 2500, -500
zoom=20, 30, 30
end_cmds=40
:ecommands
:epage

:page
view_coord_set=1
:commands
clear_ids=0
clear_tags=0
end_cmds=0
:ecommands
:epage
:epage_data

:tag_data
tag=Supply depot
:etag_data

:text_data
text
Operation ^IRON GATE^ begins

text
Gold Group strikes the supply depot 
before its escort arrives.

:etext_data
:efile
