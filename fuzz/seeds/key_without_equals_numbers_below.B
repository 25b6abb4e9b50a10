:setup
number_of_coordinate_sets=1
minutes=5
:esetup
:object_data
:object
name=Red Leader Of The Squadron
cargo=  Medical supplies
:eobject
:eobject_data
:page_data
:page
view_coord_set=0
:commands
header
a_id=0 0
a_tag=0 0 10 10
end_cmds=10
d_tag=ands
:epes=5
:esetup
:object_data
:object
name=Red Leader Of Tœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœœhe Squadron
cargo=  Medical suBase:epage
:etag_age
:epage_dmine4ata
:tag_data
tag=Base
:etag_data
:text_data
text
Fly ^now^.

:etext_data
:efile
