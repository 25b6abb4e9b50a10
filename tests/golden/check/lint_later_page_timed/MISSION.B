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
:briefing_setup
map_style=space
clock_period=20
:ebriefing_setup
:page_data
:page
view_coord_set=0
:commands
header=0 1
end_cmds=20
:ecommands
:epage
:page
view_coord_set=0
:commands
header=0 1
main=5 1
end_cmds=30
:ecommands
:epage
:page
view_coord_set=0
:commands
header=0 1
end_cmds=1
:ecommands
:epage
:page
view_coord_set=0
:commands
header=0 1
end_cmds=0
:ecommands
:epage
:epage_data
:tag_data
:etag_data
:text_data
text
Fly ^now^.

:etext_data
:efile
