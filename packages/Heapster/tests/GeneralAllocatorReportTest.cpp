/*
 * Tests how the heap lists its blocks, through live walks, copied snapshots, callbacks and text
 * traces. Each walk starts with ReportBegin or TakeSnapshot, calls ReportNext until it returns
 * null, and then gives the context back. The results are compared with sets of addresses that the
 * test collected itself, so a missing, extra or repeated block is noticed. The text tests check
 * that descriptions never run past the room they are given.
 */
#include "Heapster/GeneralAllocator.h"
#include "Heapster/GeneralAllocatorDebug.h"

#include "GeneralAllocatorChunk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using QX::Allocator::GeneralAllocator;
using QX::Allocator::GeneralAllocatorDebug;
namespace GAI = QX::Allocator::GAInternal;

namespace {
// Walks the heap once and returns the addresses listed. With null memory the heap has to provide
// the context. Uses EXPECT because ASSERT cannot return from a function with a result.
std::set<const void*> GARTestWalk(GeneralAllocator& heap, bool copy, void* memory, size_t memorySize, int types) {
    std::set<const void*> seen;
    void* ctx = heap.ReportBegin(nullptr, types, copy, memory, memorySize);
    EXPECT_NE(ctx, nullptr);
    while (const GeneralAllocator::BlockInfo* info = heap.ReportNext(ctx, types)) {
        EXPECT_TRUE(seen.insert(info->mpData).second) << "listed twice";
    }
    heap.ReportEnd(ctx);
    return seen;
}
}  // namespace

TEST(GeneralAllocatorReport, LiveAndCopiedWalksListEveryAllocatedBlockOnce) {
    GeneralAllocator heap;
    // The 200 requests below total 281300 bytes, more than twice this core size, so the walk has
    // to cross from one core to another.
    heap.SetOption(GeneralAllocator::kOptionCoreSize, 128 * 1024);
    std::set<const void*> expected;
    std::vector<void*> freed;
    for (int i = 0; i < 200; ++i) {
        // Every third block carries the high flag, and sizes vary from 50 to 3049 bytes, so blocks
        // of both placements and many sizes are mixed.
        void* p = heap.Malloc(50 + (i * 37) % 3000, (i % 3 == 0) ? GeneralAllocator::kAllocFlagHigh : 0);
        // Every fourth block is only set aside here. Freeing all 50 after the last allocation
        // leaves holes between live blocks, which later requests cannot fill.
        if (i % 4 == 1)
            freed.push_back(p);
        else
            expected.insert(p);
    }
    // Larger than a whole core, so the walk must also find a block that no core of the configured
    // size could hold.
    void* mapped = heap.Malloc(300 * 1024);
    expected.insert(mapped);
    for (void* p : freed) heap.Free(p);
    EXPECT_EQ(GARTestWalk(heap, true, nullptr, 0, GeneralAllocator::kBlockAllocated), expected);
    EXPECT_EQ(GARTestWalk(heap, false, nullptr, 0, GeneralAllocator::kBlockAllocated), expected);
    alignas(16) unsigned char small[GeneralAllocator::kLiveSnapshotSize - 1];
    EXPECT_EQ(GARTestWalk(heap, false, small, sizeof small, GeneralAllocator::kBlockAllocated), expected)
        << "a buffer one byte short is not used; the context comes from the heap";
    alignas(16) unsigned char fits[GeneralAllocator::kLiveSnapshotSize];
    void* ctx = heap.ReportBegin(nullptr, GeneralAllocator::kBlockAllocated, false, fits, sizeof fits);
    // A buffer of exactly the required size is used in place, so the context is the buffer itself.
    EXPECT_EQ(ctx, static_cast<void*>(fits));
    heap.ReportEnd(ctx);
    // Free blocks and cores are listed when asked.
    const std::set<const void*> all = GARTestWalk(heap, true, nullptr, 0, GeneralAllocator::kBlockAll);
    EXPECT_GT(all.size(), expected.size());
    EXPECT_TRUE(heap.ReportHeap([](const GeneralAllocator::BlockInfo* info, void*) { return info->mpData != nullptr; },
                                nullptr, GeneralAllocator::kBlockAll, false));
    int calls = 0;
    // The callback returns true for calls 1 and 2 and false for the third, which must end the walk
    // at once and make ReportHeap return false.
    EXPECT_FALSE(heap.ReportHeap([](const GeneralAllocator::BlockInfo*, void* c) { return ++*static_cast<int*>(c) < 3; },
                                 &calls, GeneralAllocator::kBlockAllocated, true));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(heap.ReportNext(nullptr, 2), nullptr);
    int bogus[32] = {};
    EXPECT_EQ(heap.ReportNext(bogus, 2), nullptr) << "context without the magic";
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
}

