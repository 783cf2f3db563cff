#include "Heapster/SmallBlockAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CoreMemoryForTests.h"
#include "ShadowBlockModel.h"

using HeapsterTest::CoreMemoryForTests;
using QX::Allocator::SmallBlockAllocator;

namespace {

// Bytes of a core block not available to chunks. The dump test's text expects 2080 bytes for a
// 2016-byte usable part, so it counts on a value of 64.
constexpr unsigned long kOverhead = SmallBlockAllocator::kCoreBlockOverhead;
// A core block size whose usable part is 2016 bytes, as on a 32-bit target with
// 2048-byte core blocks; it gives the familiar derived size classes.
constexpr uint16_t kCoreBlock2016 = static_cast<uint16_t>(2016 + kOverhead);

// The cast is unchecked, so the context given to Init has to be a CoreMemoryForTests. The requests
// it records are what the growth tests read back.
void* SmallBlockCoreAlloc(SmallBlockAllocator*, unsigned long size, unsigned long alignment, unsigned long offset,
                          void* context) {
    return static_cast<CoreMemoryForTests*>(context)->Allocate(size, alignment, offset);
}

// Also runs while a heap is being destroyed, so the context object must outlive the heap.
void SmallBlockCoreFree(SmallBlockAllocator*, void* block, void* context) {
    EXPECT_TRUE(static_cast<CoreMemoryForTests*>(context)->Release(block)) << "freed a block it never had";
}

// Keeps pool index order, which the tests expect to be ascending chunk size.
std::vector<uint16_t> SmallBlockChunkSizes(const SmallBlockAllocator& heap) {
    std::vector<uint16_t> sizes;
    for (unsigned int i = 0; i < heap.PoolCount(); ++i) sizes.push_back(heap.SizePool(i)->ChunkSize());
    return sizes;
}

// Starts from zero, so the result is defined even when Validate has nothing to count.
int SmallBlockErrors(const SmallBlockAllocator& heap) {
    int errors = 0;
    heap.Validate(&errors);
    return errors;
}

// Collects trace output. Append adds to the text instead of replacing it, so a dump delivered in
// several pieces can still be searched as one string. It is static because the callback is a plain
// function pointer, with the object passed as context.
struct SmallBlockTraceText {
    std::string mText;
    static void Append(const char* text, void* context) { static_cast<SmallBlockTraceText*>(context)->mText += text; }
};

class SmallBlockAllocatorTest : public ::testing::Test {
protected:
    // Takes the parameters by value and stores them in the fixture, because the heap is given
    // their address and a temporary would be gone after the call. ASSERT_TRUE needs a void
    // function, hence no return value.
    void Init(SmallBlockAllocator::Parameters parameters) {
        mParameters = parameters;
        ASSERT_TRUE(mHeap.Init(&mParameters, SmallBlockCoreAlloc, SmallBlockCoreFree, &mCore, nullptr));
    }
    // Starts with 25 core blocks and grows by 8, with 64-byte core block alignment.
    void Init2016() { Init(SmallBlockAllocator::Parameters(kCoreBlock2016, 25, 8, 8, 64)); }

    // Declared before mHeap on purpose: members are destroyed in reverse order, so the heap can
    // still hand its core memory back through the callback.
    CoreMemoryForTests mCore;
    SmallBlockAllocator::Parameters mParameters;
    SmallBlockAllocator mHeap;
};

}  // namespace

TEST_F(SmallBlockAllocatorTest, DerivedSizeClassesMergeEqualChunkCounts) {
    Init2016();
    // Above the small sizes, a class is the largest multiple of 8 that still gives its chunk
    // count. For example 2016 / 136 and 2016 / 144 both give 14 chunks, so only 144 stays; 2016 /
    // 5 is 403, rounded down to 400.
    const std::vector<uint16_t> expected = {8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112, 120,
                                            128, 144, 152, 168, 176, 200, 224, 248, 288, 336, 400, 504, 672, 1008};
    EXPECT_EQ(SmallBlockChunkSizes(mHeap), expected);
    EXPECT_EQ(mHeap.MaxSmallSize(), 1008);
}

