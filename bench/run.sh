#!/usr/bin/env bash
# Times the assembler on large generated sources and on the worked example.
#
#   bench/run.sh            sizes 1, 4, 16, 64 and 256 MB
#   QUICK=1 bench/run.sh    sizes 1, 4 and 16 MB, fewer runs
#
# Builds the release preset, writes the sources into a scratch directory
# outside the work tree (SCRATCH, default /tmp/tarnvel-bench; kept between
# runs, so each source is generated once), times `tarnvel`, the reading
# baseline and `cat` with hyperfine, measures peak memory with
# /usr/bin/time -v and prints a table with the targets. MB means 2^20 bytes.
# Then it reads the briefing file of the largest events source back with
# tarnvel-dis (source to /dev/null, self-check included) and compares its
# time with tarnvel's on that source.
#
# Last it builds 1,000 copies of the worked example with `tarnvel-build -j2`
# and with `xargs -P2 tarnvel`, one process per file, and compares the times.
# ONLY=many runs that part alone.
#
# Other settings: SIZES="1 4", SHAPES="events mixed", SEED=1,
# BUILD_DIR=build/release, and TARNVEL=path to time another tarnvel binary
# (an earlier build, say) against the same baseline and sources.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
scratch=${SCRATCH:-/tmp/tarnvel-bench}
seed=${SEED:-1}
shapes=${SHAPES:-events commands texts mixed}
if [ "${QUICK:-0}" = 1 ]; then
  sizes=${SIZES:-1 4 16}
  runs=3
else
  sizes=${SIZES:-1 4 16 64 256}
  runs=5
fi

