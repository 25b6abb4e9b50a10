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
clock_period=0
:ebriefing_setup
:page_data
:page
view_coord_set=0
:commands
header=0 1
main=0 2
end_cmds=0
:ecommands
:epage
:epage_data
:tag_data
:etag_data
:text_data
text
Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on cour.

text
Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on course. Stay on cours.

:etext_data
:efile
