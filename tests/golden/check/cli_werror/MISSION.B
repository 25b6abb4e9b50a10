:setup
:esetup
:page_data
:page
:commands
header=10 1
main=5 1
end_cmds=20
:ecommands
:epage
:epage_data
:text_data
text
Fly

:etext_data
