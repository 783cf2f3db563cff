/*
 * Tests an allocator that hands out addresses from ranges it need not be able to read or write,
 * keeping its block records in separate local memory. Most tests therefore manage invented address
 * ranges and compare numbers. NonLocalRecordHeap supplies the record memory and can make it run
 * out, NonLocalCoreLog notes the cores given back, and the fixture ties both to one heap.
 * NonLocalStructureSound walks the heap's report and compares it with the expected cores and the
 * number of live blocks. The tests that touch data, such as the random model run, use real arenas.
 */
#include "Heapster/NonLocalAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <mutex>
#include <thread>
#include <vector>

#include "ShadowBlockModel.h"

using QX::Allocator::NonLocalAllocator;

namespace {

// Local memory for the allocator's records, counted so leaks and sizes show.
struct NonLocalRecordHeap {
    long mLive = 0;
    std::vector<unsigned long> mSizes;
    long mFailAfter = -1;  // fail every request once this many more have succeeded

    static void* Alloc(NonLocalAllocator*, unsigned long size, void* context) {
        auto* self = static_cast<NonLocalRecordHeap*>(context);
        // Zero refuses every request and a negative value sets no limit. A value of 1 lets one
        // request through, drops to 0 and refuses from then on.
        if (self->mFailAfter == 0) return nullptr;
        if (self->mFailAfter > 0) --self->mFailAfter;
        self->mSizes.push_back(size);
        ++self->mLive;
        return std::malloc(size);
    }
    static unsigned long Free(NonLocalAllocator*, void* p, unsigned long, void* context) {
        --static_cast<NonLocalRecordHeap*>(context)->mLive;
        std::free(p);
        return 0;
    }
};

// Records each returned range and releases nothing, since the cores in these tests are mostly
// plain numbers with no memory behind them.
struct NonLocalCoreLog {
    std::vector<std::pair<uintptr_t, unsigned long>> mFreed;
    static unsigned long Free(NonLocalAllocator*, void* p, unsigned long size, void* context) {
        static_cast<NonLocalCoreLog*>(context)->mFreed.emplace_back(reinterpret_cast<uintptr_t>(p), size);
        return 0;
    }
};

void* Addr(uintptr_t a) { return reinterpret_cast<void*>(a); }
uintptr_t Num(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// All blocks of the heap in report order.
std::vector<NonLocalAllocator::BlockInfo> NonLocalBlocks(NonLocalAllocator& heap, int filter = 6) {
    std::vector<NonLocalAllocator::BlockInfo> blocks;
    NonLocalAllocator::ReportContext context;
    heap.ReportBegin(&context, filter);
    // The bound ends the walk even if the block list loops.
    for (int guard = 0; guard < 1000000; ++guard) {
        const NonLocalAllocator::BlockInfo* info = heap.ReportNext(&context, filter);
        if (!info) break;
        blocks.push_back(*info);
    }
    heap.ReportEnd(&context);
    return blocks;
}

// Blocks tile each core in address order, sizes are even, no two free blocks
// touch, and the allocated blocks are exactly the live ones.
::testing::AssertionResult NonLocalStructureSound(NonLocalAllocator& heap, const std::map<uintptr_t, size_t>& cores,
                                                  size_t liveCount) {
    const auto blocks = NonLocalBlocks(heap);
    std::map<uintptr_t, uintptr_t> next;  // core -> expected start of the next block
    // A core's first block must begin at the core's start, and each block then moves the expected
    // address on by its size. For a core of 352 bytes with blocks of 320 and 32, the address ends
    // at start + 352, which the later loop compares with the core's end. A core the walk skipped
    // stays at its start and fails there unless it is empty.
    for (const auto& c : cores) next[c.first] = c.first;
    bool previousFree = false;
    uintptr_t previousCore = 0;
    size_t allocated = 0;
    for (const auto& b : blocks) {
        if (!next.count(b.mCore)) return ::testing::AssertionFailure() << "block in unknown core";
        const auto* node = b.mNode;
        if (node->mStart != next[b.mCore]) {
            return ::testing::AssertionFailure() << "gap or overlap at " << node->mStart;
        }
        if (b.mBlockSize % 2 != 0) return ::testing::AssertionFailure() << "odd block size " << b.mBlockSize;
        const bool isFree = b.mBlockType == NonLocalAllocator::kBlockTypeFree;
        // Free blocks that touch are an error within one core alone; across a core boundary they
        // have to stay apart.
        if (isFree && previousFree && previousCore == b.mCore) {
            return ::testing::AssertionFailure() << "two adjacent free blocks at " << node->mStart;
        }
        if (!isFree) {
            ++allocated;
            // The data address may lie past the block's start, as it does after aligned requests,
            // but it must stay inside the block.
            if (b.mData < node->mStart || b.mData - node->mStart >= b.mBlockSize) {
                return ::testing::AssertionFailure() << "data address outside its block";
            }
        }
        previousFree = isFree;
        previousCore = b.mCore;
        next[b.mCore] = node->mStart + b.mBlockSize;
    }
    for (const auto& c : cores) {
        if (next[c.first] != c.first + c.second) {
            return ::testing::AssertionFailure() << "core " << c.first << " not tiled to its end";
        }
    }
    if (allocated != liveCount) {
        return ::testing::AssertionFailure() << allocated << " allocated blocks, model has " << liveCount;
    }
    return ::testing::AssertionSuccess();
}

class NonLocalAllocatorTest : public ::testing::Test {
protected:
    // The ASSERT ends just this helper, so a test carries on even when Init has failed.
    void InitWithCore(uintptr_t start, unsigned long size) {
        ASSERT_TRUE(mHeap.Init(NonLocalRecordHeap::Alloc, NonLocalRecordHeap::Free, &mRecords, Addr(start), size,
                               NonLocalCoreLog::Free, &mCoreLog, 0));
    }
    // The heap is declared last and so is destroyed first, while the record heap and the core log
    // its callbacks write to still exist.
    NonLocalRecordHeap mRecords;
    NonLocalCoreLog mCoreLog;
    NonLocalAllocator mHeap;
};

constexpr uintptr_t kCore = 0x100000;  // managed ranges are never touched unless a test says so

}  // namespace

TEST_F(NonLocalAllocatorTest, RoundsRequestsToTheGranule) {
    InitWithCore(kCore, 4096);
    struct Case {
        unsigned long request;
        unsigned long usable;
    } cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {100, 112}, {4000, 4000}};
    for (const Case& c : cases) {
        void* p = mHeap.Malloc(c.request);
        ASSERT_NE(p, Addr(0)) << "request " << c.request;
        EXPECT_EQ(mHeap.GetUsableSize(p), c.usable) << "request " << c.request;
        mHeap.Free(p);
    }
    // A remainder below the minimum split size stays in the block.
    mHeap.SetOption(NonLocalAllocator::kOptionMinSplitSize, 64);
    // 4048 bytes would leave 48 over, less than the minimum split of 64, so the block keeps all
    // 4096.
    void* p = mHeap.Malloc(4096 - 48);
    EXPECT_EQ(mHeap.GetUsableSize(p), 4096u);
    EXPECT_EQ(mHeap.GetUsableSize(Addr(kCore + 8)), 0xFFFFFFFFu) << "not a data address";
}

