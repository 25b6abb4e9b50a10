:setup
number_of_coordinate_sets=1
minutes=5
:esetup
  :objetc_data
