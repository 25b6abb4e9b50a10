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
#
# Then the other tools, found beside tarnvel, under the same kind of sweep
# (from the first limit at which each starts, in steps of 64 KB, until a run
# succeeds) on the larger source and its briefing file: tarnvel-dis (to
# standard output and with -o), tarnvel-check (text and JSON) and
# tarnvel-preview (from the source to a file, from the briefing file to
# standard output). Every run must not start, or succeed with the output of
# an unlimited run, or end with status 1 and a message ("Out of memory.", or
# that the self-check's thread could not start) and nothing created; never
# an abort (status 134) or any other end. For each tool some run must have
# run out of memory.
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

# ---- The other tools ------------------------------------------------------

tools=$(dirname "$tarnvel")
(cd "$run" && "$tarnvel" MISSION.B >/dev/null)
fixtures=$work/fixtures
mkdir "$fixtures"
mv "$run/MISSION.BRF" "$fixtures/IN.BRF"
mv "$run/MISSION.B" "$fixtures/MISSION.B"

# The files in run/ that are not fixtures.
created() { (cd "$run" && ls -A | grep -vxE 'MISSION\.B|IN\.BRF' || true); }

# Runs the tool and its arguments in a fresh run/ under `limit` KB; sets
# status, and leaves its output in stdout and stderr.
run_tool_limited() {
  local limit=$1
  shift
  rm -rf "$run"
  cp -r "$fixtures" "$run"
  status=0
  { (cd "$run" && ulimit -v "$limit" && exec "$@") >"$work/stdout" 2>"$work/stderr"; } \
    2>/dev/null || status=$?
}

# Sweeps `tool args`; `file` is the file the run creates, or -.
sweep_tool() {
  local file=$1 tool=$2
  shift 2
  local what="$tool $*" limit out_of_memory=0 succeeded=0
  [ -x "$tools/$tool" ] || {
    echo "$tool: not built, not swept"
    return
  }
  run_tool_limited unlimited "$tools/$tool" "$@"
  mv "$work/stdout" "$work/expected.stdout"
  [ "$file" = - ] || mv "$run/$file" "$work/expected.file"
  for ((limit = 1024; limit <= 262144; limit += 64)); do
    run_tool_limited "$limit" "$tools/$tool" "$@"
    if did_not_start; then
      continue
    fi
    if [ "$status" -eq 0 ]; then
      if ! cmp -s "$work/stdout" "$work/expected.stdout" ||
        { [ "$file" != - ] && ! cmp -s "$run/$file" "$work/expected.file"; } ||
        [ "$(created)" != "$([ "$file" = - ] || echo "$file")" ]; then
        echo "$what, limit $limit KB: succeeded with other output" >&2
        fail=1
      fi
      succeeded=1
      break
    fi
    if [ -n "$(created)" ]; then
      echo "$what, limit $limit KB: status $status left $(created) behind" >&2
      fail=1
    fi
    if [ "$status" -eq 1 ] && grep -q "Out of memory\." "$work/stdout" "$work/stderr"; then
      out_of_memory=$((out_of_memory + 1))
    elif [ "$status" -eq 1 ] && grep -q "cannot start the self-check" "$work/stderr"; then
      :
    else
      echo "$what, limit $limit KB: status $status; it printed:" >&2
      tail -n 3 "$work/stdout" "$work/stderr" >&2
      fail=1
    fi
  done
  echo "$what: $out_of_memory runs out of memory before one succeeded at $limit KB"
  if [ "$succeeded" = 0 ] || [ "$out_of_memory" = 0 ]; then
    echo "$what: the sweep did not reach both a run out of memory and a success" >&2
    fail=1
  fi
}

sweep_tool - tarnvel-dis IN.BRF
sweep_tool OUT.B tarnvel-dis -o OUT.B IN.BRF
sweep_tool - tarnvel-check MISSION.B
sweep_tool - tarnvel-check --format=json MISSION.B
sweep_tool MISSION.B.html tarnvel-preview MISSION.B
sweep_tool - tarnvel-preview -o - IN.BRF
exit $fail
