/*
 * Drives SmallObjectAllocator from outside and checks what it hands out, what it keeps and what it
 * gives back. Its memory comes through two callbacks that forward to a CoreMemoryForTests passed
 * as the context pointer, so the tests can inspect block requests, count live blocks and make the
 * core misbehave. Most tests share a fixture with a freshly initialised heap; the plain tests
 * build their own heaps to vary construction, failure and teardown. ValidateHeap often closes a
 * test, and the last one runs it after each random step against a shadow model. Since a heap
 * returns its blocks when destroyed, its core must outlive it.
 */
#include "Heapster/SmallObjectAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "CoreMemoryForTests.h"
#include "ShadowBlockModel.h"

using QX::Allocator::SmallObjectAllocator;
using HeapsterTest::CoreMemoryForTests;

namespace {

constexpr unsigned long kHeader = SmallObjectAllocator::kCoreBlockHeaderSize;

// The context must be the CoreMemoryForTests given to Init or SetCoreAllocationFunction; the cast
// has no way to check it.
void* SmallObjectCoreAlloc(SmallObjectAllocator*, unsigned long size, unsigned long alignment, unsigned long offset,
                           void* context) {
    return static_cast<CoreMemoryForTests*>(context)->Allocate(size, alignment, offset);
}

// Release reports whether the block belonged to this core, so a double free, or a block returned
// to the wrong core, fails the running test.
void SmallObjectCoreFree(SmallObjectAllocator*, void* block, void* context) {
    EXPECT_TRUE(static_cast<CoreMemoryForTests*>(context)->Release(block)) << "freed a block it never had";
}

class SmallObjectAllocatorTest : public ::testing::Test {
protected:
    // The request log is cleared after Init so that mRequests[0] is the first object block. Live
    // counts are not reset and still include the table and the pool array.
    void SetUp() override {
        ASSERT_TRUE(mHeap.Init(mParameters, SmallObjectCoreAlloc, SmallObjectCoreFree, &mCore));
        mCore.mRequests.clear();
    }
    // Core blocks obtained for objects (the pool array and table are excluded).
    size_t CoreBlockRequests() const { return mCore.mRequests.size(); }

    // Declared before mHeap, and so destroyed after it: the heap hands its blocks back to mCore
    // while it is being destroyed.
    CoreMemoryForTests mCore;
    SmallObjectAllocator::Parameters mParameters;
    SmallObjectAllocator mHeap;
};

// Gathers object addresses by walking the heap. Filter 2 selects allocated objects, 4 free ones, 6
// both and 0 none; the walk opens with 6, and ReportNext does the narrowing.
std::vector<void*> SmallObjectReport(SmallObjectAllocator& heap, int filter) {
    std::vector<void*> objects;
    SmallObjectAllocator::ReportContext context;
    heap.ReportBegin(&context, 6);
    // The bound turns a walk that never ends into a wrong result instead of a hang.
    for (int guard = 0; guard < 100000; ++guard) {
        const SmallObjectAllocator::ReportContext* r = heap.ReportNext(&context, filter);
        if (!r) break;
        objects.push_back(r->mObject);
    }
    heap.ReportEnd(&context);
    return objects;
}

}  // namespace

