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
# Usage: scripts/coverage.sh [--no-build] [--keep] [--jobs N] [--tests REGEX]
#   --no-build     reuse build/coverage as it is (counters are still emptied)
#   --keep         keep the counters of the runs before: with --tests, the
#                  lines a few tests add to a whole run's
#   --tests REGEX  another ctest selection than '^GameDriver\.'
# Writes build/coverage/coverage-report.txt; exits 1 when a goal is missed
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
# The tests' own failures are reported but do not stop the report: the
# lines they ran still count.
ctest --test-dir "$build" -R "$tests" -j "$jobs" --output-on-failure > "$build/coverage-tests.log" 2>&1
status=$?
tail -n 3 "$build/coverage-tests.log"
[ "$status" = 0 ] || echo "coverage.sh: some tests failed (see $build/coverage-tests.log)"
python3 scripts/coverage-report.py "$build" GR4 | tee "$build/coverage-report.txt"
exit "${PIPESTATUS[0]}"
