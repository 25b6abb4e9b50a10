:setup
minutes = 7
:esetup
:page_data
:page
:commands
end_cmds=0
:ecommands
:epage
:epage_data
:tag_data
tag=  spaced ^ tag 
tag
next line is the value
tag=
:etag_data
:efile
ignored after ctrl-z
