:setup
number_of_coordinate_sets=1
:esetup
:object_data
:object
type=xwing
:eobject
:eobject_data
:briefing_setup
clock_period=10
:ebriefing_setup
:page_data
:page
:commands
header=0 1
end_cmds=10
:ecommands
:epage
:epage_data
:text_data
text
Fly

:etext_data
