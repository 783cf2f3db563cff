// Pool statistics against a plain model that books each operation as the
// memory system's rules state, field by field, after every step of a long
// random sequence: allocations and frees on the inline and the full paths,
// reallocations in place and into other pools, user-data calls, peak resets,
// default-stack changes (which move the inline route) and a pool replaced
// while its blocks live. A system pool's own block count, kept in its
// record's while it serves its id, against its own model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "krt/dbg/Notify.h"
#include "krt/mem/CSystemMemoryPool.h"
#include "krt/mem/Mem.h"

using namespace vdl::krt::mem;

namespace {

constexpr uint32_t kHeader = CSystemMemoryPool::HEADER_SIZE;

// Ids no other test of this binary configures.
// Ids no other memory test configures (23 and 24 are the missing targets
// of the routing tests, which share a process with these in a batch).
enum : int { kModelA = 13, kModelB = 15 };

const int kRecords[] = {POOL_DEBUG, POOL_SYSTEM, POOL_DEFAULT, kModelA, kModelB};

struct TLiveBlock {
    void* block;
    int pool;
    uint32_t blockSize;
};

class CRecordModel {
public:
    CRecordModel() {
        for (int id : kRecords) {
            mRecords[id] = GetMemoryStatistics(id);
        }
    }

    void Alloc(int id, uint32_t blockSize) {
        TMemoryStatistics& r = mRecords[id];
        ++r.mAllocCount;
        ++r.mBlockCount;
        r.mUsedBytes += blockSize;
        r.mMaxBlockCount = std::max(r.mMaxBlockCount, r.mBlockCount);
        r.mMaxUsedBytes = std::max(r.mMaxUsedBytes, r.mUsedBytes);
    }
    void Free(int id, uint32_t blockSize) {
        TMemoryStatistics& r = mRecords[id];
        ++r.mFreeCount;
        --r.mBlockCount;
        r.mUsedBytes -= blockSize;
    }
    void ReallocInPlace(int id, uint32_t oldSize, uint32_t newSize) {
        TMemoryStatistics& r = mRecords[id];
        ++r.mReallocCount;
        ++r.mGetUserDataCount;
        ++r.mSetUserDataCount;
        r.mUsedBytes += newSize - oldSize;
        r.mMaxUsedBytes = std::max(r.mMaxUsedBytes, r.mUsedBytes);
    }
    void ReallocMoved(int owner, uint32_t oldSize, int target, uint32_t newSize) {
        ++mRecords[owner].mReallocCount;
        ++mRecords[owner].mGetUserDataCount;
        Alloc(target, newSize);
        ++mRecords[target].mSetUserDataCount;
        Free(owner, oldSize);
    }
    void AllocFailed(int id) {
        ++mRecords[id].mAllocCount;
        mRecords[id].mFlags |= TMemoryStatistics::FLAG_ALLOC_FAILED;
    }
    void SetUserData(int id) { ++mRecords[id].mSetUserDataCount; }
    void GetUserData(int id) { ++mRecords[id].mGetUserDataCount; }
    void ResetMax() {
        for (int id : kRecords) {
            mRecords[id].mMaxUsedBytes = 0;
            mRecords[id].mMaxBlockCount = 0;
            mRecords[id].mFlags &= ~TMemoryStatistics::FLAG_ALLOC_FAILED;
        }
    }
    void Configure(int id, const char* name) {
        mRecords[id].mName = name;
        mRecords[id].mFlags = TMemoryStatistics::FLAG_CONFIGURED;
        mRecords[id].mCapacity = 0;
    }

    const TMemoryStatistics& Record(int id) const { return mRecords[id]; }

