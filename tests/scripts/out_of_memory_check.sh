#!/usr/bin/env bash
# Running out of memory anywhere, start-up included, prints "Out of memory.",
# ends with status 1 and leaves nothing behind.
#
#   out_of_memory_check.sh TARNVEL SOURCE SANITIZED
#
# Runs tarnvel on SOURCE under address-space limits (ulimit -v): from 1 MB up
# in steps of 64 KB to the first limit at which it starts, then from 64 KB
# below that in steps of 8 KB until a run succeeds. Every run must either
# not start at
# all (the loader finds no room: nothing printed, status 126 or more), or end
# with status 1, "Out of memory." last and nothing created, or, at the
# highest limit, succeed with the whole briefing file. Among them must be a
# run that ran out before printing anything (while setting up) and one that
# ran out after the banner. A build with the sanitizers (SANITIZED true)
# reserves more address space than any such limit allows and is skipped.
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
cp "$source" "$run/MISSION.B"

(cd "$run" && "$tarnvel" MISSION.B >"$work/expected.stdout")
mv "$run/MISSION.BRF" "$work/expected.BRF"

# Runs tarnvel under `limit` KB into run/, stdout and stderr; sets status.
run_limited() {
  status=0
  { (cd "$run" && ulimit -v "$1" && exec "$tarnvel" MISSION.B) >"$work/stdout" 2>"$work/stderr"; } \
    2>/dev/null || status=$?
}

# The loader needs some room before tarnvel runs at all.
limit=1024
while :; do
  run_limited "$limit"
  [ "$status" -lt 126 ] || [ -s "$work/stdout" ] || [ "$limit" -ge 65536 ] && break
  limit=$((limit + 64))
done
(cd "$run" && rm -f MISSION.BRF)
first=$((limit - 64))

fail=0
setting_up=0
after_banner=0
not_started=0
succeeded=0
for ((limit = first; limit <= 65536; limit += 8)); do
  run_limited "$limit"
  created=$(cd "$run" && ls -A | grep -vx MISSION.B || true)
  if [ "$status" -eq 0 ]; then
    if ! cmp -s "$run/MISSION.BRF" "$work/expected.BRF" ||
      ! cmp -s "$work/stdout" "$work/expected.stdout"; then
      echo "limit $limit KB: the run succeeded with a different briefing file or output" >&2
      fail=1
    fi
    succeeded=1
    break
  fi
  if [ -n "$created" ]; then
    echo "limit $limit KB: status $status left $created behind" >&2
    fail=1
    (cd "$run" && rm -rf $created)
  fi
  if [ "$status" -ge 126 ] && [ ! -s "$work/stdout" ]; then
    not_started=$((not_started + 1))
  elif [ "$status" -eq 1 ] && [ "$(tail -c 15 "$work/stdout")" = "Out of memory." ]; then
    if [ "$(cat "$work/stdout")" = "Out of memory." ]; then
      setting_up=$((setting_up + 1))
    else
      after_banner=$((after_banner + 1))
    fi
  else
    echo "limit $limit KB: status $status; it printed:" >&2
    tail -n 3 "$work/stdout" "$work/stderr" >&2
    fail=1
  fi
done

echo "$not_started runs did not start, $setting_up ran out while setting up," \
  "$after_banner after the banner; a run succeeded at ${limit} KB"
if [ "$succeeded" = 0 ] || [ "$setting_up" = 0 ] || [ "$after_banner" = 0 ]; then
  echo "the limits did not reach every stage of a run" >&2
  fail=1
fi
exit $fail
