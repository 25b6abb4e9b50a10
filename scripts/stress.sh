#!/usr/bin/env bash
# Stress run of the release build on very large sources, each assembled at a
# small size and a large one:
#
#   pages      a valid source of many pages and events    5 MB and 100 MB
#   name_line  a name value on one line                   5 MB and 50 MB
#   text_line  one line inside a text                     5 MB and 50 MB
#   text_block a text of many lines                       5 MB and 50 MB
#   token      an unknown keyword on one line (an error)  5 MB and 50 MB
#
# For every run it prints the wall time and peak resident memory (from
# /usr/bin/time -v). It fails when a run ends with another status or output
# than its case expects, when the large run takes much more than the size
# ratio times the small run, or when peak memory passes a fixed multiple of
# the source size.
#
#   scripts/stress.sh        (the sources go to a temporary directory, removed
#                            at the end; KEEP=1 keeps it)
set -euo pipefail
cd "$(dirname "$0")/.."

[ -x /usr/bin/time ] || { echo "stress: /usr/bin/time is needed (Debian package time)" >&2; exit 2; }
command -v perl >/dev/null || { echo "stress: perl is needed" >&2; exit 2; }

echo "stress: building the release preset"
cmake --preset release >/dev/null
cmake --build --preset release -- tarnvel >/dev/null
tarnvel=$PWD/build/release/tarnvel

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-stress.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
  echo "stress: sources kept in $work"
else
  trap 'rm -rf "$work"' EXIT
fi

MB=$((1024 * 1024))

# gen CASE BYTES FILE: writes a source of about BYTES bytes for CASE.
gen() {
  perl -e '
    use strict;
    my ($case, $size) = @ARGV;
    binmode STDOUT;
    my $head = ":setup\nnumber_of_coordinate_sets=2\nminutes=9\n:esetup\n"
      . ":briefing_setup\nmap_top=10 20 30\nmap_bot=-10 -20 -30\nmap_style=space\n"
      . "clock_period=8\n:ebriefing_setup\n";
    my $one_page = ":page_data\n:page\nview_coord_set=0\n:commands\nheader=0 7\n"
      . "end_cmds=10\n:ecommands\n:epage\n:epage_data\n";
    # Prints $unit repeated until $bytes bytes have been printed.
    sub fill {
      my ($unit, $bytes) = @_;
      my $chunk = $unit x int(65536 / length($unit) + 1);
      while ($bytes > 0) {
        my $piece = length($chunk) < $bytes ? $chunk : substr($chunk, 0, $bytes);
        print $piece;
        $bytes -= length($piece);
      }
    }
    if ($case eq "pages") {
      print $head, ":object_data\n";
      for my $i (1 .. 300) {
        print ":object\ntype=tie fighter\nname=Object $i\ncargo=Cargo $i\n",
          "coords0=$i -$i 0\ncoords1=0 $i -$i\nreaction=foe\nappearing=2\n",
          "formation=1\n:eobject\n";
      }
      print ":eobject_data\n:tag_data\n";
      print "tag=Tag number $_\n" for 1 .. 32;
      print ":etag_data\n:text_data\n";
      print "text\n^Text $_^ is highlighted\nacross two lines.\n\n" for 1 .. 2000;
      print ":etext_data\n:page_data\n";
      # About 4 KB a page: a 100 MB source holds some 25000 pages, below the
      # 32767 a page count can reach.
      my @events = ("clear_text=%d\n", "header=%d 3\n", "main=%d 4\n",
        "center=%d 1000 -2000\n", "zoom=%d 300 300\n", "clear_ids=%d\n",
        "a_id=%d 1\n", "b_id=%d 2\n", "clear_tags=%d\n", "a_tag=%d 1 100 -100\n",
        "d_tag=%d 4 -30 30\n", "end_cmds=%d\n");
      my $page = 0;
      while (tell(STDOUT) < $size) {
        $page++;
        print ":page\nview_coord_set=", $page % 2, "\n:commands\n";
        for my $n (0 .. 279) { printf $events[$n % @events], $n * 4; }
        print ":ecommands\n:epage\n";
      }
      print ":epage_data\n:efile\n";
    } elsif ($case eq "name_line") {
      print $head, ":object_data\n:object\ntype=xwing\nname=";
      fill("Red Leader ", $size);
      print "\ncargo=FOOD\n:eobject\n:eobject_data\n", $one_page;
    } elsif ($case eq "text_line") {
      # Punctuation and blanks: once the text has overflowed, the rest of
      # the line is read as a token, which is then blank and skipped.
      print $head, $one_page, ":text_data\ntext\n";
      fill("*-*. ", $size);
      print "\n\n:etext_data\n";
    } elsif ($case eq "text_block") {
      print $head, $one_page, ":text_data\ntext\n";
      fill("^**^ ... --- ... !!! ??? ... ^**^\n", $size);
      print "\n:etext_data\n";
    } elsif ($case eq "token") {
      print ":setup\n";
      fill("number_of_coordinate_sets", $size);
      print "\n:esetup\n";
    }
  ' "$1" "$2" >"$3"
}

