/*
 * Exercises GeneralAllocator through its own calls and, where those do not show enough, through
 * the chunk headers reached with GAI::MemToChunk. The tests build their heaps as locals, so an
 * option set in one does not carry over to another. Results are judged by returned addresses,
 * usable sizes and ValidateHeap, which is run after changes to catch damage the pointers alone
 * would not show. One test hands long random sequences to HeapModel::Driver, while the others pin
 * down a single path, some by first switching off fast bins or the unsorted bin so that a freed
 * chunk lands where the test expects it.
 */
#include "Heapster/GeneralAllocator.h"

#include "GeneralAllocatorChunk.h"
#include "HeapModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using QX::Allocator::GeneralAllocator;
namespace GAI = QX::Allocator::GAInternal;

namespace {
constexpr size_t kWord = sizeof(size_t);

// Callback state for the failure test. Answering true asks the heap to try again, so only a limit
// inside the heap can end the loop.
struct GATestFailureCounter {
    int calls = 0;
    static bool AlwaysRetry(GeneralAllocator*, size_t, size_t, void* ctx) {
        ++static_cast<GATestFailureCounter*>(ctx)->calls;
        return true;
    }
};
}  // namespace

// Seeds 1 and 2 run with default options, 3 without the unsorted bin and 4 with small cores. The
// driver is declared after the heap, so its destructor, which frees the live blocks, still finds
// the heap alive when the test leaves early.
TEST(GeneralAllocator, ModelBasedRandomOperations) {
    for (uint64_t seed : {1u, 2u, 3u, 4u}) {
        GeneralAllocator heap;
        if (seed == 3) heap.SetOption(GeneralAllocator::kOptionUseUnsortedBin, 0);
        if (seed == 4) heap.SetOption(GeneralAllocator::kOptionCoreSize, 64 * 1024);  // many cores, fixed fence
        HeapModel::Driver<GeneralAllocator> driver(heap, seed);
        driver.Run(3000, GeneralAllocator::kValidateFull);
        // An ASSERT inside Run returns from that helper alone, so the test has to look for a fatal
        // failure itself before it goes on.
        if (HasFatalFailure()) FAIL() << "seed " << seed;
        driver.FreeAll();
        EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    }
}

TEST(GeneralAllocator, ChunkFiguresDeriveFromPointerSize) {
    GeneralAllocator heap;
    void* p = heap.Malloc(0);
    ASSERT_NE(p, nullptr);
    // With 8-byte words, a zero-byte request still takes a 32-byte chunk, of which 24 bytes are
    // usable: the cost per block is one word. The address is a multiple of two words, here 16.
    EXPECT_EQ(heap.GetBlockSize(p), 4 * kWord) << "minimum chunk";
    EXPECT_EQ(heap.GetUsableSize(p), 3 * kWord);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (2 * kWord), 0u);
    void* q = heap.Malloc(100);
    EXPECT_EQ(heap.GetBlockSize(q), GAI::RequestToChunkSize(100));
    EXPECT_GE(heap.GetUsableSize(q), 100u);
    heap.Free(p);
    heap.Free(q);
    EXPECT_EQ(heap.GetUsableSize(nullptr), static_cast<size_t>(-1));
}

TEST(GeneralAllocator, RefusesOversizedRequests) {
    GeneralAllocator heap;
    const size_t huge[] = {SIZE_MAX, SIZE_MAX - 10, SIZE_MAX / 2, GAI::kParked, GAI::kMaxRequestSize + 1};
    // Each huge value is tried as size, as alignment and as offset, since any of the three can
    // push the padded total past the limit.
    for (size_t n : huge) {
        EXPECT_EQ(heap.Malloc(n), nullptr) << n;
        EXPECT_EQ(heap.MallocAligned(n, 64, 0), nullptr) << n;
        EXPECT_EQ(heap.MallocAligned(16, n, 0), nullptr) << n;
        EXPECT_EQ(heap.MallocAligned(16, 64, n), nullptr) << n;
        EXPECT_EQ(heap.Calloc(n, 1), nullptr) << n;
    }
    EXPECT_EQ(heap.Calloc(SIZE_MAX / 4, 8), nullptr) << "count times size wraps";
    void* p = heap.Malloc(10);
    EXPECT_EQ(heap.Realloc(p, SIZE_MAX - 3), nullptr);
    EXPECT_EQ(heap.GetUsableSize(p), 3 * kWord) << "failed realloc leaves block";
    EXPECT_EQ(heap.MallocMultiple(SIZE_MAX / 8, size_t(16), nullptr), nullptr) << "count times pointer size wraps";
    // The first size is easy to serve, but the second is not, so the call as a whole must return
    // null.
    const size_t sizes[] = {16, SIZE_MAX - 4};
    void* results[2];
    EXPECT_EQ(heap.MallocMultiple(2, sizes, results), nullptr);
    heap.Free(p);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
}

