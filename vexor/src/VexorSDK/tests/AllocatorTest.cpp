/*
 * Checks the logging hook, the registry that maps memory groups to allocators, and the containers,
 * arrays and node pool that draw on it. Tests install recording doubles, run an operation and read
 * back what was counted: log text passes through captureLog into the shared gLogLines, while
 * CountingAllocator holds the allocations, frees and flags. The hook and the allocator slots are
 * process-wide, so a test that sets them begins from a known state and puts them back, or later
 * tests would call into objects that have left the stack.
 */
#include "VexorSDK/allocator.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/memorypool.h"

#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

// The counting allocator frees with free() what the allocator-aware operator
// new took from it with malloc(); GCC cannot see through the interface.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <string>
#include <vector>

using namespace Vexor;
using VexorTest::CountingAllocator;
using VexorTest::ScopedDefaultAllocator;

namespace {

// Outlives the single test, so it has to be emptied before lines are counted.
std::vector<std::string> gLogLines;
// The text is copied into a std::string, so the line stays readable after the logger's buffer is
// reused. data is null or points to an int the test owns.
void captureLog(const char* text, void* data) {
    gLogLines.push_back(text);
    if (data)
        ++*static_cast<int*>(data);
}

// Restores the default hook in its destructor, so a fatal assertion that returns early from a test
// does not leave capturing switched on.
struct LogCapture {
    LogCapture() {
        gLogLines.clear();
        Debug::SetLoggingHook(captureLog, nullptr);
    }
    ~LogCapture() { Debug::SetLoggingHook(DefaultLogFunction, nullptr); }
};

}  // namespace

TEST(DebugLog, LogfCutsAt1023CharactersAndPassesDataUnchanged) {
    int calls = 0;
    gLogLines.clear();
    Debug::SetLoggingHook(captureLog, &calls);
    std::string longText(2000, 'x');
    Debug::Logf("%s", longText.c_str());
    Debug::Log("second");
    // Must precede the ASSERT below: that returns on failure, and the hook would keep the address
    // of the local counter.
    Debug::SetLoggingHook(DefaultLogFunction, nullptr);
    ASSERT_EQ(gLogLines.size(), 2u);
    EXPECT_EQ(gLogLines[0], std::string(1023, 'x')) << "a long line reaches the hook as its first 1023 characters";
    EXPECT_EQ(calls, 2) << "the hook's data reaches every call";
}

// A null hook is a valid setting, so both the plain and the formatting call have to return without
// calling through it.
TEST(DebugLog, NullHookSilences) {
    gLogLines.clear();
    Debug::SetLoggingHook(nullptr, nullptr);
    Debug::Log("nothing");
    Debug::Logf("%d", 5);
    Debug::SetLoggingHook(DefaultLogFunction, nullptr);
    EXPECT_TRUE(gLogLines.empty());
}

TEST(DebugLog, DefaultAssertReportsOnlyFailures) {
    LogCapture capture;
    Debug::Assert(true, "x == 1", "file.cpp", 12);
    EXPECT_TRUE(gLogLines.empty()) << "a holding expression prints nothing";
    // The next line runs only because the default handler returns after reporting. Expression,
    // file and line number arrive as one log call, not three.
    Debug::Assert(false, "x == 1", "file.cpp", 12);
    ASSERT_EQ(gLogLines.size(), 1u);
    EXPECT_EQ(gLogLines[0], "ERROR: VexorAssert failed! VexorAssert(x == 1)\nfile.cpp(12)\n");
}

TEST(MemoryGroups, RegistryFallsBackToTheDefault) {
    ScopedDefaultAllocator::clearAll();
    // With the default slot empty as well there is nothing to fall back to, so the lookup yields
    // null.
    for (uint32_t group = 0; group <= MEM_GROUP_MAX; ++group)
        EXPECT_EQ(Allocator::getAllocator(static_cast<MemoryGroupId>(group)), nullptr);
    CountingAllocator a, b;
    Allocator::setAllocator(MEM_GROUP_DEFAULT, &a);
    Allocator::setAllocator(MEM_GROUP_STATS, &b);
    EXPECT_EQ(Allocator::getAllocator(), &a);
    EXPECT_EQ(Allocator::getAllocator(MEM_GROUP_DEFAULT), &a);
    EXPECT_EQ(Allocator::getAllocator(MEM_GROUP_STATS), &b);
    EXPECT_EQ(Allocator::getAllocator(MEM_GROUP_ROOMS), &a) << "a group without its own allocator uses the default";
    // 129 is 0x81, group 1 plus the temporary bit 0x80. Group 1 has no allocator here, so the
    // lookup goes on to the default.
    EXPECT_EQ(Allocator::getAllocator(MEM_GROUP_FRAMEWORK_TEMP), &a) << "129 answers group 1";
    EXPECT_EQ(Allocator::getAllocator(200), &a) << "numbers above 20 answer the default";
    Allocator::setAllocator(MEM_GROUP_STATS, nullptr);
    EXPECT_EQ(Allocator::getAllocator(MEM_GROUP_STATS), &a) << "emptying a slot restores the default";
    ScopedDefaultAllocator::clearAll();
}

