#!/usr/bin/env bash
# Runs two tarnvel binaries on the same sources and checks that they print
# the same bytes, return the same status and write the same briefing file.
#
#   bench/compare.sh OLD_TARNVEL NEW_TARNVEL
#
# The sources: every shape of the benchmark generator at each size of SIZES
# (default "1 16"), each once as generated and once with `:dump_data` put in
# front, so that the listings are compared too; then every source of the
# golden cases, the examples and the fuzz seeds. The generator is taken from
# BUILD_DIR (default build/release; bench/run.sh builds it there). Sources
# and outputs go to SCRATCH (default /tmp/tarnvel-compare), outside the work
# tree. Exits non-zero at the first difference.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: bench/compare.sh OLD_TARNVEL NEW_TARNVEL" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
gen=$build/bench/tarnvel_bench_gen
scratch=${SCRATCH:-/tmp/tarnvel-compare}
sizes=${SIZES:-1 16}
shapes=${SHAPES:-events commands texts mixed}
seed=${SEED:-1}

case "$scratch" in
  "$root"/*)
    echo "SCRATCH must lie outside the work tree" >&2
    exit 1
    ;;
esac
[ -x "$gen" ] || { echo "no generator at $gen: build with -DTARNVEL_BUILD_BENCH=ON" >&2; exit 1; }
mkdir -p "$scratch/old" "$scratch/new"

# Assembles `source` with `binary` in `dir`, leaving out.stdout, out.status
# and out.BRF (empty when no briefing file was written).
run_one() {
  local binary=$1 source=$2 dir=$3
  rm -f "$dir"/MISSION.B "$dir"/MISSION.BRF
  cp "$source" "$dir/MISSION.B"
  set +e
  (cd "$dir" && "$binary" MISSION.B >out.stdout)
  echo $? >"$dir/out.status"
  set -e
  if [ -f "$dir/MISSION.BRF" ]; then mv "$dir/MISSION.BRF" "$dir/out.BRF"; else : >"$dir/out.BRF"; fi
}

compared=0
compare_source() {
  local source=$1
  run_one "$old" "$source" "$scratch/old"
  run_one "$new" "$source" "$scratch/new"
  for part in stdout status BRF; do
    if ! cmp -s "$scratch/old/out.$part" "$scratch/new/out.$part"; then
      echo "DIFFERENT $part: $source" >&2
      cmp "$scratch/old/out.$part" "$scratch/new/out.$part" >&2 || true
      exit 1
    fi
  done
  compared=$((compared + 1))
}

for shape in $shapes; do
  for size in $sizes; do
    source=$scratch/$shape-$size.B
    "$gen" "$shape" "$size" "$seed" "$source" >/dev/null
    compare_source "$source"
    { echo ":dump_data"; cat "$source"; } >"$scratch/dump-$shape-$size.B"
    compare_source "$scratch/dump-$shape-$size.B"
    rm -f "$source" "$scratch/dump-$shape-$size.B"
  done
done

while read -r source; do
  compare_source "$source"
done < <(find "$root/tests/golden" "$root/examples" "$root/fuzz/seeds" -type f \
  \( -name '*.B' -o -path '*/fuzz/seeds/*' \) | sort)

rm -rf "$scratch/old" "$scratch/new"
echo "compare: $compared sources, the same output from both binaries"
