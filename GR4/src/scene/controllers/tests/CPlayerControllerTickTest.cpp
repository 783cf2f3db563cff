// The player's tick, traced action by action from set touch-input results:
// the first tick, screen effects, recovery, death and the death zone, the
// ladder's short tick. Each golden line is written from the tick's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PlayerControllerFixture.h"

namespace {

using namespace vdl::GR4;
using gr4test::PlayerFixture;
using vdl::GVec3;

using PlayerTick = PlayerFixture;

TEST_F(PlayerTick, FirstTickAlertsTurnsPhysicsOnAndTakesTheYawFromTheHeading) {
    State().SetHeading(0.5707963f);  // yaw = pi/2 - heading = 1
    EXPECT_EQ(Tick(), "3:{3,0,-1} 1:1 11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,1,0)");
    Alert();
    State().SetHeading(2.0f);  // read once only
    EXPECT_EQ(Tick(), "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,1,0)");
    EXPECT_EQ(controller->GetType(), eControllerPlayer);
    EXPECT_EQ(host.mCalls.front(), std::string("RegisterSound ") + CPlayerController::kReloadSoundFile);
}

TEST_F(PlayerTick, DamageAndBreathingEffectsByLife) {
    struct Case {
        float lifeBefore;
        float damage;
        bool god;
        const char* trace;
    } cases[] = {
        {75.0f, 30.0f, false, "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,1.571,0) fx damage50 fx damage60 fx damage70 fx breathing40"},
        {100.0f, 0.0f, false, "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,1.571,0)"},
        {20.0f, 20.0f, false,
         "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,1.571,0) 22:controller fx damage10 fx breathing00"},
        // God mode leaves 1 life point: the damage reached 1 to 21.
        {20.0f, 20.0f, true, "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,1.571,0) fx damage10 fx damage20 fx breathing00"},
        {59.5f, 0.0f, false, "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,1.571,0) fx breathing50"},
    };
    for (const Case& c : cases) {
        level.mParams.mGodMode = c.god;
        State().SetLife(c.lifeBefore);
        Alert();
        if (c.damage > 0.0f) {
            State().AddDamage(1, eEntityEnemy, c.damage, GVec3<float>(), GVec3<float>(), nullptr, false, true);
        }
        EXPECT_EQ(Tick(), c.trace) << c.lifeBefore << " - " << c.damage << (c.god ? " god" : "");
        State().SetLife(100.0f);
        State().ClearDamage();
    }
}

TEST_F(PlayerTick, RecoveryStartsAtStillCount68AndGrowsEveryEightTicks) {
    State().SetLife(50.0f);
    Alert();
    std::string changes;
    float life = State().GetLife();
    for (int tick = 1; tick <= 92; ++tick) {
        Tick();
        if (State().GetLife() != life) {
            changes += std::to_string(tick) + ":" + gr4test::Num(State().GetLife()) + " ";
            life = State().GetLife();
        }
    }
    EXPECT_EQ(changes, "68:51 76:53 84:56 92:60 ");
    // A change from outside restarts the count at 0 on the tick that sees it.
    State().SetLife(40.0f);
    for (int tick = 1; tick <= 69; ++tick) {
        Tick();
        EXPECT_EQ(State().GetLife(), tick < 69 ? 40.0f : 41.0f) << tick;
    }
}

TEST_F(PlayerTick, DeathZoneKillsOnlyWhenLeftThroughItsRear) {
    TArea zone;
    zone.type = AREA_DEATH_ZONE;
    zone.axisX = GVec3<float>(0.0f, 1.0f, 0.0f);  // facing +y
    zone.halfExtents = GVec3<float>(2.0f, 3.0f, 1.0f);  // depth 2, width 3
    struct Case {
        float inside, outside;
        float value;
        bool dies;
    } cases[] = {{-1.0f, -3.0f, 0.25f, true}, {1.0f, 3.0f, 0.75f, false}};
    for (const Case& c : cases) {
        gr4test::OwnedEntity fresh;
        fresh.entity.SetType(eEntityPlayer);
        fresh.entity.SetLevel(&level);
        TPlayerServices services;
        services.mHud = &hud;
        services.mHost = &host;
        CPlayerController ctl(services);
        CEntityState& state = fresh.entity.GetState();
        state.SetAlertness(eAlertnessAlerted, 0, -1);
        host.mCalls.clear();
        state.TeleportPhyPosition(GVec3<float>(0.0f, c.inside, 0.0f));
        fresh->mAwareness.GetCurrentAreas().push_back(&zone);
        ctl.UpdateIntention(fresh->mAwareness, fresh->mIntention);
        EXPECT_FLOAT_EQ(hud.mDeathZoneValue, c.value) << c.inside;
        fresh->mIntention.AllDone();
        state.TeleportPhyPosition(GVec3<float>(0.0f, c.outside, 0.0f));
        fresh->mAwareness.GetCurrentAreas().clear();
        ctl.UpdateIntention(fresh->mAwareness, fresh->mIntention);
        EXPECT_EQ(hud.mDeathZoneValue, -1.0f);
        EXPECT_EQ(state.GetLife() <= 0.0f, c.dies) << c.outside;
        EXPECT_EQ(fresh->mIntention.HasAction(eActionSetController), c.dies);
        EXPECT_EQ(host.mCalls.size(), c.dies ? 1u : 0u);
        if (auto* const* corpse = fresh->mIntention.GetAction(eActionSetController).Get<IEntityController*>()) {
            delete *corpse;
        }
        fresh->mIntention.AllDone();
    }
}

TEST_F(PlayerTick, OnALadderOnlyTheOffsetTheViewAndLifeRun) {
    Alert();
    controller->mLadderMode = true;
    Input().mStick = vdl::GVec2<float>(0.0f, -1.0f);
    Input().mCrouch = true;
    Input().mCrouchChanged = true;
    EXPECT_EQ(Tick(), "11:(0,0,1.6) 10:(0,1.571,0)");
    State().SetLife(0.0f);
    EXPECT_EQ(Tick(), "11:(0,0,1.6) 10:(0,1.571,0) 22:controller fx breathing00");
}

}  // namespace
