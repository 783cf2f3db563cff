#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GR4/stages/CStageMap.h"

namespace {

using vdl::GPosQuat;
using vdl::GVec3;
using vdl::GR4::CStageMap;
using vdl::numeric::TQuaternion;

class RecordingListener : public CStageMap::ICallbacks {
public:
    void OnStageAwaken(uint32_t stage) override { mCalls.push_back("awaken " + std::to_string(stage)); }
    void OnStageAlerted(uint32_t stage) override { mCalls.push_back("alerted " + std::to_string(stage)); }
    std::vector<std::string> mCalls;
};

GPosQuat<float> At(float x) { return GPosQuat<float>(GVec3<float>(x, 0.0f, 0.0f), TQuaternion<float>(0, 0, 0, 1)); }

// Stages 1, 2, 3 side by side along x: boxes of half size 5 centred at 0, 10, 20.
class StageMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        mMap.SetListener(&mListener);
        for (uint32_t s = 1; s <= 3; ++s) {
            ASSERT_TRUE(mMap.AddStage(s, At(10.0f * float(s - 1)), GVec3<float>(4.9f, 5.0f, 5.0f)));
        }
    }
    std::vector<int32_t> Alertness() const {
        return {mMap.GetStageAlertness(1), mMap.GetStageAlertness(2), mMap.GetStageAlertness(3)};
    }
    CStageMap mMap;
    RecordingListener mListener;
};

TEST_F(StageMapTest, EnteringAStageWakesItAndTheNextOneOnce) {
    mMap.CheckEnterStage(GVec3<float>(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(Alertness(), (std::vector<int32_t>{1, 2, 2})) << "stage 1 stays as it was";
    EXPECT_EQ(mListener.mCalls, (std::vector<std::string>{"awaken 2", "awaken 3"}));
    mListener.mCalls.clear();
    mMap.CheckEnterStage(GVec3<float>(10.0f, 0.0f, 0.0f));
    EXPECT_TRUE(mListener.mCalls.empty()) << "a stage wakes once";
    // Outside every box: nothing.
    mMap.CheckEnterStage(GVec3<float>(100.0f, 0.0f, 0.0f));
    EXPECT_TRUE(mListener.mCalls.empty());
}

TEST_F(StageMapTest, AlertedEnemyAlertsItsStageAndWakesTheNext) {
    mMap.EntityAlerted(1);
    EXPECT_EQ(Alertness(), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(mListener.mCalls, (std::vector<std::string>{"awaken 1", "alerted 1", "awaken 2"}));
    mListener.mCalls.clear();
    mMap.EntityAlerted(1);
    mMap.EntityAlerted(-1);
    mMap.EntityAlerted(7);
    EXPECT_TRUE(mListener.mCalls.empty()) << "alerted once; -1 and unknown stages do nothing";
    // An alerted stage is not woken by the player entering it, nor lowered.
    mMap.CheckEnterStage(GVec3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Alertness(), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_TRUE(mListener.mCalls.empty());
    mMap.SetStageAlertness(1, 2);
    EXPECT_EQ(mMap.GetStageAlertness(2), 2) << "alertness never decreases";
    mMap.SetStageAlertness(3, 2);
    EXPECT_EQ(mListener.mCalls, (std::vector<std::string>{"alerted 2"}));
}

TEST_F(StageMapTest, StageLookupUsesTheOrientedBox) {
    // A box half-turned about y (90 degrees), centred at x = 9 with half sizes
    // (1, 1, 4): its local z runs along world x, so it covers x in [5, 13] and
    // z in [-1, 1] (unturned it would cover x in [8, 10] and z in [-4, 4]).
    CStageMap map;
    const float h = std::sqrt(0.5f);
    ASSERT_TRUE(map.AddStage(11, GPosQuat<float>(GVec3<float>(9, 0, 0), TQuaternion<float>(0, h, 0, h)),
                             GVec3<float>(1.0f, 1.0f, 4.0f)));
    EXPECT_EQ(map.GetStageIndex(GVec3<float>(12.5f, 0.0f, 0.5f)), 11) << "inside only when turned";
    EXPECT_EQ(map.GetStageIndex(GVec3<float>(9.0f, 0.0f, 3.5f)), -1) << "inside only when not turned";
    EXPECT_EQ(map.GetStageIndex(GVec3<float>(0.0f, 0.0f, 0.0f)), -1) << "gap records hold nothing";
    EXPECT_EQ(map.GetStageCount(), 12u);
    EXPECT_EQ(map.GetStageAlertness(5), 1) << "a gap record sleeps";
    EXPECT_EQ(mMap.GetStageIndex(GVec3<float>(19.0f, 0.0f, 0.0f)), 3);
}

TEST(StageMap, NumbersBeyondTheMapReadAsleepAndHugeNumbersAreRefused) {
    CStageMap map;
    EXPECT_EQ(map.GetStageAlertness(0), 1);
    EXPECT_EQ(map.GetStageAlertness(-1), 1);
    EXPECT_EQ(map.GetStageAlertness(300), 1);
    EXPECT_TRUE(map.AddStage(CStageMap::kMaxStage, GPosQuat<float>(), GVec3<float>(1, 1, 1)));
    EXPECT_FALSE(map.AddStage(4000000000u, GPosQuat<float>(), GVec3<float>(1, 1, 1)));
    EXPECT_FALSE(map.AddStage(CStageMap::kMaxStage + 1, GPosQuat<float>(), GVec3<float>(1, 1, 1)));
    EXPECT_EQ(map.GetStageCount(), CStageMap::kMaxStage + 1);
    // No listener: waking still works.
    map.CheckEnterStage(GVec3<float>(0, 0, 0));
    EXPECT_EQ(map.GetStageAlertness(int32_t(CStageMap::kMaxStage)), 2);
}

TEST_F(StageMapTest, LivingEnemyCountersAreClearedAndCounted) {
    mMap.AddAliveAIToStage(2);
    mMap.AddAliveAIToStage(2);
    mMap.AddAliveAIToStage(-1);
    mMap.AddAliveAIToStage(9);
    EXPECT_EQ(mMap.GetStage(2)->mAliveEnemies, 2u);
    mMap.ClearAliveAIInStages();
    EXPECT_EQ(mMap.GetStage(2)->mAliveEnemies, 0u);
    EXPECT_EQ(mMap.GetStage(9), nullptr);
}

}  // namespace