TEST_F(SmallBlockAllocatorTest, RequestsMapToChunksWithinTheWasteLimit) {
    Init2016();
    struct Case {
        unsigned long request;
        // The cases bracket the default waste limit: 752 in a 1008-byte chunk wastes 256 and is
        // served, while 700 would waste 308 and is refused although a chunk could hold it. The two
        // huge requests sit at the top of the range, where adding to the size could wrap round to
        // a small one.
        unsigned long chunk;  // 0: refused
    } cases[] = {{0, 8},      {1, 8},     {8, 8},     {129, 144}, {144, 144}, {1008, 1008},
                 {1009, 0},   {700, 0},   {752, 1008}, {~0UL, 0}, {~0UL - 7, 0}};
    for (const Case& c : cases) {
        void* p = mHeap.Malloc(c.request);
        if (c.chunk == 0) {
            EXPECT_EQ(p, nullptr) << "request " << c.request;
            continue;
        }
        ASSERT_NE(p, nullptr) << "request " << c.request;
        EXPECT_EQ(mHeap.GetUsableSize(p), c.chunk) << "request " << c.request;
        mHeap.Free(p);
    }
    // With the limit at 16, a request of 184 in a 200-byte chunk wastes exactly 16 and still
    // passes.
    mHeap.SetOption(SmallBlockAllocator::kOptionMaxWaste, 16);
    EXPECT_EQ(mHeap.Malloc(177), nullptr) << "200-byte chunk wastes 23";
    void* p = mHeap.Malloc(184);
    EXPECT_NE(p, nullptr);
    mHeap.Free(p);
    // Classes up to 128 are 8 bytes apart, so waste here is at most 8 (for request 0) and the
    // tighter limit must refuse none of them.
    for (unsigned long n = 0; n <= 128; ++n) {
        void* q = mHeap.Malloc(n);
        ASSERT_NE(q, nullptr) << "request " << n;
        mHeap.Free(q);
    }
    EXPECT_EQ(SmallBlockErrors(mHeap), 0);
}

TEST_F(SmallBlockAllocatorTest, DefaultSizesFollowThePointerWidth) {
    Init(SmallBlockAllocator::Parameters());
    const auto sizes = SmallBlockChunkSizes(mHeap);
    ASSERT_GE(sizes.size(), 16u);
    for (unsigned int i = 0; i < 16; ++i) EXPECT_EQ(sizes[i], 8 * (i + 1));
    // The largest class is the one that fits twice in a core block: with an overhead of 64 that is
    // 1984 / 2 = 992.
    EXPECT_EQ(mHeap.MaxSmallSize(), (2048 - kOverhead) / 2);
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
}

TEST_F(SmallBlockAllocatorTest, InitObtainsThePoolRecordThenTheFirstGrowth) {
    Init(SmallBlockAllocator::Parameters());
    // Fatal on failure, because the next lines index the first two requests.
    ASSERT_GE(mCore.mRequests.size(), 2u);
    EXPECT_EQ(mCore.mRequests[0].mSize, SmallBlockAllocator::PoolOverhead());
    // The initial growth asks for 25 core blocks plus one extra overhead, 51264 bytes when the
    // overhead is 64.
    EXPECT_EQ(mCore.mRequests[1].mSize, 25 * 2048 + kOverhead);
    EXPECT_EQ(mCore.mRequests[1].mAlignment, 64u);
    EXPECT_EQ(mCore.mRequests[1].mOffset, kOverhead);
    // Later growths take the grow count.
    std::vector<void*> blocks;
    // Forgets the requests made by Init, so the first one recorded from here on is the next
    // growth.
    mCore.mRequests.clear();
    // A 900-byte request takes a chunk of half a core block, so the first 25 core blocks hold 50
    // of them and the next one forces growth. The bound of 100 ends the loop if growth never
    // comes.
    for (int i = 0; i < 100 && mCore.mRequests.empty(); ++i) blocks.push_back(mHeap.Malloc(900));
    ASSERT_FALSE(mCore.mRequests.empty());
    EXPECT_EQ(mCore.mRequests[0].mSize, 8 * 2048 + kOverhead);
    for (void* p : blocks) mHeap.Free(p);
    EXPECT_EQ(SmallBlockErrors(mHeap), 0);
}

