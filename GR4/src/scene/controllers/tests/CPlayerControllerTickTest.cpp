// The player's tick, traced action by action from set touch-input results:
// the first tick, screen effects, recovery, death and the death zone, the
// ladder's short tick. Each golden line is written from the tick's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "scene/CVehicle.h"
#include "scene/puppeteers/CModeAnimator.h"
#include "utils/GameMath.h"
#include "PlayerControllerFixture.h"
#include "ScriptedAnimator.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::PlayerFixture;
using vdl::GVec3;

using PlayerTick = PlayerFixture;

TEST_F(PlayerTick, FirstTickAlertsTurnsPhysicsOnAndTakesTheYawFromTheHeading) {
    State().SetHeading(2.1415927f);  // view yaw = pi - heading = 1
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
        {75.0f, 30.0f, false, "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,3.142,0) fx damage50 fx damage60 fx damage70 fx breathing40"},
        {100.0f, 0.0f, false, "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,3.142,0)"},
        {20.0f, 20.0f, false,
         "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,3.142,0) 22:controller fx damage10 fx breathing00"},
        // God mode leaves 1 life point: the damage reached 1 to 21.
        {20.0f, 20.0f, true, "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,3.142,0) fx damage10 fx damage20 fx breathing00"},
        {59.5f, 0.0f, false, "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,3.142,0) fx breathing50"},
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

// The god mode is the level's: a player of no level dies whatever the
// process's tuning says.
TEST_F(PlayerTick, APlayerOfNoLevelIgnoresTheProcesssGodMode) {
    TGameParams& process = CSingleton<TGameParams>::Get();
    const bool wasGod = process.mGodMode;
    process.mGodMode = true;
    level.mParams.mGodMode = true;
    player.entity.SetLevel(nullptr);
    State().SetLife(20.0f);
    Alert();
    State().AddDamage(1, eEntityEnemy, 20.0f, GVec3<float>(), GVec3<float>(), nullptr, false, true);
    const std::string trace = Tick();
    process.mGodMode = wasGod;
    player.entity.SetLevel(&level);
    EXPECT_NE(trace.find("controller"), std::string::npos) << trace;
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
        services.mHud = &hud.PlayerFace();
        services.mHost = &host;
        CPlayerController ctl(services);
        CEntityState& state = fresh.entity.GetState();
        state.SetAlertness(eAlertnessAlerted, 0, -1);
        host.mCalls.clear();
        state.TeleportPhyPosition(GVec3<float>(0.0f, c.inside, 0.0f));
        fresh->mAwareness.GetCurrentAreas().push_back(&zone);
        ctl.UpdateIntention(fresh->mAwareness, fresh->mIntention);
        EXPECT_FLOAT_EQ(hud.PlayerState().mDeathZoneValue, c.value) << c.inside;
        fresh->mIntention.AllDone();
        state.TeleportPhyPosition(GVec3<float>(0.0f, c.outside, 0.0f));
        fresh->mAwareness.GetCurrentAreas().clear();
        ctl.UpdateIntention(fresh->mAwareness, fresh->mIntention);
        EXPECT_EQ(hud.PlayerState().mDeathZoneValue, -1.0f);
        EXPECT_EQ(state.GetLife() <= 0.0f, c.dies) << c.outside;
        EXPECT_EQ(fresh->mIntention.HasAction(eActionSetController), c.dies);
        EXPECT_EQ(host.mCalls.size(), c.dies ? 1u : 0u);
        if (auto* const* corpse = fresh->mIntention.GetAction(eActionSetController).Get<IEntityController*>()) {
            delete *corpse;
        }
        fresh->mIntention.AllDone();
    }
}

