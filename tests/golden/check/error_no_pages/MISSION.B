:setup
number_of_coordinate_sets=1
minutes=5
:esetup
:object_data
:object
type=xwing
name=Red 1
:eobject
:eobject_data
:page_data
:epage_data
