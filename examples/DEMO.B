:setup
number_of_coordinate_sets=1
minutes=12
:esetup

**********************************************
:object_data
:object
type=xwing
name=Red 1
cargo=Pilots
coords0=-2000 0 0
reaction=friend
appearing=3
formation=1
:eobject

:object
type=corvette
name=Tantive
cargo=Diplomats
coords0=0 500 0
reaction=friend
:eobject

:object
type=star destroyer
name=Devastator
cargo=Stormtroopers
coords0=4000 -1000 250
reaction=foe
:eobject

:object
type=tie fighter
name=Alpha
coords0=3000, -200, 0
reaction=foe
appearing=6
formation=2
:eobject

:object
type=nav buoy
name=NB 1
coords0=-4000 0 0
:eobject
:eobject_data

:briefing_setup
map_top=2 2 12
map_bot=152 2 198
map_set=14 2 150
full_top=4 4 16
full_bot=20 4 196
map_style=space
clock_period=180
:ebriefing_setup

**********************************************
:page_data
:page
view_coord_set=0
:commands
clear_text=0
clear_ids=0
clear_tags=0
header=0, 1
main=0, 2
center=0, 500, 0
zoom=0, 18, 18
a_id=10, 0
b_id=20, 1
d_id=30, 4
c_id=60, 2
a_tag=60, 0, 4000, -1000
main=60, 5
center=100, 3500, -600
zoom=100, 48, 48
b_tag=110, 1, 3000, -200
d_id=110, 3
end_cmds=180
:ecommands
:epage

:page
view_coord_set=0
:commands
clear_text=0
header=0, 3
main=0, 4
end_cmds=0
:ecommands
:epage
:epage_data

:tag_data
tag=Devastator
tag=TIE screen
:etag_data

:text_data
text
Operation ^DARK HARBOUR^, part one

text
Red Squadron is to escort the corvette ^Tantive^ 
to the hyperspace point beyond nav buoy NB 1.

text
MISSION BRIEFING

text
The corvette is running silent.  Stay in formation 
and keep your speed down until the ^Tantive^ jumps.

text
The star destroyer ^Devastator^ is closing fast, 
and a wing of TIE fighters is already in the area. 
Engage the fighters only if they attack.

:etext_data

:dump_data
:efile
