// The smoke run of the benchmarks (scripts/bench.sh --smoke, in the test
// stage) sets VDL_BENCH_SMOKE: each benchmark then runs once. A benchmark
// whose iteration count is fixed takes its count from here, so that it runs
// one iteration there (registered as ".../iterations:1").
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace vdlbench {

inline benchmark::IterationCount FixedIterations(benchmark::IterationCount count) {
    return std::getenv("VDL_BENCH_SMOKE") != nullptr ? 1 : count;
}

}  // namespace vdlbench
