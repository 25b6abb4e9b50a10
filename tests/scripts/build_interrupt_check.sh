#!/usr/bin/env bash
# Signals that end tarnvel-build while it replaces a large briefing file
# leave the old file or the new one whole at the output name, never a part
# of either or nothing, and no temporary file.
#
#   build_interrupt_check.sh TARNVEL_BUILD
#
# The old file is the briefing of a source of 300 texts; the new one, of
# 1,000 texts, is a 2 MB file written in 32 blocks. Every run goes under
# strace, which holds each write back by 5 ms, so that the file is written
# over a wide window even on a busy machine. Each run is sent SIGINT or
# SIGTERM once it has written a given share of the file (its write count in
# /proc/PID/io tells), up to the last write and the moment after it, when
# the new file is moved over the old one.
set -euo pipefail
. "$(dirname "$0")/interrupt_common.sh" build_interrupt_check "$1"
# strace follows every thread tarnvel-build starts, too.
strace_options+=(-f)

source_of 300 >"$run/MISSION.B"
(cd "$run" && "$tool" MISSION.B)
mv "$run/MISSION.BRF" "$work/old.BRF"
source_of 1000 >"$run/MISSION.B"
(cd "$run" && "$tool" MISSION.B)
mv "$run/MISSION.BRF" "$work/new.BRF"
size=$(stat -c %s "$work/new.BRF")

# Starts tarnvel-build in the background (start_traced) over a copy of the
# old file.
start_run() {
  cp "$work/old.BRF" "$run/MISSION.BRF"
  start_traced -j1 MISSION.B
}

fail=0
old_left=0
new_left=0
# Sends `signal` once the run has written `share` percent of the file (past
# 100: that many 0.1 ms after the last write), then checks what it left.
interrupt() {
  local signal=$1 share=$2 status what="SIG$1 at $2% of the file"
  start_run
  wait_for_written $((size * (share > 100 ? 100 : share) / 100))
  for ((i = 100; i < share; ++i)); do read -r -t 0.0001 -u 9 _ || true; done
  signal_run "$signal"
  if [ "$status" -ne 0 ] && [ "$status" -ne $((128 + $(kill -l "$signal"))) ]; then
    echo "$what: exit status $status" >&2
    fail=1
  fi
  if cmp -s "$run/MISSION.BRF" "$work/old.BRF"; then
    old_left=$((old_left + 1))
  elif cmp -s "$run/MISSION.BRF" "$work/new.BRF"; then
    new_left=$((new_left + 1))
  elif [ -e "$run/MISSION.BRF" ]; then
    echo "$what: left $(stat -c %s "$run/MISSION.BRF") bytes that are neither file" >&2
    fail=1
  else
    echo "$what: left nothing at the output name" >&2
    fail=1
  fi
  for name in "$run"/*; do
    case $name in
      "$run/MISSION.B" | "$run/MISSION.BRF") ;;
      *)
        echo "$what: left $name" >&2
        fail=1
        rm -rf "$name"
        ;;
    esac
  done
}

for signal in INT TERM; do
  for share in 1 25 50 75 97 100 101 103 110 130; do interrupt "$signal" "$share"; done
done

# Signals must have come while the file was written, and some runs must
# have replaced it, or the runs above tested nothing.
echo "$old_left runs left the old file, $new_left the new one"
if [ "$old_left" -lt 8 ]; then
  echo "too few runs were ended while they wrote" >&2
  fail=1
fi
exit $fail