TEST_F(SmallBlockAllocatorTest, ChunksFillTheEndOfTheCoreBlock) {
    Init(SmallBlockAllocator::Parameters());
    void* p = mHeap.Malloc(24);
    SmallBlockAllocator::ReportContext context;
    // The kinds given here limit what ReportNext returns, even though ReportNext is later passed a
    // mask of all kinds.
    mHeap.ReportBegin(&context, SmallBlockAllocator::kReportCoreBlock);
    const SmallBlockAllocator::ReportRecord* r = nullptr;
    for (int guard = 0; guard < 100 && (r = mHeap.ReportNext(&context, ~0u)); ++guard) {
        if (r->mCoreBlock.mChunkSize == 24) break;
    }
    ASSERT_NE(r, nullptr);
    // With an overhead of 64 this is 1984 / 24 = 82 chunks, or 1968 bytes. The 16 left over lie
    // before the first chunk, which therefore starts at block + 80, and the last chunk ends
    // exactly at the core block's end.
    const unsigned long capacity = (2048 - kOverhead) / 24;
    EXPECT_EQ(r->mCoreBlock.mCapacity, capacity);
    const auto block = reinterpret_cast<uintptr_t>(r->mCoreBlock.mCoreBlock);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), block + 2048 - capacity * 24) << "first chunk follows the waste";
    mHeap.Free(p);
}

TEST_F(SmallBlockAllocatorTest, AlignedRequests) {
    Init2016();
    // Of the classes from 40 up, 64 is the first multiple of 32, so its chunks can be handed out
    // without rounding inside them.
    void* a = mHeap.Malloc(40, 32, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32, 0u);
    EXPECT_EQ(mHeap.GetUsableSize(a), 64u) << "the 40, 48 and 56 pools are passed";
    // For 16-byte alignment 48 is already a suitable multiple.
    void* b = mHeap.Malloc(40, 16, 0);
    EXPECT_EQ(mHeap.GetUsableSize(b), 48u);
    EXPECT_EQ(mHeap.Malloc(40, 8, 4), nullptr) << "offsets are not supported";
    EXPECT_EQ(mHeap.Malloc(40, 128, 0), nullptr) << "above the core block alignment";
    // A chunk that is not a multiple of the alignment: the result is rounded up inside it.
    void* c = mHeap.Malloc(130, 32, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 32, 0u);
    EXPECT_GE(mHeap.GetUsableSize(c), 130u);
    mHeap.Free(a);
    mHeap.Free(b);
    mHeap.Free(static_cast<char*>(c) + 3);  // interior addresses free their chunk
    EXPECT_EQ(SmallBlockErrors(mHeap), 0);
    SmallBlockAllocator::ReportContext context;
    mHeap.ReportBegin(&context, SmallBlockAllocator::kReportAllocated);
    EXPECT_EQ(mHeap.ReportNext(&context, ~0u), nullptr) << "everything was freed";
}

// An aligned block starts inside its chunk; a resize may keep it only when the
// bytes left to the chunk's end suffice.
TEST_F(SmallBlockAllocatorTest, ReallocOfAnAlignedBlockComparesWithTheBytesLeft) {
    Init2016();
    std::vector<unsigned char*> blocks;
    unsigned char* inner = nullptr;
    // 168 is 8 more than a multiple of 32, so neighbouring chunks differ by 8 in their offset from
    // a 32-byte boundary and only one in four needs no rounding. A rounded block turns up within a
    // few tries.
    for (int i = 0; i < 40 && !inner; ++i) {
        auto* p = static_cast<unsigned char*>(mHeap.Malloc(130, 32, 0));
        ASSERT_NE(p, nullptr);
        blocks.push_back(p);
        if (mHeap.GetUsableSize(p) <= 160) inner = p;  // at least 8 bytes into a 168-byte chunk
    }
    ASSERT_NE(inner, nullptr) << "no chunk needed rounding";
    // The usable size is counted from the block's address, not from its chunk's start. A block 8
    // bytes into a 168-byte chunk has 160 left, so resizing to 160 stays and 161 must move,
    // although 161 is below the chunk size.
    const unsigned long left = mHeap.GetUsableSize(inner);
    std::memset(inner, 0x7E, left);
    EXPECT_EQ(mHeap.Realloc(inner, left), inner) << "fits the bytes left";
    auto* moved = static_cast<unsigned char*>(mHeap.Realloc(inner, left + 1));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, inner) << "one byte more than is left must move";
    EXPECT_GE(mHeap.GetUsableSize(moved), left + 1);
    for (unsigned long i = 0; i < left; ++i) ASSERT_EQ(moved[i], 0x7E) << "byte " << i;
    EXPECT_EQ(SmallBlockErrors(mHeap), 0);
}

