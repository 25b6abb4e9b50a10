#!/usr/bin/env bash
# Times tarnvel-check --fix on sources with many mistakes, and counts the
# errors each leaves.
#
#   bench/fix.sh [OLD_TARNVEL_CHECK]     COUNTS="1000 10000 100000"
#
# Shapes, each with COUNT mistakes:
#   keys      one object with COUNT misspelt keys ('nmae=A')
#   openers   COUNT objects opened by a misspelt ':objct', each with a
#             misspelt key inside, which is read only once its opener is
#             mended
# Each source is mended in place (a copy of it) with `--fix`; the time is
# that run's, the errors left those a check of the mended copy reports.
# OLD_TARNVEL_CHECK, when given, is timed on the same sources beside the
# release build's. The sources go into SCRATCH (default
# /tmp/tarnvel-bench/fix), outside the work tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
scratch=${SCRATCH:-/tmp/tarnvel-bench}/fix
counts=${COUNTS:-1000 10000 100000}
old=${1:-}

case "$scratch" in
  "$root"/*)
    echo "SCRATCH must lie outside the work tree" >&2
    exit 1
    ;;
esac

cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target tarnvel-check -- -j2 >/dev/null
new=$build/tarnvel-check
mkdir -p "$scratch"

make_source() {
  local shape=$1 count=$2
  printf ':setup\nminutes=5\n:esetup\n:object_data\n'
  case "$shape" in
    keys)
      printf ':object\n'
      awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++) print "nmae=A" }' 
      printf ':eobject\n'
      ;;
    openers)
      awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++) print ":objct\ntpye=xwing\n:eobject" }' 
      ;;
  esac
  printf ':eobject_data\n:page_data\n:page\n:commands\nend_cmds=0\n:ecommands\n:epage\n'
  printf ':epage_data\n:efile\n'
}

# Mends a copy of `source` with `tool`; prints the seconds and the errors
# left.
measure() {
  local tool=$1 source=$2
  cp "$source" "$scratch/work.B"
  local start end
  start=$(date +%s.%N)
  "$tool" --fix "$scratch/work.B" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  local left
  left=$("$new" --max-diagnostics=0 "$scratch/work.B" 2>/dev/null | grep -c ': error: ' || true)
  printf '%8.2f s %8d left' "$(echo "$end - $start" | bc)" "$left"
}

printf '%-8s %8s  %-26s %s\n' shape mistakes "now" "${old:+before}"
for shape in keys openers; do
  for count in $counts; do
    source=$scratch/$shape-$count.B
    [ -s "$source" ] || make_source "$shape" "$count" >"$source"
    line=$(printf '%-8s %8d  %s' "$shape" "$count" "$(measure "$new" "$source")")
    [ -z "$old" ] || line+="  $(measure "$old" "$source")"
    echo "$line"
  done
done
