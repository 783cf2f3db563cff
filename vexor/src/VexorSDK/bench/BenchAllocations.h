// Allocation counting shared by the record benchmarks: the global operator
// new and the SDK's allocator both count, so both sides of a pair count
// alike. Include from one source per benchmark executable.
#pragma once

#include "BenchMallocAllocator.h"
#include "VexorSDK/allocator.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>

// Heap allocations through the global operator new (protobuf's, and any of
// the SDK's that bypass its allocator), so both sides of a pair count alike.
static uint64_t gNewCalls = 0;

// Neither operator is inlined: where one is, the compiler sees malloc() or
// free() meet the other operator and warns of a mismatched pair.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++gNewCalls;
    if (void* block = malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { free(block); }

namespace {

// Counts the SDK's allocations so a benchmark can report them per iteration.
uint64_t gSdkAllocs = 0;

// Allocations per iteration since `sdkBefore` and `newBefore`.
benchmark::Counter allocationsPerIteration(uint64_t sdkBefore, uint64_t newBefore) {
    return benchmark::Counter(static_cast<double>((gSdkAllocs - sdkBefore) + (gNewCalls - newBefore)),
                              benchmark::Counter::kAvgIterations);
}

BenchMallocAllocator gAllocator(&gSdkAllocs);

struct Install {
    Install() { Vexor::Allocator::setAllocator(&gAllocator); }
} gInstall;

// Runs `body` once per iteration and reports the allocations per iteration.
template <typename Body>
void runCounting(benchmark::State& state, Body body) {
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state)
        body();
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}

}  // namespace
