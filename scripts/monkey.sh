#!/usr/bin/env bash
# Long monkey runs under AddressSanitizer + UndefinedBehaviorSanitizer: every
# course of GR4/driver/tests/monkey-test.py (the front end, each mission, the
# online screens against the fake service, a local match) in turn with seeds
# from FIRST_SEED up, JOBS runs at a time, until MINUTES have passed; then
# each run's inputs, states and failures, the states never entered, and exit
# 1 on any failure. Builds only what the runs need in the asan tree. The
# folders of failed runs (their script, transcript, log) are kept in
# build/asan/monkey-failed: `vdl-game --input <run>/transcript.txt --seed 57`
# plays one again.
#   scripts/monkey.sh [MINUTES [JOBS [FIRST_SEED [INPUTS]]]]   (30 2 1000 2000)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
minutes="${1:-30}"
runs="${2:-2}"
first="${3:-1000}"
inputs="${4:-2000}"
build=build/asan
cmake --preset asan -DVDL_BUILD_TESTS=ON >/dev/null
cmake --build --preset asan -j "$(( runs < 6 ? runs : 6 ))" --target vdl-game vdl-rescc vdl-pak vexor-fakeserver \
  vdl_content
# Leaks are reported at the driver's exit; the runs' own children (the
# scripted partner, the fake service) report theirs to their own output.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec python3 GR4/driver/tests/monkey-test.py long --game "$build/GR4/driver/vdl-game" \
  --rescc "$build/vdl/tools/rescc/vdl-rescc" --pak "$build/vdl/tools/pak/vdl-pak" --content "$build/content" \
  --stage "$build/content-stage" --server "$build/vexor/tools/fakeserver/vexor-fakeserver" \
  --minutes "$minutes" --jobs "$runs" --first-seed "$first" --inputs "$inputs" --keep "$build/monkey-failed"
