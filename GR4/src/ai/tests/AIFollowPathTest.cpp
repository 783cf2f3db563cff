// The follow-path state's kinds under the scripted animator, each a golden
// trace: a soldier running along a path into cover, shooting on the way and
// playing the path's animations; the destination evaluators choosing the
// next cover; a patrol; a driver on motor paths; an ally ordered along the
// ally areas to a named cover.
#include <gtest/gtest.h>

#include "AIHarness.h"

namespace {

using namespace aitest;

TArea* Area(AIRun& run, EAreaType type, const char* name, float x, float y, float halfHeight = 0.5f) {
    return run.mLevel.mMap.AddArea(type, TLogicStr(name), At(x, y, halfHeight), GVec3<float>(0.5f, 1.5f, halfHeight));
}

TEST(AIFollowPath, RunsIntoCoverShootingAndPlayingThePathsAnimations) {
    AIRun run;
    run.Soldier(At(0, 0));
    run.Player(At(20, 4));
    CLogicMap& map = run.mLevel.mMap;
    Area(run, AREA_COVER, "cover_near", 8, 0)->shootPosFlags = SHOOT_POS_CROUCH_CENTER;
    Area(run, AREA_COVER, "cover_far", 40, 0);
    ASSERT_TRUE(map.AddPath(TLogicStr("line_2cover_near"), {GVec3<float>(0, 0, 0), GVec3<float>(8, 0, 0)}));
    map.NotifyParsingFinished();
    TPath* path = map.FindPath(TLogicStr("line_2cover_near"), PATH_TO_COVER);
    ASSERT_NE(path, nullptr);
    path->animations.push_back(TPathAnimation{TLogicStr("wave"), 0.0f, 1.0f});
    path->animations.push_back(TPathAnimation{TLogicStr("duck"), 0.5f, 1.0f});
    run.Load(
        "{ .states { .run { .type follow_path .params { .type cover .shoot_prob 1 .wait_time [ 0.5 0. ]"
        " .shoot_time [ 0.3 0. ] } } } .initial_state run }");
    run.Run(60);
    run.ExpectTrace("follow_cover");
    const CAIFollowPathState* follow = run.State<CAIFollowPathState>("run");
    EXPECT_EQ(follow->mEvaluators.size(), 5u) << "the cover defaults";
    EXPECT_TRUE(follow->mFinished);
    EXPECT_TRUE(run.mSoldier.GetAwareness().GetInsideCoverArea());
    EXPECT_EQ(run.Count("PlayAnimation(wave)"), 1u);
    EXPECT_EQ(run.Count("PlayAnimation(duck)"), 1u);
    EXPECT_EQ(run.FirstTick("AimAt"), 17u) << "0.5 s of wait and a tick for the sight";
    EXPECT_EQ(run.Count("AimAt"), 9u + 2u)
        << "a 0.3 s burst, 0.5 s of wait, a tick for a fresh sight, then 2 ticks before the cover";
    EXPECT_EQ(run.Count("SetSpeed(0.1800)"), 1u) << "runs at 5.4 a second";
}

// From a cover, the cover-to-cover paths are scored: an occupied cover is
// rejected and the free one taken.
TEST(AIFollowPath, EvaluatorsChooseTheNextCover) {
    AIRun run;
    run.Soldier(At(0, 0));
    run.Player(At(4, 20));
    CLogicMap& map = run.mLevel.mMap;
    Area(run, AREA_COVER, "cover_here", 0, 0);
    TArea* taken = Area(run, AREA_COVER, "cover_taken", 6, 0);
    TArea* free = Area(run, AREA_COVER, "cover_free", 0, 6);
    free->shootPosFlags = SHOOT_POS_CROUCH_CENTER;
    ASSERT_TRUE(map.AddPath(TLogicStr("line_cover2cover_a"), {GVec3<float>(0, 0, 0), GVec3<float>(6, 0, 0)}));
    ASSERT_TRUE(map.AddPath(TLogicStr("line_cover2cover_b"), {GVec3<float>(0, 0, 0), GVec3<float>(0, 6, 0)}));
    map.NotifyParsingFinished();
    map.MarkOccupiedArea(taken, 1000, TLogicStr("someone"));
    run.Load(
        "{ .states { .move { .type follow_path .params { .type cover .eval_dst { .area_occupied [ ]"
        " .same_as_origin [ ] } .shoot_prob 0 } } } .initial_state move }");
    run.Run(45);
    run.ExpectTrace("follow_cover_evaluators");
    EXPECT_EQ(run.mNav.GetCurrentDestinationArea(), free);
    EXPECT_TRUE(run.State<CAIFollowPathState>("move")->mFinished);
    EXPECT_EQ(run.Count("AimAt"), 0u) << "shoot_prob 0 and no shot heard";

    // Both free: the path listed first wins.
    map.mOccupiedAreas.clear();
    CAIFollowPathState* move = run.State<CAIFollowPathState>("move");
    EXPECT_EQ(move->SelectNextDstArea(run.mSoldier.GetAwareness(), map.FindArea(TLogicStr("cover_here")), AREA_COVER),
              taken);
}

// A soldier holding a cover marks it taken while he lives there; his corpse
// marks nothing, so that the next soldier may take the cover he died in.
TEST(AIFollowPath, TheCoverASoldierDiedInIsFreeForTheNext) {
    AIRun run;
    run.Soldier(At(0, 0));
    CLogicMap& map = run.mLevel.mMap;
    TArea* cover = Area(run, AREA_COVER, "cover_here", 0, 0);
    map.NotifyParsingFinished();
    const TLogicStr next("next_soldier");
    // The level's logic map runs down the marks each tick.
    run.mBefore = [&map](uint32_t) { map.Update(GVec3<float>(0.0f, 0.0f, 0.0f)); };
    run.Load("{ .states { .hold { .type idle } } .initial_state hold }");
    run.Run(2);
    EXPECT_FALSE(map.IsCoverAreaAvailable(cover, next)) << "taken while he holds it";
    run.Load("{ .states { .dead { .type corpse } } .initial_state dead }");
    run.Run(12);
    EXPECT_TRUE(map.IsCoverAreaAvailable(cover, next)) << "free once his mark ran out";
}

TEST(AIFollowPath, PatrolWalksToTheNextPatrolArea) {
    AIRun run;
    run.Soldier(At(0, 0));
    run.Player(At(0, 30));
    CLogicMap& map = run.mLevel.mMap;
    Area(run, AREA_PATROL, "patrol_a", 0, 0, 1.0f);
    Area(run, AREA_PATROL, "patrol_b", 0, -5, 1.0f);
    ASSERT_TRUE(map.AddPath(TLogicStr("line_patrol_ab"), {GVec3<float>(0, 0, 0), GVec3<float>(0, -5, 0)}));
    map.NotifyParsingFinished();
    run.mWalker->mSpeedFactor = 1.0f;
    run.Load("{ .states { .walk { .type follow_path .params { .type patrol } } } .initial_state walk }");
    run.mVisible = false;
    run.Run(55);
    run.ExpectTrace("follow_patrol");
    EXPECT_TRUE(run.State<CAIFollowPathState>("walk")->mFinished);
    EXPECT_EQ(run.mSoldier.GetAwareness().GetVisibilityRequest().name, TEntityName("player")) << "it watches";
}

TEST(AIFollowPath, DriverFollowsTheMotorPaths) {
    AIRun run;
    run.Soldier(At(0, 0));
    CEntity carrier = run.NewEntity(eEntityPickupItem, "jeep", At(0, 0));
    dtl::CRefPtr<CVehicle> jeep(new CVehicle());
    jeep->mOwner = carrier;
    carrier.GetState().SetVehicle(jeep.Get());
    run.mSoldier.GetState().SetVehicle(jeep.Get());
    CLogicMap& map = run.mLevel.mMap;
    Area(run, AREA_MOTOR, "motor_a", 0, 0, 1.0f);
    Area(run, AREA_MOTOR, "motor_b", 12, 0, 1.0f);
    ASSERT_TRUE(map.AddPath(TLogicStr("line_vehicle_ab"),
                            {GVec3<float>(0, 0, 0), GVec3<float>(6, 2, 0), GVec3<float>(12, 0, 0)}));
    map.NotifyParsingFinished();
    run.Load("{ .states { .drive { .type follow_path .params { .type vehicle } } } .initial_state drive }");
    run.Run(50);
    run.ExpectTrace("follow_vehicle");
    EXPECT_TRUE(run.State<CAIFollowPathState>("drive")->mFinished);
    EXPECT_EQ(run.Count("LookAt"), 0u) << "a driver looks nowhere";
    EXPECT_GT(run.Count("VehicleMoveTo"), 10u);
    EXPECT_EQ(run.Current()->GetOccupiedArea(run.mSoldier.GetAwareness()), map.FindArea(TLogicStr("motor_b")));
}

// An ally ordered to a named cover follows the ally route there, an area a
// time, and says it arrived.
TEST(AIFollowPath, AllyFollowsItsRouteToTheOrderedCover) {
    AIRun run;
    run.Soldier(At(0, 0), eEntityAlly, "ally_1");
    run.Player(At(25, 10));
    CLogicMap& map = run.mLevel.mMap;
    for (int i = 0; i < 3; ++i) {
        Area(run, AREA_COVER, ("cover_ally_0" + std::to_string(i)).c_str(), 10.0f * float(i), 0);
    }
    ASSERT_TRUE(map.AddPath(TLogicStr("line_ally_01"), {GVec3<float>(0, 0, 0), GVec3<float>(10, 0, 0)}));
    ASSERT_TRUE(map.AddPath(TLogicStr("line_ally_12"), {GVec3<float>(10, 0, 0), GVec3<float>(20, 0, 0)}));
    map.NotifyParsingFinished();
    map.Update(run.mPlayer.GetState().GetPhyPosQuat().mPos);
    run.Load(
        "{ .states { .go { .type follow_path .params { .type ally } .links [ go { .finished [ ] } ] } }"
        " .initial_state go }");
    run.mBefore = [&](uint32_t tick) {
        if (tick == 1) {
            run.mSoldier.GetIntention().AddAction(eActionAllyOrder).mPayload = TEntityName("cover_ally_02");
        }
    };
    // Once arrived it restarts towards the player's ally area, where it stands.
    run.Run(113);
    run.ExpectTrace("follow_ally");
    EXPECT_EQ(run.Count("AllyArrived(cover_ally_02)"), 1u);
    EXPECT_EQ(run.Count("AllyMissed"), 0u);
    EXPECT_NEAR(run.mSoldier.GetState().GetPhyPosQuat().mPos.x, 20.0f, 0.8f);
}

}  // namespace
