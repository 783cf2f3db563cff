#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvyTestSupport.h"

namespace {

struct GroupPair {
    int32_t group;
    void* data;
};

GroupPair QueryGroup() {
    GroupPair pair;
    TavvyMemGroupQuery(&pair.group, &pair.data);
    return pair;
}

TEST(TavvyMemGroup, StackKeepsDefaultAtBottomAndIgnoresOverflow) {
    GroupPair bottom = QueryGroup();
    EXPECT_EQ(bottom.group, 0x64666C74) << "entry 0 is 'dflt'";
    EXPECT_EQ(bottom.data, nullptr);

    int markers[16];
    for (int index = 0; index < 15; ++index) {
        TavvyMemGroupEnter(index + 1, &markers[index]);
        GroupPair top = QueryGroup();
        EXPECT_EQ(top.group, index + 1) << "enter " << index + 1 << " is on top";
        EXPECT_EQ(top.data, &markers[index]);
    }
    TavvyMemGroupEnter(99, &markers[15]);
    EXPECT_EQ(QueryGroup().group, 15) << "a sixteenth enter is ignored";
    for (int index = 15; index > 0; --index) {
        EXPECT_EQ(QueryGroup().group, index);
        TavvyMemGroupLeave();
    }
    TavvyMemGroupLeave();
    EXPECT_EQ(QueryGroup().group, 0x64666C74) << "leave on entry 0 is ignored";
    int32_t group = 0;
    TavvyMemGroupQuery(&group, nullptr);
    EXPECT_EQ(group, 0x64666C74) << "null places are allowed";
}

TEST(TavvyMemHooks, SdkGroupUsesItsAllocatorAndOthersTheHeap) {
    tavvytest::CountingAllocator allocator;
    void* block = TavvyMemAlloc(48, TavvyFourCC("test"), TAVVY_MEMGROUP_SDK, &allocator);
    ASSERT_NE(block, nullptr);
    tavvytest::CountingAllocator::Block record;
    ASSERT_TRUE(allocator.Find(block, &record)) << "the SDK group allocates from the group data's allocator";
    EXPECT_EQ(record.name, "VexorSDK TestApps");
    EXPECT_EQ(record.flags, 1u);
    EXPECT_EQ(record.size, 48u);
    TavvyMemFree(block, TavvyFourCC("test"), TAVVY_MEMGROUP_SDK, &allocator);
    EXPECT_EQ(allocator.Live(), 0u);
    EXPECT_EQ(allocator.LastFreeSize(), 0u) << "Free is given size 0";

    void* heapBlock = TavvyMemAlloc(64, TavvyFourCC("test"), TavvyFourCC("dflt"), &allocator);
    ASSERT_NE(heapBlock, nullptr);
    EXPECT_EQ(allocator.Allocations(), 1u) << "another group never reaches the allocator";
    TavvyMemFree(heapBlock, TavvyFourCC("test"), TavvyFourCC("dflt"), &allocator);
    EXPECT_EQ(allocator.ForeignFrees(), 0u);
}

TEST(NetCrit, TryIsRecursiveForOwnerAndBusyForOthers) {
    NetCritT crit;
    NetCritInit(&crit, nullptr);
    EXPECT_STREQ(crit.pName, "unknown");
    auto tryElsewhere = [&] {
        int32_t taken = -1;
        std::thread other([&] {
            taken = NetCritTry(&crit);
            if (taken)
                NetCritLeave(&crit);
        });
        other.join();
        return taken;
    };
    NetCritEnter(&crit);
    EXPECT_NE(NetCritTry(&crit), 0) << "the holder may take it again";
    EXPECT_EQ(tryElsewhere(), 0) << "another thread finds it busy";
    NetCritLeave(&crit);
    EXPECT_EQ(tryElsewhere(), 0) << "each successful Try needs its own Leave";
    NetCritLeave(&crit);
    EXPECT_NE(tryElsewhere(), 0) << "free once every level is left";
    NetCritKill(&crit);
}

std::mutex idleLogLock;
std::vector<int> idleLog;

void LogIdle(void* ref) {
    std::lock_guard<std::mutex> hold(idleLogLock);
    idleLog.push_back(*static_cast<int*>(ref));
}

TEST(NetIdle, RemovedEntryIsReplacedByLastInSamePass) {
    int ids[4] = {1, 2, 3, 4};
    NetIdleReset();
    idleLog.clear();
    for (int& id : ids)
        NetIdleAdd(LogIdle, &id);
    NetIdleDel(LogIdle, &ids[1]);
    NetIdleCall();
    EXPECT_EQ(idleLog, (std::vector<int>{1, 4, 3})) << "entry 4 moves into the removed slot and runs in the same pass";
    idleLog.clear();
    NetIdleCall();
    EXPECT_EQ(idleLog, (std::vector<int>{1, 4, 3}));
    NetIdleAdd(nullptr, &ids[0]);
    for (int index = 0; index < 40; ++index)
        NetIdleAdd(LogIdle, &ids[0]);
    idleLog.clear();
    NetIdleCall();
    EXPECT_EQ(idleLog.size(), 32u) << "the list holds 32 entries; a null callback is ignored";
    NetIdleReset();
}

TEST(NetLib, DestroyReturnsAfterIdleThreadEnded) {
    std::atomic<int> calls{0};
    NetLibCreate(0);
    NetIdleAdd([](void* ref) { static_cast<std::atomic<int>*>(ref)->fetch_add(1); }, &calls);
    ASSERT_TRUE(tavvytest::WaitUntil([&] { return calls.load() > 0; })) << "the idle thread runs the list";
    NetLibDestroy();
    int after = calls.load();
    NetIdleDone();
    EXPECT_EQ(calls.load(), after) << "no pass runs after destroy";
    NetIdleReset();
}

uint32_t FakeTick(void* ref) {
    return *static_cast<uint32_t*>(ref);
}

TEST(NetTick, DifferencesSurviveTheWrapAndSourceIsSettable) {
    uint32_t now = 0xFFFFFFF0u;
    NetTickSetSource(FakeTick, &now);
    uint32_t start = NetTick();
    now += 0x20;
    EXPECT_EQ(NetTick() - start, 0x20u) << "unsigned difference across the wrap";
    NetTickSetSource(nullptr, nullptr);
    uint32_t first = NetTick();
    uint32_t second = NetTick();
    EXPECT_LT(second - first, 1000u) << "the monotonic clock never steps back";
}

#include "vectors/NetVectors.inc"

TEST(NetHash, MatchesReferenceVectors) {
    for (const NetHashVector& vector : kNetHashVectors)
        EXPECT_EQ(NetHash(vector.text), vector.hash) << "text '" << vector.text << "'";
}

}  // namespace
