#!/usr/bin/env bash
# Soak runs: driver tests run again and again on a loaded machine, to find
# what shows only under load or in one ordering of events. COPIES ctest runs
# of the selected tests go at a time, all pinned to CORES beside BUSY busy
# loops on those cores, ROUNDS each, in the build of PRESET (its sanitizers),
# with the allocators' own checks: glibc's MALLOC_CHECK_=3 and a
# MALLOC_PERTURB_ byte new to every run (these two matter in the normal
# build only: the sanitizers bring their own allocator), the online SDK's
# debug heap checks (VDL_SDK_HEAP_CHECKS=1: guard bytes, a delayed-free list,
# validations), a fake service that answers LATE milliseconds late and games
# stopped PAUSE milliseconds after each request it logs (driver_checks'
# VDL_STRESS_SERVICE_LATE_MS and VDL_STRESS_PAUSE_MS). Not part of CI.
#
# Usage: scripts/soak.sh [--preset default|asan|tsan] [--build DIR] [--tests REGEX] [--copies N]
#                        [--rounds N] [--cores LIST] [--busy N] [--late MS] [--pause MS]
#   --build DIR    a build folder of its own (so that building the preset's
#                  folder meanwhile changes nothing under the runs); default
#                  build/PRESET
#   defaults: default, '^GameDriver\.(Online|.*(Drivers|Joiner|Peer|WiFi|TeamMatch))',
#             3 copies, 2 rounds, cores 0,1, 4 busy loops, 150 ms late, 40 ms pause
# Each run's ctest output is kept in build/soak/<preset>-<start>/copy-C-round-R.log.
# Prints a line per run, then the count of runs, of failed runs and of runs
# whose log holds a sanitizer's or an allocator's report; exits 1 when any
# run failed.
set -uo pipefail
cd "$(dirname "$0")/.."
preset=default
tests='^GameDriver\.(Online|.*(Drivers|Joiner|Peer|WiFi|TeamMatch))'
copies=3
rounds=2
cores=0,1
busy=4
late=150
pause=40
build=
while [ $# -gt 0 ]; do
    case "$1" in
        --preset) preset="$2"; shift ;;
        --build) build="$2"; shift ;;
        --tests) tests="$2"; shift ;;
        --copies) copies="$2"; shift ;;
        --rounds) rounds="$2"; shift ;;
        --cores) cores="$2"; shift ;;
        --busy) busy="$2"; shift ;;
        --late) late="$2"; shift ;;
        --pause) pause="$2"; shift ;;
        *) echo "soak.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
build="${build:-build/$preset}"
if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "soak.sh: $build holds no configured build" >&2
    exit 2
fi
logs="build/soak/$preset-$(date +%Y%m%d-%H%M%S)"
mkdir -p "$logs"

busy_pids=()
stop_busy() {
    for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null; done
    busy_pids=()
}
trap stop_busy EXIT
for _ in $(seq 1 "$busy"); do
    taskset -c "$cores" sh -c 'while :; do :; done' &
    busy_pids+=("$!")
done

# The sanitizers' options as scripts/test.sh gives them; a report ends the run.
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export MALLOC_CHECK_=3
export VDL_SDK_HEAP_CHECKS=1
export VDL_STRESS_SERVICE_LATE_MS="$late"
export VDL_STRESS_PAUSE_MS="$pause"

copy() {
    local index="$1" round log rc
    for round in $(seq 1 "$rounds"); do
        log="$logs/copy-$index-round-$round.log"
        MALLOC_PERTURB_=$(( (index * 37 + round * 11) % 255 + 1 )) \
            taskset -c "$cores" ctest --test-dir "$build" -R "$tests" -j 1 --output-on-failure >"$log" 2>&1
        rc=$?
        echo "soak: copy $index round $round: $( [ "$rc" = 0 ] && echo passed || echo "FAILED ($log)")"
    done
}
started=$(date +%s)
copy_pids=()
for index in $(seq 1 "$copies"); do
    copy "$index" &
    copy_pids+=("$!")
done
for pid in "${copy_pids[@]}"; do wait "$pid"; done
stop_busy

runs=$(( copies * rounds ))
failed=$(grep -L '100% tests passed' "$logs"/copy-*.log | wc -l)
reports=$(grep -l -E 'AddressSanitizer|ThreadSanitizer|runtime error:|LeakSanitizer|heap check failed|free\(\): |malloc\(\): |double free|corrupted' "$logs"/copy-*.log | wc -l)
tested=$(grep -h -c -E '^ *[0-9]+/[0-9]+ Test +#' "$logs"/copy-*.log | awk '{ sum += $1 } END { print sum + 0 }')
echo "soak: $preset, $runs runs ($tested test runs) of '$tests' in $(( $(date +%s) - started )) s on cores $cores" \
     "beside $busy busy loops, $copies at a time: $failed failed, $reports with a sanitizer's or allocator's report" \
     "(logs in $logs)"
[ "$failed" = 0 ]
