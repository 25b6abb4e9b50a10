#!/usr/bin/env bash
# tarnvel-build writes the very briefing file tarnvel writes, and refuses the
# sources tarnvel refuses: every source under the golden cases is built by
# both, each in a folder of its own, and the results compared.
#
#   build_matches_tarnvel.sh TARNVEL TARNVEL_BUILD GOLDEN_DIR
set -euo pipefail
tarnvel=$(readlink -f "$1")
build=$(readlink -f "$2")
golden=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
count=0
while IFS= read -r -d '' source; do
  name=$(basename "$source")
  rm -rf "$work/a" "$work/b"
  mkdir "$work/a" "$work/b"
  cp "$source" "$work/a/$name"
  cp "$source" "$work/b/$name"
  a_status=0
  b_status=0
  # Named after `--`: a source's name may start with '-'.
  (cd "$work/a" && "$tarnvel" -- "$name" >/dev/null 2>&1 </dev/null) || a_status=$?
  (cd "$work/b" && "$build" -- "$name" >/dev/null 2>&1 </dev/null) || b_status=$?
  count=$((count + 1))
  if [ -e "$work/a/${name}RF" ]; then
    if [ "$b_status" -ne 0 ] || ! cmp -s "$work/a/${name}RF" "$work/b/${name}RF"; then
      echo "FAIL: $source: tarnvel built it; tarnvel-build gave status $b_status and" \
        "$( [ -e "$work/b/${name}RF" ] && echo "other bytes" || echo "no file")" >&2
      fail=1
    fi
  elif [ "$b_status" -ne 1 ] || [ -e "$work/b/${name}RF" ]; then
    echo "FAIL: $source: tarnvel refused it (status $a_status);" \
      "tarnvel-build gave status $b_status" >&2
    fail=1
  fi
done < <(find "$golden" -type f -name '*.B' -print0 | sort -z)
if [ "$count" -eq 0 ]; then
  echo "FAIL: no source found under $golden" >&2
  exit 1
fi
echo "$count sources compared"
exit "$fail"