TEST_F(NonLocalAllocatorTest, RefusesOversizedRequests) {
    InitWithCore(kCore, 4096);
    void* p = mHeap.Malloc(64);
    EXPECT_EQ(mHeap.Malloc(NonLocalAllocator::kMaxRequestSize), Addr(0));
    EXPECT_EQ(mHeap.Malloc(~0UL), Addr(0));
    // Rounding this size up to a multiple of 16 would wrap to 0 and look like a tiny request, so
    // it has to be refused beforehand.
    EXPECT_EQ(mHeap.Realloc(p, ~0UL - 10), Addr(0));
    EXPECT_EQ(mHeap.MallocAligned(~0UL - 100, 64, 0), Addr(0));
    EXPECT_EQ(mHeap.MallocAligned(64, 64, ~0UL - 20), Addr(0)) << "offset that wraps the worst-case size";
    EXPECT_EQ(mHeap.MallocAligned(64, 48, 0), Addr(0)) << "alignment not a power of two";
    EXPECT_EQ(mHeap.GetUsableSize(p), 64u) << "the known block survives a refused realloc";
}

TEST_F(NonLocalAllocatorTest, NullAddressOptionAllowsAddressZero) {
    // The option replaces the value that means "no block". Here 0 becomes an ordinary address, a
    // core may start there, and failures return 0xFFFFFFFF instead.
    mHeap.SetOption(NonLocalAllocator::kOptionNullAddress, static_cast<long>(0xFFFFFFFF));
    InitWithCore(0, 256);
    void* p = mHeap.Malloc(16);
    EXPECT_EQ(p, Addr(0));
    EXPECT_EQ(mHeap.Malloc(1024), Addr(0xFFFFFFFF));
    EXPECT_EQ(mHeap.Realloc(Addr(0x40), 8), Addr(0xFFFFFFFF)) << "unknown block";
    mHeap.Free(p);
    EXPECT_EQ(mHeap.GetLargestFreeBlock(), 256u) << "address 0 was freed, not ignored";
}

TEST_F(NonLocalAllocatorTest, HighAllocationTakesTheTopOfTheCore) {
    InitWithCore(kCore, 1024);
    // 100 rounds to 112, and 1024 - 112 = 912 is where the block starts. The space below remains
    // one free block of 912 bytes.
    EXPECT_EQ(mHeap.Malloc(100, NonLocalAllocator::kAllocFlagHigh), Addr(kCore + 912));
    const auto blocks = NonLocalBlocks(mHeap, NonLocalAllocator::kBlockTypeFree);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].mNode->mStart, kCore);
    EXPECT_EQ(blocks[0].mBlockSize, 912u);
}

