// Engine Alloc/Free (system pool over the C heap, and an arena pool) against
// glibc malloc/free, for single pairs and for batches of live blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "krt/mem/Mem.h"

namespace {

using vdl::krt::mem::Alloc;
using vdl::krt::mem::Free;

// The number under which the arena is added and later named in Alloc.
constexpr int kArenaPool = 20;
constexpr int kBatch = 1000;

// The static local makes AddPool run once, however many benchmarks call this and however often the
// library reruns them.
void EnsureArenaPool() {
    static const bool sAdded = vdl::krt::mem::AddPool(kArenaPool, "BenchArena", -1, 96u << 20, -1,
                                                      -1, -1, 0, -1, 0xFFFFFFFFu);
    (void)sAdded;
}

void BM_EngineAllocFree(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        // Only one block of this loop is live at a time, so this measures the simplest pattern,
        // where a freed block can serve the next request.
        void* block = Alloc(size);
        benchmark::DoNotOptimize(block);
        Free(block);
        benchmark::ClobberMemory();
    }
}

void BM_ArenaAllocFree(benchmark::State& state) {
    // Called before the loop, so creating the pool is not timed.
    EnsureArenaPool();
    const auto size = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        void* block = Alloc(size, kArenaPool);
        benchmark::DoNotOptimize(block);
        // Free gets no pool number, so finding the block's pool is part of the cost measured here.
        Free(block);
        benchmark::ClobberMemory();
    }
}

void BM_MallocFree(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* block = std::malloc(size);
        // Without this use of the pointer the compiler may remove the whole malloc and free pair.
        benchmark::DoNotOptimize(block);
        std::free(block);
        benchmark::ClobberMemory();
    }
}

// kBatch blocks live at once, freed in allocation order.
void BM_EngineBatch(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    // Allocated before timing; the loop then only overwrites the pointers.
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        // Taken by reference so that the new pointer lands in the vector, from which the second
        // loop frees it.
        for (void*& block : blocks) {
            block = Alloc(size);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks) {
            Free(block);
        }
        benchmark::ClobberMemory();
    }
    // An item is one allocation with its free, so one iteration counts 1000 of them. The time per
    // iteration must be divided by that to compare with the single-pair benchmarks.
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_ArenaBatch(benchmark::State& state) {
    EnsureArenaPool();
    const auto size = static_cast<uint32_t>(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = Alloc(size, kArenaPool);
        }
        benchmark::DoNotOptimize(blocks.data());
        // Frees the oldest block first, the opposite of stack order, so an allocator gains nothing
        // from releasing its latest block first.
        for (void* block : blocks) {
            Free(block);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MallocBatch(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = std::malloc(size);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks) {
            std::free(block);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace

BENCHMARK(BM_EngineAllocFree)->Arg(16)->Arg(64)->Arg(256)->Arg(4096)->Arg(65536);
BENCHMARK(BM_ArenaAllocFree)->Arg(16)->Arg(64)->Arg(256)->Arg(4096)->Arg(65536);
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(64)->Arg(256)->Arg(4096)->Arg(65536);
// The batches stop at 4096 bytes, where 1000 live blocks hold 4,096,000 bytes.
BENCHMARK(BM_EngineBatch)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_ArenaBatch)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_MallocBatch)->Arg(16)->Arg(256)->Arg(4096);

BENCHMARK_MAIN();