TEST_F(SmallBlockAllocatorTest, ReallocKeepsOrMoves) {
    Init2016();
    auto* p = static_cast<unsigned char*>(mHeap.Malloc(100));
    ASSERT_EQ(mHeap.GetUsableSize(p), 104u);
    std::memset(p, 0x21, 104);
    // Shrinking to 90 keeps the 104-byte chunk, although a 96-byte class exists.
    EXPECT_EQ(mHeap.Realloc(p, 90), p);
    auto* q = static_cast<unsigned char*>(mHeap.Realloc(p, 120));
    EXPECT_EQ(mHeap.GetUsableSize(q), 120u);
    // Index 103 is the last byte of the old chunk, so the copy covers its whole usable size and
    // not just the 100 bytes first asked for.
    EXPECT_EQ(q[103], 0x21) << "104 bytes copied";
    EXPECT_EQ(mHeap.Realloc(q, 5000), nullptr);
    EXPECT_EQ(mHeap.GetUsableSize(q), 120u) << "a refused resize keeps the block";
    int local = 0;
    EXPECT_EQ(mHeap.Realloc(&local, 8), nullptr) << "not from this heap";
    // A null block makes Realloc act as an allocation.
    EXPECT_NE(mHeap.Realloc(nullptr, 8), nullptr);
}

TEST_F(SmallBlockAllocatorTest, ForeignPointersAndStubs) {
    Init2016();
    int local = 0;
    EXPECT_FALSE(mHeap.FreeSafe(&local));
    EXPECT_TRUE(mHeap.FreeSafe(nullptr));
    // All bits set is the answer for an address outside the heap, so callers must test for it
    // before using the size.
    EXPECT_EQ(mHeap.GetUsableSize(&local), 0xFFFFFFFFu);
    void* p = mHeap.Malloc(64);
    EXPECT_TRUE(mHeap.FreeSafe(p));
    // These calls are accepted but have no effect: the group id still reads 0 after being set to
    // 5.
    EXPECT_EQ(mHeap.Audit(0, nullptr, nullptr), 0);
    EXPECT_EQ(mHeap.SetGroupId(5), 0);
    EXPECT_EQ(mHeap.GetGroupId(), 0);
    SmallBlockAllocator::PoolInfo info;
    EXPECT_FALSE(mHeap.MainPool()->GetHighWaterMarkStats(info));
    // The result is the largest power of two dividing the size, capped by the second argument.
    // 2080 is 65 * 32, so it gives 32. 6 and 100 divide only by 2 and 4, which are too small and
    // reported as 0.
    EXPECT_EQ(SmallBlockAllocator::GetMaxAlignment(2048, 64), 64);
    EXPECT_EQ(SmallBlockAllocator::GetMaxAlignment(2080, 64), 32);
    EXPECT_EQ(SmallBlockAllocator::GetMaxAlignment(6, 64), 0);
    EXPECT_EQ(SmallBlockAllocator::GetMaxAlignment(100, 64), 0);
}

