:setup
number_of_coordinate_sets=1
:esetup
:object_data
:object
type=xwing
name=Red 1
coords0=0 0 0
:eobject
:object
type=corvette
coords0=4600 0 0
:eobject
:object
type=nav buoy
name=NB 1
coords0=0 3500 0
:eobject
:eobject_data
:briefing_setup
map_top=2 2 12
map_bot=152 2 198
map_set=14 2 150
clock_period=40
:ebriefing_setup
:page_data
:page
view_coord_set=0
:commands
a_id=0 0
b_id=0 1
c_id=10 2
center=10 0 1000
a_tag=20 0 0 -3000
b_tag=20 1 -4800 0
c_tag=20 0 3800 0
d_id=30 1
center=30 -4000 0
end_cmds=40
:ecommands
:epage
:epage_data
:tag_data
tag=Rendezvous
tag=Hyperspace point
:etag_data
:text_data
:etext_data
:efile
