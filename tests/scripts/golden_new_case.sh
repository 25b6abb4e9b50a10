#!/usr/bin/env bash
# A golden case directory added after a first ctest run is run by the next
# ctest, with no rebuild: the registration the build gives ctest (REGISTRATION,
# tests/CMakeLists.txt's file) over a scratch folder of cases copied from
# tests/golden, which the runner reads through TARNVEL_GOLDEN_CASES.
#
#   golden_new_case.sh CTEST REGISTRATION GOLDEN_DIR
set -euo pipefail
ctest=$1 registration=$2 golden=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/cases" "$scratch/tests"
echo "include([==[$registration]==])" >"$scratch/tests/CTestTestfile.cmake"
export TARNVEL_GOLDEN_CASES=$scratch/cases

fail() {
  echo "golden_new_case: $*" >&2
  exit 1
}

# run LOG: ctest over the scratch cases; its status.
run() {
  local status=0
  "$ctest" --test-dir "$scratch/tests" --output-on-failure >"$1" 2>&1 || status=$?
  return $status
}

mkdir -p "$scratch/cases/first"
cp -r "$golden/assembly/worked_example" "$scratch/cases/first/case"
run "$scratch/one.log" || fail "the first run failed: $(cat "$scratch/one.log")"
grep -q 'Cases/GoldenTest.MatchesExpectations/first_case .*Passed' "$scratch/one.log" ||
  fail "the first case did not run: $(cat "$scratch/one.log")"

# A second case, after the first run: the next ctest runs it.
mkdir -p "$scratch/cases/second"
cp -r "$golden/check/clean_two_sets" "$scratch/cases/second/case"
run "$scratch/two.log" || fail "the second run failed: $(cat "$scratch/two.log")"
grep -q 'Cases/GoldenTest.MatchesExpectations/second_case .*Passed' "$scratch/two.log" ||
  fail "the case added after the first run did not run: $(cat "$scratch/two.log")"
grep -q '100% tests passed, 0 tests failed out of 2$' "$scratch/two.log" ||
  fail "the second run did not run both cases: $(cat "$scratch/two.log")"

# A third whose expectation is wrong: ctest fails on it, so the case ran
# rather than being listed alone.
mkdir -p "$scratch/cases/third"
cp -r "$golden/assembly/worked_example" "$scratch/cases/third/case"
echo 9 >"$scratch/cases/third/case/expected.status"
if run "$scratch/three.log"; then
  fail "a case with a wrong expectation passed: $(cat "$scratch/three.log")"
fi
grep -q 'Cases/GoldenTest.MatchesExpectations/third_case .*Failed' "$scratch/three.log" ||
  fail "the wrong case was not run: $(cat "$scratch/three.log")"