TEST_F(NonLocalAllocatorTest, AlignedRequests) {
    InitWithCore(kCore, 1 << 16);
    EXPECT_EQ(mHeap.MallocAligned(100, 64, 0), Addr(kCore)) << "the W search takes the aligned core start";
    void* q = mHeap.MallocAligned(100, 256, 32);
    // The offset moves the aligned point, so q itself is 224 past a multiple of 256.
    EXPECT_EQ((Num(q) + 32) % 256, 0u);
    // The last 112 bytes of the core begin at kCore + 65424, which is 16 past a multiple of 128,
    // so the data address has to sit lower than for a plain high request.
    void* h = mHeap.MallocAligned(100, 128, 0, NonLocalAllocator::kAllocFlagHigh);
    EXPECT_EQ(Num(h) % 128, 0u);
    EXPECT_GE(mHeap.GetUsableSize(h), 100u);
    EXPECT_GT(Num(h), Num(q)) << "high request comes from the top";

    // Alignment 8 or 16 with offset 0 is an ordinary request.
    for (unsigned long alignment : {8UL, 16UL}) {
        // Two heaps built alike get the same sequence, one through each call, so equal addresses
        // show that both take the same placement.
        NonLocalRecordHeap recordsA, recordsB;
        NonLocalAllocator a, b;
        a.Init(NonLocalRecordHeap::Alloc, NonLocalRecordHeap::Free, &recordsA, Addr(kCore), 4096, nullptr, nullptr, 0);
        b.Init(NonLocalRecordHeap::Alloc, NonLocalRecordHeap::Free, &recordsB, Addr(kCore), 4096, nullptr, nullptr, 0);
        for (int flags : {0, 1}) {
            EXPECT_EQ(a.MallocAligned(40, alignment, 0, flags), b.Malloc(40, flags)) << "alignment " << alignment;
        }
    }
}

TEST_F(NonLocalAllocatorTest, OddAlignmentOffsetKeepsBlockSizesEven) {
    std::map<uintptr_t, size_t> cores{{kCore, 8192}};
    InitWithCore(kCore, 8192);
    std::vector<void*> blocks;
    // These offsets give odd data addresses: with offset 3, the address is 61 past a multiple of
    // 64. The block around it must still have an even size, so the data address cannot simply
    // serve as the block's start.
    for (unsigned long offset : {3UL, 5UL, 17UL, 33UL}) {
        void* p = mHeap.MallocAligned(40, 64, offset);
        ASSERT_NE(p, Addr(0));
        EXPECT_EQ((Num(p) + offset) % 64, 0u);
        EXPECT_GE(mHeap.GetUsableSize(p), 40u);
        blocks.push_back(p);
        ASSERT_TRUE(NonLocalStructureSound(mHeap, cores, blocks.size()));
    }
    for (void* p : blocks) mHeap.Free(p);
    EXPECT_EQ(mHeap.GetLargestFreeBlock(), 8192u);
}

TEST_F(NonLocalAllocatorTest, FreeMergesNeighboursButNeverAcrossCores) {
    // The six orders cover merging with the block before, the block after and both at once: 0, 2,
    // 1 frees the middle block last and joins both sides in one step.
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        NonLocalRecordHeap records;
        NonLocalAllocator heap(NonLocalRecordHeap::Alloc, NonLocalRecordHeap::Free, &records, Addr(kCore), 48,
                               nullptr, nullptr, 0);
        ASSERT_TRUE(heap.AddCore(Addr(kCore + 48), 48, nullptr, nullptr)) << "adjacent second core";
        // This takes the whole second core, so the three small blocks below fill the first one
        // exactly.
        void* other = heap.Malloc(48);
        EXPECT_EQ(Num(other), kCore + 48) << "equal sizes: the newest free block first";
        void* p[3] = {heap.Malloc(16), heap.Malloc(16), heap.Malloc(16)};
        EXPECT_EQ(Num(p[2]), kCore + 32);
        for (int i : order) heap.Free(p[i]);
        const auto blocks = NonLocalBlocks(heap);
        ASSERT_EQ(blocks.size(), 2u) << "order " << order[0] << order[1] << order[2];
        EXPECT_EQ(blocks[0].mBlockSize, 48u);
        EXPECT_EQ(blocks[0].mBlockType, NonLocalAllocator::kBlockTypeFree);
        EXPECT_EQ(blocks[1].mBlockType, NonLocalAllocator::kBlockTypeAllocated);
        heap.Free(other);
        // The two 48-byte blocks touch at kCore + 48 but belong to different cores. Joined, they
        // would form a block that no single core contains.
        EXPECT_EQ(NonLocalBlocks(heap).size(), 2u) << "free adjacent cores stay separate";
    }
}

