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
header=0 31
main=0 33
end_cmds=0
:ecommands
:epage
:epage_data
:tag_data
:etag_data
:text_data
text
Text number 1.

text
Text number 2.

text
Text number 3.

text
Text number 4.

text
Text number 5.

text
Text number 6.

text
Text number 7.

text
Text number 8.

text
Text number 9.

text
Text number 10.

text
Text number 11.

text
Text number 12.

text
Text number 13.

text
Text number 14.

text
Text number 15.

text
Text number 16.

text
Text number 17.

text
Text number 18.

text
Text number 19.

text
Text number 20.

text
Text number 21.

text
Text number 22.

text
Text number 23.

text
Text number 24.

text
Text number 25.

text
Text number 26.

text
Text number 27.

text
Text number 28.

text
Text number 29.

text
Text number 30.

text
Text number 31.

text
Text number 32.

text
Text number 33.

:etext_data
:efile
