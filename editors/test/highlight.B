:setup
number_of_coordinate_sets=1
:esetup
:text_data
text
Refuel at the ^fuel
depot, then escort the
freighter^ home.

text
After ^^ that^^ x ^
^ok ^a span that runs

text
into the next text^ and ends.
:etext_data
:efile
