// The deferred adds of a statistics hold against a plain model: random runs
// of nested holds, stray releases and adds, with the statistics made by the
// first amount that reaches them.
#include <gtest/gtest.h>

#include <random>

#include "krt/ptable/CPropHolder.h"
#include "krt/stats/CStatAddHold.h"
#include "krt/stats/Stats.h"

namespace {

using namespace vdl::krt;

class CStatAddHoldTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PropRegistryInit());
        ASSERT_TRUE(Stats_Init());
    }
    void TearDown() override {
        Stats_End();
        PropRegistryEnd();
    }
};

// Creates "hold"/"a" and "hold"/"b" at its first call, like a use site's
// resolver; counts its calls.
struct TCreatingIds {
    int* mCalls;
    const uint32_t* operator()() const {
        ++*mCalls;
        if (mIds[0] == STAT_NONE) {
            mIds[0] = Stats_FindOrCreate<int>("hold", "a");
            mIds[1] = Stats_FindOrCreate<int>("hold", "b");
        }
        return mIds;
    }
    mutable uint32_t mIds[2] = {STAT_NONE, STAT_NONE};
};

TEST_F(CStatAddHoldTest, RandomRunsMatchThePlainSums) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        Stats_End();
        ASSERT_TRUE(Stats_Init());
        std::mt19937 random(seed);
        CStatAddHold<2> hold;
        int calls = 0;
        const TCreatingIds ids{&calls};
        // The model: hold depth, sums since the outermost hold, values reached.
        int depth = 0, expectedCalls = 0;
        int pending[2] = {0, 0}, reached[2] = {0, 0};
        bool created = false;
        for (int step = 0; step < 200; ++step) {
            const int op = std::uniform_int_distribution<int>(0, 5)(random);
            if (op == 0) {
                hold.Hold();
                ++depth;
            } else if (op == 1) {
                // Also a release that follows no hold.
                hold.Release(ids);
                if (depth > 0 && --depth == 0 && (pending[0] != 0 || pending[1] != 0)) {
                    for (int i = 0; i < 2; ++i) reached[i] += pending[i];
                    pending[0] = pending[1] = 0;
                    created = true;
                    ++expectedCalls;
                }
            } else {
                // Zero amounts included: outside a hold they reach the statistics too.
                std::uniform_int_distribution<int> amount(-2, 3);
                const int amounts[2] = {amount(random) * (op == 2 ? 0 : 1), amount(random)};
                hold.Add(ids, amounts);
                if (depth > 0) {
                    for (int i = 0; i < 2; ++i) pending[i] += amounts[i];
                } else {
                    for (int i = 0; i < 2; ++i) reached[i] += amounts[i];
                    created = true;
                    ++expectedCalls;
                }
            }
            ASSERT_EQ(Stats_Exists<int>("hold", "a"), created)
                << "step " << step << ": the statistics exist once an amount reached them, never by a hold alone";
            ASSERT_EQ(calls, expectedCalls) << "step " << step << ": ids resolved only when amounts reach them";
            if (created) {
                ASSERT_EQ(stat_get<int>(ids.mIds[0]), reached[0]) << "step " << step;
                ASSERT_EQ(stat_get<int>(ids.mIds[1]), reached[1]) << "step " << step;
            }
        }
    }
}

TEST_F(CStatAddHoldTest, NestedHoldsReachTheStatisticAtTheOutermostRelease) {
    CStatAddHold<1> hold;
    int calls = 0;
    const TCreatingIds ids{&calls};
    hold.Release(ids);
    hold.Hold();
    hold.Release(ids);
    EXPECT_FALSE(Stats_Exists<int>("hold", "a")) << "a hold alone, and a stray release, create nothing";
    const int one = 1;
    hold.Hold();
    hold.Hold();
    hold.Add(ids, &one);
    hold.Release(ids);
    hold.Add(ids, &one);
    EXPECT_FALSE(Stats_Exists<int>("hold", "a")) << "the outer hold still defers";
    hold.Release(ids);
    ASSERT_TRUE(Stats_Exists<int>("hold", "a"));
    EXPECT_EQ(stat_get<int>(ids.mIds[0]), 2);
    EXPECT_EQ(calls, 1) << "one update for the whole held run";
    hold.Release(ids);
    hold.Add(ids, &one);
    EXPECT_EQ(stat_get<int>(ids.mIds[0]), 3) << "after a stray release an add reaches the statistic at once";
}

}  // namespace
