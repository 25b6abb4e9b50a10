#!/usr/bin/env bash
# Writes a briefing source whose last page holds exactly WORDS event words,
# after FIRST short pages (default 0), to standard output. The golden cases
# on the longest page were made with it:
#
#   long_page_source.sh 32767   > tests/golden/writer/page_of_32767_words/MISSION.B
#   long_page_source.sh 32768 1 > tests/golden/writer/page_of_32768_words/MISSION.B
set -euo pipefail
words=$1
first=${2:-0}
if [ "$words" -lt 2 ]; then
  echo "a page of events holds at least 2 words" >&2
  exit 1
fi

# An a_tag event is 5 words; one clear_text (2 words) or header (3 words)
# makes up the rest, and a remainder of 1 turns one a_tag into two headers.
tags=$((words / 5))
case $((words % 5)) in
  0) tail=() ;;
  1) tags=$((tags - 1)); tail=("header=0 0" "header=0 0") ;;
  2) tail=("clear_text=0") ;;
  3) tail=("header=0 0") ;;
  4) tail=("clear_text=0" "clear_text=0") ;;
esac

printf ':setup\nnumber_of_coordinate_sets=1\n:esetup\n:page_data\n'
for _ in $(seq "$first"); do
  printf ':page\n:commands\nend_cmds=0\n:ecommands\n:epage\n'
done
printf ':page\n:commands\n'
awk -v n="$tags" 'BEGIN { for (i = 0; i < n; ++i) print "a_tag=0 0 0 0" }'
for line in ${tail[@]+"${tail[@]}"}; do printf '%s\n' "$line"; done
printf ':ecommands\n:epage\n:epage_data\n:efile\n'