// A vehicle in reach shows its enter button with its own picture, ahead of a
// ladder's; a tap stands the player up and asks for the boarding animation.
TEST_F(PlayerTick, AVehicleInReachOffersItsButtonAndATapAsksForTheBoardingAnimation) {
    TArea ladder;
    ladder.type = AREA_LADDER;
    ladder.axisX = GVec3<float>(0.0f, 1.0f, 0.0f);
    const struct {
        bool offered;
        bool tapped;
        bool nearLadder;
        int32_t sprite;
        bool boards;
    } cases[] = {
        {true, false, false, 41, false},
        {true, true, false, 41, true},
        {true, true, true, 41, true},
        {false, true, false, -1, false},
    };
    for (const auto& c : cases) {
        Alert();
        Awareness().ResetTickInputs();
        Awareness().GetCurrentAreas().clear();
        if (c.nearLadder) Awareness().GetCurrentAreas().push_back(&ladder);
        if (c.offered) OfferVehicle(41);
        controller->SetCrouch(true);
        Input().mCommand.contextTapped = c.tapped;
        hud.PlayerState().mPickupSprite = -1;
        const std::string line = Tick();
        EXPECT_EQ(line.find("39:pickup_vehicle") != std::string::npos, c.boards) << line;
        EXPECT_EQ(controller->mCrouched, !c.boards) << "a tap stands the player up";
        EXPECT_EQ(hud.PlayerState().mPickupSprite, c.offered ? c.sprite : (c.nearLadder ? IPlayerHud::LadderSprite(true) : -1));
        EXPECT_EQ(CPlayerControllerProbe(*controller).IsPickUpIconEnabled(), c.offered || c.nearLadder);
    }
    Awareness().GetCurrentAreas().clear();
}

