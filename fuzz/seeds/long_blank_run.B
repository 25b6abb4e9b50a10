:setup
:esetup
:page_data
:page
:epage
:epage_data
:text_data
text
^Highlighted^ and plain
^
^^ line two

text=same line ^start
continued^

text
A line of text that fills the text up to its limit of characters, number 01.
A line of text that fills the text up to its limit of characters, number 02.
A line of text that fills the text up to its limit of characters, number 03.
A line of text that fills the text upÏ to its limit of characters, number 04tie bomberf text that fills the text up to its limit of characters, number 05#.
A line of text that fills the text up to its limit of characters, number 06.
A line of text that fills the text up to its limit of characters, number 07.
A line of text that fills the text up to its limit of characters, nuhat fills the text up to its limit of characters, number 09.
A lkeepmeine of text that fills the text up to its limitdaetag_data:setup
minutes=1
:esetup
:page_data
:page
:commands
m‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡‡ain=2 3
:ecommands
:epaine of text that fills the text up to its limit of characte$rs, number 13.
A line of text that fills the text up to its limit of characters, number 14.
.....

:etext_data
