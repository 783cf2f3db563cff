#!/bin/sh
# Runs each Heapster benchmark in its own process (so the resident-set counters
# are per benchmark), against the C library's allocator and, when installed,
# jemalloc and mimalloc loaded with LD_PRELOAD (they replace the "LibcHeap" side).
# Usage: run.sh <build-dir> [extra benchmark flags]
set -eu
BUILD=${1:?build directory}
shift || true
BIN="$BUILD/bench/Heapster_bench_HeapsterBench"
FLAGS="--benchmark_min_time=0.05 $*"
run() {
    for b in BM_Churn8To512 BM_PowerLaw100k BM_ReallocGrowth BM_Aligned BM_Large128K; do
        for h in LibcHeap HeapsterHeap; do
            env $1 "$BIN" --benchmark_filter="^$b<$h>(/threads:2)?\$" $FLAGS | grep '^BM_' || true
        done
    done
}
echo "== glibc"
run ""
for lib in /usr/lib/x86_64-linux-gnu/libjemalloc.so.2 /usr/lib/x86_64-linux-gnu/libmimalloc.so.2; do
    if [ -e "$lib" ]; then
        echo "== LD_PRELOAD=$lib (LibcHeap rows)"
        run "LD_PRELOAD=$lib"
    fi
done
