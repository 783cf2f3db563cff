/*
 * Checks the debug heap: the records it keeps for each block, guard and fill patterns, delayed
 * frees, metrics, leak listing and the reporting of misuse. An adapter drives it through the
 * ICoreAllocator interface, while a shared random driver compares it with a model under several
 * settings. Expected failures go to a collector that is installed as the heap's assertion
 * function, so a test can go on after the heap complains and then look at the error id and text.
 * Options and default record flags are set before the first allocation in a test, except where the
 * switch itself is being tested.
 */
#include "Heapster/GeneralAllocatorDebug.h"

#include "GeneralAllocatorChunk.h"
#include "HeapModel.h"

#include <QXStdC/ICoreAllocator.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using QX::Allocator::GeneralAllocator;
using QX::Allocator::GeneralAllocatorDebug;

namespace {

// Collects assertion failures instead of stopping the process.
struct GADTestFailures {
    // Parallel to texts: entry i of both belongs to the same failure, in order of arrival.
    std::vector<int> ids;
    std::vector<std::string> texts;
    // Static because the heap takes a plain function and a context pointer; ctx must be the
    // GADTestFailures that was registered with it.
    static void Record(GeneralAllocator::AssertionFailureInfo* info, void* ctx) {
        auto* self = static_cast<GADTestFailures*>(ctx);
        self->ids.push_back(info->mnErrorId);
        // A null description becomes an empty string, since std::string cannot be built from null.
        // The text is copied, so it can be read after the callback has returned.
        self->texts.push_back(info->mpDescription ? info->mpDescription : "");
    }
};

// The online SDK's adapter, call for call.
class GADTestSdkAllocator : public QX::Allocator::ICoreAllocator {
public:
    GADTestSdkAllocator() : mHeap(nullptr, 0, true, false, nullptr, nullptr) {
        mHeap.SetOption(1000, 1);
        mHeap.SetOption(1001, 1);
        mHeap.SetDefaultDebugDataFlags(0xE4);
    }
    void* Alloc(uint32_t size, const char* name, uint32_t flags) override {
        // Only the lowest bit of flags reaches the heap. No file or line is passed here, so a leak
        // report has just the name to go by.
        return mHeap.MallocDebug(size, static_cast<int>(flags & 1), 0, name, nullptr, 0);
    }
    void* Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t align, uint32_t offset) override {
        return mHeap.MallocAlignedDebug(size, align, offset, static_cast<int>(flags & 1), 0, name, nullptr, 0);
    }
    void* AllocDebug(uint32_t size, const DebugParams p, uint32_t flags) override {
        return mHeap.MallocDebug(size, static_cast<int>(flags & 1), 0, p.mName, p.mFile, p.mLine);
    }
    void* AllocDebug(uint32_t size, const DebugParams p, uint32_t flags, uint32_t align, uint32_t offset) override {
        return mHeap.MallocAlignedDebug(size, align, offset, static_cast<int>(flags & 1), 0, p.mName, p.mFile,
                                        p.mLine);
    }
    void Free(void* block, uint32_t) override { mHeap.Free(block); }

