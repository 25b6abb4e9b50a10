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
map_top=-6000 6000 0
map_bot=6000 -6000 0
map_set=0 0 0
full_top=-8000 8000 0
full_bot=8000 -8000 0
map_style=space
clock_period=4
:ebriefing_setup

**********************************************
:page_data
:page
view_coord_set=0
:commands
clear_text=0
header=0, 0
main=0, 1
end_cmds=60
:ecommands
:epage

:page
view_coord_set=0
:commands
clear_text=0
clear_ids=0
clear_tags=0
header=0, 2
center=0, 0, 0
zoom=0, 20, 20
a_id=10, 0
b_id=10, 1
main=10, 3
c_id=40, 2
a_tag=40, 0, 4000, -1000
zoom=60, 40, 40
d_id=60, 3
b_tag=60, 1, 3000, -200
main=60, 4
end_cmds=120
:ecommands
:epage
:epage_data

:tag_data
tag=Devastator
tag=Interceptor screen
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
