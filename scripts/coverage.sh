#!/usr/bin/env bash
# GR4's production-line coverage under the driver tests: a build with gcc's
# --coverage instrumentation (build/coverage, unoptimised, tests on,
# benchmarks off), its counters emptied, then every driver test (ctest
# names "GameDriver.*": the game played through the real driver and
# package, the campaign's missions among them) run, and the report of
# scripts/coverage-report.py: the share of GR4's production lines (GR4/src
# and GR4/inc, tests left out) that ran, per folder and per file, against
# the goals (85 % of all lines, 50 % of every file). Not part of
# scripts/test.sh or CI: it takes a whole build of its own.
#
# Usage: scripts/coverage.sh [--no-build] [--keep] [--jobs N] [--tests REGEX] [--build DIR]
#   --no-build     reuse build/coverage as it is (counters are still emptied)
#   --keep         keep the counters of the runs before: with --tests, the
#                  lines a few tests add to a whole run's
#   --tests REGEX  another ctest selection than '^GameDriver\.'
#   --build DIR    another build folder than build/coverage
# Writes <build>/coverage-report.txt; exits 3 when a test failed, timed out or
# was killed, or ctest ran fewer tests than its selection lists (the report
# is still written: the lines that ran count), else 1 when a goal is missed
# (the report says which), 2 when the build fails.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
build=build/coverage
jobs="$(nproc)"
tests='^GameDriver\.'
do_build=1
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --no-build) do_build=0 ;;
        --keep) keep=1 ;;
        --jobs) jobs="$2"; shift ;;
        --tests) tests="$2"; shift ;;
        --build) build="$2"; shift ;;
        *) echo "coverage.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
if [ "$do_build" = 1 ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" \
        -DCMAKE_C_FLAGS="--coverage" -DCMAKE_CXX_FLAGS="--coverage" \
        -DCMAKE_EXE_LINKER_FLAGS="--coverage" -DCMAKE_SHARED_LINKER_FLAGS="--coverage" \
        -DVDL_BUILD_BENCHMARKS=OFF || exit 2
    cmake --build "$build" -j "$jobs" || exit 2
fi
[ "$keep" = 1 ] || find "$build" -name '*.gcda' -delete
# The tests' own failures do not stop the report (the lines they ran still
# count), but they fail the run.
listed=$(ctest --test-dir "$build" -N -R "$tests" | sed -n 's/^Total Tests: *\([0-9]*\)$/\1/p')
ctest --test-dir "$build" -R "$tests" -j "$jobs" --output-on-failure > "$build/coverage-tests.log" 2>&1
status=$?
ran=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#' "$build/coverage-tests.log")
tail -n 3 "$build/coverage-tests.log"
tests_failed=0
if [ "$status" != 0 ]; then
    tests_failed=1
    echo "coverage.sh: FAILED: some tests failed, timed out or were killed (see $build/coverage-tests.log):" >&2
    sed -n '/^The following tests FAILED:/,/^[^[:space:]]/p' "$build/coverage-tests.log" | grep -E '^\s+[0-9]+ - ' >&2
fi
if [ -z "$listed" ] || [ "$ran" -lt "$listed" ]; then
    tests_failed=1
    echo "coverage.sh: FAILED: ctest ran $ran of the ${listed:-?} tests its selection lists" >&2
fi
python3 scripts/coverage-report.py "$build" GR4 | tee "$build/coverage-report.txt"
report=${PIPESTATUS[0]}
if [ "$tests_failed" = 1 ]; then exit 3; fi
exit "$report"