    // Views the metrics as an array of 64-bit words, with the block count in word 0 and the byte
    // count in word 3. Reordering or resizing the leading fields of Metrics would break this
    // reading without a compile error.
    void GetHeapAllocationInfo(uint64_t* blocks, uint64_t* bytes) {
        const uint64_t* m = reinterpret_cast<const uint64_t*>(mHeap.GetMetrics(GeneralAllocatorDebug::kMetricUser));
        *blocks = m[0];
        *bytes = m[3];
    }
    bool ValidateHeap() { return mHeap.ValidateHeap(GeneralAllocator::kValidateFull); }
    std::vector<std::string> Leaks() {
        std::vector<std::string> lines;
        // A copied report is taken, so the walk does not depend on the heap staying unchanged. The
        // context must be handed to ReportEnd once the walk is over.
        void* ctx = mHeap.ReportBegin(nullptr, GeneralAllocator::kBlockAllocated, true, nullptr, 0);
        int count = 0;
        while (const GeneralAllocator::BlockInfo* info = mHeap.ReportNext(ctx, GeneralAllocator::kBlockAllocated)) {
            size_t size = 0;
            // Two ways of reading a record: with a buffer the value is copied out, with a null
            // buffer, as for the name below, the returned pointer is used directly.
            mHeap.GetDebugData(info->mpData, GeneralAllocatorDebug::kRecordRequestSize, &size, sizeof size, nullptr);
            size_t nameLen = 0;
            const char* name = static_cast<const char*>(
                mHeap.GetDebugData(info->mpData, GeneralAllocatorDebug::kRecordName, nullptr, 0, &nameLen));
            // The place record is a file pointer directly followed by a 4-byte line, 12 bytes with
            // 8-byte pointers. A struct of both would usually be padded to 16, hence the byte
            // array and the memcpy calls.
            unsigned char place[sizeof(void*) + 4] = {};
            const char* file = "";
            // Stays -1 when the block has no place record, which tells that case from a real line
            // number.
            int32_t line = -1;
            if (mHeap.GetDebugData(info->mpData, GeneralAllocatorDebug::kRecordPlace, place, sizeof place, nullptr)) {
                memcpy(&file, place, sizeof file);
                memcpy(&line, place + sizeof file, 4);
            }
            char text[512];
            snprintf(text, sizeof text, "[leak #%d]: name: \"%s\" bytesLost: %u\n  allocLocation: %s:%d\n", ++count,
                     name ? name : "", static_cast<unsigned>(size), file ? file : "", static_cast<int>(line));
            lines.push_back(text);
        }
        mHeap.ReportEnd(ctx);
        return lines;
    }

    GeneralAllocatorDebug mHeap;
};

}  // namespace

TEST(GeneralAllocatorDebug, OnlineSdkCallSequence) {
    GADTestSdkAllocator sdk;
    void* a = sdk.Alloc(100, "SdkRecord", 1);
    void* b = sdk.AllocDebug(40, {"Pool", "src/net/Pool.cpp", 77}, 0);
    void* c = sdk.Alloc(64, "Aligned", 1, 64, 0);
    void* d = sdk.AllocDebug(33, {"AlignedDbg", "src/x.cpp", 5}, 0, 128, 32);
    // All four must succeed before the memset calls below write through them.
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 64, 0u);
    // The offset counts towards the alignment: an address ending in 0x60, or 96, qualifies because
    // 96 + 32 = 128.
    EXPECT_EQ((reinterpret_cast<uintptr_t>(d) + 32) % 128, 0u);
    // Each block is filled to its full requested size, so the validation that follows would notice
    // if records or neighbours lay inside it.
    memset(a, 1, 100);
    memset(b, 2, 40);
    memset(c, 3, 64);
    memset(d, 4, 33);
    EXPECT_TRUE(sdk.ValidateHeap());

    uint64_t blocks = 0, bytes = 0;
    sdk.GetHeapAllocationInfo(&blocks, &bytes);
    EXPECT_EQ(blocks, 4u);
    // The requests add up to 237 bytes. The metric counts usable sizes, which may be larger, so
    // this is a lower bound.
    EXPECT_GE(bytes, 100u + 40 + 64 + 33);

    sdk.Free(c, 0);
    sdk.Free(d, 0);
    // Freeing null must not touch the metrics: the count below drops from 4 to 2 for the two real
    // frees alone.
    sdk.Free(nullptr, 0);
    sdk.GetHeapAllocationInfo(&blocks, &bytes);
    EXPECT_EQ(blocks, 2u);
    EXPECT_TRUE(sdk.ValidateHeap());

    std::vector<std::string> leaks = sdk.Leaks();
    ASSERT_EQ(leaks.size(), 2u) << "map nodes and record areas are internal and not listed";
    // The -1 is the default set in Leaks, as this block was allocated without a file.
    EXPECT_EQ(leaks[0], "[leak #1]: name: \"SdkRecord\" bytesLost: 100\n  allocLocation: :-1\n");
    EXPECT_EQ(leaks[1], "[leak #2]: name: \"Pool\" bytesLost: 40\n  allocLocation: src/net/Pool.cpp:77\n");

    size_t stackLen = 0;
    EXPECT_NE(sdk.mHeap.GetDebugData(a, GeneralAllocatorDebug::kRecordCallStack, nullptr, 0, &stackLen), nullptr);
    EXPECT_GT(stackLen, 0u);
    // The call stack record is a list of addresses, so its length must be a whole number of
    // pointers.
    EXPECT_EQ(stackLen % sizeof(void*), 0u);
    EXPECT_GE(sdk.mHeap.GetUsableSize(a), 100u);
    sdk.Free(a, 0);
    sdk.Free(b, 0);
    EXPECT_TRUE(sdk.Leaks().empty());
    EXPECT_TRUE(sdk.ValidateHeap());
}

