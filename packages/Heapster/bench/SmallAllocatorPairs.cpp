// Alloc+free pairs and small batches on the small object and small block
// allocators, side by side with the C library's malloc and free.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Heapster/SmallBlockAllocator.h"
#include "Heapster/SmallObjectAllocator.h"

using QX::Allocator::SmallBlockAllocator;
using QX::Allocator::SmallObjectAllocator;

namespace {

// Core memory from malloc, placed so that (block + offset) is aligned; the raw
// pointer is kept in the word in front of the block.
void* BenchAlignedCore(unsigned long size, unsigned long alignment, unsigned long offset) {
    // Raises small alignments to the pointer size; the rounding below divides by this value, so it
    // must not be zero either.
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    auto* memory = static_cast<unsigned char*>(std::malloc(size + alignment + offset + sizeof(void*)));
    if (!memory) return nullptr;
    // Skips room for the saved pointer and the offset before rounding, so that even after the
    // offset is taken off again the block starts at least one word past the raw memory.
    uintptr_t p = reinterpret_cast<uintptr_t>(memory) + sizeof(void*) + offset;
    // Rounds the offset address up, then steps back. With 8-byte pointers, raw memory at 1008,
    // alignment 16 and offset 8: p is 1024, already a multiple of 16, the block starts at 1016 and
    // the raw pointer is stored at 1008.
    p = (p + alignment - 1) / alignment * alignment - offset;
    void* raw = memory;
    // memcpy rather than a plain store, because an offset that is not a multiple of the word size
    // leaves this position unaligned.
    std::memcpy(reinterpret_cast<void*>(p - sizeof(void*)), &raw, sizeof raw);
    return reinterpret_cast<void*>(p);
}

// Reads the raw pointer back from the word in front, so it takes only non-null blocks made by
// BenchAlignedCore; the block address itself is not what malloc returned.
void BenchFreeCore(void* block) {
    void* raw;
    std::memcpy(&raw, static_cast<unsigned char*>(block) - sizeof(void*), sizeof raw);
    std::free(raw);
}

// Adapts the two core functions to the callback signatures of both allocators. It holds no state
// and the callbacks ignore their context argument.
struct BenchCore {
    static void* SoaAlloc(SmallObjectAllocator*, unsigned long size, unsigned long alignment, unsigned long offset,
                          void*) {
        return BenchAlignedCore(size, alignment, offset);
    }
    static void SoaFree(SmallObjectAllocator*, void* block, void*) { BenchFreeCore(block); }
    static void* SbaAlloc(SmallBlockAllocator*, unsigned long size, unsigned long alignment, unsigned long offset,
                          void*) {
        return BenchAlignedCore(size, alignment, offset);
    }
    static void SbaFree(SmallBlockAllocator*, void* block, void*) { BenchFreeCore(block); }
};

// The fixed seed gives every batch benchmark the same size sequence, so their results can be
// compared.
std::vector<unsigned long> BenchSizes(size_t count) {
    std::mt19937 rng(42);
    std::vector<unsigned long> sizes(count);
    for (auto& s : sizes) s = 8 + rng() % 121;  // 8 to 128 bytes
    return sizes;
}

// Must not be a multiple of 7: the batches free in the order (i * 7) % kBatch, which visits each
// index exactly once only while the two share no factor. With 1000 the order is 0, 7, ..., 994, 1,
// 8 and so on; with 700 some blocks would be freed repeatedly and others not at all.
constexpr size_t kBatch = 1000;

void BM_PairGlibc(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        // Makes the pointer count as used; otherwise the compiler may remove the malloc and free
        // pair altogether.
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

void BM_PairSmallObject(benchmark::State& state) {
    BenchCore core;
    SmallObjectAllocator::Parameters parameters;
    // The heap is built outside the timed loop and declared after core, so it is destroyed first
    // and its context pointer stays valid throughout.
    SmallObjectAllocator heap(parameters, BenchCore::SoaAlloc, BenchCore::SoaFree, &core);
    const unsigned long size = static_cast<unsigned long>(state.range(0));
    for (auto _ : state) {
        void* p = heap.Malloc(size);
        benchmark::DoNotOptimize(p);
        // This allocator's Free is also given the size, and it has to be the one passed to Malloc.
        heap.Free(p, size);
    }
}

void BM_PairSmallBlock(benchmark::State& state) {
    BenchCore core;
    SmallBlockAllocator::Parameters parameters;
    SmallBlockAllocator heap(&parameters, BenchCore::SbaAlloc, BenchCore::SbaFree, &core, nullptr);
    const unsigned long size = static_cast<unsigned long>(state.range(0));
    for (auto _ : state) {
        void* p = heap.Malloc(size);
        benchmark::DoNotOptimize(p);
        heap.Free(p);
    }
}

// Core blocks aligned to their size: frees find their block by masking.
void BM_PairSmallBlockMasked(benchmark::State& state) {
    BenchCore core;
    // The same settings as in BM_BatchSmallBlockMasked; change both together to keep the pair and
    // batch results comparable.
    SmallBlockAllocator::Parameters parameters(2048, 25, 8, 8, 2048);
    SmallBlockAllocator heap(&parameters, BenchCore::SbaAlloc, BenchCore::SbaFree, &core, nullptr);
    const unsigned long size = static_cast<unsigned long>(state.range(0));
    for (auto _ : state) {
        void* p = heap.Malloc(size);
        benchmark::DoNotOptimize(p);
        heap.Free(p);
    }
}

// Holds all kBatch blocks at once before freeing any, unlike the pair benchmarks, where a single
// block is live. The sizes and the pointer array are prepared outside the timed loop.
void BM_BatchGlibc(benchmark::State& state) {
    const auto sizes = BenchSizes(kBatch);
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) blocks[i] = std::malloc(sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (size_t i = 0; i < kBatch; ++i) std::free(blocks[(i * 7) % kBatch]);
    }
    // Counts blocks, not batches: one iteration is 1000 allocations and as many frees, so the
    // reported rate is per block.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}

void BM_BatchSmallObject(benchmark::State& state) {
    BenchCore core;
    SmallObjectAllocator::Parameters parameters;
    SmallObjectAllocator heap(parameters, BenchCore::SoaAlloc, BenchCore::SoaFree, &core);
    const auto sizes = BenchSizes(kBatch);
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) blocks[i] = heap.Malloc(sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        // Block and size must use the same permuted index, or a block would be freed with another
        // block's size.
        for (size_t i = 0; i < kBatch; ++i) heap.Free(blocks[(i * 7) % kBatch], sizes[(i * 7) % kBatch]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}

// Frees by pointer alone, so the sizes matter only when allocating; the order of frees matches the
// other batches.
void BM_BatchSmallBlock(benchmark::State& state) {
    BenchCore core;
    SmallBlockAllocator::Parameters parameters;
    SmallBlockAllocator heap(&parameters, BenchCore::SbaAlloc, BenchCore::SbaFree, &core, nullptr);
    const auto sizes = BenchSizes(kBatch);
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) blocks[i] = heap.Malloc(sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (size_t i = 0; i < kBatch; ++i) heap.Free(blocks[(i * 7) % kBatch]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}

// Differs from BM_BatchSmallBlock only in the parameters, so a gap between the two comes from the
// core block layout.
void BM_BatchSmallBlockMasked(benchmark::State& state) {
    BenchCore core;
    SmallBlockAllocator::Parameters parameters(2048, 25, 8, 8, 2048);
    SmallBlockAllocator heap(&parameters, BenchCore::SbaAlloc, BenchCore::SbaFree, &core, nullptr);
    const auto sizes = BenchSizes(kBatch);
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) blocks[i] = heap.Malloc(sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (size_t i = 0; i < kBatch; ++i) heap.Free(blocks[(i * 7) % kBatch]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}

}  // namespace

// The three arguments reach the benchmark as state.range(0), in bytes, and lie within the 8 to 128
// bytes the batches draw from.
BENCHMARK(BM_PairGlibc)->Arg(16)->Arg(64)->Arg(128);
BENCHMARK(BM_PairSmallObject)->Arg(16)->Arg(64)->Arg(128);
BENCHMARK(BM_PairSmallBlock)->Arg(16)->Arg(64)->Arg(128);
BENCHMARK(BM_PairSmallBlockMasked)->Arg(16)->Arg(64)->Arg(128);
BENCHMARK(BM_BatchGlibc);
BENCHMARK(BM_BatchSmallObject);
BENCHMARK(BM_BatchSmallBlock);
BENCHMARK(BM_BatchSmallBlockMasked);

BENCHMARK_MAIN();
