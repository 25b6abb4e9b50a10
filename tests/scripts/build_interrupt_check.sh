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
build=$(readlink -f "$1")
if [ ! -r /proc/self/io ] || ! command -v strace >/dev/null; then
  echo "build_interrupt_check: skipped, it needs strace and /proc/PID/io" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run=$work/run
mkdir "$run"
# A pipe nobody writes to: reading it with a timeout waits without a fork.
mkfifo "$work/idle"
exec 9<>"$work/idle"

# A source of `1` texts of 1,000 letters each.
source_of() {
  printf ':setup\nnumber_of_coordinate_sets=1\n:esetup\n'
  printf ':page_data\n:page\n:commands\nend_cmds=0\n:ecommands\n:epage\n:epage_data\n'
  printf ':text_data\n'
  awk -v texts="$1" 'BEGIN {
    for (k = 0; k < 26; ++k)
      for (i = 0; i < 1000; ++i) line[k] = line[k] sprintf("%c", 65 + (i * 7 + k) % 26)
    for (t = 0; t < texts; ++t) printf "text\n%s\n\n", line[t % 26]
  }'
  printf ':etext_data\n:efile\n'
}

source_of 300 >"$run/MISSION.B"
(cd "$run" && "$build" MISSION.B)
mv "$run/MISSION.BRF" "$work/old.BRF"
source_of 1000 >"$run/MISSION.B"
(cd "$run" && "$build" MISSION.B)
mv "$run/MISSION.BRF" "$work/new.BRF"
size=$(stat -c %s "$work/new.BRF")

# Starts tarnvel-build under strace in the background over a copy of the old
# file; `pid` is tarnvel-build's. A background command of a script starts
# with SIGINT ignored; the tool is given its default action, as from a
# terminal. The leak checker of a sanitized build cannot run under strace.
start_run() {
  cp "$work/old.BRF" "$run/MISSION.BRF"
  rm -f "$work/pid"
  (cd "$run" && ASAN_OPTIONS=detect_leaks=0 exec strace -qq -f -o /dev/null -e trace=write \
    -e inject=write:delay_enter=5000 \
    bash -c 'echo $$ >"$1.new" && mv "$1.new" "$1" && exec env --default-signal=INT "$2" -j1 MISSION.B' \
    _ "$work/pid" "$build" >/dev/null 2>"$work/stderr") &
  tracer=$!
  until [ -s "$work/pid" ]; do read -r -t 0.001 -u 9 _ || true; done
  pid=$(cat "$work/pid")
}

# The bytes the run `pid` has written so far, into `wchar`; false once it
# is gone.
read_written() {
  { read -r _ _ && read -r _ wchar; } <"/proc/$pid/io" 2>/dev/null && [ -n "$wchar" ]
}

fail=0
old_left=0
new_left=0
# Sends `signal` once the run has written `share` percent of the file (past
# 100: that many 0.1 ms after the last write), then checks what it left.
interrupt() {
  local signal=$1 share=$2 status=0 what="SIG$1 at $2% of the file"
  local threshold=$((size * (share > 100 ? 100 : share) / 100))
  start_run
  while read_written && [ "$wchar" -lt "$threshold" ]; do
    read -r -t 0.0005 -u 9 _ || true
  done
  for ((i = 100; i < share; ++i)); do read -r -t 0.0001 -u 9 _ || true; done
  kill -s "$signal" "$pid" 2>/dev/null || true
  wait "$tracer" 2>/dev/null || status=$?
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
