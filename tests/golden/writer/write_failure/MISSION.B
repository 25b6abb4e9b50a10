:setup
minutes=1
:esetup
:page_data
:page
:commands
main=2 3
:ecommands
:epage
:epage_data
:efile