TEST(MemoryGroups, TemporaryFlagIsWarnedAndIgnoredAndLargeGroupsRefused) {
    ScopedDefaultAllocator::clearAll();
    LogCapture capture;
    CountingAllocator b;
    // 0x84 is group 4 with the temporary bit. Flagged and plain ids share one slot, so the
    // allocator lands in slot 4 and one warning is logged.
    Allocator::setAllocator(0x84, &b);
    EXPECT_EQ(Allocator::msAllocator[4], &b);
    ASSERT_EQ(gLogLines.size(), 1u);
    EXPECT_NE(gLogLines[0].find("MEM_GROUP_STATS ORed with MEM_GROUP_TEMP_FLAG"), std::string::npos) << gLogLines[0];
    Allocator::setAllocator(21, &b);
    EXPECT_EQ(gLogLines.size(), 2u) << "group 21 is refused with a log line";
    // 127 lacks the 0x80 bit, so it cannot pass for a flagged small group and is refused like 21.
    Allocator::setAllocator(0x7F, &b);
    EXPECT_EQ(Allocator::getAllocator(), nullptr) << "a refused group never becomes the default";
    ScopedDefaultAllocator::clearAll();
}

// An allocator in two slots makes the reverse lookup ambiguous; the lowest slot wins. One found in
// no slot also yields MEM_GROUP_DEFAULT, so that answer does not prove registration.
TEST(MemoryGroups, GroupIdOfAnAllocatorIsItsLowestSlot) {
    ScopedDefaultAllocator::clearAll();
    CountingAllocator shared, stranger;
    Allocator::setAllocator(MEM_GROUP_GAMEMANAGER, &shared);
    Allocator::setAllocator(MEM_GROUP_GAMEBROWSER, &shared);
    EXPECT_EQ(Allocator::getMemGroupId(&shared), MEM_GROUP_GAMEMANAGER);
    EXPECT_EQ(Allocator::getMemGroupId(&stranger), MEM_GROUP_DEFAULT);
    ScopedDefaultAllocator::clearAll();
}

TEST(MemoryGroups, ContainerFlagsComeFromTheGroupNotTheCall) {
    CountingAllocator allocator;
    ScopedDefaultAllocator scope(&allocator);
    Vexor::vector<int> temporary(MEM_GROUP_FRAMEWORK_TEMP, "temp");
    Vexor::vector<int> lasting(MEM_GROUP_FRAMEWORK, "lasting");
    // Equal pushes give both vectors the same number of growth steps, which is why the two flag
    // counts can be compared for equality.
    for (int i = 0; i < 40; ++i) {
        temporary.push_back(i);
        lasting.push_back(i);
    }
    ASSERT_FALSE(allocator.mFlags.empty());
    uint32_t zeros = 0, ones = 0;
    for (uint32_t flags : allocator.mFlags)
        (flags ? ones : zeros)++;
    EXPECT_GT(zeros, 0u);
    EXPECT_EQ(zeros, ones) << "group 129 grows with flag 0 and group 1 with flag 1, equally often";
}

TEST(MemoryGroups, CountedArraysKeepAlignmentAndZeroCharacters) {
    CountingAllocator allocator;
    char* text = QX::Allocator::detail::CreateArray<char>(&allocator, 37, nullptr, 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(text) % 16, 0u) << "the count prefix keeps 16-byte alignment";
    for (int i = 0; i < 37; ++i)
        EXPECT_EQ(text[i], 0);
    QX::Allocator::detail::DeleteArray(&allocator, text);
    EXPECT_EQ(allocator.live(), 0u);
    // 0x40000000 elements of 8 bytes need 2^33 bytes, which would wrap to 0 in 32 bits and yield a
    // block far too small.
    EXPECT_EQ(QX::Allocator::detail::CreateArray<uint64_t>(&allocator, 0x40000000u, nullptr, 1), nullptr)
        << "a size beyond 32 bits is refused";
}

