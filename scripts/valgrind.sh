#!/usr/bin/env bash
# Runs the unit tests and the golden tests once under valgrind's memcheck, on
# a Debug build without the sanitizers (build/valgrind). The golden tests
# start the tarnvel command for every case; valgrind follows them into it, so
# the command itself is checked too. Any memory error or leak fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/valgrind
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNVEL_WERROR=ON \
  -DTARNVEL_SANITIZE=OFF -DTARNVEL_BUILD_TESTS=ON -DTARNVEL_BUILD_FUZZERS=OFF \
  -DTARNVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 2 --target tarnvel tarnvel-dis tarnvel-check tarnvel-preview tarnvel_unit_tests tarnvel_golden_tests >/dev/null

# A child's error exit status must differ from every status a golden case
# expects (0 to 3), so that an error inside a tool fails its case.
# shellcheck disable=SC2054  # the commas separate leak kinds, not elements
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
  --suppressions="$PWD/scripts/valgrind.supp" --quiet)

status=0
echo "valgrind: unit tests"
"${memcheck[@]}" "$build/tests/tarnvel_unit_tests" --gtest_brief=1 || status=1
echo "valgrind: golden tests, tarnvel included"
"${memcheck[@]}" --trace-children=yes "$build/tests/tarnvel_golden_tests" --gtest_brief=1 ||
  status=1
if [ "$status" -ne 0 ]; then
  echo "valgrind: FAILED"
else
  echo "valgrind: clean"
fi
exit $status