TEST(GeneralAllocatorDebug, ModelBasedRandomOperations) {
    // Each seed pairs a different random sequence with its own setup: 11 runs on the common
    // options, 12 delays frees, 13 uses a smaller core size.
    for (uint64_t seed : {11u, 12u, 13u}) {
        GeneralAllocatorDebug heap;
        heap.SetOption(1000, 1);
        heap.SetOption(1001, 1);
        heap.SetDefaultDebugDataFlags(0xE4 | (1u << GeneralAllocatorDebug::kRecordGuard));
        GADTestFailures failures;
        heap.SetAssertionFailureFunction(&GADTestFailures::Record, &failures);
        if (seed == 12) heap.SetDelayedFreePolicy(GeneralAllocatorDebug::kDelayByCount, 20);
        if (seed == 13) heap.SetOption(GeneralAllocator::kOptionCoreSize, 128 * 1024);
        HeapModel::Driver<GeneralAllocatorDebug> driver(heap, seed);
        driver.Run(1500, GeneralAllocator::kValidateFull);
        // A fatal assertion inside the driver only returns from the driver's own function, so the
        // test has to stop itself and name the seed.
        if (HasFatalFailure()) FAIL() << "seed " << seed;
        // A block whose free is delayed still occupies the heap, so the overall metric counts it
        // together with the live ones.
        EXPECT_EQ(heap.GetMetrics(GeneralAllocatorDebug::kMetricAll)->mnCurrentBlocks,
                  driver.LiveCount() + heap.GetDelayedFreeCount());
        driver.FreeAll();
        // Delayed blocks must really be released before the counts are compared with zero, or the
        // run with seed 12 could still be holding up to its limit.
        heap.ClearDelayedFreeList();
        EXPECT_EQ(heap.GetMetrics(GeneralAllocatorDebug::kMetricUser)->mnCurrentBlocks, 0u);
        EXPECT_EQ(heap.GetMetrics(GeneralAllocatorDebug::kMetricUser)->mnCurrentBytes, 0u);
        EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
        // The streamed text is evaluated only when the check fails, and then at least one entry
        // exists, so front() is never called on an empty vector.
        EXPECT_TRUE(failures.ids.empty()) << failures.texts.front();
    }
}

TEST(GeneralAllocatorDebug, OneByteOverrunIsGuardFailure) {
    GeneralAllocatorDebug heap;
    heap.SetOption(1001, 1);
    // Record types are selected by bit number, so the guard is added to the default set by
    // shifting 1 by its record id.
    heap.SetDefaultDebugDataFlags(0xE4 | (1u << GeneralAllocatorDebug::kRecordGuard));
    GADTestFailures failures;
    heap.SetAssertionFailureFunction(&GADTestFailures::Record, &failures);
    char* p = static_cast<char*>(heap.MallocDebug(100, 0, 0, "victim", __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    size_t guardLen = 0;
    const unsigned char* guard = static_cast<const unsigned char*>(
        heap.GetDebugData(p, GeneralAllocatorDebug::kRecordGuard, nullptr, 0, &guardLen));
    ASSERT_NE(guard, nullptr);
    // The guard starts at the requested size and not at the rounded-up usable size, so even an
    // overrun by a single byte lands in it.
    EXPECT_EQ(static_cast<const void*>(guard), static_cast<const void*>(p + 100)) << "guard starts after the request";
    EXPECT_GE(guardLen, 25u) << "100 x 0.25";
    for (size_t i = 0; i < guardLen; ++i) ASSERT_EQ(guard[i], 0xAB) << i;
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));

    p[100] = 'X';  // one byte past the end
    // The level used here has to find the damage while the block is still allocated.
    EXPECT_FALSE(heap.ValidateHeap(GeneralAllocator::kValidateDetail));
    // The validation above may have recorded failures of its own, so the count is taken afresh to
    // prove that Free reports one as well.
    const size_t before = failures.ids.size();
    heap.Free(p);
    ASSERT_GT(failures.ids.size(), before);
    EXPECT_EQ(failures.ids.back(), GeneralAllocator::kGAErrorChunkFillError);
    EXPECT_NE(failures.texts.back().find("GeneralAllocatorDebug::VerifyGuardFill failure."), std::string::npos);
    EXPECT_NE(failures.texts.back().find("name: victim"), std::string::npos) << failures.texts.back();
    // Once the damaged block has been freed, its broken guard is no longer part of what the heap
    // checks.
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
}

