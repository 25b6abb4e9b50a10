#!/usr/bin/env bash
# No tool reports a failed write of its standard output as success.
#
#   output_failure_check.sh TOOL_DIR SOURCE
#
# Every tool that prints (tarnvel, tarnvel-dis with source and --listing,
# tarnvel-check as text and JSON, tarnvel-preview -o -, tarnvel-build
# --listing, --help and --version) runs with standard output
#   full    on /dev/full: every write fails with ENOSPC, as on a full
#           filesystem;
#   closed  closed (>&-): every write fails with EBADF;
#   last    on a file, the last write of standard output failing with
#           ENOSPC (strace injects the error; the run is traced once first
#           to count the writes before it);
#   close   on a file, the close of standard output reporting EIO, as a
#           network filesystem reports a write it could not make.
# Each such run must end with status 1 and "cannot write standard output" on
# standard error, and leave no file behind; tarnvel leaves its briefing file
# whole when only its closing line failed (last, close), and none when its
# listing or a message could not be printed (full, closed). Tools that print
# nothing with -o (tarnvel-dis -o, tarnvel-preview) must succeed with
# standard output full or closed, their output file whole.
# The last and close runs need strace; without it they are skipped.
set -euo pipefail
bin=$(readlink -f "$1")
source=$(readlink -f "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixtures=$work/fixtures
run=$work/run
mkdir "$fixtures"
cp "$source" "$fixtures/MISSION.B"
(cd "$fixtures" && "$bin/tarnvel" MISSION.B >/dev/null)
mv "$fixtures/MISSION.BRF" "$fixtures/IN.BRF"
printf ':setup\nnumber_of_coordinate_sets=1\nbogus=3\n:esetup\n' >"$fixtures/BAD.B"
# The leak checker of a sanitized build cannot run under strace.
export ASAN_OPTIONS=detect_leaks=0

have_strace=0
command -v strace >/dev/null && have_strace=1

# Rows: the tool and its arguments; the tool writes to standard output.
printing=(
  "tarnvel MISSION.B"
  "tarnvel BAD.B"
  "tarnvel"
  "tarnvel-dis IN.BRF"
  "tarnvel-dis --listing IN.BRF"
  "tarnvel-dis --help"
  "tarnvel-check BAD.B"
  "tarnvel-check --format=json MISSION.B"
  "tarnvel-check --version"
  "tarnvel-preview -o - MISSION.B"
  "tarnvel-preview -o - IN.BRF"
  "tarnvel-preview --help"
  "tarnvel-build --listing MISSION.B"
  "tarnvel-build --help"
)
# Rows that print nothing: the file each creates.
quiet=(
  "tarnvel-dis -o OUT.B IN.BRF|OUT.B"
  "tarnvel-preview MISSION.B|MISSION.B.html"
  "tarnvel-preview IN.BRF -o page.html|page.html"
  "tarnvel-build MISSION.B|MISSION.BRF"
)

fail=0
runs=0
complain() {
  echo "$*" >&2
  fail=1
}

# The files in run/ that are not fixtures.
created() { (cd "$run" && ls -A | grep -vxE 'MISSION\.B|IN\.BRF|BAD\.B' || true); }

# Runs `tool args` in a fresh run/ with standard output as `mode` says;
# sets status, and leaves standard error in err.
run_tool() {
  local mode=$1 tool=$2
  shift 2
  rm -rf "$run"
  cp -r "$fixtures" "$run"
  status=0
  runs=$((runs + 1))
  case $mode in
    full) (cd "$run" && exec "$bin/$tool" "$@") >/dev/full 2>"$work/err" || status=$? ;;
    closed) (cd "$run" && exec "$bin/$tool" "$@") >&- 2>"$work/err" || status=$? ;;
    last | close)
      # The reference run counts the calls; the second fails the last one
      # on standard output.
      local call pattern n pick
      if [ "$mode" = last ]; then
        call=write pattern='^write\(1,' error=ENOSPC pick='tail -n 1'
      else
        # The first: the C++ runtime closes descriptor 1 again as the
        # process ends, after the tool has reported.
        call=close pattern='^close\(1\)' error=EIO pick='head -n 1'
      fi
      (cd "$run" && exec strace -qq -o "$work/trace" -e trace=$call "$bin/$tool" "$@") \
        >"$work/out" 2>/dev/null || true
      n=$(grep -nE "$pattern" "$work/trace" | $pick | cut -d: -f1)
      rm -rf "$run"
      cp -r "$fixtures" "$run"
      if [ -z "$n" ]; then
        status=none
        return
      fi
      (cd "$run" && exec strace -qq -o /dev/null -e trace=$call \
        -e inject=$call:error=$error:when=$n "$bin/$tool" "$@") >"$work/out" 2>"$work/err" ||
        status=$?
      ;;
  esac
}

modes=(full closed)
[ "$have_strace" = 1 ] && modes+=(last close)
for row in "${printing[@]}"; do
  read -r -a words <<<"$row"
  for mode in "${modes[@]}"; do
    what="$row, standard output $mode"
    run_tool "$mode" "${words[@]}"
    if [ "$status" = none ]; then
      complain "$what: the reference run wrote nothing to standard output"
      continue
    fi
    if [ "$status" -ne 1 ]; then
      complain "$what: status $status"
    fi
    if ! grep -q "${words[0]}: cannot write standard output: " "$work/err"; then
      complain "$what: standard error says: $(head -c 300 "$work/err")"
    fi
    left=$(created)
    if { [ "$row" = "tarnvel MISSION.B" ] && { [ "$mode" = last ] || [ "$mode" = close ]; }; } ||
      { [ "$row" = "tarnvel-build --listing MISSION.B" ] && [ "$mode" = close ]; }; then
      # Only the closing line, or the close once all was written, failed:
      # the briefing file stands whole.
      if [ "$left" != MISSION.BRF ] || ! cmp -s "$run/MISSION.BRF" "$fixtures/IN.BRF"; then
        complain "$what: the briefing file is not there whole (left: $left)"
      fi
    elif [ -n "$left" ]; then
      complain "$what: left $left"
    fi
  done
done

for row in "${quiet[@]}"; do
  read -r -a words <<<"${row%|*}"
  file=${row#*|}
  (cd "$fixtures" && "$bin/${words[0]}" "${words[@]:1}" >/dev/null)
  mv "$fixtures/$file" "$work/expected"
  for mode in full closed; do
    what="${row%|*}, standard output $mode"
    run_tool "$mode" "${words[@]}"
    if [ "$status" -ne 0 ] || [ "$(created)" != "$file" ] || ! cmp -s "$run/$file" "$work/expected"; then
      complain "$what: status $status, left $(created); standard error: $(head -c 300 "$work/err")"
    fi
  done
done

# The page on standard output is the page written to a file.
(cd "$fixtures" && "$bin/tarnvel-preview" -o - MISSION.B >"$work/page.stdout" &&
  "$bin/tarnvel-preview" MISSION.B -o page.html)
if ! cmp -s "$work/page.stdout" "$fixtures/page.html" || [ ! -s "$work/page.stdout" ]; then
  complain "tarnvel-preview -o - writes another page than -o page.html"
fi

[ "$have_strace" = 1 ] || echo "output_failure_check: no strace, the last and close runs were skipped"
echo "output_failure_check: $runs runs"
exit $fail
