:setup
number_of_coordinate_sets=1
minutes=5
:esetup
:object_data
:object
	name=A
  nmae=B