TEST(MemoryPool, ReservedNodesComeFirstInAddressOrder) {
    CountingAllocator allocator;
    ScopedDefaultAllocator scope(&allocator);
    {
        // The inner scope ends the pool before live() is read. Three nodes are still handed out
        // then, but they lie inside the block the pool frees.
        MemNodeList pool(MEM_GROUP_FRAMEWORK);
        pool.reserve(3, 16, "nodes");
        pool.reserve(5, 16, "again");
        EXPECT_EQ(allocator.mAllocs, 1) << "a second reserve changes nothing";
        char* first = static_cast<char*>(pool.alloc(16, nullptr));
        char* second = static_cast<char*>(pool.alloc(16, nullptr));
        char* third = static_cast<char*>(pool.alloc(16, nullptr));
        EXPECT_EQ(second, first + 16);
        EXPECT_EQ(third, first + 32);
        void* fourth = pool.alloc(16, nullptr);
        EXPECT_EQ(allocator.mAllocs, 2) << "an empty pool takes from the allocator";
        pool.free(fourth);
        EXPECT_EQ(allocator.mFrees, 1) << "a node from outside the block goes back to the allocator";
        pool.free(second);
        EXPECT_EQ(pool.alloc(16, nullptr), second) << "a returned node is handed out next";
    }
    EXPECT_EQ(allocator.live(), 0u) << "the pool frees its block";
}

TEST(MemoryGroups, FixedVectorGrowsThroughItsGroupBeyondItsRoom) {
    CountingAllocator allocator;
    ScopedDefaultAllocator scope(&allocator);
    {
        Vexor::fixed_vector<int, 4> values(MEM_GROUP_FRAMEWORK_TEMP, "values");
        for (int i = 0; i < 4; ++i)
            values.push_back(i);
        EXPECT_TRUE(values.usesInlineStorage());
        EXPECT_EQ(allocator.mAllocs, 0) << "up to N elements live inside the object";
        // The fifth element exceeds the room for four and causes one allocation; the check of
        // values[0] shows that the earlier elements moved along.
        values.push_back(4);
        EXPECT_FALSE(values.usesInlineStorage());
        ASSERT_EQ(allocator.mFlags.size(), 1u);
        EXPECT_EQ(allocator.mFlags[0], 0u) << "group 129 grows with flag 0";
        EXPECT_EQ(values[4], 4);
        EXPECT_EQ(values[0], 0);
    }
    EXPECT_EQ(allocator.live(), 0u);
}

namespace {

// Both destructors raise the same counter, so deleting a Probe through a ProbeBase pointer adds 2
// when dispatch is virtual and 1 when it is not.
struct ProbeBase {
    virtual ~ProbeBase() { ++destroyed; }
    static int destroyed;
};
int ProbeBase::destroyed = 0;

struct Probe : ProbeBase {
    Probe() { ++constructed; }
    ~Probe() override { ++destroyed; }
    static int constructed;
    char payload[24];
};
int Probe::constructed = 0;

}  // namespace

TEST(MemoryGroups, NothingIsConstructedInAFailedAllocation) {
    CountingAllocator allocator;
    // 0 makes the first allocation fail, and -1 further down lifts the limit. A new expression
    // skips the constructor on null only if its operator new is declared non-throwing.
    allocator.mFailAfter = 0;
    Probe::constructed = 0;
    Probe* probe = new (QX::Allocator::detail::opNonArrayNew(), &allocator, nullptr, 1) Probe;
    EXPECT_EQ(probe, nullptr);
    EXPECT_EQ(Probe::constructed, 0);

    allocator.mFailAfter = -1;
    ProbeBase::destroyed = 0;
    ProbeBase* base = new (QX::Allocator::detail::opNonArrayNew(), &allocator, nullptr, 1) Probe;
    ASSERT_NE(base, nullptr);
    QX::Allocator::detail::DeleteObject(&allocator, base);
    EXPECT_EQ(ProbeBase::destroyed, 2) << "the virtual destructor runs";
    EXPECT_EQ(allocator.live(), 0u);
    EXPECT_EQ(allocator.mBadFrees, 0);
}
