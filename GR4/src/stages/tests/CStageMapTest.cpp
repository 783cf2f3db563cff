/*
 * Checks the stage map through its public calls: which slot a box takes, which stage a point
 * belongs to, and which listener calls each rise of alertness makes. A recording listener turns
 * the callbacks into strings, so the expectations cover their order as well as their content. The
 * fixture's three-stage map serves the simple cases, while the others build their own maps with
 * gaps, second boxes or no listener. The last test compares the box test with a separate double
 * precision computation on random boxes.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "stages/CStageMap.h"

namespace {

using vdl::GPosQuat;
using vdl::GVec3;
using vdl::GR4::CStageMap;
using vdl::numeric::TQuaternion;

// Keeps the calls in arrival order. Tests clear mCalls between steps when they need to show that a
// later step reports nothing.
class RecordingListener : public CStageMap::ICallbacks {
public:
    void OnStageAwaken(uint32_t stage) override { mCalls.push_back("awaken " + std::to_string(stage)); }
    void OnStageAlerted(uint32_t stage) override { mCalls.push_back("alerted " + std::to_string(stage)); }
    std::vector<std::string> mCalls;
};

// The quaternion takes its w last, so (0, 0, 0, 1) is no rotation.
GPosQuat<float> At(float x) { return GPosQuat<float>(GVec3<float>(x, 0.0f, 0.0f), TQuaternion<float>(0, 0, 0, 1)); }

// Stages 1, 2, 3 side by side along x: boxes of half size 5 centred at 0, 10, 20.
class StageMapTest : public ::testing::Test {
protected:
    // The x half size of 4.9 leaves a strip between neighbours (stage 1 ends at 4.9, stage 2
    // begins at 5.1), so no point lies in two boxes. Numbering from 1 leaves slot 0 as a gap,
    // which makes four slots in all.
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
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(Alertness(), (std::vector<int32_t>{1, 2, 2})) << "stage 1 stays as it was";
    EXPECT_EQ(mListener.mCalls, (std::vector<std::string>{"awaken 2", "awaken 3"}));
    mListener.mCalls.clear();
    // Box 2 is awake and still holds the point, so the call gets as far as WakeSlot(3), which
    // stops because slot 3 is no longer at 1.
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
    // Stage 1 is at 3, so just the wake of slot 2 is tried, and that slot is already at 2. The
    // numbers -1 and 7 find no slot among the four.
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
    // Stage 2 is already awake, so the rise to 3 reports the alert without a second awaken.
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
    // The offset from the centre is (3.5, 0, 0.5). In the box's axes its sizes are 0.5 along x and
    // 3.5 along z, within 1 and 4.
    EXPECT_EQ(map.GetStageIndex(GVec3<float>(12.5f, 0.0f, 0.5f)), 11) << "inside only when turned";
    // Here the offset of 3.5 along world z falls on the local x axis, where the half size is 1.
    EXPECT_FALSE(CStageMap::Holds(*map.GetStage(11), GVec3<float>(9.0f, 0.0f, 3.5f))) << "inside only when not turned";
    EXPECT_EQ(map.GetStageIndex(GVec3<float>(0.0f, 0.0f, 0.0f)), 11) << "outside every box: the nearest centre";
    // Stage 11 on an empty map creates the gaps 0 to 10 before its own slot.
    EXPECT_EQ(map.GetStageCount(), 12u);
    EXPECT_EQ(map.GetStageAlertness(5), 0) << "a gap slot holds no stage";
    EXPECT_EQ(mMap.GetStageIndex(GVec3<float>(19.0f, 0.0f, 0.0f)), 3);
}

TEST(StageMap, NumbersBeyondTheMapReadAsleepAndHugeNumbersAreRefused) {
    CStageMap map;
    EXPECT_EQ(map.GetStageAlertness(0), 1);
    EXPECT_EQ(map.GetStageAlertness(-1), 1);
    EXPECT_EQ(map.GetStageAlertness(300), 1);
    // The highest accepted number fills the map to 256 slots; the two refused calls after it must
    // leave that count alone.
    EXPECT_TRUE(map.AddStage(CStageMap::kMaxStage, GPosQuat<float>(), GVec3<float>(1, 1, 1)));
    EXPECT_FALSE(map.AddStage(4000000000u, GPosQuat<float>(), GVec3<float>(1, 1, 1)));
    EXPECT_FALSE(map.AddStage(CStageMap::kMaxStage + 1, GPosQuat<float>(), GVec3<float>(1, 1, 1)));
    EXPECT_EQ(map.GetStageCount(), CStageMap::kMaxStage + 1);
    // No listener: waking still works.
    map.CheckEnterStage(GVec3<float>(0, 0, 0));
    // Stage 255 sits in the last slot, so this entry also covers WakeSlot being handed an index
    // past the end.
    EXPECT_EQ(map.GetStageAlertness(int32_t(CStageMap::kMaxStage)), 2);
}

TEST_F(StageMapTest, LivingEnemyCountersAreClearedAndCounted) {
    mMap.AddAliveAIToStage(2);
    mMap.AddAliveAIToStage(2);
    // Numbers without a slot are dropped, so the count for stage 2 stays at the two calls above.
    mMap.AddAliveAIToStage(-1);
    mMap.AddAliveAIToStage(9);
    EXPECT_EQ(mMap.GetStage(2)->mAliveEnemies, 2u);
    mMap.ClearAliveAIInStages();
    EXPECT_EQ(mMap.GetStage(2)->mAliveEnemies, 0u);
    EXPECT_EQ(mMap.GetStage(9), nullptr);
}

GPosQuat<float> AtXY(float x, float y) {
    return GPosQuat<float>(GVec3<float>(x, y, 0.0f), TQuaternion<float>(0, 0, 0, 1));
}

TEST(StageMap, GapsSecondBoxesAndTheNearestStage) {
    const GVec3<float> half(1.0f, 1.0f, 1.0f);
    {
        // Stages 0, 1 and 3 along x: slot 2 is a gap.
        CStageMap map;
        RecordingListener listener;
        map.SetListener(&listener);
        for (uint32_t s : {0u, 1u, 3u}) {
            ASSERT_TRUE(map.AddStage(s, AtXY(10.0f * float(s), 0.0f), half));
        }
        EXPECT_EQ(map.GetStageCount(), 4u);
        EXPECT_EQ(map.GetStageAlertness(2), 0);
        EXPECT_FALSE(map.GetStage(2)->mDefined);
        // The centres of stages 1 and 3 are both 10 away, and the lower slot wins. One unit
        // further on, the distances are 11 and 9, so stage 3 is nearer.
        EXPECT_EQ(map.GetStageIndex(GVec3<float>(20.0f, 0.0f, 0.0f)), 1) << "the gap is never nearest (tie: 1)";
        EXPECT_EQ(map.GetStageIndex(GVec3<float>(21.0f, 0.0f, 0.0f)), 3);
        EXPECT_EQ(map.GetStageIndex(GVec3<float>(-5.0f, 0.0f, 0.0f)), 0);
        map.CheckEnterStage(GVec3<float>(10.0f, 0.0f, 0.0f));
        // The gap is refused because its slot is not defined, although its alertness of 0 is below
        // 3.
        map.SetStageAlertness(3, 2);
        map.EntityAlerted(1);
        EXPECT_EQ(listener.mCalls, (std::vector<std::string>{"awaken 1", "alerted 1"}))
            << "stage 1 wakes; the gap after it is never reported";
        EXPECT_EQ(map.GetStageAlertness(2), 0);
    }
    {
        // Stages 0 to 5, then a second box of stage 4 far away along y.
        CStageMap map;
        RecordingListener listener;
        map.SetListener(&listener);
        for (uint32_t s = 0; s < 6; ++s) {
            ASSERT_TRUE(map.AddStage(s, AtXY(10.0f * float(s), 0.0f), half));
        }
        // Slot 4 is occupied, so this box is appended as slot 6 and carries number 4.
        ASSERT_TRUE(map.AddStage(4, AtXY(0.0f, 50.0f), half));
        ASSERT_EQ(map.GetStageCount(), 7u);
        EXPECT_EQ(map.GetStage(6)->mNumber, 4u);
        EXPECT_EQ(map.GetStage(4)->mPose.mPos.x, 40.0f) << "the first box keeps its slot";
        EXPECT_EQ(map.GetStageIndex(GVec3<float>(0.5f, 50.0f, 0.0f)), 4);
        // The second box's centre is 5 away, the centre of stage 0 is 45 away. The result is the
        // stage number, not slot 6.
        EXPECT_EQ(map.GetStageIndex(GVec3<float>(0.0f, 45.0f, 0.0f)), 4) << "nearest: the second box";
        // The point is held by slot 6 alone, yet the rise is stored in slot 4, and the next stage
        // is 5 because it is counted from the number.
        map.CheckEnterStage(GVec3<float>(0.0f, 50.5f, 0.0f));
        EXPECT_EQ(listener.mCalls, (std::vector<std::string>{"awaken 4", "awaken 5"}));
        EXPECT_EQ(map.GetStageAlertness(4), 2);
        EXPECT_EQ(map.GetStageAlertness(5), 2);
        // A gap filled later takes its own slot.
        CStageMap gaps;
        ASSERT_TRUE(gaps.AddStage(3, AtXY(0.0f, 0.0f), half));
        // Slot 1 exists as a gap since stage 3 was added, so the box goes there and the count
        // stays 4.
        ASSERT_TRUE(gaps.AddStage(1, AtXY(5.0f, 0.0f), half));
        EXPECT_EQ(gaps.GetStageCount(), 4u);
        EXPECT_EQ(gaps.GetStage(1)->mNumber, 1u);
        EXPECT_EQ(gaps.GetStageAlertness(1), 1);
    }
    {
        // Equal distances: the lower slot wins; no stage at all: -1.
        CStageMap map;
        EXPECT_EQ(map.GetStageIndex(GVec3<float>(0.0f, 0.0f, 0.0f)), -1);
        ASSERT_TRUE(map.AddStage(7, AtXY(4.0f, 0.0f), half));
        // Stage 7 is added first and made slot 2 as a gap, so slot order, not the order of adding,
        // has to settle the tie below.
        ASSERT_TRUE(map.AddStage(2, AtXY(-4.0f, 0.0f), half));
        ASSERT_TRUE(map.AddStage(2, AtXY(0.0f, 3.0f), half));
        // Both centres at y = 0 are sqrt(16 + 4), about 4.47, away, and the second box of stage 2
        // is 5 away.
        EXPECT_EQ(map.GetStageIndex(GVec3<float>(0.0f, -2.0f, 0.0f)), 2) << "slot 2 before slot 7";
        // That box begins at y = 2, so the point is outside it, but its centre is 1.6 away against
        // about 4.24 for the others.
        EXPECT_EQ(map.GetStageIndex(GVec3<float>(0.0f, 1.4f, 0.0f)), 2) << "the later box is strictly nearer";
        EXPECT_EQ(map.GetStageIndex(GVec3<float>(2.0f, -0.1f, 0.0f)), 7);
    }
}

// Each row runs its operations on a fresh map of four stages centred at x = 0, 10, 20 and 30, then
// compares the full list of calls and the final alertness. A new rule for raising a stage can be
// covered by adding a row.
TEST(StageMap, ListenerCallsOfEveryRise) {
    using TOps = std::function<void(CStageMap&)>;
    const struct {
        const char* name;
        TOps ops;
        std::vector<std::string> calls;
        std::vector<int32_t> alertness;  // stages 0 to 3 afterwards
    } cases[] = {
        {"entering stage 2 wakes 2 then 3, once",
         [](CStageMap& m) {
             m.CheckEnterStage(GVec3<float>(20, 0, 0));
             m.CheckEnterStage(GVec3<float>(20, 0, 0));
         },
         {"awaken 2", "awaken 3"},
         {1, 1, 2, 2}},
        {"an enemy of sleeping stage 1 alerts it and wakes 2",
         [](CStageMap& m) { m.EntityAlerted(1); },
         {"awaken 1", "alerted 1", "awaken 2"},
         {1, 3, 2, 1}},
        {"an enemy of an awake stage: only alerted; the awake next stage stays",
         [](CStageMap& m) {
             m.CheckEnterStage(GVec3<float>(10, 0, 0));
             // Entering has already woken stages 1 and 2, so this adds the alert of 1 and finds
             // nothing to wake in slot 2.
             m.EntityAlerted(1);
         },
         {"awaken 1", "awaken 2", "alerted 1"},
         {1, 3, 2, 1}},
        {"an enemy of an alerted stage still wakes the next",
         [](CStageMap& m) {
             m.SetStageAlertness(3, 0);
             // Stage 0 is at 3 from the direct call, which left stage 1 asleep; this call skips
             // the alert and wakes stage 1.
             m.EntityAlerted(0);
             m.AlertStage(-1, true);
             m.AlertStage(9, true);
         },
         {"awaken 0", "alerted 0", "awaken 1"},
         {3, 2, 1, 1}},
        {"a direct alert of a sleeping and of an awake stage; never the next",
         [](CStageMap& m) {
             m.SetStageAlertness(3, 1);
             // Stage 3 rises in two steps here, so its awaken comes from this call and its alert
             // from the next. Stage 2 stays at 1 although stage 1 was alerted.
             m.SetStageAlertness(2, 3);
             m.SetStageAlertness(3, 3);
         },
         {"awaken 1", "alerted 1", "awaken 3", "alerted 3"},
         {1, 3, 1, 3}},
        {"alertness never falls and repeats say nothing",
         [](CStageMap& m) {
             m.SetStageAlertness(3, 2);
             m.SetStageAlertness(2, 2);
             m.SetStageAlertness(1, 2);
             m.SetStageAlertness(3, 2);
             // The map has slots 0 to 3, so number 4 finds nothing and reports nothing.
             m.SetStageAlertness(3, 4);
         },
         {"awaken 2", "alerted 2"},
         {1, 1, 3, 1}},
        {"an alerted stage's box is skipped on entry",
         [](CStageMap& m) {
             m.SetStageAlertness(3, 1);
             // The skip covers the following stage as well: stage 2 remains at 1 after this entry.
             m.CheckEnterStage(GVec3<float>(10, 0, 0));
         },
         {"awaken 1", "alerted 1"},
         {1, 3, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStageMap map;
        RecordingListener listener;
        map.SetListener(&listener);
        for (uint32_t s = 0; s < 4; ++s) {
            ASSERT_TRUE(map.AddStage(s, AtXY(10.0f * float(s), 0.0f), GVec3<float>(4.0f, 4.0f, 4.0f)));
        }
        c.ops(map);
        EXPECT_EQ(listener.mCalls, c.calls);
        EXPECT_EQ((std::vector<int32_t>{map.GetStageAlertness(0), map.GetStageAlertness(1), map.GetStageAlertness(2),
                                        map.GetStageAlertness(3)}),
                  c.alertness);
    }
}

// The expected answer comes from a rotation matrix in double precision, so it shares no arithmetic
// with the quaternion path in Holds. The fixed seed gives the generator the same sequence on each
// run.
TEST(StageMap, BoxTestEqualsADoublePrecisionBruteForce) {
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> size(0.1, 6.0);
    int inside = 0, outside = 0;
    for (int b = 0; b < 300; ++b) {
        Eigen::Quaterniond q(unit(rng), unit(rng), unit(rng), unit(rng));
        // Normalising a very short quaternion would magnify its rounding, so such draws are
        // dropped. The rest must be normalised, as Holds relies on a unit rotation.
        if (q.norm() < 0.1) {
            continue;
        }
        q.normalize();
        const Eigen::Vector3d centre(10 * unit(rng), 10 * unit(rng), 10 * unit(rng));
        const Eigen::Vector3d half(size(rng), size(rng), size(rng));
        CStageMap::TStage stage;
        stage.mAlertness = 1;
        stage.mDefined = true;
        // The components are passed by name because Eigen's four-number constructor takes w first,
        // while TQuaternion takes it last.
        stage.mPose = GPosQuat<float>(GVec3<float>(float(centre.x()), float(centre.y()), float(centre.z())),
                                      TQuaternion<float>(float(q.x()), float(q.y()), float(q.z()), float(q.w())));
        stage.mHalfSize = GVec3<float>(float(half.x()), float(half.y()), float(half.z()));
        const Eigen::Matrix3d axes = q.toRotationMatrix();
        for (int p = 0; p < 200; ++p) {
            // Offsets reach 8 on each axis against half sizes of 0.1 to 6, so points fall on both
            // sides of the faces.
            const Eigen::Vector3d point = centre + Eigen::Vector3d(8 * unit(rng), 8 * unit(rng), 8 * unit(rng));
            // The columns of the rotation are the box's axes.
            const Eigen::Vector3d local = axes.transpose() * (point - centre);
            double margin = 1e300;
            bool holds = true;
            for (int k = 0; k < 3; ++k) {
                // Keeps the smallest distance to a face plane over the three axes: local x of
                // 2.9995 against a half size of 3 gives 0.0005, and the point is left out.
                margin = std::min(margin, std::fabs(std::fabs(local[k]) - half[k]));
                holds = holds && std::fabs(local[k]) <= half[k];
            }
            if (margin < 1e-3) {
                continue;  // too near a face for single precision to agree
            }
            const GVec3<float> pf(float(point.x()), float(point.y()), float(point.z()));
            ASSERT_EQ(CStageMap::Holds(stage, pf), holds) << "box " << b << " point " << p;
            (holds ? inside : outside) += 1;
        }
    }
    // Guards against a run that proves little, where the skips or the chosen ranges leave hardly
    // any points of one kind.
    EXPECT_GT(inside, 1000);
    EXPECT_GT(outside, 1000);
}

}  // namespace
