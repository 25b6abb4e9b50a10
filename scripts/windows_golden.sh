#!/usr/bin/env bash
# Runs every golden case against the Windows executables under wine, with
# the host's golden runner: the same bytes on standard output, the same exit
# statuses and the same files as on Linux.
#
#   scripts/windows_golden.sh [WINDOWS_BUILD_DIR [GOLDEN_RUNNER]]
#
# WINDOWS_BUILD_DIR defaults to build/windows (cmake --workflow --preset
# windows); GOLDEN_RUNNER to the first tarnvel_golden_tests found in
# build/dev, build/release or build/package. Also checks that each .exe
# imports nothing but Windows system DLLs, and runs the Windows path and
# Ctrl-C checks (tests/scripts/windows_paths.sh), the checks of names beyond
# the ANSI code page (tests/scripts/windows_names.sh), the language server's
# exchange (tests/scripts/lsp_smoke.js) and, when it is there, the
# .zip's tarnvel.exe. Exits 77 (skipped) when there is
# no Windows build, no wine or no runner.
#
# WINDOWS_GOLDEN_LOAD=N WINDOWS_GOLDEN_ROUNDS=M run the golden cases M times
# more, N runners at once each time (the load of a busy machine); every run
# must pass. Debian's wine64 has no preloader: Linux places the heap of its
# fixed-address loader at random, and about one start in 3,000 the heap
# lies where wine must map its shared data ("failed to map the shared user
# data: c0000018"); wine then ends with status 1 before the tool runs. So
# the whole script runs without address randomization (setarch -R, which
# every wine it starts inherits), the golden runner lets wine's errors
# through to standard error (err+all), and it runs a case again when wine
# reports it could not start it.
set -euo pipefail
if [ -z "${TARNVEL_FIXED_LAYOUT:-}" ] && setarch -R true 2>/dev/null; then
  TARNVEL_FIXED_LAYOUT=1 exec setarch -R bash "$0" "$@"
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
windir="$(realpath -m "${1:-$root/build/windows}")"
runner="${2:-}"
if [ -z "$runner" ]; then
  for preset in dev release package; do
    if [ -x "$root/build/$preset/tests/tarnvel_golden_tests" ]; then
      runner="$root/build/$preset/tests/tarnvel_golden_tests"
      break
    fi
  done
fi

skip() {
  echo "windows_golden: skipped: $*"
  exit 77
}
compgen -G "$windir/*.exe" >/dev/null || skip "no .exe in $windir (cmake --workflow --preset windows)"
command -v wine >/dev/null || skip "wine is not installed"
[ -n "$runner" ] && [ -x "$runner" ] || skip "no golden runner (build the dev preset first)"

# Only DLLs that every Windows has may be imported.
system_dlls='^(kernel32|msvcrt|ucrtbase|advapi32|user32|shell32|ws2_32|bcrypt|ntdll|api-ms-win-.*)\.dll$'
for exe in "$windir"/*.exe; do
  while read -r dll; do
    if ! [[ "${dll,,}" =~ $system_dlls ]]; then
      echo "windows_golden: $(basename "$exe") needs $dll beside it" >&2
      exit 1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

export WINEPREFIX="$windir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "windows_golden: initialising $WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1
  # Ends the server wineboot started in this new prefix, which saves the
  # registry; the run's own server starts below.
  wineserver -k || true
  wineserver -w
fi
# One wine server for the whole run, started outside any case and kept
# until the run ends: a case's file-size limit must bind the tool, not the
# server, and neither the server nor the services wine starts may hold a
# case's output pipes (or the caller's) open. A server already running for
# the prefix serves as well: starting another then fails, harmlessly.
unpacked=""
finish() {
  wineserver -k 2>/dev/null || true
  [ -z "$unpacked" ] || rm -rf "$unpacked"
}
trap finish EXIT
wineserver -p </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1

golden() {
  WINEDEBUG=-all,err+all TARNVEL_GOLDEN_TOOL_DIR="$windir" TARNVEL_GOLDEN_EXE_SUFFIX=.exe \
    TARNVEL_GOLDEN_WRAPPER=wine "$runner" --gtest_brief=1 "$@"
}
golden
echo "windows_golden: every golden case passed under wine"
load=${WINDOWS_GOLDEN_LOAD:-0}
rounds=${WINDOWS_GOLDEN_ROUNDS:-1}
if [ "$load" -gt 0 ]; then
  logs="$(mktemp -d)"
  failed=0
  for round in $(seq "$rounds"); do
    pids=()
    for runner_index in $(seq "$load"); do
      golden >"$logs/$round-$runner_index.log" 2>&1 &
      pids+=($!)
    done
    for index in "${!pids[@]}"; do
      if ! wait "${pids[$index]}"; then
        failed=1
        echo "windows_golden: under load, round $round, runner $((index + 1)) failed:" >&2
        grep -v '^\[       OK \]' "$logs/$round-$((index + 1)).log" >&2 || true
      fi
    done
  done
  retried=$(cat "$logs"/*.log | grep -c 'the wrapper could not start the tool' || true)
  rm -rf "$logs"
  [ "$failed" = 0 ] || exit 1
  echo "windows_golden: every golden case passed $rounds times over with $load runners at once" \
    "(wine failed to start a tool $retried times; each was run again)"
fi
bash "$root/tests/scripts/windows_paths.sh" "$windir/tarnvel.exe" "$root/tests/golden"
bash "$root/tests/scripts/windows_names.sh" "$windir" "$root/tests/golden"
# The language server's .exe answers initialize, reports the diagnostics of a
# CR-LF document and ends on exit (standard input in binary mode).
if [ -x "$windir/tarnvel-lsp.exe" ] && command -v node >/dev/null; then
  node "$root/tests/scripts/lsp_smoke.js" "$root/examples/DEMO.B" wine "$windir/tarnvel-lsp.exe"
fi

# The .zip, when the windows workflow made it from these executables: it
# holds exactly what it must (tests/scripts/package_contents.sh), and,
# unpacked, its tarnvel.exe assembles the worked example as the golden case
# expects. Without a .zip there is nothing to check; ls fails then, which
# must not end the script.
zip="$(ls "$root"/build/packages/tarnvel-*-win64.zip 2>/dev/null | tail -n 1 || true)"
if [ -n "$zip" ] && [ "$zip" -nt "$windir/tarnvel.exe" ]; then
  unpacked="$(mktemp -d)"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  exe="$(ls "$unpacked"/*/bin/tarnvel.exe)"
  bash "$root/tests/scripts/package_contents.sh" zip "$zip"
  case_dir="$root/tests/golden/assembly/worked_example"
  mkdir "$unpacked/run"
  cp "$case_dir/MISSION.B" "$unpacked/run/"
  (cd "$unpacked/run" && wine "$exe" MISSION.B >out)
  cmp "$unpacked/run/out" "$case_dir/expected.stdout"
  cmp "$unpacked/run/MISSION.BRF" "$case_dir/expected.BRF"
  echo "windows_golden: $(basename "$zip") unpacks and assembles the worked example"
fi