TEST(GeneralAllocatorDebug, ReallocOfFreedBlockIsRefusedAndReported) {
    // The refusal must not depend on the record map: the base heap has to recognise a freed block
    // by itself when the map is off.
    for (bool mapOn : {true, false}) {
        GeneralAllocatorDebug heap;
        heap.SetOption(1001, mapOn ? 1 : 0);
        GADTestFailures failures;
        heap.SetAssertionFailureFunction(&GADTestFailures::Record, &failures);
        void* keep = heap.Malloc(48);
        void* p = heap.Malloc(48);
        heap.Free(p);
        EXPECT_EQ(heap.Realloc(p, 400), nullptr) << "map " << mapOn;
        // Exactly one report is expected; a second would mean that the refused call had carried on
        // into other checks.
        ASSERT_EQ(failures.ids.size(), 1u);
        EXPECT_EQ(failures.ids[0], GeneralAllocator::kGAErrorBadUserPtr);
        EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
        // If the refused Realloc had put the block back on a free list a second time, these two
        // requests of the same size could return the same address.
        void* q = heap.Malloc(48);
        void* r = heap.Malloc(48);
        EXPECT_NE(q, r) << "heap not corrupted into handing out a block twice";
        heap.Free(q);
        heap.Free(r);
        heap.Free(keep);
    }
}

TEST(GeneralAllocatorDebug, ReallocKeepsRecordsAndMovesMapNode) {
    GeneralAllocatorDebug heap;
    heap.SetOption(1001, 1);
    heap.SetDefaultDebugDataFlags(0xE4);
    char* p = static_cast<char*>(heap.MallocDebug(20, 0, 0, "grow", "a.cpp", 9));
    memset(p, 7, 20);
    // Allocated after p to stand in the way of growing in place. The checks below accept both a
    // moved and an unmoved block.
    void* blocker = heap.Malloc(10);
    char* q = static_cast<char*>(heap.Realloc(p, 5000));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(q[i], 7);
    size_t size = 0;
    // The size record must follow the new request, while the name must survive from the original
    // allocation.
    ASSERT_NE(heap.GetDebugData(q, GeneralAllocatorDebug::kRecordRequestSize, &size, sizeof size, nullptr), nullptr);
    EXPECT_EQ(size, 5000u);
    size_t len = 0;
    const char* name = static_cast<const char*>(heap.GetDebugData(q, GeneralAllocatorDebug::kRecordName, nullptr, 0, &len));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "grow");
    EXPECT_GE(heap.GetUsableSize(q), 5000u);
    if (q != p) {
        // After a move the old address must be unknown, or its map node would describe memory that
        // now belongs to something else.
        EXPECT_EQ(heap.GetDebugData(p, GeneralAllocatorDebug::kRecordName, nullptr, 0, &len), nullptr);
    }
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    heap.Free(q);
    heap.Free(blocker);
}

