#!/usr/bin/env bash
# The Windows tarnvel under wine with the paths Windows users type:
# backslashes, forward slashes, a drive letter, a drive's current folder
# and spaces. The briefing file appears beside the source, byte for byte the
# golden one; a second run finds it and changes nothing; a folder at the
# output name is found too; no temporary file is ever left. Then Ctrl-C
# (SIGINT, which wine hands to the console handler) during the write of a
# large file leaves the complete file or nothing at the output name.
#
#   windows_paths.sh TARNVEL.EXE GOLDEN_DIR   (wine set up by windows_golden.sh)
set -euo pipefail
exe="$(realpath "$1")" golden="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
folder="$work/my missions"
mkdir "$folder"
cp "$golden/assembly/worked_example/MISSION.B" "$folder/"
expected_out="$golden/assembly/worked_example/expected.stdout"
expected_brf="$golden/assembly/worked_example/expected.BRF"

# Nothing but the source (and a briefing file, when `brf` is yes) may stand
# in the folder.
check_folder() {
  local what=$1 brf=$2 name
  for name in "$folder"/*; do
    case "$name" in
      "$folder/MISSION.B") ;;
      "$folder/MISSION.BRF") [ "$brf" = yes ] || { echo "$what: left MISSION.BRF"; fail=1; } ;;
      *) echo "$what: left $(basename "$name")"; fail=1 ;;
    esac
  done
}

assembles() {
  local what=$1 cwd=$2 arg=$3 status=0
  rm -rf "$folder/MISSION.BRF"
  (cd "$cwd" && wine "$exe" "$arg" >"$work/out") || status=$?
  if [ $status -ne 0 ] || ! cmp -s "$work/out" "$expected_out" ||
    ! cmp -s "$folder/MISSION.BRF" "$expected_brf"; then
    echo "$what ($arg): status $status, output or briefing file differs"
    fail=1
  fi
  check_folder "$what" yes
}

refuses() {
  local what=$1 cwd=$2 arg=$3 status=0
  (cd "$cwd" && wine "$exe" "$arg" >"$work/out") || status=$?
  if [ $status -ne 1 ] || [ "$(cat "$work/out")" != "File ${arg}RF already exists" ]; then
    echo "$what ($arg): status $status, printed: $(cat "$work/out")"
    fail=1
  fi
}

windows_folder="$(winepath -w "$folder" 2>/dev/null)"
assembles "backslash and space" "$work" 'my missions\MISSION.B'
assembles "forward slash" "$work" 'my missions/MISSION.B'
assembles "drive letter, absolute" / "$windows_folder\\MISSION.B"
assembles "drive's current folder" "$folder" "${windows_folder:0:2}MISSION.B"
assembles "plain name" "$folder" 'MISSION.B'

refuses "file at the output name" "$work" 'my missions\MISSION.B'
cmp -s "$folder/MISSION.BRF" "$expected_brf" || { echo "the existing file was changed"; fail=1; }
rm "$folder/MISSION.BRF"
mkdir "$folder/MISSION.BRF"
refuses "folder at the output name" "$work" 'my missions\MISSION.B'
rmdir "$folder/MISSION.BRF"
check_folder "refusals" no

# Ctrl-C while a 20 MB briefing file is written.
{
  printf ':setup\nnumber_of_coordinate_sets=1\n:esetup\n'
  printf ':page_data\n:page\n:commands\nend_cmds=0\n:ecommands\n:epage\n:epage_data\n'
  printf ':text_data\n'
  awk 'BEGIN { for (i = 0; i < 1000; ++i) l = l "A"; for (t = 0; t < 10000; ++t) printf "text\n%s\n\n", l }'
  printf ':etext_data\n:efile\n'
} >"$folder/MISSION.B"
(cd "$folder" && wine "$exe" MISSION.B >/dev/null)
mv "$folder/MISSION.BRF" "$work/large.BRF"
# Wine hands the signal to the console handler with some delay, so many runs
# finish first; the tries go on until two runs have been interrupted.
interrupted=0
tries=0
while [ $interrupted -lt 2 ] && [ $tries -lt 20 ]; do
  tries=$((tries + 1))
  try=$tries
  (cd "$folder" && exec env --default-signal=INT wine "$exe" MISSION.B >/dev/null) &
  pid=$!
  # Until the temporary file appears, or the run has ended.
  while kill -0 $pid 2>/dev/null; do
    compgen -G "$folder/tarnvel-*.tmp" >/dev/null && break
    sleep 0.002
  done
  kill -INT $pid 2>/dev/null || true
  status=0
  wait $pid || status=$?
  if [ -e "$folder/MISSION.BRF" ]; then
    cmp -s "$folder/MISSION.BRF" "$work/large.BRF" || { echo "Ctrl-C $try: a partial file"; fail=1; }
    rm -f "$folder/MISSION.BRF"
  elif [ $status -ne 0 ]; then
    interrupted=$((interrupted + 1))
  else
    echo "Ctrl-C $try: status 0 but no briefing file"
    fail=1
  fi
  # The temporary file's removal takes hold when its last handle closes.
  # Windows closes a process's handles before anyone sees it end; wine's
  # server does so just after the process has gone, and on a busy machine
  # that can be noticeably later: it gets up to five seconds.
  for _ in $(seq 100); do
    compgen -G "$folder/tarnvel-*.tmp" >/dev/null || break
    sleep 0.05
  done
  check_folder "Ctrl-C $try" no
done
echo "windows_paths: $interrupted of $tries runs ended by Ctrl-C before their file was complete"
[ $interrupted -gt 0 ] || { echo "no run was ended by Ctrl-C: the check tested nothing"; fail=1; }
exit $fail
