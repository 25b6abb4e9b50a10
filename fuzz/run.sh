#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, in build/fuzz) and runs
# each for SECONDS, seeded with the golden sources, the examples and
# fuzz/seeds, and mutated with fuzz/tarnvel.dict; briefing_reader_fuzzer,
# which reads briefing files, is seeded with the golden briefing files and
# the briefing files (*.BRF) of fuzz/seeds, and picture_edits_fuzzer with
# the sources behind a gesture.
#
#   fuzz/run.sh SECONDS [TARGET [LIBFUZZER_FLAG...]]
#
# Without TARGET every target runs, one after the other, SECONDS each. What a
# target finds worth keeping stays in build/fuzz/corpus/TARGET, which later
# runs start from; a crash, leak, timeout or failed property is saved under
# build/fuzz/artifacts/TARGET/ and makes the script exit non-zero.
set -euo pipefail

usage() {
  echo "usage: fuzz/run.sh SECONDS [TARGET [LIBFUZZER_FLAG...]]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
seconds=$1
shift
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  usage
fi

cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/fuzz

all_targets=()
for source in fuzz/*_fuzzer.cc; do
  all_targets+=("$(basename "$source" .cc)")
done
if [ $# -ge 1 ]; then
  targets=("$1")
  shift
  [ -f "fuzz/${targets[0]}.cc" ] || { echo "no fuzz target ${targets[0]}" >&2; exit 2; }
else
  targets=("${all_targets[@]}")
fi
extra_flags=("$@")

cmake --preset fuzz >/dev/null
# The build's own output is shown only when it fails: a failing build said
# nothing before, and the run ended without a word.
if ! built=$(cmake --build --preset fuzz -j 2 -- "${targets[@]}" 2>&1); then
  printf '%s\n' "$built" | tail -n 60
  echo "fuzz: the fuzzers did not build" >&2
  exit 1
fi

# The seeds are gathered afresh on every run, so that new golden cases (the
# regression cases among them) are replayed as soon as they exist.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
{
  find tests/golden -name '*.B' -type f
  find examples -maxdepth 1 -name '*.B' -type f
  find fuzz/seeds -type f ! -name '*.BRF'
} | while read -r seed; do
  cp "$seed" "$seeds/$(sha1sum "$seed" | cut -c1-40)"
done
briefing_seeds=$build/briefing-seeds
rm -rf "$briefing_seeds"
mkdir -p "$briefing_seeds"
{
  find tests/golden -name '*.BRF' -type f
  find fuzz/seeds -name '*.BRF' -type f
} | while read -r seed; do
  cp "$seed" "$briefing_seeds/$(sha1sum "$seed" | cut -c1-40)"
done

# picture_edits_fuzzer reads a gesture before the source: each source again
# behind a gesture of each kind (page 1, tick 120, object 1, a place, the
# center command, event 1 and its second argument set to 5, a step forward
# with the later events shifted onto a text page, and "Hello world!" with
# "world" highlighted).
picture_seeds=$build/picture-seeds
rm -rf "$picture_seeds"
mkdir -p "$picture_seeds"
for kind in $(seq 0 13); do
  for seed in "$seeds"/*; do
    {
      printf "\x$(printf %02x "$kind")\x00\x78\x00\x01\x00\x00"
      printf '\x64\x00\x01\x00\x38\xff\x01\x80\x30\x00\x01\x00'
      printf '\x03\x01\x01\x05\x00\x01\x03'
      printf '\x0cHello \xf7\xef\xf2\xec\xe4!'
      cat "$seed"
    } >"$picture_seeds/$kind-$(basename "$seed")"
  done
done

status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  log=$build/logs/$target.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  echo "fuzz: $target for ${seconds}s (log: ${log#"$root"/})"
  started=$build/logs/$target.started
  touch "$started"
  target_seeds=$seeds
  dict=(-dict="$root/fuzz/tarnvel.dict")
  if [ "$target" = briefing_reader_fuzzer ]; then
    target_seeds=$briefing_seeds
    dict=()
  elif [ "$target" = picture_edits_fuzzer ]; then
    target_seeds=$picture_seeds
  fi
  set +e
  "$build/fuzz/$target" "$corpus" "$target_seeds" \
    "${dict[@]}" \
    -max_total_time="$seconds" \
    -timeout=10 \
    -rss_limit_mb=2048 \
    -max_len=8192 \
    -print_final_stats=1 \
    -artifact_prefix="$artifacts/" \
    "${extra_flags[@]}" >"$log" 2>&1
  code=$?
  set -e
  found=$(find "$artifacts" -type f -newer "$started")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "fuzz: $target: ${runs:-?} executions, corpus $(find "$corpus" -type f | wc -l) inputs, exit $code"
  if [ "$code" -ne 0 ] || [ -n "$found" ]; then
    echo "fuzz: $target FAILED; the end of its log:"
    tail -n 60 "$log"
    [ -z "$found" ] || sed 's/^/fuzz: finding: /' <<<"$found"
    status=1
  fi
done
exit $status
