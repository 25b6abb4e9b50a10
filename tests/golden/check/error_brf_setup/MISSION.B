:setup
number_of_coordinate_sets=1
minutes=5
:esetup
:briefing_setup
map_top=1 2
map_bot=4 5 6
