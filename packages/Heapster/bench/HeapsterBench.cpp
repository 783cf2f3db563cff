// Side-by-side allocator benchmarks written against one malloc-style interface:
// the C library's allocator and the Heapster general heap (through its own API).
// Footprint counters are resident-set growth, meaningful when one benchmark runs
// per process (see run.sh).
#include "Heapster/GeneralAllocator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct LibcHeap {
    void* Alloc(size_t n) { return malloc(n); }
    // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up: 100
    // bytes at alignment 64 become (100 + 63) / 64 * 64 = 128.
    void* AllocAligned(size_t n, size_t a) { return aligned_alloc(a, (n + a - 1) / a * a); }
    void* Resize(void* p, size_t n) { return realloc(p, n); }
    void Release(void* p) { free(p); }
};

// Offers the same four method names as LibcHeap, which is all the benchmark templates rely on; a
// further allocator needs only another such struct.
struct HeapsterHeap {
    QX::Allocator::GeneralAllocator heap;
    void* Alloc(size_t n) { return heap.Malloc(n); }
    void* AllocAligned(size_t n, size_t a) { return heap.MallocAligned(n, a, 0); }
    void* Resize(void* p, size_t n) { return heap.Realloc(p, n); }
    void Release(void* p) { heap.Free(p); }
};

// The same heap with its lock switched off (single-threaded use).
struct HeapsterHeapUnlocked : HeapsterHeap {
    // Runs before the first allocation on this heap. With the lock off, only one thread may use
    // it, so this type must not be registered with Threads().
    HeapsterHeapUnlocked() { heap.SetOption(QX::Allocator::GeneralAllocator::kOptionLocking, 0); }
};