TEST_F(NonLocalAllocatorTest, HashTableGrowsAtHalfLoad) {
    InitWithCore(kCore, 1 << 20);
    // Forgets the requests made during Init, so that the sizes found next come from the first
    // insertion.
    mRecords.mSizes.clear();
    void* first = mHeap.Malloc(16);
    ASSERT_NE(first, Addr(0));
    EXPECT_NE(std::find(mRecords.mSizes.begin(), mRecords.mSizes.end(), 4096 * sizeof(void*)),
              mRecords.mSizes.end())
        << "first insertion creates 4096 buckets";
    // Together with the first block this makes 2047. The next one reaches half of the 4096
    // buckets, and the table grows to 2 * 4096 + 1 = 8193.
    for (int i = 1; i < 2047; ++i) ASSERT_NE(mHeap.Malloc(16), Addr(0));
    mRecords.mSizes.clear();
    ASSERT_NE(mHeap.Malloc(16), Addr(0)) << "2048th block";
    EXPECT_NE(std::find(mRecords.mSizes.begin(), mRecords.mSizes.end(), 8193 * sizeof(void*)), mRecords.mSizes.end());
}

TEST_F(NonLocalAllocatorTest, FailureFunctionRetriesAreBounded) {
    struct Counter {
        int calls = 0;
        static bool Always(NonLocalAllocator*, unsigned long, unsigned long, void* c) {
            ++static_cast<Counter*>(c)->calls;
            return true;
        }
    };
    InitWithCore(kCore, 256);
    // The limit counts attempts, and the callback runs between them: 4 attempts give 3 calls, and
    // 1 attempt gives none. The aligned path must keep to the same limit.
    for (long retries : {4L, 1L}) {
        Counter counter;
        mHeap.SetOption(NonLocalAllocator::kOptionMaxMallocFailureCount, retries);
        mHeap.SetMallocFailureFunction(Counter::Always, &counter);
        EXPECT_EQ(mHeap.Malloc(1024), Addr(0));
        EXPECT_EQ(counter.calls, retries - 1) << "retries " << retries;
        counter.calls = 0;
        EXPECT_EQ(mHeap.MallocAligned(64, 512, 0), Addr(0));
        EXPECT_EQ(counter.calls, retries - 1) << "aligned, retries " << retries;
    }
}

TEST_F(NonLocalAllocatorTest, FailureFunctionCanAddACore) {
    struct Grower {
        int calls = 0;
        static bool Grow(NonLocalAllocator* heap, unsigned long, unsigned long rounded, void* c) {
            auto* self = static_cast<Grower*>(c);
            ++self->calls;
            // Lock returns the nesting depth, so a lock still held during the callback would give
            // 2 here.
            EXPECT_EQ(heap->Lock(true), 1) << "the lock was released for the callback";
            heap->Lock(false);
            // The result asks for a retry only if the core was added. A core of just the size
            // passed in is enough, so one call serves the request.
            return heap->AddCore(Addr(0x900000), rounded, nullptr, nullptr);
        }
    };
    InitWithCore(kCore, 64);
    Grower grower;
    mHeap.SetMallocFailureFunction(Grower::Grow, &grower);
    void* p = mHeap.Malloc(1000);
    EXPECT_EQ(p, Addr(0x900000));
    EXPECT_EQ(grower.calls, 1);
}

namespace {
// A global log, because the copy function receives no context pointer through which to reach one.
struct NonLocalCopyLog {
    uintptr_t mDest = 0, mSource = 0;
    unsigned long mCount = 0;
};
NonLocalCopyLog gNonLocalCopyLog;
// Notes the request without copying anything, since the addresses have no memory behind them.
void* NonLocalLoggedCopy(void* d, const void* s, unsigned long n) {
    gNonLocalCopyLog = {Num(d), Num(s), n};
    return d;
}
}  // namespace

TEST_F(NonLocalAllocatorTest, ReallocKeepsMovesOrFailsCleanly) {
    InitWithCore(kCore, 256);
    // Must be in place before a Realloc moves a block, because an ordinary copy would touch the
    // invented range.
    mHeap.SetMemcpyFunction(NonLocalLoggedCopy);
    void* p = mHeap.Malloc(40);
    EXPECT_EQ(mHeap.Realloc(p, 48), p) << "fits its usable size";
    EXPECT_EQ(mHeap.Realloc(p, 8), p);
    // The block holds 48 usable bytes, so 48 and 8 stay in place while 100 has to move to a new
    // block of 112. The copy covers the old 48 bytes, not the new size.
    void* q = mHeap.Realloc(p, 100);
    ASSERT_NE(q, Addr(0));
    EXPECT_NE(q, p);
    EXPECT_EQ(gNonLocalCopyLog.mDest, Num(q));
    EXPECT_EQ(gNonLocalCopyLog.mSource, Num(p));
    EXPECT_EQ(gNonLocalCopyLog.mCount, 48u) << "old usable size";
    EXPECT_EQ(mHeap.GetUsableSize(p), 0xFFFFFFFFu) << "old block freed";
    // The core has no room for 1000 bytes. The old block must outlive the failure, since the
    // caller still holds it.
    EXPECT_EQ(mHeap.Realloc(q, 1000), Addr(0));
    EXPECT_EQ(mHeap.GetUsableSize(q), 112u) << "failed move keeps the old block";
    EXPECT_NE(mHeap.Realloc(Addr(0), 16), Addr(0)) << "the null address reallocates as a malloc";
}

