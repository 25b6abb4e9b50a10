#!/usr/bin/env bash
# include_layout.sh against includes planted in a copy of src/: each case
# adds includes to units of the copy and names the line the script must
# print (or "pass" where the layout allows them). The copy starts clean, so
# every failure is the planted include's.
#
#   tests/scripts/include_layout_test.sh SRC_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_copy() {
  rm -rf "$work/src"
  mkdir "$work/src"
  (cd "$src" && find . \( -name '*.h' -o -name '*.cc' \) -print0 | tar --null -T - -cf -) |
    tar -C "$work/src" -xf -
}

failures=0
# Each case: a name, the line expected ("pass" for none), then FILE=INCLUDE
# pairs, paths below src/.
run_case() {
  local name=$1 expected=$2 plant file target output status
  shift 2
  fresh_copy
  for plant in "$@"; do
    file=${plant%%=*}
    target=${plant#*=}
    sed -i "1i #include \"$target\"" "$work/src/$file"
  done
  status=0
  output=$(bash "$here/include_layout.sh" "$work/src" 2>&1) || status=$?
  output=${output//"$work/"/}
  if [ "$expected" = pass ]; then
    if [ "$status" -ne 0 ]; then
      echo "FAIL $name: expected no complaint, got status $status:"
      echo "$output"
      failures=$((failures + 1))
    fi
  elif [ "$status" -eq 0 ] || ! grep -qxF -- "$expected" <<<"$output"; then
    echo "FAIL $name: expected status 1 and the line '$expected', got status $status:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

run_case "clean tree" pass
run_case "the source reader includes the platform" \
  "src/source/source_reader.cc includes platform/files.h: the core (source) includes nothing of the platform" \
  source/source_reader.cc=platform/files.h
run_case "the preview page includes the platform" \
  "src/preview/preview_html.cc includes platform/memory.h: the core (preview) includes nothing of the platform" \
  preview/preview_html.cc=platform/memory.h
run_case "the model includes the platform" \
  "src/model/briefing.cc includes platform/files.h: the core (model) includes nothing of the platform" \
  model/briefing.cc=platform/files.h
run_case "the preview server and a tool may include the platform" pass \
  preview_server/preview_server.cc=platform/files.h tools/tarnvel/driver.cc=platform/memory.h
run_case "two folders include each other" \
  "folders of src/ include each other: check json" \
  json/json_writer.cc=check/check.h
run_case "the include that closes a two-folder loop is named" \
  "  src/json/json_writer.cc includes check/check.h" \
  json/json_writer.cc=check/check.h
run_case "a loop round three folders names the include that closes it" \
  "  src/model/briefing.cc includes json/json_writer.h" \
  json/json_writer.cc=source/keywords.h model/briefing.cc=json/json_writer.h
run_case "the core includes a tool's folder" \
  "src/check/report.cc includes tools/tarnvel-check/check_tool.h: only a tool's own folder may include it" \
  check/report.cc=tools/tarnvel-check/check_tool.h
run_case "a tool includes another tool's folder" \
  "src/tools/tarnvel-dis/dis.cc includes tools/tarnvel-check/check_tool.h: only a tool's own folder may include it" \
  tools/tarnvel-dis/dis.cc=tools/tarnvel-check/check_tool.h

if [ "$failures" -ne 0 ]; then
  echo "include_layout_test: $failures case(s) failed"
  exit 1
fi
echo "include_layout_test: every planted include was caught, and the allowed ones passed"
