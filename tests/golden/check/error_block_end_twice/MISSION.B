:setup
number_of_coordinate_sets=1
minutes=5
:esetup
:object_data
:object
type=xwing
coords0=0 0 0
:eobject
  :eobject
:eobject_data