TEST_F(NonLocalAllocatorTest, ExtendCoreChecksItsArguments) {
    InitWithCore(kCore, 256);
    EXPECT_FALSE(mHeap.ExtendCore(Addr(kCore), 24)) << "not a multiple of 16";
    EXPECT_FALSE(mHeap.ExtendCore(Addr(kCore + 16), 64)) << "not a core start";
    EXPECT_EQ(NonLocalBlocks(mHeap).size(), 1u);
    // Free last block grows in place; an allocated one gets a new block behind it.
    EXPECT_TRUE(mHeap.ExtendCore(Addr(kCore), 64));
    EXPECT_EQ(mHeap.GetLargestFreeBlock(), 320u);
    void* all = mHeap.Malloc(320);
    ASSERT_EQ(all, Addr(kCore));
    EXPECT_TRUE(mHeap.ExtendCore(Addr(kCore), 32));
    EXPECT_EQ(mHeap.Malloc(32), Addr(kCore + 320));
    std::map<uintptr_t, size_t> cores{{kCore, 352}};
    EXPECT_TRUE(NonLocalStructureSound(mHeap, cores, 2));
}

TEST_F(NonLocalAllocatorTest, TrimCoreReleasesOnlyWhollyFreeCores) {
    InitWithCore(kCore, 256);
    ASSERT_TRUE(mHeap.AddCore(Addr(0x200000), 512, NonLocalCoreLog::Free, &mCoreLog));
    void* p = mHeap.Malloc(16);
    ASSERT_EQ(p, Addr(kCore));
    // TrimCore takes an address anywhere inside a core and returns how many cores it released. A
    // null address considers all cores; only the first is left by then, and it is free once p has
    // gone back.
    EXPECT_EQ(mHeap.TrimCore(Addr(kCore + 100)), 0u) << "core holds an allocated block";
    EXPECT_EQ(mHeap.TrimCore(Addr(0x200010)), 1u);
    ASSERT_EQ(mCoreLog.mFreed.size(), 1u);
    EXPECT_EQ(mCoreLog.mFreed[0].first, 0x200000u);
    EXPECT_EQ(mCoreLog.mFreed[0].second, 512u);
    mHeap.Free(p);
    EXPECT_EQ(mHeap.TrimCore(nullptr), 1u);
    EXPECT_EQ(mHeap.FindCoreBlockForAddress(Addr(kCore)), nullptr);
    EXPECT_TRUE(mHeap.AddCore(Addr(kCore), 64, nullptr, nullptr)) << "built-in core record is free again";
}

// The fixture's own heap is not initialised here, so the counts in mRecords and mCoreLog come from
// the local heap alone.
TEST_F(NonLocalAllocatorTest, ShutdownReturnsEveryRecordAndCore) {
    {
        NonLocalAllocator heap(NonLocalRecordHeap::Alloc, NonLocalRecordHeap::Free, &mRecords, Addr(kCore), 4096,
                               NonLocalCoreLog::Free, &mCoreLog, 0);
        heap.AddCore(Addr(0x300000), 1024, NonLocalCoreLog::Free, &mCoreLog);
        // Leaves 20 blocks of 16 to 320 bytes allocated, alternating low and high, so that the
        // destructor has to clean up after live blocks as well.
        for (int i = 0; i < 20; ++i) heap.Malloc(16 * (i + 1), i & 1);
    }
    EXPECT_EQ(mRecords.mLive, 0) << "records or bucket array leaked";
    EXPECT_EQ(mCoreLog.mFreed.size(), 2u);
}

