:SETUP
number_of_coordinate_sets=1
:esetup
