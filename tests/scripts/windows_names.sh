#!/usr/bin/env bash
# The Windows tools under wine with file names beyond any ANSI code page: a
# Cyrillic and a Japanese name, each in a folder of the same name. Each
# source assembles to the golden briefing file, and a second run refuses,
# naming the file in UTF-8 as it was typed; tarnvel-check checks it and names
# it in its diagnostics; tarnvel-dis disassembles the briefing file into a
# new source under such a name, which assembles to the same bytes;
# tarnvel-preview makes a page from the source and from the briefing file.
# No temporary file is left anywhere.
#
#   windows_names.sh WINDOWS_BUILD_DIR GOLDEN_DIR   (wine set up by windows_golden.sh)
set -euo pipefail
# The names reach wine as UTF-8, which it hands to the tools as UTF-16.
export LC_ALL=C.UTF-8
windir="$(realpath "$1")" golden="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
case_dir="$golden/assembly/worked_example"
fail=0
complain() {
  echo "windows_names: $*"
  fail=1
}

# Runs a tool under wine in `cwd`; sets status, output in out and err.
tool() {
  local cwd=$1 exe=$2
  shift 2
  status=0
  (cd "$cwd" && wine "$windir/$exe.exe" "$@") >"$work/out" 2>"$work/err" || status=$?
}

for name in "Миссия" "任務"; do
  folder="$work/$name"
  mkdir "$folder"
  cp "$case_dir/MISSION.B" "$folder/$name.B"

  # Assembling, from the folder above, through the folder's name.
  tool "$work" tarnvel "$name\\$name.B"
  if [ "$status" -ne 0 ] || ! cmp -s "$work/out" "$case_dir/expected.stdout" ||
    ! cmp -s "$folder/$name.BRF" "$case_dir/expected.BRF"; then
    complain "$name: tarnvel: status $status, output or briefing file differs: $(head -c 200 "$work/out")"
  fi
  tool "$folder" tarnvel "$name.B"
  if [ "$status" -ne 1 ] || [ "$(cat "$work/out")" != "File $name.BRF already exists" ]; then
    complain "$name: tarnvel again: status $status, printed: $(cat "$work/out")"
  fi

  # Checking: clean, then with an error named at its line.
  tool "$folder" tarnvel-check "$name.B"
  [ "$status" -eq 0 ] || complain "$name: tarnvel-check: status $status: $(head -c 200 "$work/out")"
  printf ':setup\nnumber_of_coordinate_sets=1\nbogus=3\n:esetup\n' >"$folder/$name-bad.B"
  tool "$folder" tarnvel-check "$name-bad.B"
  if [ "$status" -ne 1 ] || ! grep -q "^$name-bad\\.B:3:1: error: " "$work/out"; then
    complain "$name: tarnvel-check of an error: status $status: $(head -c 200 "$work/out")"
  fi

  # Disassembling into a new source under such a name, which assembles back.
  tool "$folder" tarnvel-dis -o "$name-2.B" "$name.BRF"
  [ "$status" -eq 0 ] || complain "$name: tarnvel-dis: status $status: $(head -c 200 "$work/err")"
  tool "$folder" tarnvel "$name-2.B"
  cmp -s "$folder/$name-2.BRF" "$case_dir/expected.BRF" ||
    complain "$name: the disassembled source does not assemble to the briefing file"
  # A missing folder is named, with the system's reason.
  tool "$folder" tarnvel-dis -o "нет/$name-3.B" "$name.BRF"
  if [ "$status" -ne 1 ] || ! grep -q "^нет/$name-3.B: error: could not create the file: " "$work/err"; then
    complain "$name: tarnvel-dis into a missing folder: status $status: $(cat "$work/err")"
  fi

  # Previewing the source and the briefing file.
  tool "$folder" tarnvel-preview "$name.B"
  { [ "$status" -eq 0 ] && [ -s "$folder/$name.B.html" ]; } ||
    complain "$name: tarnvel-preview of the source: status $status: $(cat "$work/err")"
  tool "$folder" tarnvel-preview "$name.BRF" -o "$name-brf.html"
  { [ "$status" -eq 0 ] && [ -s "$folder/$name-brf.html" ]; } ||
    complain "$name: tarnvel-preview of the briefing file: status $status: $(cat "$work/err")"

  expected=$(printf '%s\n' "$name-2.B" "$name-2.BRF" "$name-bad.B" "$name-brf.html" "$name.B" \
    "$name.B.html" "$name.BRF" | LC_ALL=C sort)
  left=$(cd "$folder" && ls -A | LC_ALL=C sort)
  [ "$left" = "$expected" ] || complain "$name: the folder holds: $left"
done
[ "$fail" = 0 ] && echo "windows_names: Cyrillic and Japanese names assemble, check, disassemble and preview"
exit $fail