TEST_F(NonLocalAllocatorTest, RecordShortageKeepsTheHeapConsistent) {
    InitWithCore(kCore, 4096);
    void* a = mHeap.Malloc(16);  // creates the bucket array
    // From here on no record can be created. The split for b fails and b receives the remaining
    // 4080 bytes, which leaves nothing for the next request.
    mRecords.mFailAfter = 0;
    void* b = mHeap.Malloc(16);
    EXPECT_EQ(mHeap.GetUsableSize(b), 4096u - 16) << "no record for the split: handed out whole";
    EXPECT_EQ(mHeap.Malloc(16), Addr(0));
    mRecords.mFailAfter = -1;
    mHeap.Free(b);
    mHeap.Free(a);
    EXPECT_EQ(mHeap.GetLargestFreeBlock(), 4096u);

    NonLocalRecordHeap records;
    NonLocalAllocator fresh(NonLocalRecordHeap::Alloc, NonLocalRecordHeap::Free, &records, Addr(kCore), 4096,
                            nullptr, nullptr, 0);
    // Set after construction, so that the allowance covers just this Malloc. Its split succeeds
    // and is then undone, leaving a single free block of 4096 bytes.
    records.mFailAfter = 1;  // the split record, then no bucket array
    EXPECT_EQ(fresh.Malloc(16), Addr(0)) << "a block that cannot be recorded is not handed out";
    EXPECT_EQ(fresh.GetLargestFreeBlock(), 4096u);
}

