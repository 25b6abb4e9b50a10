#!/usr/bin/env bash
# Checks the Vim support with a real Vim: a .B file gets the tarnvel file
# type, syntax and, through the file type plugin, the compiler; the
# compiler's errorformat reads a golden output of tarnvel-check into the
# quickfix list (location, type and message of every diagnostic, nothing of
# the source lines and carets); and the syntax draws the highlights of
# editors/test/highlight.B as the assembler reads them
# (editors/test/highlight.expected, which the TextMate test reads too).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
golden=$root/tests/golden/check/lint_time_order
cp "$golden/MISSION.B" "$work/MISSION.B"
cd "$work"
vim -Nu NONE -i NONE -es --cmd "set rtp^=$root/editors/vim" \
  --cmd "let g:diagnostics = '$golden/expected.stdout'" \
  --cmd "let g:source = 'MISSION.B'" --cmd "let g:out = '$work/found'" \
  --cmd "let g:highlight = '$root/editors/test/highlight.B'" \
  -S "$here/check.vim" </dev/null || true
expected="filetype=tarnvel
syntax=tarnvel
compiler=tarnvel
makeprg=tarnvel-check --color=never %:S
MISSION.B:15:8:w:the first page ends at tick 0 (0.00 s), as no clock_period is given, but its events run to tick 20 (2.50 s): 3 of them are never reached; give clock_period=20 in :briefing_setup [past-page-duration]
MISSION.B:16:6:w:time 5 is earlier than 10, the time of the command before it [time-order]
MISSION.B:15:1:n:the command before it is here [time-order]
$(cat "$root/editors/test/highlight.expected")"
if [ "$(cat found 2>/dev/null)" != "$expected" ]; then
  echo "vim test: expected:"; echo "$expected"; echo "found:"; cat found 2>/dev/null || true
  exit 1
fi
echo "vim test: passed"
