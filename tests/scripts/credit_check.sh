#!/usr/bin/env bash
# A tarnvel binary whose credit line was altered reads the source, then stops
# with status 1: no listing, no closing message, no briefing file.
#
#   credit_check.sh TARNVEL SOURCE
set -euo pipefail
tarnvel=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$tarnvel" "$work/patched"
# Same length, one letter changed: the binary still runs.
perl -0777 -pi -e 's/Written by the tarnvel developers/Written by the tarnvel Developers/' \
  "$work/patched"
if cmp -s "$tarnvel" "$work/patched"; then
  echo "the credit line was not found in $tarnvel" >&2
  exit 1
fi
{ printf ':dump_data\n'; cat "$source"; } >"$work/MISSION.B"

status=0
out=$(cd "$work" && ./patched MISSION.B) || status=$?
expected=$'**\n** X-Wing briefing file assembler.\n** Written by the tarnvel Developers\n** 8/30/93 Version 1.0b\n**'
fail=0
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1" >&2; fail=1; }
[ "$out" = "$expected" ] || { printf 'unexpected output:\n%s\n' "$out" >&2; fail=1; }
[ ! -e "$work/MISSION.BRF" ] || { echo "a briefing file was written" >&2; fail=1; }

# The unaltered binary assembles the same source.
status=0
(cd "$work" && "$tarnvel" MISSION.B >/dev/null) || status=$?
[ "$status" -eq 0 ] && [ -s "$work/MISSION.BRF" ] || { echo "the unaltered binary failed" >&2; fail=1; }
exit $fail