case "$scratch" in
  "$root"/*)
    echo "SCRATCH must lie outside the work tree" >&2
    exit 1
    ;;
esac

if ! command -v hyperfine >/dev/null; then
  apt-get update -qq && apt-get install -y -qq hyperfine
fi
for tool in python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh needs $tool" >&2; exit 1; }
done

echo "== building the release preset into $build"
cmake --preset release -B "$build" -DTARNVEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tarnvel tarnvel-dis tarnvel-build tarnvel_bench_gen \
  tarnvel_bench_baseline -- -j2 >/dev/null
tarnvel=$(realpath "${TARNVEL:-$build/tarnvel}")
dis=$build/tarnvel-dis
tarnvel_build=$build/tarnvel-build
gen=$build/bench/tarnvel_bench_gen
baseline=$build/bench/tarnvel_bench_baseline

mkdir -p "$scratch"
results=$scratch/results.tsv
: >"$results"

# Peak resident memory of one run, in KiB.
peak_rss() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

# Mean wall time in seconds of the named command in a hyperfine JSON export.
mean_of() {
  python3 -c 'import json,sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(r[sys.argv[2]])' "$1" "$2"
}

# Times tarnvel, the baseline and cat on one source and appends a result row.
bench_source() {
  local name=$1 source=$2 expected_brf=$3 held=$4 warmup=$5 count=$6
  local brf=${source}RF json=$scratch/$name.json
  rm -f "$brf"
  hyperfine -N --style basic --warmup "$warmup" --runs "$count" \
    --prepare "rm -f $brf" --export-json "$json" \
    -n tarnvel "$tarnvel $source" \
    -n baseline "$baseline $source" \
    -n cat "cat $source" >"$scratch/$name.hyperfine.txt" 2>&1
  # One more run for peak memory; its briefing file must be the one expected.
  local rss size
  rss=$(peak_rss "$tarnvel" "$source")
  size=$(stat -c %s "$brf")
  if [ -n "$expected_brf" ] && [ "$size" != "$expected_brf" ]; then
    echo "$name: briefing file of $size bytes, expected $expected_brf" >&2
    exit 1
  fi
  rm -f "$brf"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$(stat -c %s "$source")" \
    "$(mean_of "$json" tarnvel)" "$(mean_of "$json" baseline)" "$(mean_of "$json" cat)" \
    "$rss" "$held" "$size" >>"$results"
}

if [ "${ONLY:-}" = many ]; then
  shapes=
  sizes=
fi

for shape in $shapes; do
  for size in $sizes; do
    name=$shape-$size
    source=$scratch/$name.B
    meta=$scratch/$name.meta
    if [ ! -f "$source" ] || [ ! -f "$meta" ] || [ "$(cat "$meta.seed" 2>/dev/null)" != "$seed" ] ||
      [ "$gen" -nt "$meta" ]; then
      echo "== generating $name"
      "$gen" "$shape" "$size" "$seed" "$source" >"$meta"
      echo "$seed" >"$meta.seed"
    fi
    read -r _ expected_brf held <"$meta"
    echo "== timing $name"
    bench_source "$name" "$source" "$expected_brf" "$held" 1 "$runs"
  done
done

# Reading back the largest events briefing: tarnvel-dis against tarnvel's
# time on the source the briefing was assembled from.
dis_size=
for size in $sizes; do dis_size=$size; done
if [[ " $shapes " == *" events "* ]] && [ -n "$dis_size" ]; then
  name=events-$dis_size
  source=$scratch/$name.B
  brf=$scratch/$name.dis.BRF
  echo "== timing tarnvel-dis on the briefing of $name"
  rm -f "${source}RF"
  "$tarnvel" "$source" >/dev/null
  mv "${source}RF" "$brf"
  json=$scratch/$name.dis.json
  hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$json" \
    -n tarnvel-dis "$dis $brf" >"$scratch/$name.dis.hyperfine.txt" 2>&1
  read -r _ _ held <"$scratch/$name.meta"
  printf 'dis\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(stat -c %s "$brf")" \
    "$(mean_of "$json" tarnvel-dis)" 0 0 "$(peak_rss "$dis" "$brf")" "$held" "$name" >>"$results"
  rm -f "$brf"
fi

if [ "${ONLY:-}" != many ]; then
  echo "== timing the worked example"
  cp "$root/tests/golden/assembly/worked_example/MISSION.B" "$scratch/example.B"
  bench_source example "$scratch/example.B" "" 0 50 500
fi

# Many small files: tarnvel-build on two threads against two tarnvel
# processes at a time, one per file. Both start from a folder without
# briefing files, and both must leave the 1,000 of them.
echo "== timing 1,000 copies of the worked example"
many=$scratch/many
rm -rf "$many"
mkdir -p "$many"
for i in $(seq -w 1 1000); do
  cp "$root/tests/golden/assembly/worked_example/MISSION.B" "$many/M$i.B"
done
json=$scratch/many.json
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$json" \
  --prepare "rm -f $many/*.BRF" \
  -n "tarnvel-build -j2" "cd $many && $tarnvel_build -j2 *.B" \
  -n "xargs -P2 tarnvel" "cd $many && printf '%s\\0' *.B | xargs -0 -P2 -n1 $tarnvel >/dev/null" \
  >"$scratch/many.hyperfine.txt" 2>&1
for i in 0001 0500 1000; do
  cmp -s "$many/M$i.BRF" "$root/tests/golden/assembly/worked_example/expected.BRF" ||
    { echo "many: M$i.BRF is not the expected briefing file" >&2; exit 1; }
done
printf 'many\t%s\t%s\t0\t0\t0\t0\t0\n' "$(mean_of "$json" "tarnvel-build -j2")" \
  "$(mean_of "$json" "xargs -P2 tarnvel")" >>"$results"

python3 - "$results" <<'EOF'
import sys

MB = 1 << 20
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1]) if line.strip()]
verdicts = []


def check(ok, text):
    verdicts.append(("met   " if ok else "MISSED") + "  " + text)


print()
if any(row[0] != "many" for row in rows):
    print("| source | MB | tarnvel ms | MB/s | baseline ms | × baseline | cat ms "
          "| ms/MB | peak RSS MB | briefing MB | RSS target MB |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
per_mb = {}
means = {row[0]: float(row[2]) for row in rows}
for name, size, t, base, cat, rss_kib, held, source in rows:
    if name == "many":
        build, xargs = float(size), float(t)
        many_row = (f"| 1,000 copies of the worked example | tarnvel-build -j2 {build * 1e3:.0f} ms "
                    f"| xargs -P2 tarnvel {xargs * 1e3:.0f} ms | {build / xargs:.2f} × |")
        check(build <= xargs, f"1,000 examples: tarnvel-build -j2 {build * 1e3:.0f} ms vs "
              f"xargs -P2 tarnvel {xargs * 1e3:.0f} ms = {build / xargs:.2f} (target ≤ 1)")
        continue
    if name == "dis":
        t, rss, held = float(t), int(rss_kib) * 1024, int(held)
        target = 2 * held + 16 * MB
        assembler = means[source]
        dis_row = (f"| tarnvel-dis on the briefing of {source} | {int(size) / MB:.1f} | {t * 1e3:.0f} | "
                   f"| | {t / assembler:.2f} × tarnvel | | | {rss / MB:.1f} | {held / MB:.1f} | "
                   f"{target / MB:.1f} |")
        check(t <= 1.5 * assembler, f"tarnvel-dis: {t * 1e3:.0f} ms = {t / assembler:.2f} × "
              f"tarnvel's {assembler * 1e3:.0f} ms on {source} (target ≤ 1.5)")
        check(rss <= target, f"tarnvel-dis: peak RSS {rss / MB:.1f} MB ≤ {target / MB:.1f} MB")
        continue
    size, t, base, cat = int(size), float(t), float(base), float(cat)
    rss = int(rss_kib) * 1024
    held = int(held)
    mb = size / MB
    if name == "example":
        print(f"| worked example | {size} B | {t * 1e3:.2f} | | {base * 1e3:.2f} | "
              f"{t / base:.2f} | {cat * 1e3:.2f} | | {rss / MB:.1f} | | |")
        check(t <= 1.3 * cat, f"worked example: {t * 1e3:.2f} ms vs cat {cat * 1e3:.2f} ms "
              f"= {t / cat:.2f} × cat (target ≤ 1.3)")
        continue
    target = 2 * held + 16 * MB
    per_mb[name] = t * 1e3 / mb
    print(f"| {name} | {mb:.0f} | {t * 1e3:.0f} | {mb / t:.0f} | {base * 1e3:.0f} | "
          f"{t / base:.2f} | {cat * 1e3:.1f} | {t * 1e3 / mb:.2f} | {rss / MB:.1f} | "
          f"{held / MB:.1f} | {target / MB:.1f} |")
    check(rss <= target, f"{name}: peak RSS {rss / MB:.1f} MB ≤ {target / MB:.1f} MB")
    if size >= 16 * MB:
        limit = 1.3 if name.startswith("events-") else 1.5
        check(t <= limit * base, f"{name}: {t / base:.2f} × baseline (target ≤ {limit})")
for row in [r for r in rows if r[0] == "dis"]:
    print(dis_row)
for shape in ("events", "commands", "texts", "mixed"):
    small, large = per_mb.get(f"{shape}-4"), per_mb.get(f"{shape}-256")
    if small and large:
        check(large <= 1.2 * small, f"{shape}: {large:.2f} ms/MB at 256 MB vs {small:.2f} at 4 MB "
              f"= {large / small:.2f} (target ≤ 1.20)")
for row in [r for r in rows if r[0] == "many"]:
    print()
    print(many_row)
print()
print("\n".join(verdicts))
EOF
