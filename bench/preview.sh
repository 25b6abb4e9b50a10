#!/usr/bin/env bash
# Times tarnvel-preview against the assembler on a generated event-heavy
# source (default 64 MB) and on the briefing file assembled from it.
#
#   bench/preview.sh          SIZE=64 SEED=1 RUNS=3 BUILD_DIR=build/release
#
# The sources are written into SCRATCH (default /tmp/tarnvel-bench), outside
# the work tree, and kept between runs. Needs hyperfine.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
scratch=${SCRATCH:-/tmp/tarnvel-bench}
size=${SIZE:-64}
seed=${SEED:-1}
runs=${RUNS:-3}

case "$scratch" in
  "$root"/*)
    echo "SCRATCH must lie outside the work tree" >&2
    exit 1
    ;;
esac
command -v hyperfine >/dev/null || { echo "bench/preview.sh needs hyperfine" >&2; exit 1; }

echo "== building the release preset into $build"
cmake --preset release -B "$build" -DTARNVEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tarnvel tarnvel-preview tarnvel_bench_gen -- -j2 >/dev/null

mkdir -p "$scratch/preview"
cd "$scratch/preview"
source=events-$size-$seed.B
[ -f "$source" ] || "$build/bench/tarnvel_bench_gen" events "$size" "$seed" "$source" >/dev/null
rm -f "$source"RF
"$build/tarnvel" "$source" >/dev/null
cp "$source"RF events.BRF

hyperfine --runs "$runs" --export-json preview.json \
  --prepare "rm -f $source""RF $source.html events.BRF.html" \
  -n assemble "$build/tarnvel $source" \
  -n preview-source "$build/tarnvel-preview $source" \
  -n preview-briefing-file "$build/tarnvel-preview events.BRF"
ls -l "$source" "$source.html" events.BRF | awk '{print $5, $9}'