TEST(GeneralAllocatorReport, TraceListsUserBlocksOnlyUnlessInternalAsked) {
    GeneralAllocatorDebug heap;
    heap.SetOption(1001, 1);
    heap.SetDefaultDebugDataFlags(0xE4);
    void* a = heap.MallocDebug(10, 0, 0, "one", nullptr, 0);
    void* b = heap.MallocDebug(20, 0, 0, "two", nullptr, 0);
    std::vector<std::string> lines;
    // Captures nothing, so it can be passed as a plain function pointer; the target vector travels
    // in ctx. Each text is copied into a string.
    auto collect = [](const char* text, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(text); };
    heap.TraceAllocatedMemory(collect, &lines);
    EXPECT_EQ(lines.size(), 2u) << "map nodes and record areas are internal";
    for (const std::string& l : lines) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(l.rfind("addr: 0x", 0), 0u) << l;
        EXPECT_EQ(l.back(), '\n');
    }
    lines.clear();
    heap.SetOption(GeneralAllocator::kOptionTraceInternal, 1);
    // Internal blocks are asked for both by the option and by the type flag; the two user blocks
    // alone would give just 2 lines.
    heap.TraceAllocatedMemory(collect, &lines, nullptr, 0, GeneralAllocator::kBlockAllocated | GeneralAllocator::kBlockInternal);
    EXPECT_GT(lines.size(), 2u);
    heap.Free(a);
    heap.Free(b);
}

TEST(GeneralAllocatorReport, DescribeChunkRespectsRoom) {
    GeneralAllocator heap;
    // Keeps the freed block out of the fast bins, so that b is treated as a normal free chunk.
    heap.SetOption(GeneralAllocator::kOptionFastBinLimit, 0);
    void* a = heap.Malloc(300);
    void* b = heap.Malloc(300);
    void* c = heap.Malloc(300);
    // The neighbours a and c stay allocated, so b cannot merge with other free space and its chunk
    // address remains valid for the description below.
    heap.Free(b);
    char buffer[400];
    for (size_t cap : {size_t(1), size_t(19), size_t(40), size_t(100), size_t(300), size_t(399)}) {
        // The known filler makes a write beyond cap visible in the byte just after the room.
        memset(buffer, 'Z', sizeof buffer);
        const size_t n = heap.DescribeChunk(GAI::MemToChunk(a), buffer, cap, true);
        // The length must leave space for the terminator. With a cap of 1 that allows only the
        // empty string.
        EXPECT_LT(n, cap) << cap;
        EXPECT_EQ(buffer[n], 0) << cap;
        if (cap < sizeof buffer) {
            EXPECT_EQ(buffer[cap], 'Z') << "written past the room, cap " << cap;
        }
    }
    EXPECT_EQ(heap.DescribeChunk(GAI::MemToChunk(a), buffer, 19, true), 1u);
    EXPECT_STREQ(buffer, "\n");
    heap.DescribeChunk(GAI::MemToChunk(b), buffer, 19, true);
    EXPECT_STREQ(buffer, "<space>\t\n") << "a free chunk still gets its marker";
    heap.DescribeChunk(GAI::MemToChunk(a), buffer, 400, true);
    EXPECT_NE(std::string(buffer).find("data: "), std::string::npos);
    heap.Free(a);
    heap.Free(c);
}

TEST(GeneralAllocatorReport, CopiedSnapshotSurvivesHeapChanges) {
    GeneralAllocator heap;
    void* a = heap.Malloc(100);
    // The copy records block a before it is freed, so the walk below shows the heap as it was at
    // this moment.
    GeneralAllocator::Snapshot* s = heap.TakeSnapshot(GeneralAllocator::kBlockAllocated, true);
    ASSERT_NE(s, nullptr);
    heap.Free(a);
    void* b = heap.Malloc(5000);
    const GeneralAllocator::BlockInfo* info = heap.ReportNext(s, GeneralAllocator::kBlockAllocated);
    ASSERT_NE(info, nullptr);
    // Only the address is compared; the block has been freed, so its contents must not be read.
    EXPECT_EQ(info->mpData, a);
    // The snapshot holds one entry. Block b was allocated later and must not appear.
    EXPECT_EQ(heap.ReportNext(s, GeneralAllocator::kBlockAllocated), nullptr);
    // The snapshot takes its memory from somewhere that has to be given back, and the final
    // validation checks the heap after that.
    heap.FreeSnapshot(s);
    heap.Free(b);
    EXPECT_TRUE(heap.ValidateHeap(GeneralAllocator::kValidateFull));
}
