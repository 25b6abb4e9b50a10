#!/usr/bin/env bash
# Times tarnvel-dis on briefing files of many texts built to need its
# slowest text layout, and on the briefing of an ordinary texts source for
# comparison, per MB of briefing file.
#
#   bench/dis_texts.sh                 10,000 and 100,000 texts
#   COUNTS=10000 bench/dis_texts.sh    fewer
#   DIS=path bench/dis_texts.sh        another tarnvel-dis (an earlier build)
#
# Builds the release preset, writes the files into SCRATCH (default
# /tmp/tarnvel-bench, outside the work tree; kept between runs), runs each
# once under /usr/bin/time -v (standard output to /dev/null, standard error
# to a file) and prints wall, user and system time, peak resident memory and
# the bytes and lines of messages. The exit status of tarnvel-dis is 2 on
# these files (their sources cannot reproduce them) and is shown.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
scratch=${SCRATCH:-/tmp/tarnvel-bench}
counts=${COUNTS:-10000 100000}

case "$scratch" in
  "$root"/*)
    echo "SCRATCH must lie outside the work tree" >&2
    exit 1
    ;;
esac
for tool in python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/dis_texts.sh needs $tool" >&2; exit 1; }
done

echo "== building the release preset into $build"
cmake --preset release -B "$build" -DTARNVEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tarnvel tarnvel-dis tarnvel_bench_gen -- -j2 >/dev/null
dis=$(realpath "${DIS:-$build/tarnvel-dis}")
mkdir -p "$scratch"

# One run: name, file; prints a table row.
time_dis() {
  local name=$1 file=$2 stats=$scratch/$1.time err=$scratch/$1.stderr status=0
  /usr/bin/time -v -o "$stats" "$dis" "$file" >/dev/null 2>"$err" || status=$?
  python3 - "$name" "$file" "$stats" "$err" "$status" <<'PY'
import os, sys
name, path, stats, err, status = sys.argv[1:]
fields = {}
for line in open(stats):
    key, _, value = line.strip().rpartition(": ")
    fields[key] = value
wall = fields["Elapsed (wall clock) time (h:mm:ss or m:ss)"].split(":")
seconds = sum(float(part) * 60 ** i for i, part in enumerate(reversed(wall)))
user, system = float(fields["User time (seconds)"]), float(fields["System time (seconds)"])
mb = os.path.getsize(path) / (1 << 20)
messages = open(err, "rb").read()
lines = messages.count(b"\n")
print(f"| {name} | {mb:.1f} | {seconds:.2f} | {user:.2f} | {system:.2f} | {user / mb:.3f} | "
      f"{int(fields['Maximum resident set size (kbytes)']) / 1024:.1f} | {len(messages) / (1 << 20):.2f} | "
      f"{lines} | {status} |")
PY
}

echo
echo "| briefing | MB | wall s | user s | system s | user s per MB | peak RSS MB | messages MB | message lines | status |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
source=$scratch/dis-texts-ordinary.B
if [ ! -f "$source.BRF" ]; then
  "$build/bench/tarnvel_bench_gen" texts 64 1 "$source" >/dev/null
  rm -f "${source}RF"
  "$build/tarnvel" "$source" >/dev/null
  mv "${source}RF" "$source.BRF"
fi
time_dis "ordinary texts (texts-64)" "$source.BRF"
for count in $counts; do
  file=$scratch/dis-slow-texts-$count.BRF
  if [ ! -f "$file" ] || [ "$root/bench/gen_slow_texts.py" -nt "$file" ]; then
    python3 "$root/bench/gen_slow_texts.py" "$count" "$file"
  fi
  time_dis "$count slowest texts" "$file"
done
