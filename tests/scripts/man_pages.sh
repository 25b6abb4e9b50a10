#!/usr/bin/env bash
# Every manual page renders without a warning (groff -ww, and man -l when
# man is there), and the SEE ALSO section of each names every other page of
# the toolkit, and the language server's, which comes in the same release.
#
#   man_pages.sh MAN_DIR
set -euo pipefail
man_dir=$1
if ! command -v groff >/dev/null; then
  echo "man_pages: skipped, it needs groff" >&2
  exit 77
fi
export LC_ALL=C.UTF-8 MANWIDTH=80

# Every page as NAME(SECTION), and the siblings named beyond the pages here.
pages=()
for page in "$man_dir"/*.[1-8]; do
  base=$(basename "$page")
  pages+=("${base%.*}(${base##*.})")
done
siblings=("${pages[@]}" "tarnvel-lsp(1)")

fail=0
for page in "$man_dir"/*.[1-8]; do
  base=$(basename "$page")
  self="${base%.*}(${base##*.})"
  warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1 || true)
  if command -v man >/dev/null; then
    warnings+=$(man --warnings -l "$page" 2>&1 >/dev/null || true)
  fi
  if [ -n "$warnings" ]; then
    echo "FAIL: $base renders with warnings:" >&2
    echo "$warnings" >&2
    fail=1
  fi
  # The references of SEE ALSO, as NAME(SECTION), sorted.
  named=$(awk '/^\.SH/ { inside = ($0 ~ /^\.SH "?SEE ALSO"?$/); next }
               inside && /^\.BR / { gsub(/\\-/, "-"); print $2 $3 }' "$page" |
    tr -d ',' | sort -u)
  expected=$(printf '%s\n' "${siblings[@]}" | grep -vxF "$self" | sort -u)
  if [ "$named" != "$expected" ]; then
    echo "FAIL: SEE ALSO of $base names" $named "; expected" $expected >&2
    fail=1
  fi
done
exit $fail
