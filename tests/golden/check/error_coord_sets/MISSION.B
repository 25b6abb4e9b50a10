:setup
number_of_coordinate_sets=3
