// The paged object pool against glibc malloc/free: single alloc/free pairs in
// steady state, and batches of live objects freed in allocation order and in
// shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "dtl/rawPool.h"

namespace {

constexpr uint32_t kPageSize = 16384;

// The fixed seed gives the same permutation for a given count on each call, so the pool and malloc
// batches free in an identical order and their times can be compared. A count of 0 yields an empty
// vector, which the batch benchmarks read as allocation order.
std::vector<uint32_t> ShuffledOrder(uint32_t count) {
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(1));
    return order;
}

void BM_PoolAllocFree(benchmark::State& state) {
    vdl::dtl::rawPool pool;
    pool.Init(static_cast<uint32_t>(state.range(0)), kPageSize, "bench", 0);
    void* keep = pool.Alloc();  // keeps the page so that each pair reuses it
    for (auto _ : state) {
        void* object = pool.Alloc();
        benchmark::DoNotOptimize(object);
        pool.Free(object);
        benchmark::ClobberMemory();
    }
    pool.Free(keep);
}

void BM_MallocFree(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* object = std::malloc(size);
        // Compilers may remove a malloc whose result is unused together with its free; making the
        // pointer escape here keeps the pair in the measured loop.
        benchmark::DoNotOptimize(object);
        std::free(object);
        benchmark::ClobberMemory();
    }
}

// range(0): object size, range(1): live objects, range(2): 1 = free shuffled.
void BM_PoolBatch(benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(1));
    // Built before the timed loop, so shuffling adds nothing to the results.
    const std::vector<uint32_t> order =
        state.range(2) ? ShuffledOrder(count) : ShuffledOrder(0);
    std::vector<void*> objects(count);
    vdl::dtl::rawPool pool;
    pool.Init(static_cast<uint32_t>(state.range(0)), kPageSize, "bench", 0);
    for (auto _ : state) {
        for (uint32_t i = 0; i < count; ++i) objects[i] = pool.Alloc();
        benchmark::DoNotOptimize(objects.data());
        if (order.empty()) {
            for (uint32_t i = 0; i < count; ++i) pool.Free(objects[i]);
        } else {
            for (uint32_t i : order) pool.Free(objects[i]);
        }
        benchmark::ClobberMemory();
    }
    // One item is one allocation plus its free, so rates for 1000 and 20000 objects compare per
    // object rather than per batch.
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_MallocBatch(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    const auto count = static_cast<uint32_t>(state.range(1));
    const std::vector<uint32_t> order =
        state.range(2) ? ShuffledOrder(count) : ShuffledOrder(0);
    std::vector<void*> objects(count);
    for (auto _ : state) {
        for (uint32_t i = 0; i < count; ++i) objects[i] = std::malloc(size);
        benchmark::DoNotOptimize(objects.data());
        if (order.empty()) {
            for (uint32_t i = 0; i < count; ++i) std::free(objects[i]);
        } else {
            for (uint32_t i : order) std::free(objects[i]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Registers 2 * 2 * 2 = 8 runs per benchmark. The counts matter to the pool's page search: a
// 16384-byte page holds fewer than 512 objects of 32 bytes, so 20000 of them need at least 40
// pages, past the 16 at which rawPool switches to its branch-free search, and shuffled frees then
// exercise that search.
void BatchArguments(benchmark::internal::Benchmark* b) {
    for (int64_t size : {32, 128}) {
        for (int64_t count : {1000, 20000}) {
            for (int64_t shuffled : {0, 1}) b->Args({size, count, shuffled});
        }
    }
}

BENCHMARK(BM_PoolAllocFree)->Arg(32)->Arg(128);
BENCHMARK(BM_MallocFree)->Arg(32)->Arg(128);
BENCHMARK(BM_PoolBatch)->Apply(BatchArguments);
BENCHMARK(BM_MallocBatch)->Apply(BatchArguments);

}  // namespace

BENCHMARK_MAIN();