TEST_F(SmallBlockAllocatorTest, ValidateAddressTypes) {
    Init2016();
    auto* p = static_cast<unsigned char*>(mHeap.Malloc(24));
    // The Allocated type maps an interior address to the start of its chunk, Specific accepts only
    // the exact start, and Owned returns the address unchanged.
    EXPECT_EQ(mHeap.ValidateAddress(p + 5, SmallBlockAllocator::kAddressTypeAllocated), p);
    EXPECT_EQ(mHeap.ValidateAddress(p + 5, SmallBlockAllocator::kAddressTypeSpecific), nullptr);
    EXPECT_EQ(mHeap.ValidateAddress(p, SmallBlockAllocator::kAddressTypeSpecific), p);
    EXPECT_EQ(mHeap.ValidateAddress(p + 5, SmallBlockAllocator::kAddressTypeOwned), p + 5);
    // The neighbouring chunk lies in the same core block but was not handed out.
    EXPECT_EQ(mHeap.ValidateAddress(p + 24, SmallBlockAllocator::kAddressTypeAllocated), nullptr) << "free chunk";
    int local = 0;
    EXPECT_EQ(mHeap.ValidateAddress(&local, SmallBlockAllocator::kAddressTypeOwned), nullptr);
}

TEST_F(SmallBlockAllocatorTest, ReportsPoolsBlocksAndChunks) {
    Init2016();
    void* a = mHeap.Malloc(8);
    void* b = mHeap.Malloc(8);
    // Indexed directly by record kind. Kinds are the single bits 1, 2, 4 and 8, so 16 slots are
    // enough, and the mask 15 selects all four.
    int counts[16] = {};
    SmallBlockAllocator::ReportContext context;
    mHeap.ReportBegin(&context, 15);
    for (int guard = 0; guard < 100000; ++guard) {
        const SmallBlockAllocator::ReportRecord* r = mHeap.ReportNext(&context, 15);
        if (!r) break;
        ++counts[r->mKind];
        if (r->mKind == SmallBlockAllocator::kReportAllocated) {
            EXPECT_TRUE(r->mChunk.mChunk == a || r->mChunk.mChunk == b);
            EXPECT_EQ(r->mChunk.mSize, 8u);
        }
    }
    EXPECT_EQ(counts[1], static_cast<int>(mHeap.PoolCount())) << "one summary per size pool";
    EXPECT_EQ(counts[2], 1) << "one core block";
    EXPECT_EQ(counts[4], 2);
    // One core block holds 2016 / 8 = 252 chunks; two are allocated, leaving 250 free.
    EXPECT_EQ(counts[8], 2016 / 8 - 2);
}

TEST_F(SmallBlockAllocatorTest, DumpPoolsText) {
    SmallBlockTraceText empty;
    // Never initialised, so the dump's averages divide zero by zero and print as nan. The dump has
    // to cope with a heap that has no pools.
    SmallBlockAllocator none;
    SmallBlockAllocator::TraceCallback emptyTrace(SmallBlockTraceText::Append, &empty);
    none.DumpPools(&emptyTrace);
    EXPECT_NE(empty.mText.find("SmallBlockAllocator dump (for 0 pools attached"), std::string::npos);
    EXPECT_NE(empty.mText.find("(nan bytes per Chunk)"), std::string::npos) << empty.mText;
    EXPECT_NE(empty.mText.find("Unused+overhead per allocated Chunk = nan bytes"), std::string::npos);

    Init2016();
    void* p = mHeap.Malloc(16);
    SmallBlockTraceText text;
    // Installs the callback that DumpPools uses when called without an argument.
    mHeap.SetTraceFunction(SmallBlockTraceText::Append, &text);
    mHeap.DumpPools();
    EXPECT_NE(text.mText.find("Pool stats (16 byte Chunks)\n  Num CoreBlocks = 1 (2080 bytes)"), std::string::npos)
        << text.mText.substr(0, 2000);
    // 2016 / 16 = 126 chunks, one of them allocated, so 125 are free and take 2000 bytes.
    EXPECT_NE(text.mText.find("Total Chunks = 126 (2016 bytes)\n  Free Chunks = 125 (2000 bytes)"), std::string::npos);
    EXPECT_NE(text.mText.find("CoreBlock Summary:"), std::string::npos);
    mHeap.Free(p);
}

TEST_F(SmallBlockAllocatorTest, TracefCutsLongText) {
    SmallBlockTraceText text;
    SmallBlockAllocator::TraceCallback trace(SmallBlockTraceText::Append, &text);
    const std::string longText(3000, 'x');
    // Output stops at 1023 characters, and the return value is the number passed on, not the 3000
    // that the full text would need.
    EXPECT_EQ(trace.Tracef("%s", longText.c_str()), 1023);
    EXPECT_EQ(text.mText.size(), 1023u);
}

