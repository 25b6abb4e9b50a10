#!/usr/bin/env bash
# Signals that end tarnvel while it writes a large briefing file never leave
# anything at the output name, and the next run succeeds.
#
#   interrupt_check.sh TARNVEL
#
# A source of 1,000 texts gives a 2 MB briefing file, written in 32
# blocks. Every run goes under strace, which holds each write back by 5 ms,
# so that the file is written over a wide window even on a busy machine. Each
# run is sent its signal once it has written a given share of the file (its
# write count in /proc/PID/io tells), or at a given moment of reading the
# source. A run ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE must leave the
# directory as it was; one ended by SIGKILL may leave a temporary file
# (tarnvel-*.tmp) but nothing at the output name. A run that had published
# the file before its signal came (or finished) must have left it whole.
set -euo pipefail
. "$(dirname "$0")/interrupt_common.sh" interrupt_check "$1"

source_of 1000 >"$run/MISSION.B"

# Starts tarnvel in the background (start_traced).
start_run() { start_traced MISSION.B; }

# The reference: an uninterrupted run, and how long it takes.
start=$(date +%s%N)
start_run
wait "$tracer"
elapsed_ns=$(($(date +%s%N) - start))
mv "$run/MISSION.BRF" "$work/expected.BRF"
size=$(stat -c %s "$work/expected.BRF")

fail=0
interrupted=0
finished=0
# Checks what a run left, then clears it for the next.
check_run() {
  local what=$1 status=$2 signal=$3
  local name ended_by_signal=0
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] && ended_by_signal=1
  if [ "$ended_by_signal" = 0 ] && [ "$status" -ne 0 ]; then
    echo "$what: exit status $status" >&2
    fail=1
  fi
  if [ -e "$run/MISSION.BRF" ] || [ -L "$run/MISSION.BRF" ]; then
    # Only a run that published the whole file before the signal came may
    # leave it.
    if ! cmp -s "$run/MISSION.BRF" "$work/expected.BRF"; then
      echo "$what: left $(stat -c %s "$run/MISSION.BRF") of $size bytes at the output name" >&2
      fail=1
    fi
    rm -f "$run/MISSION.BRF"
    finished=$((finished + 1))
  elif [ "$ended_by_signal" = 1 ]; then
    interrupted=$((interrupted + 1))
  else
    echo "$what: finished without a briefing file" >&2
    fail=1
  fi
  for name in "$run"/*; do
    case $name in
      "$run/MISSION.B") ;;
      "$run"/tarnvel-*.tmp)
        if [ "$signal" != KILL ]; then
          echo "$what: left the temporary file $name" >&2
          fail=1
        fi
        rm -f "$name"
        ;;
      *)
        echo "$what: left $name" >&2
        fail=1
        rm -rf "$name"
        ;;
    esac
  done
}

# Sends `signal` once the run has written `share` percent of the file.
interrupt_writing() {
  local signal=$1 share=$2 wchar status
  start_run
  wait_for_written $((size * share / 100))
  signal_run "$signal"
  check_run "SIG$signal at $share% of the file" "$status" "$signal"
}

# Sends `signal` after `share` percent of the uninterrupted run's time.
interrupt_reading() {
  local signal=$1 share=$2 status
  start_run
  sleep "$(awk -v ns="$elapsed_ns" -v share="$share" 'BEGIN { printf "%.4f", ns * share / 1e11 }')"
  signal_run "$signal"
  check_run "SIG$signal at $share% of the run's time" "$status" "$signal"
}

for signal in INT TERM; do
  for share in 1 17 33 50 67 83 97; do interrupt_writing "$signal" "$share"; done
  interrupt_reading "$signal" 50
done
for signal in HUP PIPE KILL; do
  for share in 10 60; do interrupt_writing "$signal" "$share"; done
done

# Most signals must have come while the file was written, or the runs above
# tested nothing.
echo "$interrupted runs ended by their signal, $finished finished before it"
if [ "$interrupted" -lt 16 ]; then
  echo "too few runs were ended by their signal" >&2
  fail=1
fi

status=0
(cd "$run" && "$tool" MISSION.B >/dev/null) || status=$?
if [ "$status" -ne 0 ] || ! cmp -s "$run/MISSION.BRF" "$work/expected.BRF"; then
  echo "the run after the interrupted ones failed (status $status)" >&2
  fail=1
fi
exit $fail
