:page_data
:page
:epage
:page
:epage
:epage_data
:setup
:esetup
