// The player's knife and hand grenades: a cooked grenade leaving the hand by
// itself with the shortest fuse left, the grenade button without grenades,
// drawing the knife on an unaware enemy, the crouched back attack's two
// ticks and its victim kept as the blade's target, the first-person view's depth clear held off while it strikes, and
// throw-back requests granted and refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/puppeteers/CModeAnimator.h"
#include "PlayerControllerFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::OwnedEntity;
using gr4test::PlayerFixture;
using vdl::GVec2;
using vdl::GVec3;

class PlayerKnife : public PlayerFixture {
protected:
    void Start() {
        animator = new CModeAnimator();
        player.entity.AddPuppeteer(animator);
        State().SetHeading(gr4test::kHeadingNorth);
        Alert();
        Tick();
    }
    // An enemy in contact at (0, 1, 0) looking along +y.
    CEntity Contact(EEntityType type, int32_t alertness) {
        other.reset(new OwnedEntity());
        CEntity e = other->entity;
        e.SetType(type);
        e.GetState().TeleportPhyPosition(GVec3<float>(0.0f, 1.0f, 0.0f));
        e.GetState().SetEyeData(GVec3<float>(0.0f, 1.0f, 1.6f), GVec3<float>(0.0f, 2.0f, 0.0f));
        e.GetState().SetAlertness(alertness, 0, -1);
        Awareness().SetInContactEntity(e);
        return e;
    }
    // A rifle in slot 0 and three grenades of a 3 s fuse, shortest 1 s.
    CWeapon* RifleAndGrenades(bool grenadeInHand) {
        GiveWeapon(0, "rifle", 30, 60, !grenadeInHand);
        CWeapon* grenade = GiveWeapon(7, "grenade", 3, 0, grenadeInHand);
        grenade->mFuseTime = 3.0f;
        grenade->mShortestFuse = 1.0f;
        Start();
        return grenade;
    }
    CModeAnimator* animator = nullptr;
    std::unique_ptr<OwnedEntity> other;
};

TEST_F(PlayerKnife, AHeldGrenadeLeavesTheHandByItselfWithTheShortestFuseLeft) {
    CWeapon* grenade = RifleAndGrenades(false);
    Input().mCommand.grenade = 1;
    Input().mCommand.grenadeChanged = true;
    Tick();
    EXPECT_EQ(controller->mGrenadeCookState, -1) << "armed";
    EXPECT_EQ(Awareness().GetSwapWeaponSlot(), eWeaponHandGrenade);
    State().SelectWeapon(eWeaponHandGrenade);
    CModeAnimatorProbe::SetMarks(*animator, {TEntityName("prepare_throw_grenade")});
    int thrownAt = 0;
    for (int tick = 1; tick <= 70 && thrownAt == 0; ++tick) {
        if (Tick().find("40:{mode_launch,on}") != std::string::npos) thrownAt = tick;
    }
    EXPECT_EQ(thrownAt, 60) << "90 ticks of fuse cooked down to 30";
    EXPECT_FLOAT_EQ(grenade->mFuseLeft, 1.0f);
    EXPECT_EQ(controller->mGrenadeCookState, 0);
    EXPECT_EQ(Input().mCommand.grenade, 0) << "the button is reset";
}

TEST_F(PlayerKnife, AReleasedGrenadeKeepsItsWholeFuse) {
    CWeapon* grenade = RifleAndGrenades(true);
    controller->mGrenadeCookState = -1;
    CModeAnimatorProbe::SetMarks(*animator, {TEntityName("prepare_throw_grenade")});
    Input().mCommand.grenade = 1;
    Tick();
    Tick();
    Input().mCommand.grenade = 0;
    EXPECT_NE(Tick().find("40:{mode_launch,on}"), std::string::npos);
    EXPECT_FLOAT_EQ(grenade->mFuseLeft, 3.0f);
}

TEST_F(PlayerKnife, TheGrenadeButtonWithoutGrenadesGoesBackToThePrimary) {
    GiveWeapon(0, "rifle", 30, 60, false);
    GiveWeapon(7, "grenade", 0, 0, true);
    Start();
    Input().mCommand.grenade = 1;
    Input().mCommand.grenadeChanged = true;
    Tick();
    EXPECT_EQ(Awareness().GetSwapWeaponSlot(), 0);
    EXPECT_NE(controller->mGrenadeCookState, -1);
}