    void ExpectRecordsMatch(int step) const {
        for (int id : kRecords) {
            const TMemoryStatistics& e = mRecords[id];
            const TMemoryStatistics& a = GetMemoryStatistics(id);
            EXPECT_EQ(a.mName, e.mName) << "pool " << id << " step " << step;
            EXPECT_EQ(a.mCapacity, e.mCapacity) << "pool " << id << " step " << step;
            EXPECT_EQ(a.mUsedBytes, e.mUsedBytes) << "pool " << id << " step " << step;
            EXPECT_EQ(a.mMaxUsedBytes, e.mMaxUsedBytes) << "pool " << id << " step " << step;
            EXPECT_EQ(a.mBlockCount, e.mBlockCount) << "pool " << id << " step " << step;
            EXPECT_EQ(a.mMaxBlockCount, e.mMaxBlockCount) << "pool " << id << " step " << step;
            EXPECT_EQ(a.mAllocCount, e.mAllocCount) << "pool " << id << " step " << step;
            EXPECT_EQ(a.mFreeCount, e.mFreeCount) << "pool " << id << " step " << step;
            EXPECT_EQ(a.mReallocCount, e.mReallocCount) << "pool " << id << " step " << step;
            EXPECT_EQ(a.mSetUserDataCount, e.mSetUserDataCount)
                << "pool " << id << " step " << step;
            EXPECT_EQ(a.mGetUserDataCount, e.mGetUserDataCount)
                << "pool " << id << " step " << step;
            EXPECT_EQ(a.mFlags, e.mFlags) << "pool " << id << " step " << step;
        }
    }

private:
    TMemoryStatistics mRecords[MAX_POOLS] = {};
};

// Frees what a test left live, checks the records once more and pops the
// default-pool stack back to its bottom entry.
void FreeAllAndPopStack(CRecordModel& model, const std::vector<TLiveBlock>& live,
                        std::vector<int>& stack) {
    for (const TLiveBlock& entry : live) {
        Free(entry.block);
        model.Free(entry.pool, entry.blockSize);
    }
    model.ExpectRecordsMatch(-1);
    while (stack.size() > 1) {
        EXPECT_EQ(PopDefaultPool(), stack.back());
        stack.pop_back();
    }
}

uint32_t RandomSize(std::mt19937& random) {
    switch (random() % 8) {
        case 0:
            return 0;
        case 1:
            return random() % 6000;
        default:
            return random() % 300;
    }
}

TEST(MemStatsModel, EveryRecordFollowsAPlainModelAtEveryStep) {
    const char* const names[] = {"ModelA", "ModelA2", "ModelA3"};
    ASSERT_TRUE(AddPool(kModelA, names[0], -1, 0, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    ASSERT_TRUE(AddPool(kModelB, "ModelB", -1, 0, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    const int requestPools[] = {POOL_DEBUG, POOL_SYSTEM, POOL_DEFAULT, kModelA, kModelB};

    std::mt19937 random(5252);
    CRecordModel model;
    std::vector<TLiveBlock> live;
    std::vector<int> stack{GetDefaultPool()};
    int replacements = 0;
    int inlineRouteSteps = 0;
    for (int step = 0; step < 20000; ++step) {
        const uint32_t action = random() % 1000;
        // The pool a request for this id goes to: the default one follows the stack.
        auto serving = [&](int pool) { return pool == POOL_DEFAULT ? stack.back() : pool; };
        if (action < 5) {
            ResetMemoryStatisticsMax();
            model.ResetMax();
        } else if (action < 25) {
            if (stack.size() > 1 && random() % 2 == 0) {
                ASSERT_EQ(PopDefaultPool(), stack.back());
                stack.pop_back();
            } else if (stack.size() < 8) {
                const int pool = random() % 2 == 0 ? static_cast<int>(kModelB)
                                                   : static_cast<int>(POOL_DEBUG);
                ASSERT_TRUE(PushDefaultPool(pool));
                stack.push_back(pool);
            }
        } else if (action < 28) {
            // Replaced once its own blocks are freed: a pool replaced while
            // blocks live stays alive for them, out of reach, which the leak
            // check reports at exit.
            for (size_t i = live.size(); i-- > 0;) {
                if (live[i].pool == kModelA) {
                    Free(live[i].block);
                    model.Free(kModelA, live[i].blockSize);
                    live[i] = live.back();
                    live.pop_back();
                }
            }
            const char* name = names[++replacements % 3];
            ASSERT_TRUE(AddPool(kModelA, name, -1, 0, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
            model.Configure(kModelA, name);
        } else if (action < 420 || live.empty()) {
            const int pool = requestPools[random() % 5];
            const uint32_t size = RandomSize(random);
            void* block = Alloc(size, pool);
            ASSERT_NE(block, nullptr) << "step " << step;
            const int id = serving(pool);
            inlineRouteSteps += pool == POOL_DEFAULT ? 1 : 0;
            live.push_back({block, id, size + kHeader});
            model.Alloc(id, size + kHeader);
            std::memset(block, 0x5A, size);
        } else if (action < 800) {
            const size_t index = random() % live.size();
            const TLiveBlock gone = live[index];
            Free(gone.block);
            model.Free(gone.pool, gone.blockSize);
            live[index] = live.back();
            live.pop_back();
        } else if (action < 950) {
            TLiveBlock& entry = live[random() % live.size()];
            const int pool = random() % 2 == 0 ? entry.pool : requestPools[random() % 5];
            const uint32_t size = RandomSize(random);
            void* moved = Realloc(entry.block, size, pool);
            ASSERT_NE(moved, nullptr) << "step " << step;
            const int target = serving(pool);
            if (target == entry.pool) {
                model.ReallocInPlace(entry.pool, entry.blockSize, size + kHeader);
            } else {
                model.ReallocMoved(entry.pool, entry.blockSize, target, size + kHeader);
            }
            entry = {moved, target, size + kHeader};
        } else if (action < 975) {
            const TLiveBlock& entry = live[random() % live.size()];
            SetUserData(entry.block, &live);
            model.SetUserData(entry.pool);
        } else {
            const TLiveBlock& entry = live[random() % live.size()];
            GetUserData(entry.block);
            model.GetUserData(entry.pool);
        }
        model.ExpectRecordsMatch(step);
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    EXPECT_GT(replacements, 5);
    EXPECT_GT(inlineRouteSteps, 1000);
    FreeAllAndPopStack(model, live, stack);
}

// A standalone pool's count through its own calls and through a linked
// count that a keeper moves for blocks it books itself; relinking and
// unlinking keep what was counted.
TEST(MemStatsModel, PoolBlockCountAddsItsOwnAndTheLinkedMoves) {
    CSystemMemoryPool pool("Linked");
    pool.SetId(kModelB);
    std::mt19937 random(52);
    uint32_t kept[2] = {0, 0};
    int linked = -1;
    uint32_t expected = 0;
    std::vector<void*> own;
    std::vector<void*> booked;
    for (int step = 0; step < 5000; ++step) {
        const uint32_t action = random() % 100;
        if (action < 5) {
            linked = static_cast<int>(random() % 2);
            pool.LinkBlockCount(&kept[linked]);
        } else if (action < 8) {
            pool.UnlinkBlockCount();
            linked = -1;
        } else if (action < 35 || (action < 60 && own.empty() && booked.empty())) {
            own.push_back(pool.Allocate(random() % 200));
            ASSERT_NE(own.back(), nullptr);
            ++expected;
        } else if (action < 60) {
            booked.push_back(pool.AllocateBooked(random() % 200));
            ASSERT_NE(booked.back(), nullptr);
            ASSERT_TRUE(pool.HasOwnership(booked.back()));
            // The count not linked moves for the keeper's other pools.
            ++kept[linked >= 0 ? 1 - linked : random() % 2];
            if (linked >= 0) {
                ++kept[linked];
                ++expected;
            }
        } else if (!own.empty() && (booked.empty() || random() % 2 == 0)) {
            pool.Free(own.back());
            own.pop_back();
            --expected;
        } else if (!booked.empty()) {
            CSystemMemoryPool::Release(booked.back());
            booked.pop_back();
            if (linked >= 0) {
                --kept[linked];
                --expected;
            }
        }
        ASSERT_EQ(pool.GetAllocatedBlockCount(), expected) << "step " << step;
    }
    for (void* block : own) {
        pool.Free(block);
    }
    for (void* block : booked) {
        CSystemMemoryPool::Release(block);
    }
}

// Hooks that hand every call on to the memory system's own: the same
// bookings, through the full paths only.
TAllocDescr gOwnHooks;
void* ForwardAlloc(uint32_t size, int pool) { return gOwnHooks.mAlloc(size, pool); }
void ForwardFree(void* block) { gOwnHooks.mFree(block); }
void* ForwardGetUserData(void* block) { return gOwnHooks.mGetUserData(block); }

// A report handler that allocates and frees a default-pool block while the
// full path that reports is under way.
constexpr uint32_t kReportBlock = 40;
int gReports = 0;
void AllocatingReport(bool*, int, int, unsigned, const char*, int, const char*, const char*) {
    ++gReports;
    Free(Alloc(kReportBlock));
}

// The default route's record through long runs of inline allocations and
// frees that nothing reads in between: peaks raised by bursts and after
// resets, route changes, the full paths booking the same record (requests
// naming its pool, in-place reallocations, forwarding hooks, a refused
// request whose report allocates), frees of other pools' blocks. The records
// and the whole-system counters are read at random steps only.
TEST(MemStatsModel, DefaultRouteRecordMatchesAPlainModelWhenReadAtRandomSteps) {
    ASSERT_TRUE(AddPool(kModelB, "ModelB", -1, 0, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    std::mt19937 random(9090);
    CRecordModel model;
    const TMemoryStatistics globalStart = GetMemoryStatistics(GLOBAL_STATS);
    TMemoryStatistics recordStart[MAX_POOLS] = {};
    for (int id : kRecords) {
        recordStart[id] = model.Record(id);
    }
    std::vector<TLiveBlock> live;
    std::vector<int> stack{GetDefaultPool()};
    bool forwarding = false;
    int reads = 0;
    auto allocDefault = [&](uint32_t size) {
        void* block = Alloc(size);
        ASSERT_NE(block, nullptr);
        live.push_back({block, stack.back(), size + kHeader});
        model.Alloc(stack.back(), size + kHeader);
    };
    for (int step = 0; step < 60000; ++step) {
        const uint32_t action = random() % 1000;
        if (action < 3) {
            ResetMemoryStatisticsMax();
            model.ResetMax();
        } else if (action < 6) {
            if (stack.size() > 1) {
                ASSERT_EQ(PopDefaultPool(), stack.back());
                stack.pop_back();
            } else {
                ASSERT_TRUE(PushDefaultPool(kModelB));
                stack.push_back(kModelB);
            }
        } else if (action < 8) {
            if (forwarding) {
                SetAllocator(gOwnHooks);
            } else {
                gOwnHooks = SetAllocator({&ForwardAlloc, &ForwardFree, {}, &ForwardGetUserData});
            }
            forwarding = !forwarding;
        } else if (action < 10) {
            const int burst = 1 + static_cast<int>(random() % 60);
            for (int i = 0; i < burst; ++i) {
                allocDefault(random() % 200);
            }
        } else if (action < 12) {
            const auto previous = vdl::krt::dbg::SetNotifyCallback(&AllocatingReport);
            const int reportsBefore = gReports;
            EXPECT_EQ(Alloc(CSystemMemoryPool::MAX_REQUEST + 1, POOL_SYSTEM), nullptr);
            vdl::krt::dbg::SetNotifyCallback(previous);
            ASSERT_EQ(gReports, reportsBefore + 1) << "step " << step;
            model.AllocFailed(POOL_SYSTEM);
            model.Alloc(stack.back(), kReportBlock + kHeader);
            model.Free(stack.back(), kReportBlock + kHeader);
        } else if (action < 40) {
            const int pool = random() % 2 == 0 ? static_cast<int>(POOL_SYSTEM) : static_cast<int>(kModelB);
            const uint32_t size = random() % 300;
            void* block = Alloc(size, pool);
            ASSERT_NE(block, nullptr);
            live.push_back({block, pool, size + kHeader});
            model.Alloc(pool, size + kHeader);
        } else if (action < 60 && !live.empty()) {
            TLiveBlock& entry = live[random() % live.size()];
            const uint32_t size = RandomSize(random);
            void* moved = Realloc(entry.block, size, entry.pool);
            ASSERT_NE(moved, nullptr);
            model.ReallocInPlace(entry.pool, entry.blockSize, size + kHeader);
            entry = {moved, entry.pool, size + kHeader};
        } else if (action < 520 || live.empty()) {
            allocDefault(random() % 16 == 0 ? random() % 70000 : random() % 300);
        } else {
            const size_t index = random() % live.size();
            Free(live[index].block);
            model.Free(live[index].pool, live[index].blockSize);
            live[index] = live.back();
            live.pop_back();
        }
        if (random() % 100 != 0) {
            continue;
        }
        ++reads;
        // The whole-system record first: it must take in what the inline
        // paths booked since the last read.
        const TMemoryStatistics global = GetMemoryStatistics(GLOBAL_STATS);
        TMemoryStatistics expected = globalStart;
        for (int id : kRecords) {
            const TMemoryStatistics& now = model.Record(id);
            expected.mUsedBytes += now.mUsedBytes - recordStart[id].mUsedBytes;
            expected.mBlockCount += now.mBlockCount - recordStart[id].mBlockCount;
            expected.mAllocCount += now.mAllocCount - recordStart[id].mAllocCount;
            expected.mFreeCount += now.mFreeCount - recordStart[id].mFreeCount;
            expected.mReallocCount += now.mReallocCount - recordStart[id].mReallocCount;
        }
        EXPECT_EQ(global.mUsedBytes, expected.mUsedBytes) << "step " << step;
        EXPECT_EQ(global.mBlockCount, expected.mBlockCount) << "step " << step;
        EXPECT_EQ(global.mAllocCount, expected.mAllocCount) << "step " << step;
        EXPECT_EQ(global.mFreeCount, expected.mFreeCount) << "step " << step;
        EXPECT_EQ(global.mReallocCount, expected.mReallocCount) << "step " << step;
        model.ExpectRecordsMatch(step);
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    EXPECT_GT(reads, 300);
    if (forwarding) {
        SetAllocator(gOwnHooks);
    }
    FreeAllAndPopStack(model, live, stack);
}

}  // namespace
