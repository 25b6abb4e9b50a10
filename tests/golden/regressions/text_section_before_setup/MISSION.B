:dump_data
:text_data
text

:etext_data
:setup
:esetup
:page_data
:page