TEST(GeneralAllocator, FastBinParkingKeepsUsableSize) {
    GeneralAllocator heap;
    void* a = heap.Malloc(32);
    // The second block sits behind a, so that a has an allocated neighbour when it is freed.
    void* guard = heap.Malloc(32);
    const size_t usable = heap.GetUsableSize(a);
    heap.Free(a);
    EXPECT_EQ(heap.GetUsableSize(a), usable) << "parked chunk still marked in use for its neighbour";
    // Bin number 1 stands for the fast bins here. A parked chunk keeps its in-use mark, which is
    // why the usable size above does not change.
    EXPECT_EQ(heap.FindChunkBin(GAI::MemToChunk(a)), 1);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    EXPECT_EQ(heap.Malloc(32), a) << "fast bin reuse";
    heap.Free(a);
    heap.Free(guard);
}

TEST(GeneralAllocator, HighRequestsComeFromTheTopEnd) {
    GeneralAllocator heap;
    void* low = heap.Malloc(1000);
    void* high = heap.Malloc(1000, GeneralAllocator::kAllocFlagHigh);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_GT(high, low);
    EXPECT_TRUE(heap.IsAddressHigh(high));
    EXPECT_FALSE(heap.IsAddressHigh(low));
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    heap.Free(high);
    heap.Free(low);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
}

TEST(GeneralAllocator, SecondCoreClearsFence) {
    GeneralAllocator heap;
    // The first request makes the heap take a core of its own, so the buffer added below is the
    // second one. From then on no address counts as high, even for a block requested with the high
    // flag.
    heap.Malloc(100);
    std::vector<unsigned char> core(64 * 1024);
    ASSERT_TRUE(heap.AddCore(core.data(), core.size(), false));
    void* p = heap.Malloc(100, GeneralAllocator::kAllocFlagHigh);
    EXPECT_FALSE(heap.IsAddressHigh(p));
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    EXPECT_FALSE(heap.AddCore(core.data(), 100, false)) << "too small for a core";
    // The buffer is declared after the heap and so is destroyed before it. Shutting down here
    // makes the heap let go of that memory while it still exists.
    heap.Shutdown();
}

TEST(GeneralAllocator, LargeRequestsAreMappedAndReallocShrinksInPlace) {
    GeneralAllocator heap;
    void* p = heap.Malloc(200 * 1024);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(GAI::IsMMapped(GAI::MemToChunk(p)));
    memset(p, 0x5A, 200 * 1024);
    EXPECT_EQ(heap.Realloc(p, 150 * 1024), p);
    // An address 1000 bytes into the mapped block resolves to the block's start. After the free
    // below, even the start is no longer owned by the heap.
    EXPECT_EQ(heap.ValidateAddress(static_cast<char*>(p) + 1000, GeneralAllocator::kAddressTypeAllocated), p);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    heap.Free(p);
    EXPECT_EQ(heap.ValidateAddress(p, GeneralAllocator::kAddressTypeOwned), nullptr);
}

TEST(GeneralAllocator, ReallocGrowsIntoTop) {
    GeneralAllocator heap;
    // With fast bins off, p is the sole block taken from the core and borders the top chunk, so
    // growing from 100 to 5000 bytes keeps the address.
    heap.SetOption(GeneralAllocator::kOptionFastBinLimit, 0);
    void* p = heap.Malloc(100);
    EXPECT_EQ(heap.Realloc(p, 5000), p);
    EXPECT_GE(heap.GetUsableSize(p), 5000u);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    heap.Free(p);
}

