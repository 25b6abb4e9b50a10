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
:page
view_coord_set=0
:commands
header=0
1
zoom=5 10
end_cmds=10ÿ:ecommands
:epage
:epage_data
:tag_data
tag=Base
:etag_data
:text_data
text
Fly ^now^.
setup
number_of_coordinate_sets=1_data
text
LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL
:etext_data
:efilta
:page
view_coord_set=0
:commands
header=0 1
a_id=0 0
a_tag=0 0 10 10
end_cmds=10
:ecommands
:epage
:epage_data
:tag_data
tag=Base:etag_data
:text_data
text
LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL
:etext_data
:efile
