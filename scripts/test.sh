#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the ASan+UBSan build
# and the bounded fuzz runs while the time budget allows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/env.sh
start=$(date +%s)
budget="${VDL_TEST_BUDGET_SECONDS:-3600}"

cmake --preset default -DVDL_BUILD_TESTS=ON -DVDL_BUILD_BENCHMARKS=ON
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

elapsed=$(( $(date +%s) - start ))
echo "test: normal build and tests took ${elapsed}s"
if [ "${VDL_SKIP_SANITIZERS:-0}" != 1 ] && [ "$elapsed" -lt $(( budget / 3 )) ]; then
  cmake --preset asan
  cmake --build --preset asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs"
  echo "test: sanitizer build and tests done at $(( $(date +%s) - start ))s"
else
  echo "test: sanitizer build skipped (elapsed ${elapsed}s of ${budget}s)"
fi

elapsed=$(( $(date +%s) - start ))
if [ "${VDL_SKIP_SANITIZERS:-0}" != 1 ] && [ "$elapsed" -lt $(( budget / 2 )) ]; then
  # The network library's threaded peer modules run under ThreadSanitizer.
  cmake --preset tsan
  cmake --build --preset tsan -j "$jobs" --target TavvySDK_tests
  ctest --preset tsan -j "$jobs" -R '^(CommUdp|ProtoUdp|NetGameLink)'
  echo "test: thread sanitizer tests done at $(( $(date +%s) - start ))s"
else
  echo "test: thread sanitizer tests skipped"
fi

elapsed=$(( $(date +%s) - start ))
if [ "${VDL_SKIP_FUZZ:-0}" != 1 ] && [ "$elapsed" -lt $(( budget / 2 )) ] && command -v clang++ >/dev/null; then
  bash scripts/fuzz.sh "${VDL_FUZZ_SECONDS:-10}"
else
  echo "test: fuzz runs skipped"
fi