TEST_F(PlayerTick, OnALadderOnlyTheLadderMoveTheOffsetTheViewAndLifeRun) {
    gr4test::ScriptedAnimator* animator = new gr4test::ScriptedAnimator();
    player.entity.AddPuppeteer(animator);
    TArea ladder;  // at (0, 2, 0), facing +y: its local x is the world's +y
    ladder.type = AREA_LADDER;
    ladder.pose = vdl::GPosQuat<float>(GVec3<float>(0.0f, 2.0f, 0.0f), GQuat(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    ladder.axisX = GVec3<float>(0.0f, 1.0f, 0.0f);
    Alert();
    Awareness().GetCurrentAreas().push_back(&ladder);
    Input().mCommand.contextTapped = true;
    EXPECT_EQ(Tick(), "11:(0,0,1.6) 17:0 0:(0,0,0) 10:(0,3.142,0)") << "the tap asks to enter";
    EXPECT_TRUE(CPlayerControllerProbe(*controller).IsPickUpIconEnabled());
    EXPECT_EQ(hud.PlayerState().mPickupSprite, IPlayerHud::LadderSprite(true));
    EXPECT_EQ(Tick(), "40:{mode_ladder,on} 5:1 0:(0,2,0) 11:(0,0,1.6) 10:(0,0,0)") << "onto the ladder's line";
    State().TeleportPhyPosition(GVec3<float>(0.0f, 2.0f, 0.0f));
    // The climb follows the entry the animator plays, not the tag it
    // moved under.
    Awareness().SetCurrentAnimation(TEntityName("mode_ladder"));
    EXPECT_EQ(Tick(), "11:(0,0,1.6) 10:(0,0,0)") << "not climbing before the climb plays";
    animator->SetPlaying("fp_ladder");
    Input().mCommand.stick = vdl::GVec2<float>(0.0f, -1.0f);
    Input().mCommand.crouch = true;  // nothing but the ladder runs
    Input().mCommand.crouchChanged = true;
    EXPECT_EQ(Tick(), "0:(0,2.3,0.05) 11:(0,0,1.6) 10:(0.4,0,0)") << "up: in and up, looking up";
    EXPECT_EQ(hud.PlayerState().mPickupSprite, IPlayerHud::LadderSprite(false));
    Input().mCommand.stick = vdl::GVec2<float>(0.0f, 1.0f);
    EXPECT_EQ(Tick(), "0:(0,2,-0.05) 11:(0,0,1.6) 10:(-0.4,0,0)") << "down above the floor keeps climbing";
    State().SetLife(0.0f);
    EXPECT_EQ(Tick(), "0:(0,2,-0.05) 11:(0,0,1.6) 10:(-0.4,0,0) 22:controller fx breathing00");
    State().SetLife(100.0f);
    State().SetOnFloor(true, GVec3<float>(0.0f, 0.0f, 1.0f));
    // Down on the floor leaves; the rest of the tick walks back at once.
    EXPECT_EQ(Tick(), "0:(0,1.8,0) 40:{mode_ladder,off} 5:0 11:(0,0,1.6) 17:0 10:(0,0,0)");
}

// The tick's move that takes the climbing player out of the ladder's area
// (onto its platform) ends the ladder in that tick, once the areas he then
// stands in are known: the stance the level reports for the tick is the
// platform's. Within the area the climb goes on.
TEST_F(PlayerTick, AClimbOutOfTheLadderAreaEndsTheLadderInItsOwnTick) {
    gr4test::ScriptedAnimator* animator = new gr4test::ScriptedAnimator();
    player.entity.AddPuppeteer(animator);
    TArea ladder;
    ladder.type = AREA_LADDER;
    ladder.pose = vdl::GPosQuat<float>(GVec3<float>(0.0f, 2.0f, 0.0f), GQuat(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    ladder.axisX = GVec3<float>(0.0f, 1.0f, 0.0f);
    Alert();
    Awareness().GetCurrentAreas().push_back(&ladder);
    controller->mLadder.RequestEnter();
    Tick();
    ASSERT_TRUE(controller->mLadder.IsActive());
    animator->SetPlaying("fp_ladder");
    Input().mCommand.stick = vdl::GVec2<float>(0.0f, -1.0f);
    EXPECT_NE(Tick().find("10:(0.4,0,0)"), std::string::npos) << "climbing, looking up";
    controller->AfterMove(Awareness(), Intention());
    EXPECT_TRUE(controller->mLadder.IsActive()) << "still in the area after the move";
    EXPECT_TRUE(Intention().GetActions().empty());
    Awareness().GetCurrentAreas().clear();  // the move took him onto the platform
    controller->AfterMove(Awareness(), Intention());
    EXPECT_FALSE(controller->mLadder.IsActive()) << "off the ladder in the move's own tick";
    EXPECT_FLOAT_EQ(controller->mCamera.GetPitch(), 0.0f) << "the view level again";
    const TAction& mode = Intention().GetAction(eActionSetAnimationMode);
    ASSERT_NE(mode.Get<TAnimationMode>(), nullptr);
    EXPECT_FALSE(mode.Get<TAnimationMode>()->mOn) << "the ladder's animation mode off";
    ASSERT_NE(Intention().GetAction(eActionSetLadder).Get<float>(), nullptr);
    EXPECT_EQ(*Intention().GetAction(eActionSetLadder).Get<float>(), 0.0f);
    Intention().AllDone();
    EXPECT_EQ(Tick().find("40:"), std::string::npos) << "the next tick leaves nothing more";
}

TEST_F(PlayerTick, LadderEntryNeedsNoAimAndLeavingRestoresTheControls) {
    gr4test::ScriptedAnimator* animator = new gr4test::ScriptedAnimator();
    player.entity.AddPuppeteer(animator);
    TArea ladder;
    ladder.type = AREA_LADDER;
    ladder.axisX = GVec3<float>(1.0f, 0.0f, 0.0f);
    Alert();
    Awareness().GetCurrentAreas().push_back(&ladder);
    Input().mCommand.aim = true;
    Input().mCommand.contextTapped = true;
    Tick();
    EXPECT_FALSE(CPlayerControllerProbe(*controller).IsPickUpIconEnabled()) << "no ladder button while aiming";
    controller->mLadder.RequestEnter();
    Tick();
    EXPECT_FALSE(controller->mLadder.IsActive()) << "aiming stops the ladder's processing";
    Input().mCommand.aim = false;
    Input().SetControlEnabled(CPlayerInput::eControlFire, false);
    Tick();
    ASSERT_TRUE(controller->mLadder.IsActive());
    EXPECT_NEAR(controller->mCamera.GetYaw(), 1.5707964f, 1e-6) << "facing the ladder";
    EXPECT_FALSE(Input().IsControlEnabled(CPlayerInput::eControlAim));
    EXPECT_FALSE(Input().IsControlEnabled(CPlayerInput::eControlCrouch));
    EXPECT_FALSE(Input().IsControlEnabled(CPlayerInput::eControlWeaponSwap));
    animator->SetPlaying("fp_ladder");
    controller->mCamera.SetPitch(0.25f);
    Input().mCommand.stick = vdl::GVec2<float>(0.0f, 0.0f);
    Tick();
    EXPECT_FLOAT_EQ(controller->mCamera.GetPitch(), 0.25f) << "the stick at rest keeps the pitch";
    Awareness().GetCurrentAreas().clear();
    EXPECT_NE(Tick().find("40:{mode_ladder,off} 5:0"), std::string::npos) << "out of the area: off at once";
    EXPECT_FALSE(controller->mLadder.IsActive());
    EXPECT_EQ(Input().mDisabled, CPlayerInput::eControlFire) << "the mask saved on entry";
}

}  // namespace