// Takes the second number of statm, the resident pages, and scales it to KiB for 4 KiB pages.
// Gives 0 when the file cannot be opened or parsed.
long BenchRssKiB() {
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long pages = 0, rss = 0;
    if (fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
    fclose(f);
    return rss * 4;
}

// Precomputed random numbers so that the generator's cost stays out of the loops.
struct BenchRandom {
    explicit BenchRandom(uint32_t seed) : values(1 << 16) {
        std::mt19937 rng(seed);
        for (uint32_t& v : values) v = rng();
    }
    // The mask wraps the index after 65,536 draws and repeats the sequence, so it must stay one
    // less than the table size set in the constructor.
    uint32_t operator()() { return values[next++ & 0xFFFF]; }
    std::vector<uint32_t> values;
    size_t next = 0;
};

template <typename H>
H& BenchHeap() {
    // One heap exists per H, not per benchmark: benchmarks of the same H run in one process
    // inherit the heap state left by earlier ones. Initialization of a local static is
    // thread-safe, so threads may race to the first call.
    static H* h = new H();  // shared by the threads of one benchmark, never destroyed
    return *h;
}

// Each thread has its own slots and its own seed, so only the heap is shared. Slots start null, so
// Release must accept null. Sizes run from 8 to 8 + 504 = 512.
template <typename H>
void BM_Churn8To512(benchmark::State& state) {
    H& h = BenchHeap<H>();
    BenchRandom rng(1 + state.thread_index());
    std::vector<void*> slots(1024, nullptr);
    for (auto _ : state) {
        const size_t k = rng() % slots.size();
        h.Release(slots[k]);
        slots[k] = h.Alloc(8 + rng() % 505);
        static_cast<char*>(slots[k])[0] = 1;
    }
    for (void* p : slots) h.Release(p);
    state.SetItemsProcessed(state.iterations());
}

// Power-law sizes between 16 B and 64 KiB, 100,000 blocks live; replacement churn.
template <typename H>
void BM_PowerLaw100k(benchmark::State& state) {
    H& h = BenchHeap<H>();
    std::mt19937 rng(7);
    std::vector<size_t> sizes(1 << 16);
    for (size_t& s : sizes) {
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        // Cubing u pushes the sizes down: u = 0.5 gives 16 * 4096^0.125, about 45 bytes, so
        // roughly half of the blocks are no larger than that.
        s = static_cast<size_t>(16.0 * std::pow(4096.0, u * u * u));  // 16 .. 65536, skewed small
    }
    std::vector<void*> live(100000);
    size_t next = 0;
    size_t bytes = 0;
    for (void*& p : live) {
        const size_t n = sizes[next++ & 0xFFFF];
        p = h.Alloc(n);
        // Writing the whole block makes its pages resident, which the rss_MiB counter depends on.
        memset(p, 1, n);
        bytes += n;
    }
    BenchRandom pick(11);
    for (auto _ : state) {
        const size_t k = pick() % live.size();
        h.Release(live[k]);
        // Continues in the size table where the fill stopped, at index 100000 & 0xFFFF = 34464.
        const size_t n = sizes[next++ & 0xFFFF];
        live[k] = h.Alloc(n);
        // Touches at most 64 bytes, so that the timing reflects the allocator rather than memset.
        memset(live[k], 1, n < 64 ? n : 64);
    }
    state.counters["rss_MiB"] = BenchRssKiB() / 1024.0;  // whole process, blocks still live
    // Sums the sizes of the initial fill; replacements made in the loop are not counted.
    state.counters["requested_MiB"] = bytes / 1048576.0;
    for (void* p : live) h.Release(p);
    state.SetItemsProcessed(state.iterations());
}

template <typename H>
void BM_ReallocGrowth(benchmark::State& state) {
    H& h = BenchHeap<H>();
    for (auto _ : state) {
        void* blocks[8] = {};
        // Sizes go 16, 40, 76, 130 and so on, by half plus 16. The eight blocks grow in turn, and
        // the first round resizes null, which has to act as a plain allocation.
        for (size_t n = 16; n < 256 * 1024; n += n / 2 + 16)
            for (void*& b : blocks) {
                b = h.Resize(b, n);
                static_cast<char*>(b)[n - 1] = 1;
            }
        for (void* b : blocks) h.Release(b);
    }
}

template <typename H>
void BM_Aligned(benchmark::State& state) {
    H& h = BenchHeap<H>();
    BenchRandom rng(3);
    std::vector<void*> slots(256, nullptr);
    for (auto _ : state) {
        const size_t k = rng() % slots.size();
        h.Release(slots[k]);
        // Alignments are powers of two from 32 to 32 << 7 = 4096.
        const size_t a = size_t(32) << (rng() % 8);
        slots[k] = h.AllocAligned(16 + rng() % 1024, a);
    }
    for (void* p : slots) h.Release(p);
    state.SetItemsProcessed(state.iterations());
}

template <typename H>
void BM_Large128K(benchmark::State& state) {
    H& h = BenchHeap<H>();
    BenchRandom rng(5);
    std::vector<void*> slots(16, nullptr);
    for (auto _ : state) {
        const size_t k = rng() % slots.size();
        h.Release(slots[k]);
        // Sizes run from 128 KiB to one byte short of 1 MiB.
        const size_t n = 128 * 1024 + rng() % (896 * 1024);
        slots[k] = h.Alloc(n);
        static_cast<char*>(slots[k])[0] = 1;
    }
    for (void*& p : slots) {
        h.Release(p);
        p = nullptr;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Churn8To512, LibcHeap);
BENCHMARK_TEMPLATE(BM_Churn8To512, HeapsterHeap);
BENCHMARK_TEMPLATE(BM_Churn8To512, HeapsterHeapUnlocked);
BENCHMARK_TEMPLATE(BM_PowerLaw100k, LibcHeap);
BENCHMARK_TEMPLATE(BM_PowerLaw100k, HeapsterHeap);
BENCHMARK_TEMPLATE(BM_PowerLaw100k, HeapsterHeapUnlocked);
BENCHMARK_TEMPLATE(BM_ReallocGrowth, LibcHeap);
BENCHMARK_TEMPLATE(BM_ReallocGrowth, HeapsterHeap);
BENCHMARK_TEMPLATE(BM_Aligned, LibcHeap);
BENCHMARK_TEMPLATE(BM_Aligned, HeapsterHeap);
BENCHMARK_TEMPLATE(BM_Large128K, LibcHeap);
BENCHMARK_TEMPLATE(BM_Large128K, HeapsterHeap);
// Both threads work on the one heap from BenchHeap, so this measures contention; the unlocked
// variant is left out because it has no lock.
BENCHMARK_TEMPLATE(BM_Churn8To512, LibcHeap)->Threads(2);
BENCHMARK_TEMPLATE(BM_Churn8To512, HeapsterHeap)->Threads(2);

BENCHMARK_MAIN();
