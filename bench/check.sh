#!/usr/bin/env bash
# Measures tarnvel-check on sources built to stress it: its peak memory,
# time and the size of what it prints, each against the size of the source.
#
#   bench/check.sh            LINE_MB=1024 BIG_MB=200 JSON_MB=64 FILES=8
#
# Cases:
#   line-text   one text line of LINE_MB MB (a text that overflows, and a
#               very long source line for every diagnostic on it)
#   line-word   one line of LINE_MB MB of a single unknown keyword (an error
#               whose source line is shown)
#   mixed       a BIG_MB MB generated source (mixed shape), text output
#   warnings    a 1 MB line of 8,000 'main=0 1' commands, each padded with
#               spaces: 7,999 diagnostics of one rule (duplicate-command) on
#               one line
#   json        a valid JSON_MB MB generated source, --format=json
#   files       FILES sources of JSON_MB MB each in one run (one held at a
#               time)
#
# The sources go into SCRATCH (default /tmp/tarnvel-bench/check), outside the
# work tree, and are kept between runs. MB means 2^20 bytes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
scratch=${SCRATCH:-/tmp/tarnvel-bench}/check
line_mb=${LINE_MB:-1024}
big_mb=${BIG_MB:-200}
json_mb=${JSON_MB:-64}
files=${FILES:-8}

case "$scratch" in
  "$root"/*)
    echo "SCRATCH must lie outside the work tree" >&2
    exit 1
    ;;
esac

echo "== building the release preset into $build"
cmake --preset release -B "$build" -DTARNVEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tarnvel-check tarnvel_bench_gen -- -j2 >/dev/null
mkdir -p "$scratch"
cd "$scratch"

# A run of `count` MB of the byte `byte`, without a line end.
repeat_mb() {
  head -c "$(($2 * 1048576))" /dev/zero | tr '\0' "$1"
}

[ -s line-text.B ] || {
  printf ':setup\n:esetup\n:page_data\n:page\n:commands\nmain=0 1\nend_cmds=0\n'
  printf ':ecommands\n:epage\n:epage_data\n:text_data\ntext\n'
  repeat_mb a "$line_mb"
  printf '\n\n:etext_data\n'
} >line-text.B
[ -s line-word.B ] || {
  printf ':setup\n:esetup\n'
  repeat_mb w "$line_mb"
  printf '\n'
} >line-word.B
[ -s warnings.B ] || {
  printf ':setup\n:esetup\n:page_data\n:page\n:commands\n'
  awk 'BEGIN { for (i = 0; i < 8000; ++i) printf "main=0 1%122s", "" }'
  printf '\nend_cmds=0\n:ecommands\n:epage\n:epage_data\n:text_data\ntext\nFly.\n\n:etext_data\n'
} >warnings.B
[ -s "mixed-$big_mb.B" ] || "$build/bench/tarnvel_bench_gen" mixed "$big_mb" 1 "mixed-$big_mb.B"
[ -s "events-$json_mb.B" ] || "$build/bench/tarnvel_bench_gen" events "$json_mb" 1 "events-$json_mb.B"
for i in $(seq 2 "$files"); do
  [ -e "events-$json_mb-$i.B" ] || ln -s "events-$json_mb.B" "events-$json_mb-$i.B"
done

# Runs tarnvel-check with the given arguments; prints the case, the source
# bytes, the output bytes, the peak memory and the elapsed time.
measure() {
  local name=$1 bytes=$2
  shift 2
  /usr/bin/time -v -o time.txt "$build/tarnvel-check" "$@" >out.txt 2>err.txt || true
  local rss elapsed
  rss=$(awk -F': ' '/Maximum resident/ {print $2}' time.txt)
  elapsed=$(awk -F': ' '/Elapsed/ {print $2}' time.txt)
  printf '%-10s %14s %12s %10s MB %10s\n' "$name" "$bytes" "$(wc -c <out.txt)" \
    "$((rss / 1024))" "$elapsed"
}

printf '%-10s %14s %12s %13s %10s\n' case source-bytes output-bytes peak-memory elapsed
measure line-text "$(wc -c <line-text.B)" line-text.B
measure line-word "$(wc -c <line-word.B)" line-word.B
measure warnings "$(wc -c <warnings.B)" warnings.B
measure mixed "$(wc -c <"mixed-$big_mb.B")" "mixed-$big_mb.B"
measure json "$(wc -c <"events-$json_mb.B")" --format=json "events-$json_mb.B"
all=("events-$json_mb.B")
for i in $(seq 2 "$files"); do all+=("events-$json_mb-$i.B"); done
measure files "$((files * $(wc -c <"events-$json_mb.B")))" "${all[@]}"
rm -f out.txt err.txt time.txt
