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
clock_period=4
:ebriefing_setup
:page_data
:page
view_coord_set=0
:commands
header=0 1
a_id=10 0
end_cmds=60
:ecommands
:epage
:epage_data
:tag_data
:etag_data
:text_data
text
Fly to [the] base.

:etext_data
:efile