TEST_F(SmallBlockAllocatorTest, ShrinkPoolsReturnsWhollyFreeBlocks) {
    Init2016();
    std::vector<void*> blocks;
    // A core block holds 2016 / 64 = 31 chunks, so 1000 blocks need 33 core blocks and the main
    // pool has to grow beyond its first 25.
    for (int i = 0; i < 1000; ++i) blocks.push_back(mHeap.Malloc(64));  // more than 25 core blocks
    for (void* p : blocks) mHeap.Free(p);
    SmallBlockAllocator::PoolInfo info;
    // In the main pool a chunk is a whole core block, so free chunks below the total mean that
    // size pools still hold some.
    mHeap.MainPool()->GetStats(info);
    EXPECT_LT(info.mFreeChunks, info.mTotalChunks) << "size pools keep their empty core blocks";
    mHeap.ShrinkPools();
    mHeap.MainPool()->GetStats(info);
    EXPECT_EQ(info.mFreeChunks, info.mTotalChunks) << "every core block went back to the main pool";
    for (unsigned int i = 0; i < mHeap.PoolCount(); ++i) EXPECT_EQ(mHeap.SizePool(i)->Head(), nullptr);
    EXPECT_EQ(SmallBlockErrors(mHeap), 0);
    // The heap must stay usable after shrinking, taking core blocks from the main pool again.
    EXPECT_NE(mHeap.Malloc(64), nullptr);
}

TEST_F(SmallBlockAllocatorTest, CoreBlockMaskAndItsFallback) {
    // Alignment equal to the core block size lets the owning core block be found by clearing the
    // low bits of an address.
    Init(SmallBlockAllocator::Parameters(2048, 4, 2, 8, 2048));
    std::vector<void*> blocks;
    for (int i = 0; i < 200; ++i) blocks.push_back(mHeap.Malloc(24 + (i % 5) * 40));
    EXPECT_EQ(SmallBlockErrors(mHeap), 0);
    // Frees the even entries now, leaving odd ones that were allocated under the mask to be freed
    // after it is switched off.
    for (size_t i = 0; i < blocks.size(); i += 2) mHeap.Free(blocks[i]);
    // Misplaced core memory switches the mask off; frees then search.
    mCore.mMisalign = 16;
    // Cleared so that only growths made with the misalignment are counted below.
    mCore.mRequests.clear();
    for (int i = 0; i < 400; ++i) blocks.push_back(mHeap.Malloc(300));
    // Covers the odd entries of both batches; the next loop takes the even ones of the second
    // batch only, so no block is freed twice.
    for (size_t i = 1; i < blocks.size(); i += 2) mHeap.Free(blocks[i]);
    for (size_t i = 200; i < blocks.size(); i += 2) mHeap.Free(blocks[i]);
    // Validation reports each misplaced main-pool block, and nothing else.
    int misplaced = 0;
    // Adds one per request larger than a core block, which picks out the growths of two core
    // blocks each.
    for (const auto& r : mCore.mRequests) misplaced += r.mSize > 2048;
    ASSERT_GT(misplaced, 0);
    EXPECT_LE(SmallBlockErrors(mHeap), misplaced);
    SmallBlockAllocator::ReportContext context;
    mHeap.ReportBegin(&context, SmallBlockAllocator::kReportAllocated);
    EXPECT_EQ(mHeap.ReportNext(&context, ~0u), nullptr) << "every block was found and freed";
}

