:setup
:esetup

  *** ---- ***
hello
:page_data
