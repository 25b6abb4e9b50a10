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
A line of text that fills the text up to its limit of characters, number 04.
A line of text that fills the text up to its limit of characters, number 05.
A line of text that fills the text up to its limit of characters, number 06.
A line of text that fills the text up to its limit of characters, number 07.
A line of text that fills the text up to its limit of characters, number 08.
A line of text that fills the text up to its limit of characters, number 09.
A line of text that fills the text up to its limit of characters, number 10.
A line of text that fills the text up to its limit of characters, number 11.
A line of text that fills the text up to its limit of characters, number 12.
A line of text that fills the text up to its limit of characters, number 13.
A line of text that fills the text up to its limit of characters, number 14.
.....

:etext_data
