// The SDK allocator adapter against Heapster's debug heap called directly:
// the adapter should add one call and nothing else.
#include "VexorOS/VexorAllocator.h"

#include <benchmark/benchmark.h>

namespace {

void BM_VexorAllocatorAllocFree(benchmark::State& state) {
    VexorOS::VexorAllocator allocator;
    for (auto _ : state) {
        void* block = allocator.Alloc(64, "bench", 1);
        benchmark::DoNotOptimize(block);
        allocator.Free(block, 0);
    }
}
BENCHMARK(BM_VexorAllocatorAllocFree);

void BM_DebugHeapDirectAllocFree(benchmark::State& state) {
    VexorOS::VexorAllocator allocator;  // the same heap set-up, called around the adapter
    QX::Allocator::GeneralAllocatorDebug& heap = allocator.getHeap();
    for (auto _ : state) {
        void* block = heap.MallocDebug(64, 1, 0, "bench", nullptr, 0);
        benchmark::DoNotOptimize(block);
        heap.Free(block);
    }
}
BENCHMARK(BM_DebugHeapDirectAllocFree);

}  // namespace

BENCHMARK_MAIN();
