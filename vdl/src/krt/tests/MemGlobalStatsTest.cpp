// The whole-system statistics record against a model that books it one
// operation at a time, as the memory system's rules state: its counters move
// by what the pool records moved, its peaks follow the pool peaks that grew,
// a failed in-place reallocation sets its failure flag and a reset clears its
// peaks and flag. Random allocations, frees, reallocations and user-data
// calls over system pools and an arena that runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "krt/mem/Mem.h"

using namespace vdl::krt::mem;

namespace {

// Ids no other test of this binary configures.
enum : int { kStatsSystem = 27, kStatsArena = 28 };

// Holds the records by value, so a snapshot taken before an operation stays as it was while the
// operation changes the live ones.
struct TRecords {
    TMemoryStatistics pools[MAX_POOLS];
};

TRecords Snapshot() {
    TRecords records;
    for (int id = 0; id < MAX_POOLS; ++id) {
        records.pools[id] = GetMemoryStatistics(id);
    }
    return records;
}

class CGlobalModel {
public:
    explicit CGlobalModel(const TMemoryStatistics& start) : mGlobal(start) {}

    // Books one operation from the pool records before and after it.
    void Book(const TRecords& before, const TRecords& after, bool failedInPlace) {
        // Walks every id and not just one, because a reallocation into another pool moves the
        // counters of two records.
        for (int id = 0; id < MAX_POOLS; ++id) {
            const TMemoryStatistics& b = before.pools[id];
            const TMemoryStatistics& a = after.pools[id];
            // The difference carries its direction: a free that takes a pool from 300 used bytes
            // to 200 lowers the total by 100.
            mGlobal.mUsedBytes += a.mUsedBytes - b.mUsedBytes;
            mGlobal.mBlockCount += a.mBlockCount - b.mBlockCount;
            mGlobal.mAllocCount += a.mAllocCount - b.mAllocCount;
            mGlobal.mFreeCount += a.mFreeCount - b.mFreeCount;
            mGlobal.mReallocCount += a.mReallocCount - b.mReallocCount;
            mGlobal.mSetUserDataCount += a.mSetUserDataCount - b.mSetUserDataCount;
            mGlobal.mGetUserDataCount += a.mGetUserDataCount - b.mGetUserDataCount;
            // The whole-system peak is the highest single pool peak, not the peak of the summed
            // usage: pools peaking at 500 and 700 bytes give 700, not 1200. A pool whose peak did
            // not move contributes nothing.
            if (a.mMaxUsedBytes != b.mMaxUsedBytes) {
                mGlobal.mMaxUsedBytes = std::max(mGlobal.mMaxUsedBytes, a.mMaxUsedBytes);
            }
            if (a.mMaxBlockCount != b.mMaxBlockCount) {
                mGlobal.mMaxBlockCount = std::max(mGlobal.mMaxBlockCount, a.mMaxBlockCount);
            }
        }
        // Only this case sets the flag here. An Alloc that returns null leaves the model's flag
        // alone.
        if (failedInPlace) {
            mGlobal.mFlags |= TMemoryStatistics::FLAG_ALLOC_FAILED;
        }
    }
    // Peaks drop to zero, not to the current usage, so they can stay below mUsedBytes until some
    // pool peak grows again. The running counters are kept.
    void Reset() {
        mGlobal.mMaxUsedBytes = 0;
        mGlobal.mMaxBlockCount = 0;
        mGlobal.mFlags &= ~TMemoryStatistics::FLAG_ALLOC_FAILED;
    }
    const TMemoryStatistics& Global() const { return mGlobal; }

private:
    TMemoryStatistics mGlobal;
};

// Name and capacity are held against fixed values, the rest against the model. EXPECT rather than
// ASSERT lets one bad step report all its differing fields.
void ExpectSameRecord(const TMemoryStatistics& expected, const TMemoryStatistics& actual, int step) {
    EXPECT_STREQ(actual.mName, "GlobalStats") << "step " << step;
    EXPECT_EQ(actual.mCapacity, 0u) << "step " << step;
    EXPECT_EQ(actual.mUsedBytes, expected.mUsedBytes) << "step " << step;
    EXPECT_EQ(actual.mMaxUsedBytes, expected.mMaxUsedBytes) << "step " << step;
    EXPECT_EQ(actual.mBlockCount, expected.mBlockCount) << "step " << step;
    EXPECT_EQ(actual.mMaxBlockCount, expected.mMaxBlockCount) << "step " << step;
    EXPECT_EQ(actual.mAllocCount, expected.mAllocCount) << "step " << step;
    EXPECT_EQ(actual.mFreeCount, expected.mFreeCount) << "step " << step;
    EXPECT_EQ(actual.mReallocCount, expected.mReallocCount) << "step " << step;
    EXPECT_EQ(actual.mSetUserDataCount, expected.mSetUserDataCount) << "step " << step;
    EXPECT_EQ(actual.mGetUserDataCount, expected.mGetUserDataCount) << "step " << step;
    EXPECT_EQ(actual.mFlags, expected.mFlags) << "step " << step;
}

TEST(MemGlobalStats, MatchesOneOperationAtATimeBooking) {
    ASSERT_TRUE(AddPool(kStatsSystem, "StatsSystem", -1, 0, -1, -1, -1, 0, -1, 0xFFFFFFFFu));
    ASSERT_TRUE(AddPool(kStatsArena, "StatsArena", -1, 16384, POOL_DEBUG, -1, -1, 0, -1, 0xFFFFFFFFu));
    const int pools[] = {POOL_DEBUG, POOL_SYSTEM, POOL_DEFAULT, kStatsSystem, kStatsArena};

    // The fixed seed gives the same draws on every run, so a reported step can be reached again.
    std::mt19937 random(52);
    std::vector<void*> live;
    // Starts from the current record, since this process may already have booked operations.
    CGlobalModel model(GetMemoryStatistics(GLOBAL_STATS));
    int inPlaceFailures = 0;
    for (int step = 0; step < 4000; ++step) {
        // Allocations get 38 of 100 draws and frees 30, so the live set tends to grow and press on
        // the 16384-byte arena.
        const uint32_t action = random() % 100;
        const TRecords before = Snapshot();
        bool failedInPlace = false;
        if (action < 2) {
            ResetMemoryStatisticsMax();
            model.Reset();
        } else if (action < 40 || live.empty()) {
            const uint32_t size = random() % 3 == 0 ? random() % 6000 : random() % 200;
            // Null is a valid outcome; the step is still booked from the snapshots.
            if (void* block = Alloc(size, pools[random() % 5])) {
                live.push_back(block);
            }
        } else if (action < 70) {
            const size_t index = random() % live.size();
            Free(live[index]);
            // Order in the list has no meaning, so the last entry fills the gap.
            live[index] = live.back();
            live.pop_back();
        } else if (action < 90) {
            const size_t index = random() % live.size();
            void* block = live[index];
            // Half of them in place: the pool the block already lives in.
            const int owner = GetPoolIDFromPtr(block);
            const int pool = random() % 2 == 0 ? owner : pools[random() % 5];
            const uint32_t size = random() % 4 == 0 ? random() % 12000 : random() % 300;
            if (void* moved = Realloc(block, size, pool)) {
                // A block of pool 28 asked to stay in 28 but returned in another pool counts as a
                // failed in-place attempt. Book compares only counters and peaks, so it has to be
                // told.
                failedInPlace = pool == owner && GetPoolIDFromPtr(moved) != owner;
                live[index] = moved;
            }
        } else if (action < 95) {
            // The address is just a handy value; the test checks the call count, not what is
            // stored.
            SetUserData(live[random() % live.size()], &live);
        } else {
            GetUserData(live[random() % live.size()]);
        }
        inPlaceFailures += failedInPlace ? 1 : 0;
        // A reset has already gone into the model through Reset.
        if (action >= 2) {
            model.Book(before, Snapshot(), failedInPlace);
        }
        ExpectSameRecord(model.Global(), GetMemoryStatistics(GLOBAL_STATS), step);
        // The model is cumulative, so one mismatch would repeat at each later step. Leaving by
        // break still reaches the frees below.
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    // Without such a case the flag comparison would pass untested.
    EXPECT_GT(inPlaceFailures, 0) << "the arena ran out under a reallocation";
    for (void* block : live) {
        Free(block);
    }
}

}  // namespace