# expect CASE OUT STATUS: true when the run's status and output are those
# the case must give.
expect() {
  local case=$1 out=$2 status=$3
  case $case in
    pages) [ "$status" = 0 ] && tail -c 20 "$out" | grep -q 'Assembly finished!' ;;
    name_line) [ "$status" = 0 ] && grep -q 'truncated to 16 characters\.$' "$out" &&
      tail -c 20 "$out" | grep -q 'Assembly finished!' ;;
    text_line | text_block) [ "$status" = 0 ] &&
      grep -q '^:text_data string overflow\.  Extraneous characters ignored\.$' "$out" &&
      tail -c 20 "$out" | grep -q 'Assembly finished!' ;;
    token) [ "$status" = 1 ] && head -c 200 "$out" | grep -q '^:setup command number_of_coordinate_setsnumber_of' &&
      tail -c 40 "$out" | grep -q 'not recognized\.$' ;;
  esac
}

# run CASE BYTES: assembles a fresh source; sets SECONDS_TAKEN and RSS_KB.
run() {
  local case=$1 bytes=$2
  local dir=$work/$case-$bytes
  mkdir -p "$dir"
  gen "$case" "$bytes" "$dir/MISSION.B"
  local size
  size=$(stat -c %s "$dir/MISSION.B")
  local status=0
  (cd "$dir" && /usr/bin/time -v -o time.txt "$tarnvel" MISSION.B >out.txt) || status=$?
  local wall
  wall=$(sed -n 's/.*Elapsed (wall clock) time.*: //p' "$dir/time.txt")
  RSS_KB=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time.txt")
  SECONDS_TAKEN=$(awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }' <<<"$wall")
  printf 'stress: %-10s %6.1f MB source  %7.2f s  %7.1f MB peak RSS  status %d\n' \
    "$case" "$(awk "BEGIN { print $size / $MB }")" "$SECONDS_TAKEN" \
    "$(awk "BEGIN { print $RSS_KB / 1024 }")" "$status"
  if ! expect "$case" "$dir/out.txt" "$status"; then
    echo "stress: FAILED: $case at $size bytes did not give the expected result; its output begins:"
    head -c 600 "$dir/out.txt"
    echo
    FAILED=1
  fi
  # Memory may grow with the source, but only by a small factor.
  local limit_kb=$(((MEMORY_FACTOR * size + 64 * MB) / 1024))
  if [ "$RSS_KB" -gt "$limit_kb" ]; then
    echo "stress: FAILED: $case used ${RSS_KB} kB, more than ${limit_kb} kB"
    FAILED=1
  fi
  rm -rf "$dir"
}

FAILED=0
# check CASE SMALL_MB LARGE_MB MEMORY_FACTOR
check() {
  local case=$1 small=$2 large=$3
  MEMORY_FACTOR=$4
  run "$case" $((small * MB))
  local small_time=$SECONDS_TAKEN
  run "$case" $((large * MB))
  local large_time=$SECONDS_TAKEN
  # Roughly linear: three times the size ratio leaves room for noise and
  # for caches the small run fits in; a quadratic step would be ~20 times.
  if awk -v s="$small_time" -v l="$large_time" -v r=$((large / small)) \
    'BEGIN { exit !(l > 3 * r * (s > 0.05 ? s : 0.05) + 1) }'; then
    echo "stress: FAILED: $case took ${large_time}s at ${large} MB against ${small_time}s at ${small} MB"
    FAILED=1
  fi
}

check pages 5 100 2
check name_line 5 50 4
check text_line 5 50 4
check text_block 5 50 4
check token 5 50 4

if [ "$FAILED" -ne 0 ]; then
  echo "stress: FAILED"
  exit 1
fi
echo "stress: passed"