TEST(GeneralAllocatorDebug, RecordRewriteRules) {
    alignas(8) unsigned char area[64] = {};
    const uint64_t eight = 0x1122334455667788ull;
    const uint32_t four = 0xAABBCCDD;
    const unsigned char twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The static functions work on a bare area without a heap, so the layout rules can be tested
    // on their own.
    ASSERT_NE(GeneralAllocatorDebug::SetDebugDataStatic(area, sizeof area, 3, &eight, 8), nullptr);
    // A shorter value reuses the record in place: the same address comes back, the length stays 8
    // and bytes 4 to 7 are cleared.
    unsigned char* d = static_cast<unsigned char*>(GeneralAllocatorDebug::SetDebugDataStatic(area, sizeof area, 3, &four, 4));
    ASSERT_NE(d, nullptr);
    size_t len = 0;
    EXPECT_EQ(GeneralAllocatorDebug::GetDebugDataStatic(area, sizeof area, 3, &len), d);
    EXPECT_EQ(len, 8u) << "room kept";
    EXPECT_EQ(memcmp(d, &four, 4), 0);
    EXPECT_EQ(d[4] | d[5] | d[6] | d[7], 0) << "rest zeroed";
    EXPECT_EQ(GeneralAllocatorDebug::SetDebugDataStatic(area, sizeof area, 3, twelve, 12), nullptr);
    // The 12 bytes do not fit the room of 8, and the refused write also clears the old value: the
    // four bytes stored before now read as zero.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d[i], 0);
    EXPECT_EQ(GeneralAllocatorDebug::SetDebugDataStatic(area, sizeof area, 4, nullptr, 60), nullptr) << "no room";
    // The area holds one record of 14 bytes, 8 of them data. The refused writes added nothing, and
    // the 50 bytes left explain why 60 could not fit.
    EXPECT_EQ(GeneralAllocatorDebug::GetDebugDataLengthInternal(area, sizeof area), 8u + 4 + 2);
}

TEST(GeneralAllocatorDebug, DelayedFreeByCountKeepsOldestAndNewest) {
    GeneralAllocatorDebug heap;
    heap.SetOption(1001, 1);
    heap.SetDelayedFreePolicy(GeneralAllocatorDebug::kDelayByCount, 2);
    void* blocks[5];
    for (auto& b : blocks) b = heap.Malloc(64);
    for (void* b : blocks) heap.Free(b);
    // With a limit of 2, five frees leave blocks 0, 1 and 4 on the list. Once it is over the
    // limit, the newest entry gives way to the next free, so 2 and 3 were really released.
    EXPECT_EQ(heap.GetDelayedFreeCount(), 3u);
    EXPECT_TRUE(heap.AllocationIsDelayedFree(blocks[0]));
    EXPECT_TRUE(heap.AllocationIsDelayedFree(blocks[1]));
    EXPECT_FALSE(heap.AllocationIsDelayedFree(blocks[2]));
    EXPECT_TRUE(heap.AllocationIsDelayedFree(blocks[4]));
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    heap.SetDelayedFreePolicy(GeneralAllocatorDebug::kDelayByCount, 10);
    EXPECT_EQ(heap.GetDelayedFreeCount(), 3u) << "same policy keeps the old value and the list";
    // A write into a delayed block is caught when it is released.
    GADTestFailures failures;
    heap.SetAssertionFailureFunction(&GADTestFailures::Record, &failures);
    // The block is freed for the caller but still held by the heap, so its fill pattern must be
    // intact when the list is cleared.
    static_cast<unsigned char*>(blocks[4])[40] = 0;
    heap.ClearDelayedFreeList();
    EXPECT_EQ(heap.GetDelayedFreeCount(), 0u);
    ASSERT_EQ(failures.texts.size(), 1u);
    EXPECT_NE(failures.texts[0].find("VerifyDelayedFreeFill failure."), std::string::npos);
}

TEST(GeneralAllocatorDebug, MetricsAndUnknownFrees) {
    GeneralAllocatorDebug heap;
    heap.SetOption(1000, 1);
    heap.SetOption(1001, 1);
    void* a = heap.Malloc(100);
    void* b = heap.Malloc(300);
    heap.Free(a);
    int local = 0;
    heap.Free(&local);  // unknown to the map: ignored
    heap.Free(a);       // double free: ignored
    // Fetched after both ignored frees; had either been counted, the freed total below would be
    // more than 1.
    const GeneralAllocatorDebug::Metrics* m = heap.GetMetrics(GeneralAllocatorDebug::kMetricUser);
    EXPECT_EQ(m->mnCurrentBlocks, 1u);
    // Bytes are counted by usable size, which can exceed the 300 requested.
    EXPECT_EQ(m->mnCurrentBytes, heap.GetUsableSize(b));
    EXPECT_EQ(m->mnTotalBlocks, 2u);
    EXPECT_EQ(m->mnFreedBlocks, 1u);
    // This count goes up with allocations and is not lowered by frees: one block is live, yet the
    // result is 2.
    EXPECT_EQ(heap.GetAllocationCount(), 2u);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
    heap.Free(b);
}

