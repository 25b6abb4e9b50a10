:setup
number_of_coordinate_sets=1
:esetup
:object_data
:object
coords0=1 2
3
   typ=xwing
:eobject
:eobject_data
:efile
