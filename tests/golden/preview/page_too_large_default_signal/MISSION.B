:setup
number_of_coordinate_sets=1
minutes=3
:esetup
:object_data
:object
type=xwing
name=</script><!--
cargo=<img src=x>
coords0=0 0 0
reaction=friend
:eobject
:object
type=tie fighter
name=&amp;<b>x</b>
coords0=1000 0 0
:eobject
:eobject_data
:briefing_setup
map_top=2 2 12
map_bot=152 2 198
map_set=14 2 150
full_top=4 4 16
full_bot=20 4 196
map_style=space
clock_period=4
:ebriefing_setup
:page_data
:page
view_coord_set=0
:commands
header=0, 1
main=0, 2
center=0, 500, 0
zoom=0, 48, 48
a_id=0, 0
b_id=0, 1
a_tag=0, 0, 0, -600
b_tag=0, 1, 1000, 600
end_cmds=20
:ecommands
:epage
:epage_data
:tag_data
tag=</script><script>window.tarnvelInjected=1</script>
tag=<img src=x onerror="window.tarnvelInjected=2">
:etag_data
:text_data
text
</script><script>window.tarnvelInjected=3</script>

text
^<b>bold?</b>^ &amp; &lt; caf‚ °±² <!-- -->

:etext_data
:efile