TEST_F(PlayerKnife, AnUnawareEnemyDrawsTheKnifeAnAllyNever) {
    struct Case {
        EEntityType type;
        int32_t alertness;
        bool draws;
        int32_t knifeState;  // the HUD's knife icon: 1 shown, 0 never
    } cases[] = {{eEntityEnemy, eAlertnessAwake, true, 1}, {eEntityEnemy, eAlertnessAlerted, false, 0},
                 {eEntityAlly, eAlertnessAwake, false, 0}};
    for (const Case& c : cases) {
        GiveWeapon(0, "rifle", 30, 60, true);
        hud.Icons().mKnifeState = 0;
        Awareness().ClearContactEntity();
        Start();
        Contact(c.type, c.alertness);
        const std::string line = Tick();
        EXPECT_EQ(line.find("21:slot 2") != std::string::npos, c.draws) << line;
        EXPECT_EQ(hud.Icons().mKnifeState, c.knifeState) << c.type << "/" << c.alertness;
    }
}

TEST_F(PlayerKnife, ACrouchedBackAttackStandsUpFirst) {
    GiveWeapon(2, "knife", 1, 0, true);
    Start();
    const CEntity victim = Contact(eEntityEnemy, eAlertnessAwake);
    controller->SetCrouch(true);
    Tick();
    controller->mKnifeRequest = true;
    std::string line = Tick();
    EXPECT_FALSE(controller->mCrouched) << "stands up";
    EXPECT_TRUE(controller->mKnifeRequest) << "and keeps the request";
    EXPECT_EQ(line.find("42:"), std::string::npos);
    line = Tick();
    EXPECT_NE(line.find("42:fp_mg_backshoot"), std::string::npos) << line;
    // The move was cancelled; the walk posts the camera's feet again
    // (the attack's animation carries "do_not_move" in the game).
    EXPECT_NE(line.find("0:(0,0.482,-1.6)"), std::string::npos) << line;
    EXPECT_FALSE(controller->mKnifeRequest);
    EXPECT_EQ(controller->mBackAttackVictim, victim);
    EXPECT_NEAR(controller->mCamera.GetYaw(), 0.0f, 1e-6) << "the way the victim looks";
    EXPECT_EQ(controller->mCamera.GetPosition(), GVec3<float>(0.0f, 1.0f - 0.518f, 0.0f));
    const TAction& death = victim.GetIntention().GetAction(eActionSetAnimationMode);
    ASSERT_NE(death.Get<TAnimationMode>(), nullptr);
    EXPECT_EQ(death.Get<TAnimationMode>()->mMode, TEntityName("mode_death_knife_back"));
    // The blade strikes the victim on a later tick of the attack: it stays
    // the target through the crosshair's looks, which find nothing here.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Awareness().GetTarget(), victim) << "tick " << i;
        Tick();
    }
}

// On foot the first-person view's depth is cleared each frame, but not while
// the knife strikes from behind.
TEST_F(PlayerKnife, TheBackAttackStopsThePlayerSceneClearWhileItStrikes) {
    GiveWeapon(2, "knife", 1, 0, true);
    Start();
    EXPECT_EQ(level.mClearPlayerScene, 1) << "on foot";
    CModeAnimatorProbe::SetMarks(*animator, {TEntityName("back_attack")});
    Tick();
    EXPECT_EQ(level.mClearPlayerScene, 0) << "while the attack's animation plays";
    CModeAnimatorProbe::SetMarks(*animator, {});
    Tick();
    EXPECT_EQ(level.mClearPlayerScene, 1) << "after it";
}

TEST_F(PlayerKnife, ThrowBackAsksAndTakesOnlyAGrantedGrenade) {
    GiveWeapon(0, "rifle", 30, 60, true);
    CWeapon* mine = GiveWeapon(7, "grenade", 1, 0, false);
    Start();
    OwnedEntity live;
    live.entity.SetId(12);
    live.entity.GetState().SetShooterId(40);
    level.mEntities.push_back(live.entity);
    // A tap on the grenade's throw-back button.
    Input().SetHandedControls(CHandedControls(), 0);
    Input().SyncGrenadeButton(12, GVec2<int>(200, 100));
    Input().TouchEvent(1, 205.0f, 95.0f, 3);
    Input().TouchEvent(2, 205.0f, 95.0f, 3);
    Input().mCommand.fire = CPlayerInput::eFireTapped;
    Input().mCommand.fireChanged = true;
    EXPECT_NE(Tick().find("37:"), std::string::npos);
    EXPECT_EQ(Input().mCommand.fire, CPlayerInput::eFireReleased) << "the fire press is dropped";

    for (const bool granted : {false, true}) {
        Intention().AddAction(eActionReturnGrenadeAnswer).mPayload = TReturnGrenadeQuery{12, granted};
        Tick();
        EXPECT_EQ(live.entity.GetIntention().HasAction(eActionDestroy), granted);
        EXPECT_EQ(controller->mReturningGrenade, granted);
        EXPECT_EQ(mine->mLoadedBullets, granted ? 2u : 1u);
        EXPECT_EQ(controller->mReturnedGrenadeThrower, granted ? 40 : -1);
    }
    EXPECT_EQ(Awareness().GetSwapWeaponSlot(), eWeaponHandGrenade);
    live.entity.GetIntention().AllDone();
}

}  // namespace
