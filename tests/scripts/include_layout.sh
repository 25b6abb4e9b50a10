#!/usr/bin/env bash
# The library never includes a tool's command, and no tool includes another
# tool's: each folder under src/tools is its command's alone.
set -euo pipefail
src=$1
status=0
while IFS= read -r line; do
  file=${line%%:*}
  target=$(sed -E 's/.*#include "([^"]*)".*/\1/' <<<"$line")
  case $file in
  "$src"/tools/*)
    own=${file#"$src"/tools/}
    own=${own%%/*}
    [[ $target == tools/"$own"/* ]] && continue
    ;;
  esac
  echo "$file includes $target"
  status=1
done < <(grep -rn '#include "tools/' "$src" || true)
exit $status