TEST(GeneralAllocatorDebug, NewFillAndCallocZero) {
    GeneralAllocatorDebug heap;
    unsigned char* p = static_cast<unsigned char*>(heap.Malloc(50));
    // Memory from Malloc carries the fill for new blocks, whereas Calloc has to hand out zeros in
    // spite of it.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(p[i], 0xCD);
    unsigned char* z = static_cast<unsigned char*>(heap.Calloc(10, 5));
    for (int i = 0; i < 50; ++i) ASSERT_EQ(z[i], 0);
    // The product does not fit in size_t. Multiplying without a check would wrap to SIZE_MAX - 3,
    // so the overflow must be detected first.
    EXPECT_EQ(heap.Calloc(SIZE_MAX / 2, 4), nullptr);
    // Only 8 bytes below the maximum: adding more overhead than that would wrap the size round to
    // a small number.
    EXPECT_EQ(heap.MallocDebug(SIZE_MAX - 8, 0, 0, "x", nullptr, 0), nullptr);
    heap.Free(p);
    heap.Free(z);
}

TEST(GeneralAllocatorDebug, FormatPlaceAndDescribe) {
    char buffer[64];
    // The directory is dropped, and the result is the length without the terminator, 17 here.
    EXPECT_EQ(GeneralAllocatorDebug::FormatPlace(buffer, sizeof buffer, "src/game/main.cpp", 12, "Run"),
              strlen("main.cpp, 12, Run"));
    EXPECT_STREQ(buffer, "main.cpp, 12, Run");
    // Backslashes separate directories too. Six bytes of room hold five characters and the
    // terminator, so the name is cut after the dot.
    GeneralAllocatorDebug::FormatPlace(buffer, 6, "a\\b\\file.cpp", 1, nullptr);
    EXPECT_STREQ(buffer, "file.");

    GeneralAllocatorDebug heap;
    // The flags record is requested for this one call, on top of the defaults, so that the
    // description has a flags entry to print.
    void* p = heap.MallocDebug(10, GeneralAllocator::kAllocFlagHigh, 1u << GeneralAllocatorDebug::kRecordFlags,
                               "described", "dir/f.cpp", 3);
    char text[1024];
    heap.DescribeData(p, text, sizeof text);
    const std::string s(text);
    EXPECT_NE(s.find("addr: 0x"), std::string::npos);
    EXPECT_NE(s.find("data: "), std::string::npos);
    EXPECT_NE(s.find("flags: high"), std::string::npos);
    EXPECT_NE(s.find("name: described"), std::string::npos);
    EXPECT_NE(s.find("loc: dir/f.cpp, 3"), std::string::npos);
    char tiny[19];
    // The qualified name selects the base class version. With only 19 bytes of room it writes just
    // the line end and returns 1.
    EXPECT_EQ(heap.GeneralAllocator::DescribeChunk(QX::Allocator::GAInternal::MemToChunk(p), tiny, sizeof tiny, true), 1u);
    EXPECT_EQ(tiny[0], '\n');
    heap.Free(p);
}

TEST(GeneralAllocatorDebug, RecordMapOffFreesItUnlessRecordsLiveThere) {
    GeneralAllocatorDebug heap;
    heap.SetOption(1001, 1);
    void* p = heap.Malloc(10);
    EXPECT_NE(heap.ValidateAddress(p, 1), nullptr);
    // The map is switched off while a block registered in it is still live. The block must remain
    // a valid address and be freed normally.
    heap.SetOption(1001, 0);
    EXPECT_NE(heap.ValidateAddress(p, 1), nullptr) << "map off: base check only";
    heap.Free(p);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
}