TEST_F(NonLocalAllocatorTest, ValidateAddressTypes) {
    InitWithCore(kCore, 256);
    void* p = mHeap.Malloc(32);
    void* free = Addr(kCore + 100);
    // Type 1 wants the exact data address, 0 finds the allocated block around an address, and -1
    // returns an address in a core unchanged. An address in free space therefore passes with -1
    // alone.
    struct Case {
        const void* address;
        int type;
        void* expected;
    } cases[] = {
        {p, 1, p},          {Addr(kCore + 8), 1, Addr(0)},     {Addr(kCore + 8), 0, p},
        {Addr(kCore + 8), -1, Addr(kCore + 8)}, {free, 0, Addr(0)}, {free, -1, free},
        {Addr(0x999999), -1, Addr(0)},          {Addr(0x999999), 0, Addr(0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mHeap.ValidateAddress(c.address, c.type), c.expected)
            << "address " << Num(c.address) << " type " << c.type;
    }
}

TEST_F(NonLocalAllocatorTest, DescribeNodeRespectsCapacity) {
    InitWithCore(kCore, 256);
    void* p = mHeap.Malloc(32);
    // A core's record is followed by its blocks in address order: first the allocated one, then
    // the free remainder.
    NonLocalAllocator::Node* used = mHeap.FindCoreBlockForAddress(p)->mNext;
    NonLocalAllocator::Node* freeNode = used->mNext;
    char text[128];
    // The 9 characters of the text are counted without the terminating zero.
    EXPECT_EQ(mHeap.DescribeNode(freeNode, text, 19, true), 9u);
    EXPECT_STREQ(text, "<space>\t\n");
    const size_t n = mHeap.DescribeNode(used, text, sizeof text, true);
    EXPECT_STREQ(text, "addr: 0x00100000\tsize:         32 (      20)\t\n");
    EXPECT_EQ(n, std::strlen(text));
    EXPECT_EQ(mHeap.DescribeData(Addr(kCore + 4), text, sizeof text), 0u) << "not a data address";
}

TEST_F(NonLocalAllocatorTest, DescribeNodeWithDataPreview) {
    // The preview reads the block's own bytes, so this test needs real memory, filled with 0x41.
    alignas(16) static unsigned char arena[256];
    std::memset(arena, 'A', sizeof arena);
    InitWithCore(Num(arena), sizeof arena);
    mHeap.SetOption(NonLocalAllocator::kOptionEnableDataPreview, 1);
    void* p = mHeap.Malloc(16);
    char text[512];
    mHeap.DescribeData(p, text, sizeof text);
    EXPECT_NE(std::strstr(text, "data: 41 41 41"), nullptr) << text;
}

TEST_F(NonLocalAllocatorTest, ReportFilters) {
    InitWithCore(kCore, 256);
    // A core of size 0 is accepted but holds no block, so it must not add an entry to the walk.
    ASSERT_TRUE(mHeap.AddCore(Addr(0x400000), 0, nullptr, nullptr));
    mHeap.Malloc(32);
    EXPECT_EQ(NonLocalBlocks(mHeap, 0).size(), 0u);
    EXPECT_EQ(NonLocalBlocks(mHeap, 2).size(), 1u);
    EXPECT_EQ(NonLocalBlocks(mHeap, 4).size(), 1u);
    EXPECT_EQ(NonLocalBlocks(mHeap, 6).size(), 2u) << "the empty core is never visited";
    int visits = 0;
    auto stopAtFirst = [](const NonLocalAllocator::BlockInfo*, void* c) {
        ++*static_cast<int*>(c);
        return false;
    };
    // Returning false from the callback stops the walk after one block and becomes the result of
    // ReportHeap. A missing callback gives false too.
    EXPECT_FALSE(mHeap.ReportHeap(stopAtFirst, &visits, 6));
    EXPECT_EQ(visits, 1);
    EXPECT_FALSE(mHeap.ReportHeap(nullptr, nullptr, 6));
}

TEST(NonLocalAllocator, DefaultAssertionReportsAndReturns) {
    NonLocalAllocator heap;
    testing::internal::CaptureStdout();
    heap.AssertionFailure("x", 1, "broken heap", nullptr, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("broken heap"), std::string::npos);
}

TEST(NonLocalAllocator, BinIndexOfSizes) {
    // Bin 0 ends at 112. From 128 on, each bin spans one doubling, shown here by its first and
    // last multiple of 16, such as 256 and 496 for bin 2. Sizes from 8192 up share bin 7, and so
    // does 0.
    struct Case {
        unsigned long size;
        int bin;
    } cases[] = {{16, 0}, {112, 0}, {128, 1}, {240, 1}, {256, 2}, {496, 2}, {512, 3}, {1008, 3},
                 {1024, 4}, {2032, 4}, {2048, 5}, {4080, 5}, {4096, 6}, {8176, 6}, {8192, 7}, {0, 7}, {1UL << 40, 7}};
    for (const Case& c : cases) EXPECT_EQ(NonLocalAllocator::GetBinIndex(c.size), c.bin) << "size " << c.size;
}

// Random allocate, free, realloc and aligned requests on a real arena against a
// shadow model; data bytes, overlap, alignment and the block structure are
// checked after every step.
TEST(NonLocalAllocator, ModelBasedRandomOperations) {
    constexpr size_t kArena = 1 << 18;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        // Real memory is needed because the model fills the blocks and Realloc copies them. Both
        // sizes are multiples of 4096, as aligned_alloc asks.
        auto* arena = static_cast<unsigned char*>(std::aligned_alloc(4096, kArena));
        auto* arena2 = static_cast<unsigned char*>(std::aligned_alloc(4096, kArena / 4));
        NonLocalRecordHeap records;
        {
            NonLocalAllocator heap(NonLocalRecordHeap::Alloc, NonLocalRecordHeap::Free, &records, arena, kArena,
                                   nullptr, nullptr, 0);
            heap.AddCore(arena2, kArena / 4, nullptr, nullptr);
            std::map<uintptr_t, size_t> cores{{Num(arena), kArena}, {Num(arena2), kArena / 4}};
            HeapsterTest::ShadowBlockModel model;
            for (int step = 0; step < 1500; ++step) {
                const int op = static_cast<int>(rng() % 10);
                const unsigned char fill = static_cast<unsigned char>(rng());
                const unsigned long size = rng() % 3 == 0 ? rng() % 4000 : rng() % 200;
                if (op < 4 || model.Empty()) {
                    const int flags = static_cast<int>(rng() & 1);
                    void* p = heap.Malloc(size, flags);
                    // A null result is allowed, since the arenas can fill up. The structure check
                    // below still confirms that the heap holds exactly the model's blocks.
                    if (p) {
                        ASSERT_TRUE(model.Add(p, size, fill)) << "step " << step;
                    }
                } else if (op < 6) {
                    // Alignments run from 1 to 512. An offset, used about one time in three, can
                    // be odd or larger than the alignment.
                    const unsigned long alignment = 1UL << (rng() % 10);
                    const unsigned long offset = rng() % 3 == 0 ? (rng() % 64) : 0;
                    void* p = heap.MallocAligned(size, alignment, offset, static_cast<int>(rng() & 1));
                    if (p) {
                        ASSERT_EQ((Num(p) + offset) % alignment, 0u) << "step " << step;
                        ASSERT_TRUE(model.Add(p, size, fill)) << "step " << step;
                    }
                } else if (op < 8) {
                    const uintptr_t a = model.Nth(rng() % model.Count());
                    ASSERT_TRUE(model.Check(a)) << "step " << step;
                    model.Remove(a);
                    heap.Free(Addr(a));
                } else {
                    const uintptr_t a = model.Nth(rng() % model.Count());
                    // Size and fill are read now because Remove drops the entry they belong to.
                    const size_t oldSize = model.Blocks().at(a).mSize;
                    const unsigned char oldFill = model.Blocks().at(a).mFill;
                    void* q = heap.Realloc(Addr(a), size);
                    if (q) {
                        model.Remove(a);
                        // The moved block is first entered with the smaller of both sizes and its
                        // old fill, so a change from 100 to 40 bytes compares 40. Only after that
                        // check is it entered again at its full new size with a new fill. When
                        // Realloc fails, the model keeps the old block and the heap must too.
                        ASSERT_TRUE(model.Add(q, std::min<size_t>(oldSize, size), oldFill, false));
                        ASSERT_TRUE(model.Check(Num(q))) << "realloc kept the data, step " << step;
                        model.Remove(Num(q));
                        ASSERT_TRUE(model.Add(q, size, fill));
                    }
                }
                ASSERT_TRUE(NonLocalStructureSound(heap, cores, model.Count())) << "seed " << seed << " step " << step;
                for (const auto& b : model.Blocks()) {
                    ASSERT_GE(heap.GetUsableSize(Addr(b.first)), b.second.mSize);
                }
            }
            ASSERT_TRUE(model.CheckAll());
        }
        EXPECT_EQ(records.mLive, 0) << "seed " << seed;
        std::free(arena);
        std::free(arena2);
    }
}