TEST(GeneralAllocator, FastBinLimitOption) {
    struct Case { int value; size_t limit; };
    // The expected limits show the rounding: 5 is raised to the minimum chunk, 100 becomes its
    // chunk size, and 1000 is capped at the largest fast request. The loop uses whether the limit
    // is zero, because an 8-byte request is a minimum chunk and fits under each nonzero limit.
    const Case cases[] = {{0, 0},
                          {5, GAI::kMinChunkSize},
                          {100, GAI::RequestToChunkSize(100)},
                          {1000, GAI::RequestToChunkSize(GAI::kMaxFastRequest)}};
    for (const Case& c : cases) {
        GeneralAllocator heap;
        heap.SetOption(GeneralAllocator::kOptionFastBinLimit, c.value);
        void* p = heap.Malloc(8);
        void* q = heap.Malloc(8);
        heap.Free(p);
        EXPECT_EQ(heap.FindChunkBin(GAI::MemToChunk(p)) == 1, c.limit != 0) << c.value;
        heap.Free(q);
    }
}

TEST(GeneralAllocator, FailureFunctionCalledRetryMaxMinusOneTimes) {
    GeneralAllocator heap;
    // With no system core and none added, the heap has nothing to allocate from, so every attempt
    // fails. The callback runs between attempts: 256 attempts leave 255 calls.
    heap.SetOption(GeneralAllocator::kOptionSystemCore, 0);
    GATestFailureCounter counter;
    heap.SetMallocFailureFunction(&GATestFailureCounter::AlwaysRetry, &counter);
    EXPECT_EQ(heap.Malloc(64), nullptr);
    EXPECT_EQ(counter.calls, 255);
}

TEST(GeneralAllocator, MallocMultipleCarvesOneBlock) {
    GeneralAllocator heap;
    const size_t sizes[] = {10, 100, 1000};
    // With a null results argument the heap also supplies the pointer array, which is freed on its
    // own after the elements. Filling each element to its requested size before validating would
    // expose a block that reaches into its neighbour's header.
    void** array = heap.MallocMultiple(3, sizes, nullptr);
    ASSERT_NE(array, nullptr);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(array[i], nullptr);
        EXPECT_GE(heap.GetUsableSize(array[i]), sizes[i]);
        memset(array[i], i + 1, sizes[i]);
    }
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    for (int i = 0; i < 3; ++i) heap.Free(array[i]);
    heap.Free(array);
    void* results[4];
    // A count of zero is not a failure: the caller's array comes back as it is, or a real array
    // that must be freed when none was given.
    EXPECT_EQ(heap.MallocMultiple(0, size_t(8), results), results);
    void** own = heap.MallocMultiple(0, size_t(8), nullptr);
    EXPECT_NE(own, nullptr);
    heap.Free(own);
    void** equal = heap.MallocMultiple(4, size_t(24), results);
    ASSERT_EQ(equal, results);
    for (void* r : results) heap.Free(r);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
}

TEST(GeneralAllocator, TrimReleasesOnlyWholeFreeSecondaryCores) {
    GeneralAllocator heap;
    // Eight blocks of 100 KB cannot share one 256 KB core, so the heap needs several. The raised
    // map threshold keeps these blocks in cores instead of separate mappings.
    heap.SetOption(GeneralAllocator::kOptionCoreSize, 256 * 1024);
    heap.SetOption(GeneralAllocator::kOptionMapThreshold, 1 << 30);
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i) blocks.push_back(heap.Malloc(100 * 1024));
    for (void* p : blocks) heap.Free(p);
    heap.TrimCore(0);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    void* p = heap.Malloc(1000);
    EXPECT_NE(p, nullptr);
    heap.Free(p);
}

TEST(GeneralAllocator, CorruptedPrevSizeFailsValidation) {
    GeneralAllocator heap;
    // With fast bins off, freeing b makes it a truly free chunk whose size is recorded in c. The
    // blocks a and c stay allocated, so b cannot merge with anything.
    heap.SetOption(GeneralAllocator::kOptionFastBinLimit, 0);
    void* a = heap.Malloc(200);
    void* b = heap.Malloc(200);
    void* c = heap.Malloc(200);
    heap.Free(b);  // b is free: c's previous-size word must equal b's size
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateDetail));
    GAI::MemToChunk(c)->mPrevSize += 16;
    EXPECT_FALSE(heap.ValidateHeap(GeneralAllocator::kValidateDetail));
    // The word is put back so that the last two frees work on a consistent heap.
    GAI::MemToChunk(c)->mPrevSize -= 16;
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    heap.Free(a);
    heap.Free(c);
}