TEST(SmallBlockAllocator, InitRequirements) {
    CoreMemoryForTests core;
    SmallBlockAllocator heap;
    SmallBlockAllocator::Parameters parameters;
    EXPECT_FALSE(heap.Init(nullptr, SmallBlockCoreAlloc, SmallBlockCoreFree, &core, nullptr));
    EXPECT_FALSE(heap.Init(&parameters, nullptr, SmallBlockCoreFree, &core, nullptr));
    // Size lists end with 0 and must ascend.
    const uint16_t descending[] = {16, 8, 0};
    parameters.mPoolSizes = descending;
    EXPECT_FALSE(heap.Init(&parameters, SmallBlockCoreAlloc, SmallBlockCoreFree, &core, nullptr));
    const uint16_t tooSmall[] = {4, 16, 0};
    parameters.mPoolSizes = tooSmall;
    EXPECT_FALSE(heap.Init(&parameters, SmallBlockCoreAlloc, SmallBlockCoreFree, &core, nullptr));
    const uint16_t given[] = {12, 40, 100, 0};
    parameters.mPoolSizes = given;
    // The same heap object is used after several refused calls, so a failed Init must leave it
    // ready for another try.
    ASSERT_TRUE(heap.Init(&parameters, SmallBlockCoreAlloc, SmallBlockCoreFree, &core, nullptr));
    EXPECT_FALSE(heap.Init(&parameters, SmallBlockCoreAlloc, SmallBlockCoreFree, &core, nullptr)) << "set up already";
    // Requests are matched in steps of 8: 9 and 12 go to the 40-byte class although a 12-byte
    // chunk could hold them. The largest class serves requests up to its exact size, so 100 fits
    // and 101 is refused.
    struct Case {
        unsigned long request, chunk;
    } cases[] = {{1, 12}, {8, 12}, {9, 40}, {12, 40}, {40, 40}, {41, 100}, {100, 100}, {101, 0}};
    for (const Case& c : cases) {
        void* p = heap.Malloc(c.request);
        EXPECT_EQ(p ? heap.GetUsableSize(p) : 0, c.chunk) << "request " << c.request;
        // The refused request passes null here, which Free has to accept.
        heap.Free(p);
    }
    EXPECT_EQ(SmallBlockErrors(heap), 0);
    // Shut down explicitly so that the live count can be checked while the heap still exists. Its
    // destructor runs later and must tolerate a heap already shut down.
    heap.Shutdown();
    EXPECT_EQ(core.LiveCount(), 0u);

    CoreMemoryForTests failing;
    // Makes the first core allocation fail. Init must report that, and the heap must then refuse
    // requests instead of using missing pools.
    failing.mFailAfter = 0;
    SmallBlockAllocator none;
    EXPECT_FALSE(none.Init(&parameters, SmallBlockCoreAlloc, SmallBlockCoreFree, &failing, nullptr));
    EXPECT_EQ(none.Malloc(8), nullptr);
}

TEST(SmallBlockAllocator, DefaultAssertionReportsAndReturns) {
    SmallBlockAllocator heap;
    // Captures standard output because the default handler prints there, and reaching the next
    // line shows that it returns instead of aborting.
    testing::internal::CaptureStdout();
    heap.AssertionFailure("x", 1, "chunk broken", nullptr, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("chunk broken"), std::string::npos);
    EXPECT_TRUE(SmallBlockAllocator::Verify(&heap, false, 1, "x", nullptr, nullptr));
}

