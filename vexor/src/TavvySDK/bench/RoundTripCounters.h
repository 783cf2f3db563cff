// Median and 99th percentile of per-iteration round trips, as counters
// (bench only).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

inline void Percentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
