// Median and 99th percentile of per-iteration round trips, and the time the
// two ends' threads waited in the run queue, as counters (bench only).
#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Nanoseconds the threads of process `pid` spent runnable but waiting for a
// core (the second field of each task's schedstat); 0 without schedstats.
inline double RunQueueWaitNs(pid_t pid) {
    double total = 0.0;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::FILE* file = std::fopen((task.path() / "schedstat").c_str(), "r");
        if (file == nullptr)
            continue;
        unsigned long long running = 0, waiting = 0;
        if (std::fscanf(file, "%llu %llu", &running, &waiting) == 2)
            total += double(waiting);
        std::fclose(file);
    }
    return total;
}

// The run-queue wait of this process and the far one between construction
// and Count, per iteration, as counter runq_us.
class CRunQueueWait {
public:
    explicit CRunQueueWait(pid_t far) : mFar(far), mStart(Now()) {}
    void Count(benchmark::State& state) const {
        if (state.iterations() > 0)
            state.counters["runq_us"] = (Now() - mStart) / 1000.0 / double(state.iterations());
    }

private:
    double Now() const { return RunQueueWaitNs(getpid()) + (mFar > 0 ? RunQueueWaitNs(mFar) : 0.0); }
    pid_t mFar;
    double mStart;
};

inline void Percentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
