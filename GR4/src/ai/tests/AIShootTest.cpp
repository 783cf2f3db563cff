// The shoot state's phase machine under the scripted animator, each case a
// golden trace of the actions it posts (traces/README.md tables them): cover
// and aim times in ticks, sniping with the laser, bursts and reloading, the
// grenade after repeated misses, strafing along low cover and the return to
// cover; and the strafe steps the cover box leaves.
#include <gtest/gtest.h>

#include <cmath>

#include "AIHarness.h"

namespace {

using namespace aitest;

// A cover of that half height at the origin, facing +x, 3 wide; its shoot
// positions as the level's traces would have found them.
TArea* Cover(AIRun& run, float halfHeight, uint8_t shootPositions, const char* name = "cover_a") {
    TArea* cover = run.mLevel.mMap.AddArea(AREA_COVER, TLogicStr(name), At(0, 0, halfHeight),
                                          GVec3<float>(0.5f, 1.5f, halfHeight));
    cover->shootPosFlags = shootPositions;
    return cover;
}

TEST(AIShoot, MiddleCoverMovesToItsSideAimsFiresAndReturns) {
    AIRun run;
    run.Soldier(At(0, 0));
    run.Player(At(10, 0));
    Cover(run, 0.5f, SHOOT_POS_CROUCH_CENTER | SHOOT_POS_CROUCH_LEFT | SHOOT_POS_CROUCH_RIGHT);
    run.Load(
        "{ .states { .fight { .type shoot .params { .cover_time [ 1. 0. ] .aim_time [ 2. 0. ]"
        " .cover_position_prob [ 0. 1. 0. ] .mode { .time [ 0.5 0. ] } } } } .initial_state fight }");
    run.mAnimator->At(4, {"cover"}).At(36, {"aim"});
    run.Run(80);
    run.ExpectTrace("shoot_middle_cover");
    const CAIShootState* shoot = run.State<CAIShootState>("fight");
    EXPECT_TRUE(shoot->mFinished);
    EXPECT_NE(shoot->mCurShootPos, uint32_t(SHOOT_POS_CROUCH_CENTER)) << "moved to a crouch side";
    EXPECT_EQ(run.Count("AimAt"), 15u) << "a burst of 0.5 s";
    EXPECT_EQ(run.FirstTick("fight:aim"), 33u) << "after 1 s of cover from its first cover mark (tick 4)";
    EXPECT_EQ(run.FirstTick("fight:shoot"), 51u) << "16 ticks of the target seen";
    EXPECT_EQ(run.FirstTick("(finished)"), 71u) << "5 ticks back into cover";
    EXPECT_EQ(run.Count("{chatter 0}"), 1u) << "taking cover";
}

// A sniper rests its laser on the target for the sniping time, then fires;
// the laser effect follows its point and goes with the volley.
TEST(AIShoot, SniperRestsTheLaserOnTheTargetThenFires) {
    AIRun run;
    run.Soldier(At(0, 0)).GetState().SetWeapon(eWeaponPrimary0, AIRun::Weapon(eWeaponClassSniper, 5).Get());
    CEntity target = run.Player(At(12, 3));
    run.Load(
        "{ .states { .fight { .type shoot .params { .aim_time [ 3. 0. ] .sniping_time [ 0.3 0. ]"
        " .mode { .shoot [ 1 0 ] } } } } .initial_state fight }");
    // The ray hits the target once the laser point lies within half a unit of it.
    run.mLevel.mRays = [&](const TTraceRayParameters& ray) {
        TTraceRayResults hit;
        const GVec3<float> end = ray.origin + ray.ray;
        const GVec3<float> off = end - target.GetState().GetPhyPosQuat().mPos;
        if (Dot(off, off) < 0.25f) {
            hit.hit = true;
            hit.entity = target;
            hit.point = end;
        }
        return hit;
    };
    run.mFireOnAim = true;
    run.mAnimator->At(3, {"aim"});
    run.Run(30);
    run.ExpectTrace("shoot_sniper");
    EXPECT_TRUE(run.State<CAIShootState>("fight")->mFinished) << "one round, fired";
    EXPECT_EQ(run.Count("{fx.AddLocalEffect sniper_trace}"), 1u);
    EXPECT_EQ(run.Count("{fx.RemoveEffect 7}"), 1u);
    const uint32_t laserOn = run.FirstTick("fx.SetEffectDestination");
    const uint32_t fired = run.FirstTick("AimAt");
    EXPECT_GT(fired, laserOn + 9u) << "9 ticks resting on the target after it reached it";
}

// After two misses from the same place the next aim throws the hand grenade:
// slot 7, "mode_weapon2", the alternate fire mode and the grenade call-out.
TEST(AIShoot, GrenadeAfterRepeatedMisses) {
    AIRun run;
    run.Soldier(At(0, 0)).GetState().SetWeapon(eWeaponHandGrenade,
                                                AIRun::Weapon(eWeaponClassGrenade, 1, "handgrenade").Get());
    run.Player(At(15, 0));
    run.Load(
        "{ .states { .fight { .type shoot .params { .aim_time [ 2. 0. ] .misses_to_change [ 2 0 ]"
        " .mode { .shoot [ 2 0 ] } } .links [ fight { .finished [ ] } ] } } .initial_state fight }");
    run.mFireOnAim = true;
    run.mAnimator->At(0, {"aim"});
    run.Run(50);
    run.ExpectTrace("shoot_grenade");
    EXPECT_EQ(run.mSoldier.GetState().GetCurrentSlot(), eWeaponHandGrenade);
    EXPECT_EQ(run.Count("SetAnimationMode(mode_weapon2+)"), 1u);
    EXPECT_EQ(run.Count("SetAnimation(shoot)"), 3u) << "two rounds, then the grenade";
    EXPECT_EQ(run.Count("{chatter 7}"), 1u) << "launching a grenade, on its first shot";
}

// Behind low cover the soldier strafes along the box: 54 ticks a step, at
// most as many steps as the box leaves on the side it goes.
TEST(AIShoot, StrafesAlongLowCover) {
    AIRun run;
    LogicRandom(nullptr).Seed(3);
    run.Soldier(At(0, 0));
    run.Player(At(10, 0));
    Cover(run, 0.25f, SHOOT_POS_CROUCH_CENTER);
    run.Load(
        "{ .states { .fight { .type shoot .params { .aim_time [ 2. 0. ] } } } .initial_state fight }");
    run.mAnimator->At(0, {"aim"});
    run.Run(150);
    run.ExpectTrace("shoot_strafe_low_cover");
    const CAIShootState* shoot = run.State<CAIShootState>("fight");
    const uint32_t start = run.FirstTick("fight:strafe");
    ASSERT_NE(start, 0u) << "this seed strafes";
    EXPECT_EQ(run.Count("SetSpeed(0.0120)"), 1u);
    EXPECT_EQ(std::fabs(shoot->mStrafePoint.y), 1.312f) << "two steps of 0.656 fit in the 1.5 half width";
    const size_t ticks = run.Count("AimAt");
    EXPECT_TRUE(ticks == 54u || ticks == 108u) << ticks << " ticks of strafe";
    EXPECT_TRUE(shoot->mFinished);
}

// In the open the volley fires a burst of 1.5 s; an emptied cartridge starts
// the reload, which the state forces after 8 s when nothing refills it.
TEST(AIShoot, BurstsEmptyTheCartridgeAndReloadIsForced) {
    AIRun run;
    run.Soldier(At(0, 0)).GetState().SetWeapon(eWeaponPrimary0, AIRun::Weapon(eWeaponClassAssault, 10).Get());
    run.mSoldier.GetState().GetWeapon(eWeaponPrimary0)->mSpareBullets = 0;
    run.Player(At(10, 5));
    run.Load("{ .states { .fight { .type shoot .params { .aim_time [ 2. 0. ] } } } .initial_state fight }");
    run.mFireOnAim = true;
    run.mAnimator->At(0, {"aim"});
    run.Run(275);
    run.ExpectTrace("shoot_burst_reload");
    EXPECT_EQ(run.Count("AimAt"), 10u) << "the cartridge's rounds";
    EXPECT_EQ(run.Count("{chatter 2}"), 1u) << "reloading";
    EXPECT_EQ(run.Count(" Reload"), 1u) << "forced once";
    EXPECT_EQ(run.FirstTick(" Reload") - run.FirstTick("fight:reloading"), 240u);
    const CWeapon* rifle = SceneWeapon(run.mSoldier.GetState().GetCurrentWeapon());
    EXPECT_EQ(rifle->mLoadedBullets, 10u) << "the reserve, refilled by one cartridge, reloaded";
    EXPECT_TRUE(run.State<CAIShootState>("fight")->mFinished);
}

// The strafe steps the cover box leaves, counted along the side's horizontal
// part. A side with a vertical part steps as far as a flat one; a vertical
// side (a soldier looking straight up or down) has no step at all: it used
// to step forever inside the box.
TEST(AIShoot, StrafeStepsRunAlongTheHorizontalSideOnly) {
    TArea box;
    box.type = AREA_COVER;
    box.pose = At(0, 0, 0.25f);
    box.halfExtents = GVec3<float>(0.5f, 1.5f, 0.25f);
    const float up = std::sqrt(0.5f);
    const struct {
        GVec3<float> side;
        GVec3<float> start;
        uint32_t steps;
        float y;
    } cases[] = {
        {GVec3<float>(0, 1, 0), GVec3<float>(0, 0, 0), 2, 1.312f},
        {GVec3<float>(0, -1, 0), GVec3<float>(0, 0, 0), 2, -1.312f},
        {GVec3<float>(0, up, up), GVec3<float>(0, 0, 0), 2, 1.312f},
        {GVec3<float>(0, 1, 0), GVec3<float>(0, 1.0f, 0), 0, 0.0f},
        {GVec3<float>(0, 1, 0), GVec3<float>(0, -1.5f, 0), 4, 1.124f},
        {GVec3<float>(1, 0, 0), GVec3<float>(0, 0, 0), 0, 0.0f},
        {GVec3<float>(0, 0, 1), GVec3<float>(0, 0, 0), 0, 0.0f},
        {GVec3<float>(0, 0, -1), GVec3<float>(0, 0.5f, 0), 0, 0.0f},
        {GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 0), 0, 0.0f},
    };
    for (const auto& c : cases) {
        GVec3<float> out(0.0f, 0.0f, 0.0f);
        EXPECT_EQ(CAIShootState::CalculateAvailableStrafeSteps(box, c.side, c.start, out), c.steps)
            << Vec(c.side) << " from " << Vec(c.start);
        if (c.steps > 0) {
            EXPECT_NEAR(out.y, c.y, 1e-5f) << Vec(c.side);
            EXPECT_FLOAT_EQ(out.z, 0.25f) << "at the box's centre height";
        }
    }
    TArea huge = box;
    huge.halfExtents = GVec3<float>(1.0e6f, 1.0e6f, 1.0f);
    GVec3<float> out;
    EXPECT_EQ(CAIShootState::CalculateAvailableStrafeSteps(huge, GVec3<float>(0, 1, 0), GVec3<float>(0, 0, 0), out),
              64u)
        << "a strafe takes at most 64 steps";
}

}  // namespace
