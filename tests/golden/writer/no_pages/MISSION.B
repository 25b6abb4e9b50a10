:setup
minutes=5
:esetup
:page_data
:epage_data
