#!/usr/bin/env bash
# Every tool's --help has the exit statuses its manual page gives, and says
# nothing of a status that the page does not: the same numbers in the same
# order, and each status told in the page's own words (every word of four
# letters or more that the help gives a status stands in the page's entry
# for that status). The page is read as groff renders it.
#
#   help_exit_status.sh TOOL_DIR MAN_DIR TOOL...
set -euo pipefail
tool_dir=$1 man_dir=$2
shift 2
if ! command -v groff >/dev/null; then
  echo "help_exit_status: skipped, it needs groff" >&2
  exit 77
fi
export LC_ALL=C

# The entries of an exit-status list as "STATUS<TAB>text", one a line.
# From the manual: the EXIT STATUS section, on lines too long to wrap.
manual_entries() {
  groff -man -Tascii -P-c -P-b -P-u -P-o -rLL=2000n -rHY=0 "$1" 2>/dev/null |
    awk '/^EXIT STATUS/ { on = 1; next } /^[A-Z]/ { on = 0 } on' |
    sed -nE 's/^ +([0-9]+) +(.*)$/\1\t\2/p'
}
# From --help: the lines after "Exit status:", "  N  text" with its
# continuation lines indented further, up to an empty line.
help_entries() {
  awk '/^Exit status:$/ { on = 1; next }
       on && /^$/ { on = 0 }
       on && /^  [0-9]+  / { if (entry != "") print entry; sub(/^  /, ""); n = $1;
                             sub(/^[0-9]+ +/, ""); entry = n "\t" $0; next }
       on && /^     / { sub(/^ +/, " "); entry = entry $0; next }
       on { print "unreadable line: " $0; entry = "" }
       END { if (entry != "") print entry }'
}
words() { tr 'A-Z' 'a-z' | tr -c 'a-z\n' ' ' | tr ' ' '\n' | awk 'length >= 4' | sort -u; }

fail=0
for tool in "$@"; do
  page=$man_dir/$tool.1
  manual=$(manual_entries "$page")
  help=$("$tool_dir/$tool" --help | help_entries)
  if [ -z "$manual" ]; then
    echo "FAIL: $page has no EXIT STATUS entries" >&2
    fail=1
    continue
  fi
  if [ -z "$help" ]; then
    echo "FAIL: $tool --help has no 'Exit status:' list; its manual gives" \
      "$(cut -f1 <<<"$manual" | paste -sd,)" >&2
    fail=1
    continue
  fi
  if [ "$(cut -f1 <<<"$manual")" != "$(cut -f1 <<<"$help")" ]; then
    echo "FAIL: $tool --help gives the statuses $(cut -f1 <<<"$help" | paste -sd,)," \
      "its manual $(cut -f1 <<<"$manual" | paste -sd,)" >&2
    fail=1
    continue
  fi
  while IFS=$'\t' read -r status text; do
    entry=$(awk -F'\t' -v s="$status" '$1 == s { print $2 }' <<<"$manual")
    stray=$(comm -23 <(words <<<"$text") <(words <<<"$entry") | paste -sd' ')
    if [ -n "$stray" ]; then
      echo "FAIL: $tool --help, status $status: '$text' says what its manual's entry does" \
        "not ($stray): '$entry'" >&2
      fail=1
    fi
  done <<<"$help"
  [ $fail -ne 0 ] || echo "$tool: $(wc -l <<<"$help") statuses as in its manual"
done
exit $fail