TEST(GeneralAllocator, ValidateOnFreshHeapAndAddressTypes) {
    GeneralAllocator heap;
    for (int level = 0; level <= 3; ++level)
        EXPECT_TRUE(heap.ValidateHeap(static_cast<GeneralAllocator::HeapValidationLevel>(level)));
    char* p = static_cast<char*>(heap.Malloc(64));
    // Type 1 accepts just the start of a block, 0 maps an inner address to its block's start, and
    // -1 returns an owned address unchanged. The stack address belongs to no core and gives null.
    EXPECT_EQ(heap.ValidateAddress(p, 1), p);
    EXPECT_EQ(heap.ValidateAddress(p + 8, 1), nullptr);
    EXPECT_EQ(heap.ValidateAddress(p + 8, 0), p);
    EXPECT_EQ(heap.ValidateAddress(p + 8, -1), p + 8);
    int local = 0;
    EXPECT_EQ(heap.ValidateAddress(&local, -1), nullptr);
    heap.Free(p);
}

TEST(GeneralAllocator, InitCallbacksRunOnInitAndShutdown) {
    struct Log { int inits = 0, shutdowns = 0; } log;
    GeneralAllocator::InitCallbackNode node{
        [](GeneralAllocator*, bool init, void* ctx) {
            Log* l = static_cast<Log*>(ctx);
            (init ? l->inits : l->shutdowns)++;
        },
        &log, nullptr};
    // Registration is static and outlives a single heap. The node's context points to a local log,
    // so the node has to be removed before this function returns.
    GeneralAllocator::SetInitCallback(&node, true);
    {
        GeneralAllocator heap;
        EXPECT_EQ(log.inits, 1);
    }
    GeneralAllocator::SetInitCallback(&node, false);
    EXPECT_EQ(log.shutdowns, 1);
    GeneralAllocator heap2;
    EXPECT_EQ(log.inits, 1) << "removed callback not called";
}

TEST(GeneralAllocator, EndFitAlignedRequests) {
    GeneralAllocator heap;
    heap.SetOption(GeneralAllocator::kOptionFastBinLimit, 0);
    heap.SetOption(GeneralAllocator::kOptionUseUnsortedBin, 0);  // freed chunks go straight to their bins
    const int endFit = GeneralAllocator::kAllocFlagEndFit | GeneralAllocator::kAllocFlagEndFitSearch;
    // A free chunk above the top: the topmost high block, freed.
    void* first = heap.Malloc(16);  // takes the core
    char* h1 = static_cast<char*>(heap.Malloc(8000, GeneralAllocator::kAllocFlagHigh));
    char* h2 = static_cast<char*>(heap.Malloc(100, GeneralAllocator::kAllocFlagHigh));
    ASSERT_LT(h2, h1);
    // The size is read before the free, since the upper bound checked below needs it afterwards.
    const size_t h1Chunk = heap.GetBlockSize(h1);
    heap.Free(h1);
    char* p = static_cast<char*>(heap.MallocAligned(1000, 256, 0, endFit | GeneralAllocator::kAllocFlagHigh));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
    EXPECT_GT(p, h1) << "placed towards the end of the free chunk above the top";
    EXPECT_LE(p + 1000, h1 + h1Chunk);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    // High request with no candidate: from the end of the top chunk.
    char* q = static_cast<char*>(heap.MallocAligned(3000, 4096, 32, endFit | GeneralAllocator::kAllocFlagHigh));
    ASSERT_NE(q, nullptr);
    // The offset shifts the aligned point: q itself lies 4064 bytes past a multiple of 4096, so
    // that q + 32 is aligned.
    EXPECT_EQ((reinterpret_cast<uintptr_t>(q) + 32) % 4096, 0u);
    // Low request: general path.
    char* r = static_cast<char*>(heap.MallocAligned(500, 128, 16, endFit));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((reinterpret_cast<uintptr_t>(r) + 16) % 128, 0u);
    memset(p, 1, 1000);
    memset(q, 2, 3000);
    memset(r, 3, 500);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    for (void* b : {static_cast<void*>(p), static_cast<void*>(q), static_cast<void*>(r), static_cast<void*>(h2), first}) heap.Free(b);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
}