// Random allocate, aligned allocate, realloc and free (interior addresses
// included) against a shadow model; Validate after every step, with and
// without the core block mask.
TEST(SmallBlockAllocator, ModelBasedRandomOperations) {
    struct Config {
        uint16_t coreBlockSize, alignment;
        // Fixed seeds make a failing step repeatable. The second and fourth layouts have alignment
        // equal to the core block size and so use the mask.
        unsigned seed;
    } configs[] = {{2048, 64, 21}, {2048, 2048, 22}, {kCoreBlock2016, 64, 23}, {1024, 1024, 24}};
    for (const Config& config : configs) {
        std::mt19937 rng(config.seed);
        // Lives outside the inner scope, so its live count can be read after the heap has been
        // destroyed.
        CoreMemoryForTests core;
        {
            // Growing by only two core blocks makes the heap return to core memory often.
            SmallBlockAllocator::Parameters parameters(config.coreBlockSize, 2, 2, 8, config.alignment);
            SmallBlockAllocator heap(&parameters, SmallBlockCoreAlloc, SmallBlockCoreFree, &core, nullptr);
            HeapsterTest::ShadowBlockModel model;
            int aligned = 0, moved = 0;
            const unsigned long maxSize = heap.MaxSmallSize();
            for (int step = 0; step < 3000; ++step) {
                // Out of 12 values, 4 allocate, 2 allocate aligned, 3 free, 2 resize and 1 shrinks
                // the pools.
                const unsigned op = rng() % 12;
                // A quarter of the sizes range up to 39 above the largest class, so refusals occur
                // too; the rest stay below 160.
                const unsigned long size = rng() % 4 == 0 ? rng() % (maxSize + 40) : rng() % 160;
                const unsigned char fill = static_cast<unsigned char>(rng());
                // An empty model forces an allocation, which keeps the later rng() % model.Count()
                // from dividing by zero.
                if (op < 4 || model.Empty()) {
                    void* p = heap.Malloc(size);
                    // Larger requests may be refused for waste or size, but up to 128 a chunk must
                    // be found.
                    if (size <= 128) {
                        ASSERT_NE(p, nullptr) << "step " << step;
                    }
                    if (p) {
                        ASSERT_GE(heap.GetUsableSize(p), size);
                        ASSERT_TRUE(model.Add(p, size, fill)) << "step " << step;
                    }
                } else if (op < 6) {
                    // Gives 8, 16, 32 or 64, none above the smallest core block alignment among
                    // the layouts.
                    const unsigned long alignment = 8UL << (rng() % 4);
                    void* p = heap.Malloc(size, alignment, 0);
                    if (p) {
                        ++aligned;
                        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << "step " << step;
                        ASSERT_GE(heap.GetUsableSize(p), size) << "step " << step;
                        ASSERT_TRUE(model.Add(p, size, fill)) << "step " << step;
                    }
                } else if (op < 9) {
                    const uintptr_t a = model.Nth(rng() % model.Count());
                    // Checked before freeing, since the heap may write into a free chunk.
                    ASSERT_TRUE(model.Check(a)) << "step " << step;
                    const size_t blockSize = model.Blocks().at(a).mSize;
                    model.Remove(a);
                    // Stays within the requested size. Sizes 0 and 1 use the start address, which
                    // also avoids a modulo by zero.
                    const uintptr_t interior = a + (blockSize > 1 ? rng() % blockSize : 0);
                    if (rng() % 2) {
                        heap.Free(reinterpret_cast<void*>(interior));
                    } else {
                        ASSERT_TRUE(heap.FreeSafe(reinterpret_cast<void*>(a)));
                    }
                } else if (op < 11) {
                    const uintptr_t a = model.Nth(rng() % model.Count());
                    // A copy, because the model's entry is removed before these values are used.
                    // If the resize is refused, the entry stays and later checks still expect its
                    // bytes intact.
                    const auto old = model.Blocks().at(a);
                    void* q = heap.Realloc(reinterpret_cast<void*>(a), size);
                    if (q) {
                        moved += q != reinterpret_cast<void*>(a);
                        ASSERT_GE(heap.GetUsableSize(q), size) << "step " << step;
                        model.Remove(a);
                        // First records only the part that must have survived, without writing it.
                        // Growing 100 to 120 checks 100 bytes against the old fill; shrinking to
                        // 60 checks 60. The block is then added again at full size with a new
                        // fill, which also tests the added bytes for overlap.
                        ASSERT_TRUE(model.Add(q, std::min<size_t>(old.mSize, size), old.mFill, false));
                        ASSERT_TRUE(model.Check(reinterpret_cast<uintptr_t>(q))) << "step " << step;
                        model.Remove(reinterpret_cast<uintptr_t>(q));
                        ASSERT_TRUE(model.Add(q, size, fill));
                    }
                } else {
                    heap.ShrinkPools();
                }
                int errors = 0;
                ASSERT_TRUE(heap.Validate(&errors)) << errors << " errors, seed " << config.seed << " step " << step;
            }
            // Guards against a run that passes only because the random mix hardly ever reached
            // aligned blocks or moving resizes; about 500 steps are drawn for each of the two
            // operations.
            EXPECT_GT(aligned, 100);
            EXPECT_GT(moved, 50);
            // Must come before the scope ends, as it reads the remaining blocks in the heap's
            // memory.
            ASSERT_TRUE(model.CheckAll());
        }
        EXPECT_EQ(core.LiveCount(), 0u) << "Shutdown returns everything, seed " << config.seed;
    }
}
