#!/usr/bin/env bash
# Running out of memory anywhere, start-up included, prints "Out of memory.",
# ends with status 1 and leaves nothing behind.
#
#   out_of_memory_check.sh TARNVEL SOURCE SANITIZED
#
# Runs tarnvel on SOURCE (which asks for the listing with :dump_data), and
# on SOURCE with a text section of 380 short texts put before its :efile,
# under address-space limits (ulimit -v): from 1 MB up in steps of 64 KB to
# the first limit at which it starts, then from 64 KB below that in steps of
# 16 KB until a run succeeds. Every run must either not start at all (the
# loader finds no room: nothing printed, status 127, or killed by SIGSEGV
# before the program runs), or end with
# status 1, "Out of memory." last and nothing created, or, at the highest
# limit, succeed with the whole briefing file. Among all runs must be some
# that ran out while setting up (nothing printed before the message) and
# some while writing the briefing file (the whole listing printed before
# it); the texts change the briefing's memory so that the latter happens. A
# build with the sanitizers (SANITIZED true) reserves more address space
# than any such limit allows and is skipped.
set -euo pipefail
tarnvel=$(readlink -f "$1")
source=$(readlink -f "$2")
if [ "$3" = 1 ] || [ "$3" = ON ] || [ "$3" = true ]; then
  echo "out_of_memory_check: skipped, the sanitizers cannot run under an address-space limit" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run=$work/run
mkdir "$run"
# Runs tarnvel under `limit` KB into run/, stdout and stderr; sets status.
run_limited() {
  status=0
  { (cd "$run" && ulimit -v "$1" && exec "$tarnvel" MISSION.B) >"$work/stdout" 2>"$work/stderr"; } \
    2>/dev/null || status=$?
}

# True when the last run never reached the program: the loader gave up (127)
# or crashed (SIGSEGV) before printing anything. An abort (SIGABRT, as from
# "terminate called ...") is the program's own failure.
did_not_start() {
  { [ "$status" -eq 127 ] || [ "$status" -eq 139 ]; } && [ ! -s "$work/stdout" ]
}

fail=0
setting_up=0
reading=0
writing=0
not_started=0

# Sweeps the limits over a run of run/MISSION.B.
sweep() {
  local limit first created printed succeeded=0
  (cd "$run" && "$tarnvel" MISSION.B >"$work/expected.stdout")
  mv "$run/MISSION.BRF" "$work/expected.BRF"
  # Everything the run prints before it writes the briefing file.
  local listing
  listing=$(sed '$d' "$work/expected.stdout")

  # The loader needs some room before tarnvel runs at all.
  limit=1024
  while :; do
    run_limited "$limit"
    did_not_start && [ "$limit" -lt 65536 ] || break
    limit=$((limit + 64))
  done
  (cd "$run" && rm -f MISSION.BRF)
  first=$((limit - 64))

  for ((limit = first; limit <= 65536; limit += 16)); do
    run_limited "$limit"
    created=$(cd "$run" && ls -A | grep -vx MISSION.B || true)
    if [ "$status" -eq 0 ]; then
      if ! cmp -s "$run/MISSION.BRF" "$work/expected.BRF" ||
        ! cmp -s "$work/stdout" "$work/expected.stdout"; then
        echo "limit $limit KB: the run succeeded with a different briefing file or output" >&2
        fail=1
      fi
      (cd "$run" && rm -f MISSION.BRF)
      succeeded=1
      break
    fi
    if [ -n "$created" ]; then
      echo "limit $limit KB: status $status left $created behind" >&2
      fail=1
      (cd "$run" && rm -rf $created)
    fi
    if did_not_start; then
      not_started=$((not_started + 1))
    elif [ "$status" -eq 1 ] && [ "$(tail -c 15 "$work/stdout")" = "Out of memory." ]; then
      printed=$(sed '$d' "$work/stdout")
      if [ -z "$printed" ]; then
        setting_up=$((setting_up + 1))
      elif [ "$printed" = "$listing" ]; then
        writing=$((writing + 1))
      else
        reading=$((reading + 1))
      fi
    else
      echo "limit $limit KB: status $status; it printed:" >&2
      tail -n 3 "$work/stdout" "$work/stderr" >&2
      fail=1
    fi
  done
  if [ "$succeeded" = 0 ]; then
    echo "no run succeeded below 64 MB" >&2
    fail=1
  fi
}

cp "$source" "$run/MISSION.B"
sweep
{
  sed '/^:efile/,$d' "$source"
  printf ':text_data\n'
  for ((i = 1; i <= 380; ++i)); do printf 'text\nSome words of text number %d\n\n' "$i"; done
  printf ':etext_data\n:efile\n'
} >"$run/MISSION.B"
sweep

echo "$not_started runs did not start; $setting_up ran out while setting up, $reading while" \
  "reading, $writing while writing"
if [ "$setting_up" = 0 ] || [ "$writing" = 0 ]; then
  echo "the limits did not reach every stage of a run" >&2
  fail=1
fi
exit $fail
