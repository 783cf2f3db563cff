// The player's air-strike designation: taking the designator out ends the
// tick early, the lock of L = int(30 x lock time) ticks (the first tick
// counts 0), a lock time under one tick locking at once, targets that never
// lock, and the strike or the cancel ending the mode.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "scene/puppeteers/CModeAnimator.h"
#include "scene/CVehicle.h"
#include "PlayerControllerFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::OwnedEntity;
using gr4test::PlayerFixture;
using vdl::GVec3;

class PlayerAirStrike : public PlayerFixture {
protected:
    // A rifle in hand and a designator of the lock time in slot 6, in an
    // air-strike area.
    CWeapon* Start(float lockSeconds) {
        animator = new CModeAnimator();
        player.entity.AddPuppeteer(animator);
        GiveWeapon(0, "rifle", 30, 60, true);
        CWeapon* designator = GiveWeapon(6, "designator", 1, 0, false);
        designator->mKind = designator->mClass = eWeaponClassAirStrike;
        designator->mFuseTime = lockSeconds;
        designator->mPickupSprite = 9;
        area.type = AREA_AIRSTRIKE;
        Awareness().GetCurrentAreas().push_back(&area);
        State().SetHeading(gr4test::kHeadingNorth);
        Alert();
        Tick();
        return designator;
    }
    // Designating with the designator in hand, at its rest (the mark
    // "idle"; the animator's tag is the link it followed there).
    void Designate() {
        Input().mCommand.contextTapped = true;
        Tick();
        State().SelectWeapon(eWeaponSlot6);
        Awareness().SetCurrentAnimation(TEntityName("Next"));
        CModeAnimatorProbe::SetMarks(*animator, {TEntityName("idle")});
    }
    CEntity Target(bool inVehicle, bool vulnerable, const char* name) {
        target.reset(new OwnedEntity());
        CEntity e = target->entity;
        e.SetType(eEntityEnemy);
        e.SetName(TEntityName(name));
        if (inVehicle) {
            CVehicle* v = new CVehicle();
            v->mWeaponClassMask = vulnerable ? 0xFFFFu : 0u;
            e.GetState().SetVehicle(v);
        }
        return e;
    }
    // The first tick (1-based) the strike button is offered, 0 within `limit`.
    int LockedAt(int limit) {
        for (int tick = 1; tick <= limit; ++tick) {
            Tick();
            if (hud.Icons().mAirStrikeLocked && hud.PlayerState().mAirStrikeProgress == 1.0f) return tick;
        }
        return 0;
    }
    TArea area;
    std::unique_ptr<OwnedEntity> target;
    CModeAnimator* animator = nullptr;
};

TEST_F(PlayerAirStrike, TakingTheDesignatorOutEndsTheTickAtTheContextButton) {
    Start(2.0f);
    EXPECT_TRUE(CPlayerControllerProbe(*controller).IsPickUpIconEnabled()) << "offered";
    EXPECT_EQ(hud.PlayerState().mPickupSprite, 9);
    Input().mCommand.contextTapped = true;
    Input().mCommand.stick = vdl::GVec2<float>(0.0f, -1.0f);
    State().SetLife(0.0f);  // no death handling this tick
    EXPECT_EQ(Tick(), "11:(0,0,1.6) 17:0 39:swap_weapon fx breathing00");
    EXPECT_TRUE(controller->mAirStrike.IsActive());
    EXPECT_EQ(Awareness().GetSwapWeaponSlot(), eWeaponSlot6);
    EXPECT_FALSE(Input().IsControlEnabled(CPlayerInput::eControlAim));
    EXPECT_FALSE(Input().mCommand.contextTapped) << "the input is consumed";
    State().SetLife(100.0f);
}

TEST_F(PlayerAirStrike, LockTimesAndTargets) {
    struct Case {
        float lockSeconds;
        bool inVehicle, vulnerable;
        int lockedAt;  // 0: never within 100 ticks
        float progressAfter30;
    } cases[] = {
        {2.0f, true, true, 61, 29.0f / 60.0f},
        {0.02f, true, true, 1, 1.0f},  // under one tick: locked at once, no division by 0
        {2.0f, false, true, 0, 0.0f},   // on foot
        {2.0f, true, false, 0, 0.0f},   // the designator cannot hurt it
    };
    for (const Case& c : cases) {
        Start(c.lockSeconds);
        Designate();
        Awareness().SetTarget(Target(c.inVehicle, c.vulnerable, "tank"));
        hud.Icons().mAirStrikeLocked = false;
        float progress = -1.0f;
        int lockedAt = 0;
        for (int tick = 1; tick <= 100 && lockedAt == 0; ++tick) {
            Tick();
            if (tick == 30) progress = hud.PlayerState().mAirStrikeProgress;
            if (hud.Icons().mAirStrikeLocked && hud.PlayerState().mAirStrikeProgress == 1.0f) lockedAt = tick;
        }
        EXPECT_EQ(lockedAt, c.lockedAt) << c.lockSeconds << (c.inVehicle ? " vehicle" : " on foot");
        if (c.lockedAt == 0 || c.lockedAt > 30) {
            EXPECT_NEAR(progress, c.progressAfter30, 1e-6);
        }
        EXPECT_FALSE(std::isnan(hud.PlayerState().mAirStrikeProgress));
        // The strike ends the mode.
        Input().mCommand.fireSpecialTapped = c.lockedAt != 0;
        Input().mCommand.leaveSpecialTapped = c.lockedAt == 0;
        const std::string line = Tick();
        EXPECT_NE(line.find(c.lockedAt != 0 ? "39:shoot_finish" : "39:finish"), std::string::npos) << line;
        EXPECT_FALSE(controller->mAirStrike.IsActive());
        EXPECT_TRUE(Input().IsControlEnabled(CPlayerInput::eControlAim));
        Awareness().GetCurrentAreas().clear();
        Awareness().SetTarget(CEntity());
        State().SelectWeapon(0);
    }
}

TEST_F(PlayerAirStrike, ChangingTargetRestartsTheCount) {
    Start(1.0f);  // L = 30
    Designate();
    Awareness().SetTarget(Target(true, true, "tank"));
    for (int tick = 0; tick < 20; ++tick) Tick();
    EXPECT_EQ(CPlayerAirStrikeProbe(controller->mAirStrike).GetLockTicks(), 19u);
    Awareness().SetTarget(Target(true, true, "truck"));
    EXPECT_EQ(LockedAt(40), 31);
    Awareness().SetTarget(CEntity());
}

TEST(PlayerAirStrikeLock, TicksOfALockTime) {
    struct Case {
        float seconds;
        int32_t ticks;
    } cases[] = {{2.0f, 60}, {0.02f, 0}, {0.0f, 0}, {-1.0f, 0}, {NAN, 0}, {1e30f, INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(CPlayerAirStrike::LockTicks(c.seconds), c.ticks) << c.seconds;
}

}  // namespace
