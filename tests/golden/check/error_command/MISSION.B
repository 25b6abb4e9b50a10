:setup
number_of_coordinate_sets=1
minutes=5
:esetup
:page_data
:page
:commands
Zoom=1 2 3