TEST_F(SmallObjectAllocatorTest, RequestSizesMapToPools) {
    // The order is ascending on purpose. With the default slack of 12, a pool with free objects
    // can serve smaller requests, so asking for 16 before 8 could return 16 bytes for the 8.
    struct Case {
        unsigned long request;
        unsigned long objectSize;
    } cases[] = {{0, 8}, {1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {121, 128}, {128, 128}};
    for (const Case& c : cases) {
        void* p = mHeap.Malloc(c.request);
        ASSERT_NE(p, nullptr) << "request " << c.request;
        EXPECT_EQ(mHeap.GetUsableSize(p), c.objectSize) << "request " << c.request;
        // The size hint is the original request, not the rounded object size, so Free has to map
        // 17 to the 24-byte pool just as Malloc did.
        mHeap.Free(p, c.request);
    }
    EXPECT_EQ(mHeap.Malloc(129), nullptr);
    // Rounding up before the range check would wrap: ~0UL + 7 is 6, which would pass for a tiny
    // request.
    EXPECT_EQ(mHeap.Malloc(~0UL), nullptr);
    EXPECT_EQ(mHeap.MallocAligned(~0UL, 8), nullptr);
    EXPECT_TRUE(mHeap.ValidateHeap(SmallObjectAllocator::kValidateFull));
}

TEST_F(SmallObjectAllocatorTest, CoreBlocksHoldThirtyTwoObjects) {
    struct Case {
        unsigned int pool;
        unsigned long alignment;  // largest power of two not above the object size
    } cases[] = {{0, 8}, {2, 16}, {4, 32}, {15, 128}};
    for (const Case& c : cases) {
        // Pool 4 serves 40-byte objects: its core block is the header plus 32 * 40 = 1280 bytes,
        // the same as 256 * 5, and its alignment is 32.
        const unsigned long size = 8 * (c.pool + 1);
        mCore.mRequests.clear();
        std::vector<void*> objects;
        for (int i = 0; i < 33; ++i) objects.push_back(mHeap.Malloc(size));
        // Must be an ASSERT, because the lines below index mRequests[0].
        ASSERT_EQ(CoreBlockRequests(), 2u) << "the 33rd object needs a second core block, pool " << c.pool;
        EXPECT_EQ(mCore.mRequests[0].mSize, kHeader + 256 * (c.pool + 1));
        // The offset places the alignment at the first object, right behind the header, and not at
        // the start of the block.
        EXPECT_EQ(mCore.mRequests[0].mOffset, kHeader);
        EXPECT_EQ(mCore.mRequests[0].mAlignment, c.alignment);
        for (void* p : objects) mHeap.Free(p, size);
    }
}

// A larger object is lent only when the waste is strictly below the slack. Serving 16 from the
// 24-byte pool wastes 8, which passes for 12 and fails for 8.
TEST_F(SmallObjectAllocatorTest, SizeSlackBorrowsFromALargerPool) {
    void* filler = mHeap.Malloc(24);  // gives the 24-byte pool a block with free objects
    // 12 has to come first: the pass with 8 gives the 16-byte pool a block of its own, which could
    // then serve the request without borrowing.
    for (unsigned int slack : {12u, 8u}) {
        mHeap.SetOption(SmallObjectAllocator::kOptionSizeSlack, static_cast<int>(slack));
        void* p = mHeap.Malloc(16);
        EXPECT_EQ(mHeap.GetUsableSize(p), slack == 12 ? 24u : 16u) << "slack " << slack;
        mHeap.Free(p);
    }
    mHeap.Free(filler);
}

TEST_F(SmallObjectAllocatorTest, WhollyFreeBlocksAreReleased) {
    std::vector<void*> objects;
    for (int i = 0; i < 64; ++i) objects.push_back(mHeap.Malloc(8));  // two full blocks
    ASSERT_EQ(mCore.LiveCount(), 4u) << "table, pool array and two blocks";
    mHeap.Free(objects[63], 8);  // the newer block becomes the allocation block
    // The block of the first 32 objects is not the allocation block: freeing them all releases it.
    for (int i = 0; i < 32; ++i) mHeap.Free(objects[i], 8);
    // What is left is the table, the pool array and the newer block, which still holds objects 32
    // to 62.
    EXPECT_EQ(mCore.LiveCount(), 3u);
    EXPECT_TRUE(mHeap.ValidateHeap(SmallObjectAllocator::kValidateFull));
    // The allocation block itself stays when it empties, unless option 5 is on.
    for (int i = 32; i < 63; ++i) mHeap.Free(objects[i], 8);
    EXPECT_EQ(mCore.LiveCount(), 3u);
    // Served from the empty block that was kept, so freeing it empties that block a second time,
    // now with the option on.
    void* again = mHeap.Malloc(8);
    mHeap.SetOption(SmallObjectAllocator::kOptionReleaseAllocationBlock, 1);
    mHeap.Free(again);
    EXPECT_EQ(mCore.LiveCount(), 2u);

    // Option 4 off keeps empty blocks.
    mHeap.SetOption(SmallObjectAllocator::kOptionReleaseEmptyCoreBlocks, 0);
    EXPECT_EQ(mHeap.GetOption(SmallObjectAllocator::kOptionReleaseEmptyCoreBlocks), 0);
    // Needs a new block, as the last one was released. It survives the Free although the
    // allocation block option is still on, so option 4 takes precedence.
    void* kept = mHeap.Malloc(8);
    mHeap.Free(kept);
    EXPECT_EQ(mCore.LiveCount(), 3u);
    // Per-pool switches are numbered from this constant plus the pool index. Pool 0 still reads 0
    // from the heap-wide setting above, which shows that setting pool 1 leaves its neighbour
    // alone.
    mHeap.SetOption(SmallObjectAllocator::kOptionReleaseEmptyCoreBlocksPool + 1, 1);
    EXPECT_EQ(mHeap.GetOption(SmallObjectAllocator::kOptionReleaseEmptyCoreBlocksPool + 1), 1);
    EXPECT_EQ(mHeap.GetOption(SmallObjectAllocator::kOptionReleaseEmptyCoreBlocksPool + 0), 0);
}

// The arguments are pointer, new size and old size. An object stays in place when the new size is
// below its object size and above that size minus the slack: for 16-byte objects, 5 to 15.
TEST_F(SmallObjectAllocatorTest, ReallocKeepsOrMoves) {
    unsigned char* p = static_cast<unsigned char*>(mHeap.Malloc(16));
    std::memset(p, 0x5A, 16);
    EXPECT_EQ(mHeap.Realloc(p, 10, 16), p) << "10 is within the slack of 16";
    void* same = mHeap.Realloc(p, 16, 16);
    EXPECT_NE(same, p) << "a request of the full object size moves";
    EXPECT_EQ(mHeap.GetUsableSize(same), 16u);
    auto* q = static_cast<unsigned char*>(mHeap.Realloc(same, 3, 16));
    EXPECT_EQ(mHeap.GetUsableSize(q), 8u) << "3 is not above 16 - 12";
    EXPECT_EQ(q[0], 0x5A);
    // Index 2 is the last of the three bytes that had to be carried over to the smaller object.
    EXPECT_EQ(q[2], 0x5A);
    // 8-byte objects with a slack of 12: a smaller request keeps the object.
    EXPECT_EQ(mHeap.Realloc(q, 5, 8), q);
    EXPECT_EQ(mHeap.Realloc(q, 200, 8), nullptr) << "too large: null, q untouched";
    EXPECT_EQ(mHeap.GetUsableSize(q), 8u);
    // A block from elsewhere is copied (oldSize bytes) and left alone.
    unsigned char outside[32];
    std::memset(outside, 0x33, sizeof outside);
    auto* r = static_cast<unsigned char*>(mHeap.Realloc(outside, 64, 20));
    ASSERT_NE(r, nullptr);
    // With an old size of 20, index 19 is the last byte copied; the rest of the 64 bytes has no
    // defined content to check.
    EXPECT_EQ(r[19], 0x33);
    EXPECT_TRUE(mHeap.ValidateHeap(SmallObjectAllocator::kValidateFull));
}

TEST_F(SmallObjectAllocatorTest, ForeignPointers) {
    int local = 0;
    // An address outside the heap, null included, gives this marker and not 0, so callers must
    // test for it before using the result as a size.
    EXPECT_EQ(mHeap.GetUsableSize(&local), 0xFFFFFFFFu);
    EXPECT_EQ(mHeap.GetUsableSize(nullptr), 0xFFFFFFFFu);
    mHeap.Free(&local, 4);  // ignored
    void* p = mHeap.Malloc(24);
    auto* interior = static_cast<unsigned char*>(p) + 4;
    // The address type sets how strict the match is: Allocated maps an inner pointer back to its
    // object, Specific accepts only the object's start, and Owned returns the address unchanged if
    // it lies in the heap.
    EXPECT_EQ(mHeap.ValidateAddress(interior, SmallObjectAllocator::kAddressTypeAllocated), p);
    EXPECT_EQ(mHeap.ValidateAddress(interior, SmallObjectAllocator::kAddressTypeSpecific), nullptr);
    EXPECT_EQ(mHeap.ValidateAddress(p, SmallObjectAllocator::kAddressTypeSpecific), p);
    EXPECT_EQ(mHeap.ValidateAddress(interior, SmallObjectAllocator::kAddressTypeOwned), interior);
    EXPECT_EQ(mHeap.ValidateAddress(static_cast<unsigned char*>(p) + 24, 0), nullptr) << "free neighbour";
    EXPECT_EQ(mHeap.ValidateAddress(&local, -1), nullptr);
    EXPECT_TRUE(mHeap.ValidateHeap(SmallObjectAllocator::kValidateFull));
}

TEST_F(SmallObjectAllocatorTest, ReportFiltersObjects) {
    void* a[3] = {mHeap.Malloc(40), mHeap.Malloc(40), mHeap.Malloc(40)};
    const auto allocated = SmallObjectReport(mHeap, 2);
    const auto free = SmallObjectReport(mHeap, 4);
    const auto all = SmallObjectReport(mHeap, 6);
    EXPECT_EQ(allocated.size(), 3u);
    // Three objects of 40 bytes fit in one core block, which leaves 32 - 3 = 29 free.
    EXPECT_EQ(free.size(), 29u);
    EXPECT_EQ(all.size(), 32u);
    EXPECT_EQ(std::set<void*>(all.begin(), all.end()).size(), 32u) << "every object has its own address";
    EXPECT_EQ(std::set<void*>(allocated.begin(), allocated.end()), std::set<void*>(a, a + 3));
    EXPECT_TRUE(SmallObjectReport(mHeap, 0).empty());

    std::vector<std::string> lines;
    // A lambda without captures converts to the plain callback pointer, so the vector has to
    // travel through the context argument.
    mHeap.TraceAllocatedMemory([](const char* text, void* c) { static_cast<std::vector<std::string>*>(c)->push_back(text); },
                               &lines, 2);
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(lines[0].rfind("addr: 0x", 0), 0u);
}

TEST_F(SmallObjectAllocatorTest, AlignedRequests) {
    for (unsigned long alignment : {8UL, 16UL, 32UL, 64UL}) {
        void* p = mHeap.MallocAligned(24, alignment);
        ASSERT_NE(p, nullptr) << "alignment " << alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << "alignment " << alignment;
        // The object may be larger than 24 bytes, since a bigger size can be picked to meet the
        // alignment.
        EXPECT_GE(mHeap.GetUsableSize(p), 24u);
    }
    // The requests in the loop stay inside this limit, as 24 x 8 = 192 covers an alignment of 64,
    // while 64 falls short of 128.
    EXPECT_EQ(mHeap.MallocAligned(8, 128), nullptr) << "8 x 8 is below the alignment: no growth";
    EXPECT_TRUE(mHeap.ValidateHeap(SmallObjectAllocator::kValidateFull));
}

TEST_F(SmallObjectAllocatorTest, CoreBlockMaskAndItsFallback) {
    // Makes the core honour the 8192-byte promise that the option below relies on; the option
    // itself only tells the heap what to expect.
    mCore.mForcedAlignment = 8192;
    // A block of the largest pool takes 32 * 128 = 4096 bytes plus the header, so it just misses
    // 4096 and fits 8192.
    mHeap.SetOption(SmallObjectAllocator::kOptionCoreBlockAlignment, 4096);
    EXPECT_EQ(mHeap.GetOption(SmallObjectAllocator::kOptionCoreBlockAlignment), 0)
        << "the largest pool's core block does not fit 4096 bytes";
    mHeap.SetOption(SmallObjectAllocator::kOptionCoreBlockAlignment, 8192);
    EXPECT_EQ(mHeap.GetOption(SmallObjectAllocator::kOptionCoreBlockAlignment), 8192);
    void* p = mHeap.Malloc(100);
    EXPECT_EQ(mHeap.GetOption(SmallObjectAllocator::kOptionCoreBlockAlignment), 8192);
    EXPECT_EQ(mHeap.GetUsableSize(p), 104u);
    // A block that breaks the promise switches the mask off; lookups then search.
    mCore.mMisalign = 64;
    // A 60-byte request cannot borrow from the 104-byte pool, as the waste of 44 exceeds the
    // slack. It therefore fetches a new core block, which arrives misaligned.
    void* q = mHeap.Malloc(60);
    EXPECT_EQ(mHeap.GetOption(SmallObjectAllocator::kOptionCoreBlockAlignment), 0);
    // p was allocated while the mask was on and is freed after it went off, so its block must
    // still be found by searching.
    mHeap.Free(p);
    mHeap.Free(q);
    EXPECT_TRUE(mHeap.ValidateHeap(SmallObjectAllocator::kValidateFull));
    EXPECT_EQ(SmallObjectReport(mHeap, 2).size(), 0u);
    mHeap.SetOption(SmallObjectAllocator::kOptionCoreBlockAlignment, 100);
    EXPECT_EQ(mHeap.GetOption(SmallObjectAllocator::kOptionCoreBlockAlignment), 0) << "not a power of two";
}

TEST(SmallObjectAllocator, InitOnceAndParameterChecks) {
    CoreMemoryForTests core, other;
    SmallObjectAllocator::Parameters parameters;
    SmallObjectAllocator heap(parameters, SmallObjectCoreAlloc, SmallObjectCoreFree, &core);
    // The refused call still replaces the core functions and context, so from here on new blocks
    // come from other, while the table and pool array belong to core.
    EXPECT_FALSE(heap.Init(parameters, SmallObjectCoreAlloc, SmallObjectCoreFree, &other)) << "second Init";
    void* p = heap.Malloc(8);
    EXPECT_EQ(core.LiveCount(), 2u) << "the table and the pool array";
    EXPECT_EQ(other.LiveCount(), 1u) << "the core functions passed to the failed Init were stored";
    // Without this the emptied block would stay with the heap, and other would not drop to zero.
    heap.SetOption(SmallObjectAllocator::kOptionReleaseAllocationBlock, 1);
    heap.Free(p);
    EXPECT_EQ(other.LiveCount(), 0u);
    // Must happen before the heap is destroyed: the table and pool array came from core, and
    // returning them to other would fail the Release check.
    heap.SetCoreAllocationFunction(SmallObjectCoreAlloc, SmallObjectCoreFree, &core);
    SmallObjectAllocator::Parameters read;
    ASSERT_TRUE(heap.GetParameters(read));
    EXPECT_EQ(read.mPoolCount, 16u);
    EXPECT_EQ(read.mSizeSlack, 12u);
    EXPECT_EQ(read.mUnused, 8u);

    // The first two rows have valid sizes and a bad count; the third is out of order, and in the
    // fourth 12 is not a multiple of 8.
    struct Bad {
        unsigned int count;
        unsigned int sizes[3];
    } bad[] = {{0, {8, 16, 24}}, {33, {8, 16, 24}}, {3, {16, 8, 24}}, {3, {8, 12, 24}}};
    for (const Bad& b : bad) {
        SmallObjectAllocator::Parameters p2;
        p2.mPoolCount = b.count;
        std::copy(b.sizes, b.sizes + 3, p2.mObjectSize);
        CoreMemoryForTests mem;
        SmallObjectAllocator h;
        EXPECT_FALSE(h.Init(p2, SmallObjectCoreAlloc, SmallObjectCoreFree, &mem)) << "count " << b.count;
        EXPECT_EQ(mem.LiveCount(), 0u);
    }
    CoreMemoryForTests failing;
    failing.mFailAfter = 1;  // pool array, then no table
    SmallObjectAllocator h;
    EXPECT_FALSE(h.Init(parameters, SmallObjectCoreAlloc, SmallObjectCoreFree, &failing));
    EXPECT_EQ(failing.LiveCount(), 0u) << "the pool array went back";
}

TEST(SmallObjectAllocator, DefaultAssertionReportsAndReturns) {
    SmallObjectAllocator heap;
    testing::internal::CaptureStdout();
    // The heap was never initialised, and the call has to return for the next line to run, so the
    // default handler must neither need pools nor abort.
    heap.AssertionFailure("x", 1, "pool broken", nullptr, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("pool broken"), std::string::npos);
}

// Random allocate, aligned allocate, realloc and free (with right, missing and
// wrong size hints) against a shadow model; ValidateHeap after every step.
TEST(SmallObjectAllocator, ModelBasedRandomOperations) {
    for (unsigned seed : {7u, 8u, 9u}) {
        std::mt19937 rng(seed);
        CoreMemoryForTests core;
        {
            // The inner scope ends the heap's life before core is checked for leftover blocks.
            SmallObjectAllocator::Parameters parameters;
            SmallObjectAllocator heap(parameters, SmallObjectCoreAlloc, SmallObjectCoreFree, &core);
            // Seeds 7 and 9 release an emptied allocation block, and seed 8 keeps it, so both
            // settings get a full run.
            heap.SetOption(SmallObjectAllocator::kOptionReleaseAllocationBlock, static_cast<int>(seed & 1));
            HeapsterTest::ShadowBlockModel model;
            int aligned = 0;
            for (int step = 0; step < 4000; ++step) {
                const unsigned op = rng() % 10;
                // Sizes run from 0 to 139, so 129 to 139 also exercise the refusal path.
                const unsigned long size = rng() % 140;
                const unsigned char fill = static_cast<unsigned char>(rng());
                if (op < 4 || model.Empty()) {
                    void* p = heap.Malloc(size);
                    ASSERT_EQ(p == nullptr, size > 128) << "step " << step;
                    if (p) {
                        ASSERT_GE(heap.GetUsableSize(p), size);
                        ASSERT_TRUE(model.Add(p, size, fill)) << "step " << step;
                    }
                } else if (op < 5) {
                    const unsigned long alignment = 8UL << (rng() % 4);
                    void* p = heap.MallocAligned(size, alignment);
                    // Null is tolerated here, since a small size cannot grow to a large alignment:
                    // 1 byte at 64 may fail. The count of successes is checked after the loop so
                    // this branch cannot pass by always failing.
                    if (p) {
                        ++aligned;
                        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << "step " << step;
                        ASSERT_TRUE(model.Add(p, size, fill)) << "step " << step;
                    }
                } else if (op < 8) {
                    const uintptr_t a = model.Nth(rng() % model.Count());
                    ASSERT_TRUE(model.Check(a)) << "step " << step;
                    // The model stores the requested size, which may name another pool than the
                    // object's: a 16-byte object shrunk in place to 5 is hinted as belonging to
                    // the 8-byte pool.
                    const unsigned long hint = rng() % 3 == 0 ? 0 : model.Blocks().at(a).mSize;
                    model.Remove(a);
                    heap.Free(reinterpret_cast<void*>(a), hint);
                } else {
                    const uintptr_t a = model.Nth(rng() % model.Count());
                    // A copy and not a reference, because Remove drops the entry before its size
                    // and fill are used.
                    const auto old = model.Blocks().at(a);
                    void* q = heap.Realloc(reinterpret_cast<void*>(a), size, old.mSize);
                    if (q) {
                        // q may equal a when the object stayed in place, so the old entry has to
                        // go before the new one is added.
                        model.Remove(a);
                        // Registers only the bytes that must have survived, without refilling
                        // them, so Check compares the old pattern: going from 100 to 30 checks 30
                        // bytes. The block is then registered again at its full size with a new
                        // fill.
                        ASSERT_TRUE(model.Add(q, std::min<size_t>(old.mSize, size), old.mFill, false));
                        ASSERT_TRUE(model.Check(reinterpret_cast<uintptr_t>(q))) << "step " << step;
                        model.Remove(reinterpret_cast<uintptr_t>(q));
                        ASSERT_TRUE(model.Add(q, size, fill));
                    } else {
                        // Null is allowed only above 128, so reallocating to size 0 must still
                        // give an object.
                        ASSERT_GT(size, 128u) << "step " << step;
                    }
                }
                ASSERT_TRUE(heap.ValidateHeap(SmallObjectAllocator::kValidateFull)) << "seed " << seed << " step "
                                                                                   << step;
            }
            EXPECT_GT(aligned, 100);
            ASSERT_TRUE(model.CheckAll());
            EXPECT_EQ(SmallObjectReport(heap, 2).size(), model.Count());
            while (!model.Empty()) {
                const uintptr_t a = model.Nth(0);
                model.Remove(a);
                heap.Free(reinterpret_cast<void*>(a));
            }
            EXPECT_TRUE(SmallObjectReport(heap, 2).empty());
        }
        EXPECT_EQ(core.LiveCount(), 0u) << "Shutdown returns every block, seed " << seed;
    }
}
