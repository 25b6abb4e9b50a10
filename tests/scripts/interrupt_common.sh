# What the checks that interrupt a tool while it writes a briefing file
# (interrupt_check.sh, build_interrupt_check.sh) share. Sourced after
# `set -euo pipefail`:
#
#   . interrupt_common.sh NAME TOOL
#
# Skips the check (status 77, NAME in the message) without strace or
# /proc/PID/io. Sets `tool` to TOOL's full path, `work` to a folder removed
# on exit and `run` to the empty folder in it where the tool runs, and opens
# a pipe nobody writes to on descriptor 9: reading it with a timeout waits
# without a fork.
tool=$(readlink -f "$2")
if [ ! -r /proc/self/io ] || ! command -v strace >/dev/null; then
  echo "$1: skipped, it needs strace and /proc/PID/io" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run=$work/run
mkdir "$run"
mkfifo "$work/idle"
exec 9<>"$work/idle"

# A source of `1` texts of 1,000 letters each, on standard output.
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

# What strace is run with: each write is held back by 5 ms, so that a large
# file is written over a wide window even on a busy machine.
strace_options=(-qq -o /dev/null -e trace=write -e inject=write:delay_enter=5000)

# Starts the tool with the arguments given, in `run`, under strace, in the
# background; `pid` is the tool's, `tracer` strace's. A background command
# of a script starts with SIGINT ignored; the tool is given its default
# action, as from a terminal. The leak checker of a sanitized build cannot
# run under strace.
start_traced() {
  rm -f "$work/pid"
  (cd "$run" && ASAN_OPTIONS=detect_leaks=0 exec strace "${strace_options[@]}" \
    bash -c 'echo $$ >"$1.new" && mv "$1.new" "$1" && shift && exec env --default-signal=INT "$@"' \
    _ "$work/pid" "$tool" "$@" >/dev/null 2>"$work/stderr") &
  tracer=$!
  until [ -s "$work/pid" ]; do read -r -t 0.001 -u 9 _ || true; done
  pid=$(cat "$work/pid")
}

# The bytes the run `pid` has written so far, into `wchar`; false once it
# is gone.
read_written() {
  { read -r _ _ && read -r _ wchar; } <"/proc/$pid/io" 2>/dev/null && [ -n "$wchar" ]
}

# Waits until the run has written `1` bytes or is gone.
wait_for_written() {
  while read_written && [ "$wchar" -lt "$1" ]; do
    read -r -t 0.0005 -u 9 _ || true
  done
}

# Sends the run the signal `1` and waits for it to end; `status` takes its
# exit status.
signal_run() {
  status=0
  kill -s "$1" "$pid" 2>/dev/null || true
  wait "$tracer" 2>/dev/null || status=$?
}
