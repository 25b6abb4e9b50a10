:setup
number_of_coordinate_sets=1
minutes=5
:esetup
:tag_data
tag=A

