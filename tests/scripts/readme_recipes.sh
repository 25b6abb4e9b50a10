#!/usr/bin/env bash
# The README's recipes work as written, taken from the README itself: the
# tour's source checks clean; `tarnvel-build *.B`, the `tarnvel` loop and
# the Makefile rule build a folder of sources, names with spaces included
# (make cannot take those), and report the one that fails.
#
#   readme_recipes.sh README.md TOOL_DIR
set -euo pipefail
readme=$(readlink -f "$1")
export PATH="$(readlink -f "$2"):$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {
  if ! eval "$2"; then
    echo "FAIL: $1" >&2
    fail=1
  fi
}

# The fenced blocks of the README whose language is $1, each block's lines
# ended by a line "#END".
blocks() {
  awk -v lang="$1" '/^```/ { if (inside) { print "#END"; inside = 0 } else if ($0 == "```" lang) inside = 1; next }
                    inside' "$readme"
}
# The first line of a `sh` block that begins with $1.
recipe() { blocks sh | grep -m1 -F -- "$1"; }

# The tour: the block that holds :setup ... :efile.
awk '/^:setup$/ { inside = 1 } inside { print } /^:efile$/ { exit }' "$readme" >"$work/TOUR.B"
check "the tour's source checks clean" 'tarnvel-check --werror "$work/TOUR.B" >"$work/tour.out"'
cat "$work/tour.out" >&2

# A folder of sources: two good ones, one with a space in its name, and one
# that fails.
folder() {
  rm -rf "$work/f"
  mkdir "$work/f"
  cp "$work/TOUR.B" "$work/f/ALPHA.B"
  cp "$work/TOUR.B" "$work/f/my mission.B"
  printf ':setup\n:objetc_data\n' >"$work/f/broken one.B"
  tarnvel "$work/TOUR.B" >/dev/null 2>&1 </dev/null || true
}

build_line=$(recipe 'tarnvel-build ')
check "README has a tarnvel-build recipe" '[ "$build_line" = "tarnvel-build *.B" ]'
folder
status=0
(cd "$work/f" && eval "$build_line") >"$work/out" 2>"$work/err" || status=$?
check "tarnvel-build *.B: status 1 with a failing file (got $status)" '[ $status -eq 1 ]'
check "tarnvel-build *.B builds the good files" \
  'cmp -s "$work/f/ALPHA.BRF" "$work/TOUR.BRF" && cmp -s "$work/f/my mission.BRF" "$work/TOUR.BRF"'
check "tarnvel-build *.B names the failing file" 'grep -q "^broken one.B:2:1: error: " "$work/err"'
check "tarnvel-build *.B counts" '[ "$(tail -n 1 "$work/err")" = "2 built, 1 failed" ]'
status=0
(cd "$work/f" && eval "$build_line") >/dev/null 2>&1 || status=$?
check "tarnvel-build *.B again replaces the briefing files (status $status)" \
  '[ $status -eq 1 ] && cmp -s "$work/f/my mission.BRF" "$work/TOUR.BRF"'

loop_line=$(recipe 'for b in *.B')
folder
(cd "$work/f" && eval "$loop_line") >"$work/out" 2>&1 || true
(cd "$work/f" && eval "$loop_line") >"$work/out2" 2>&1 || true
check "the tarnvel loop builds the good files twice over" \
  'cmp -s "$work/f/ALPHA.BRF" "$work/TOUR.BRF" && cmp -s "$work/f/my mission.BRF" "$work/TOUR.BRF"'
check "the tarnvel loop names the failing file" 'grep -q "^failed: broken one.B$" "$work/out2"'

if command -v make >/dev/null; then
  blocks make | sed '/^#END$/,$d' >"$work/Makefile"
  folder
  cp "$work/Makefile" "$work/f/Makefile"
  check "make builds a briefing file with the README's rule" \
    '(cd "$work/f" && make -s ALPHA.BRF) && cmp -s "$work/f/ALPHA.BRF" "$work/TOUR.BRF"'
  touch -d '2000-01-01' "$work/f/ALPHA.BRF"
  check "make replaces it once it is older than its source" \
    '(cd "$work/f" && make -s ALPHA.BRF && make -q ALPHA.BRF) && [ "$work/f/ALPHA.BRF" -nt "$work/f/ALPHA.B" ]'
fi
exit $fail
