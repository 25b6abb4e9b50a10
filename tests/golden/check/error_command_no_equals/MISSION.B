:setup
number_of_coordinate_sets=1
minutes=5
:esetup
:page_data
:page
:commands
zoom 10, 2, 3