TEST(NonLocalAllocator, ConcurrentUseIsSerialised) {
    NonLocalRecordHeap records;
    std::mutex recordLock;  // the record heap itself is not thread-safe
    // Forwards to the record heap under a lock of its own, so the test does not depend on the
    // allocator holding its lock while it calls these functions.
    struct Locked {
        NonLocalRecordHeap* heap;
        std::mutex* lock;
        static void* Alloc(NonLocalAllocator* a, unsigned long n, void* c) {
            auto* self = static_cast<Locked*>(c);
            std::lock_guard<std::mutex> g(*self->lock);
            return NonLocalRecordHeap::Alloc(a, n, self->heap);
        }
        static unsigned long Free(NonLocalAllocator* a, void* p, unsigned long n, void* c) {
            auto* self = static_cast<Locked*>(c);
            std::lock_guard<std::mutex> g(*self->lock);
            return NonLocalRecordHeap::Free(a, p, n, self->heap);
        }
    } locked{&records, &recordLock};
    NonLocalAllocator heap(Locked::Alloc, Locked::Free, &locked, Addr(kCore), 1 << 20, nullptr, nullptr, 0);
    auto worker = [&heap](unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<void*> live;
        for (int i = 0; i < 2000; ++i) {
            // Each thread frees blocks from its own list alone, the newest first, and skips failed
            // requests. Once both are done, a single free block of the full core size is possible
            // only if no block was lost or left unmerged.
            if (live.empty() || rng() % 2) {
                void* p = heap.Malloc(rng() % 256, static_cast<int>(rng() & 1));
                if (p) live.push_back(p);
            } else {
                heap.Free(live.back());
                live.pop_back();
            }
        }
        for (void* p : live) heap.Free(p);
    };
    std::thread t1(worker, 11u), t2(worker, 12u);
    t1.join();
    t2.join();
    EXPECT_EQ(heap.GetLargestFreeBlock(), 1u << 20) << "every block came back and merged";
}

TEST_F(NonLocalAllocatorTest, MallocMultipleIsAllOrNothing) {
    InitWithCore(kCore, 1024);
    const unsigned long sizes[] = {100, 200, 300, 2000};
    const unsigned long alignments[] = {16, 64, 128, 16};
    const unsigned long offsets[] = {0, 0, 8, 0};
    void* results[4] = {};
    EXPECT_EQ(mHeap.MallocMultiple(3, sizes, alignments, offsets, results), results);
    EXPECT_EQ((Num(results[1])) % 64, 0u);
    EXPECT_EQ((Num(results[2]) + 8) % 128, 0u);
    // The next call needs the whole core back: its first three blocks fit, the fourth asks for
    // 2000 of 1024 bytes, and the call has to undo the three.
    for (int i = 0; i < 3; ++i) mHeap.Free(results[i]);
    EXPECT_EQ(mHeap.MallocMultipleDebug(4, sizes, alignments, offsets, results, 0, 0, "n", "f", 1), nullptr);
    EXPECT_EQ(mHeap.GetLargestFreeBlock(), 1024u) << "the first three went back";
    EXPECT_EQ(mHeap.MallocMultiple(0, sizes, alignments, offsets, results), results);
}

TEST_F(NonLocalAllocatorTest, ThreadSafetyOption) {
    EXPECT_EQ(mHeap.GetOption(NonLocalAllocator::kOptionEnableThreadSafety), 1) << "on by construction";
    EXPECT_EQ(mHeap.Lock(true), 1);
    EXPECT_EQ(mHeap.Lock(true), 2) << "recursive";
    // Both levels are released before the option is switched off, after which Lock has no mutex to
    // work on and returns 0.
    mHeap.Lock(false);
    mHeap.Lock(false);
    mHeap.SetOption(NonLocalAllocator::kOptionEnableThreadSafety, 0);
    EXPECT_EQ(mHeap.GetOption(NonLocalAllocator::kOptionEnableThreadSafety), 0);
    EXPECT_EQ(mHeap.Lock(true), 0) << "no mutex: nothing happens";
    InitWithCore(kCore, 256);
    EXPECT_NE(mHeap.MallocDebug(16, 0, 0, "n", "f", 1), Addr(0));
    struct Option {
        int id;
        long value;
        int read;
    } options[] = {{2, 5, 1}, {3, 7, 7}, {4, 1, 1}, {5, 1, 1}, {6, 9, 0}, {7, 4, 16}, {7, 64, 64}, {99, 1, 0}};
    for (const Option& o : options) {
        mHeap.SetOption(o.id, o.value);
        EXPECT_EQ(mHeap.GetOption(o.id), o.read) << "option " << o.id;
    }
}
