// The player's HUD feed: the health number of a dead or overfull player, the
// life-loss value, crosshair targeting on every third call with its colours
// and offset, and the highlight of each control.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PlayerControllerFixture.h"
#include "scene/CHUD.h"
#include "scene/CVehicle.h"
#include "scene/puppeteers/CModeAnimator.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::OwnedEntity;
using gr4test::PlayerFixture;
using vdl::GVec3;

// The fraction is cut off, so 45.7 gives 45. Negative values and NaN give 0, and 1e20, far above
// what 32 bits hold, gives the largest value. The limits matter because converting an out-of-range
// float to an unsigned integer is undefined in C++.
TEST(PlayerHealthNumber, SaturatesAtZeroAndAtTheTop) {
    struct Case {
        float life;
        uint32_t number;
    } cases[] = {{45.7f, 45u}, {100.0f, 100u}, {0.0f, 0u}, {-12.5f, 0u}, {NAN, 0u}, {1e20f, UINT32_MAX},
                 {-INFINITY, 0u}};
    for (const Case& c : cases) EXPECT_EQ(CPlayerController::HealthNumber(c.life), c.number) << c.life;
}

// Fixture for the HUD feed. Tests that need a feed call UpdateHUD themselves instead of running a
// whole tick, so one call is exactly one feed and its effect can be read straight from the HUD.
class PlayerHud : public PlayerFixture {
protected:
    // Eyes at (0, 0, 1.6) looking along +y with a rifle reaching 100.
    void Start() {
        CWeapon* rifle = GiveWeapon(0, "rifle", 30, 60, true);
        rifle->mMaxDistancePlayer = 100.0f;
        rifle->mAutoTarget = true;
        State().SetEyeData(GVec3<float>(0.0f, 0.0f, 1.6f), GVec3<float>(0.0f, 1.0f, 1.6f));
    }
    // The entity is stored in `others`, so the returned handle stays usable until the fixture
    // ends, even when a loop makes a new entity for each case.
    CEntity Other(EEntityType type, const GVec3<float>& at) {
        others.emplace_back(new OwnedEntity());
        CEntity e = others.back()->entity;
        e.SetType(type);
        e.GetState().TeleportPhyPosition(at);
        return e;
    }
    // Every ray hits `who` at `point`, 0.02 of the way (10 units).
    void RaysHit(CEntity who, const GVec3<float>& point) {
        // Captures by value, since the function runs after RaysHit has returned. The fraction
        // stays 0.02 whatever the point, so a case that brings the target nearer changes only the
        // point and the entity's position.
        level.mRay = [who, point](const TTraceRayParameters&, TTraceRayResults& out) {
            out.hit = true;
            out.entity = who;
            out.point = point;
            out.fraction = 0.02f;
        };
    }
    // Held by pointer, so the entities stay where they are in memory when the vector grows.
    std::vector<std::unique_ptr<OwnedEntity>> others;
};

// The HUD's reset leaves a published value to its controller; the copy it
// keeps when the controller goes gets the marked fields back and keeps the
// rest.
TEST_F(PlayerHud, TheHudsResetLeavesThePublishedValueAndResetsItsOwnCopysMarkedFields) {
    // A reference into the controller itself: it must not be used once the controller is reset
    // below, which is why the later checks go through the HUD.
    TPlayerHudState& shown = controller->mHudState;
    shown.mCrosshairKind = 3;
    shown.mPlayerDamage = 0.5f;
    shown.mAimVisible = true;
    shown.mGrenades = 4;
    shown.mWeaponIcons[1] = 9;
    shown.mHeat = 0.25f;
    shown.mAirStrikeProgress = 0.5f;
    shown.mTankCannonAngle = 1.5f;
    shown.mPickupSprite = 7;
    shown.mSwapArrows = true;
    hud.Reset();
    EXPECT_EQ(shown.mCrosshairKind, 3) << "the controller's value is its own";
    EXPECT_EQ(shown.mPlayerDamage, 0.5f);
    EXPECT_TRUE(shown.mAimVisible);
    EXPECT_EQ(shown.mGrenades, 4u);
    EXPECT_EQ(shown.mWeaponIcons[1], 9);
    EXPECT_EQ(shown.mHeat, 0.25f);
    // The HUD takes its copy here, with the values set above still in it, so the second reset has
    // something to clear.
    controller.reset();
    hud.Reset();
    const TPlayerHudState& copy = hud.PlayerState();
    // A fresh value supplies the expected defaults, so a changed default needs no edit here.
    const TPlayerHudState defaults;
    EXPECT_EQ(copy.mCrosshairKind, defaults.mCrosshairKind);
    EXPECT_EQ(copy.mPlayerDamage, defaults.mPlayerDamage);
    EXPECT_EQ(copy.mAimVisible, defaults.mAimVisible);
    EXPECT_EQ(copy.mGrenades, defaults.mGrenades);
    EXPECT_EQ(copy.mWeaponIcons[1], defaults.mWeaponIcons[1]);
    EXPECT_EQ(copy.mHeat, defaults.mHeat);
    EXPECT_EQ(copy.mAirStrikeProgress, 0.5f) << "kept across levels";
    EXPECT_EQ(copy.mTankCannonAngle, 1.5f);
    EXPECT_EQ(copy.mPickupSprite, 7);
    EXPECT_TRUE(copy.mSwapArrows);
}

// The HUD reads the value its controller publishes; a controller that goes
// leaves the HUD a copy, which the next one carries on (what lasts across
// levels lasts), and one that no longer publishes takes nothing with it.
TEST_F(PlayerHud, TheHudReadsThePublishedStateAndKeepsItWhenItsControllerGoes) {
    // Comparing addresses shows that the HUD reads the controller's own value and holds no copy,
    // so a write shows without any update call.
    EXPECT_EQ(&hud.PlayerState(), &controller->mHudState);
    controller->mHudState.mAirStrikeProgress = 0.5f;
    controller->mHudState.mPickupSprite = 7;
    EXPECT_EQ(hud.PlayerState().mAirStrikeProgress, 0.5f) << "read live";
    // The second controller is built while the first still lives. It takes over the publishing and
    // the current values in its constructor, before any update runs.
    TPlayerServices services;
    services.mHud = &hud.PlayerFace();
    auto next = std::make_unique<CPlayerController>(services);
    EXPECT_EQ(&hud.PlayerState(), &next->mHudState) << "the newest publishes";
    EXPECT_EQ(next->mHudState.mAirStrikeProgress, 0.5f) << "carried on";
    EXPECT_EQ(next->mHudState.mPickupSprite, 7);
    // The first controller still holds 0.5, so finding 0.75 at the end proves that the value came
    // from the newest one.
    next->mHudState.mAirStrikeProgress = 0.75f;
    // The first controller is no longer the publisher here, so its end must leave the HUD reading
    // the second one's value.
    controller.reset();
    EXPECT_EQ(&hud.PlayerState(), &next->mHudState) << "an old controller's end leaves the newest's";
    next.reset();
    EXPECT_EQ(hud.PlayerState().mAirStrikeProgress, 0.75f) << "the HUD keeps the last value";
    controller.reset(new CPlayerController(services));
    EXPECT_EQ(controller->mHudState.mAirStrikeProgress, 0.75f);
}

TEST_F(PlayerHud, DeadOrOverfullLifeGivesAClampedNumberAndLoss) {
    Start();
    // The loss is the missing share of 100, held between 0 and 1: 25 gives 0.75, while 150 would
    // give -0.5 and becomes 0. The number has no cap at 100, so 150 is shown as it is.
    struct Case {
        float life;
        uint32_t number;
        float loss;
    } cases[] = {{25.0f, 25u, 0.75f}, {150.0f, 150u, 0.0f}, {0.0f, 0u, 1.0f}, {-30.0f, 0u, 1.0f}};
    for (const Case& c : cases) {
        State().SetLife(c.life);
        controller->UpdateHUD(Awareness());
        EXPECT_EQ(CHUDIconsProbe(hud.Icons()).HealthNumber(), c.number) << c.life;
        EXPECT_FLOAT_EQ(hud.PlayerState().mPlayerDamage, c.loss) << c.life;
    }
}

TEST_F(PlayerHud, TheCurrentWeaponsScopeAndAmmunitionIconsReachTheHud) {
    Start();
    CWeapon* rifle = SceneWeapon(State().GetWeapon(0).Get());
    rifle->mAmmoIconSprite = 21;
    rifle->mScope.mSprite = 7;
    rifle->mScope.mSize = vdl::GVec2<float>(320.0f, 240.0f);
    rifle->mScope.mBorders = false;
    rifle->mScope.mTimeIn = 12;
    rifle->mScope.mTimeOut = 6;
    // The pistol is carried but not selected. Its icon must still arrive under its slot's index,
    // while the scope values come from the rifle in hand.
    GiveWeapon(1, "pistol", 12, 24, false)->mAmmoIconSprite = 22;
    controller->UpdateHUD(Awareness());
    EXPECT_EQ(hud.Icons().mScopeSprite, 7);
    EXPECT_EQ(hud.Icons().mScopeOffset.x, 320.0f);
    EXPECT_EQ(hud.Icons().mScopeOffset.y, 240.0f);
    EXPECT_FALSE(hud.Icons().mScopeFlag);
    EXPECT_EQ(hud.Icons().mScopeTicksIn, 12u);
    EXPECT_EQ(hud.Icons().mScopeTicksOut, 6u);
    EXPECT_EQ(hud.PlayerState().mWeaponIcons[0], 21);
    EXPECT_EQ(hud.PlayerState().mWeaponIcons[1], 22);

    // The pistol has no scope, so the update has to overwrite the rifle's frame; leaving the
    // fields alone would keep sprite 7 on the HUD.
    State().SelectWeapon(1);
    controller->UpdateHUD(Awareness());
    EXPECT_EQ(hud.Icons().mScopeSprite, -1) << "a weapon without a scope clears the frame";
    EXPECT_TRUE(hud.Icons().mScopeFlag);
}

// The counts follow the last primary used, and the HUD's ammunition display,
// slid aside by a swap drag, is back in place at once when that primary
// changes, not while it stays.
TEST_F(PlayerHud, TheCountsFollowTheLastPrimaryAndItsChangeSetsTheAmmoDisplayBack) {
    Start();
    GiveWeapon(1, "pistol", 12, 24, false);
    // Slot 0 in the first step counts as no change. Selecting slot 1 sets the display back,
    // repeating it does not, and returning to slot 0 does so again.
    const struct {
        int32_t slot;
        bool back;
        uint32_t clip;
    } steps[] = {{0, false, 30}, {1, true, 12}, {1, false, 12}, {0, true, 30}};
    for (const auto& step : steps) {
        State().SelectWeapon(step.slot);
        // Both offsets are moved before each call, to different values. On a change both must be 0
        // after that same call, so no slide back remains to be drawn.
        hud.Icons().mAmmoDrawOffset = 30.0f;
        hud.Icons().mAmmoDrawOffsetShown = 12.0f;
        controller->UpdateHUD(Awareness());
        EXPECT_EQ(hud.PlayerState().mSyncedSlot, step.slot);
        EXPECT_EQ(hud.PlayerState().mClipRounds, step.clip) << step.slot;
        EXPECT_EQ(hud.Icons().mAmmoDrawOffset, step.back ? 0.0f : 30.0f) << step.slot;
        EXPECT_EQ(hud.Icons().mAmmoDrawOffsetShown, step.back ? 0.0f : 12.0f) << step.slot;
    }
}

// The ammunition display kind is the current weapon's ammunition type, with
// its shot interval and the ticks still to go before the next shot for the
// charge display and its heat for the heat display; the knife's slot feeds
// none of them.
TEST_F(PlayerHud, TheAmmunitionDisplayFollowsTheWeaponsAmmunitionType) {
    Start();
    CWeapon* rifle = SceneWeapon(State().GetWeapon(0).Get());
    // 50 of a limit of 200 gives the 0.25 expected in the heat case.
    rifle->mHeatLimit = 200;
    rifle->mHeat = 50;
    // The remaining ticks are the interval less the ticks since the shot: 30 - 12 = 18. With 45
    // ticks gone the result is held at 0; an unsigned subtraction would wrap to a huge number. The
    // heat case fills these fields as well, 4 - 1 = 3.
    const struct {
        const char* name;
        int32_t type;
        uint32_t interval, sinceShot;
        int32_t kind;
        uint32_t remaining;
        float heat;
    } cases[] = {
        {"rounds", CWeapon::eAmmoRounds, 0, 0, 0, 0, -1.0f},
        {"charge just fired", CWeapon::eAmmoCharge, 30, 0, 1, 30, -1.0f},
        {"charge part way", CWeapon::eAmmoCharge, 30, 12, 1, 18, -1.0f},
        {"charge ready long since", CWeapon::eAmmoCharge, 30, 45, 1, 0, -1.0f},
        {"heat", CWeapon::eAmmoHeat, 4, 1, 2, 3, 0.25f},
        {"no ammunition draws nothing", CWeapon::eAmmoNone, 0, 0, 3, 0, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rifle->mAmmoType = c.type;
        rifle->mFireInterval = c.interval;
        rifle->mTicksSinceShot = c.sinceShot;
        // No real heat is negative, so a -1 that survives the call shows that the field was not
        // written.
        hud.PlayerState().mHeat = -1.0f;
        controller->UpdateHUD(Awareness());
        EXPECT_EQ(hud.PlayerState().mAmmoDisplayKind, c.kind);
        EXPECT_EQ(hud.PlayerState().mChargeTotal, c.interval);
        EXPECT_EQ(hud.PlayerState().mChargeRemaining, c.remaining);
        EXPECT_FLOAT_EQ(hud.PlayerState().mHeat, c.heat) << "only the heat display reads the heat";
    }
    // Leaves the charge kind, 1, on the HUD first. The knife's own type would give 3, so a 1
    // afterwards shows that its slot was passed over.
    rifle->mAmmoType = CWeapon::eAmmoCharge;
    controller->UpdateHUD(Awareness());
    GiveWeapon(2, "knife", 0, 0, true)->mAmmoType = CWeapon::eAmmoNone;
    controller->UpdateHUD(Awareness());
    EXPECT_EQ(hud.PlayerState().mAmmoDisplayKind, 1) << "the knife feeds no weapon values";
}

// The reticle is the weapon's "target", or its "aimtarget" while aiming a
// weapon that can aim; the knife's slot leaves the last one.
TEST_F(PlayerHud, TheCrosshairKindIsTheWeaponsAndItsAimingOne) {
    Start();
    CWeapon* rifle = SceneWeapon(State().GetWeapon(0).Get());
    rifle->mCrosshairKind = 2;
    rifle->mAimCrosshairKind = 4;
    // The aiming reticle needs both conditions: with the aim on but a weapon that cannot aim, the
    // kind stays 2.
    const struct {
        bool canAim, aiming;
        int32_t kind;
    } cases[] = {{true, false, 2}, {true, true, 4}, {false, true, 2}, {false, false, 2}};
    for (const auto& c : cases) {
        rifle->mCanAim = c.canAim;
        Input().SetAim(c.aiming);
        // 1 is neither of the rifle's kinds, so a missing write would fail every case.
        hud.PlayerState().mCrosshairKind = 1;
        controller->UpdateHUD(Awareness());
        EXPECT_EQ(hud.PlayerState().mCrosshairKind, c.kind) << "can aim " << c.canAim << ", aiming " << c.aiming;
    }
    Input().SetAim(false);
    GiveWeapon(2, "knife", 0, 0, true)->mCrosshairKind = 3;
    hud.PlayerState().mCrosshairKind = 1;
    controller->UpdateHUD(Awareness());
    EXPECT_EQ(hud.PlayerState().mCrosshairKind, 1) << "the knife feeds no weapon values";
}

// In a vehicle: the crosshair is dimmed to a quarter while the turret still
// turns towards the view; the vehicle's aiming frame covers the screen while
// its rider's animator aims; the tank icon shows the hull's and the turret's
// yaws unless the vehicle cannot be steered. Leaving gives the frame and the
// full crosshair back.
TEST_F(PlayerHud, TheVehiclesAimingFrameCrosshairAlphaAndTankIcon) {
    Start();
    CVehicle* tank = new CVehicle();
    State().SetVehicle(tank);
    tank->mHeadingYaw = 0.7f;
    tank->mFrameSpriteId = 52;
    CModeAnimator animator;
    // Each result depends on its own inputs. The fade follows only onTarget, and the icon only the
    // fixed flag. The frame is 52 when the animator aims and -1 when it does not; without an
    // animator nothing writes it, so the 7 set before the call stays.
    const struct {
        bool onTarget, animator, aiming, fixed;
        float alpha;
        int32_t frame;
        bool icon;
    } cases[] = {
        {true, true, true, false, 1.0f, 52, true},    {false, true, true, false, 0.25f, 52, true},
        {false, true, false, false, 0.25f, -1, true}, {true, false, true, false, 1.0f, 7, true},
        {true, true, true, true, 1.0f, 52, false},
    };
    for (const auto& c : cases) {
        tank->mTurretOnTarget = c.onTarget;
        tank->mAnimator = c.animator ? &animator : nullptr;
        animator.SetMode(TEntityName("mode_aim"), c.aiming);
        tank->mFollowsAnimation = c.fixed;
        hud.PlayerState().mAimOverlaySprite = 7;  // what the frame was before
        // Starts as the opposite of the expected value, so the update has to write it in every
        // case.
        hud.Icons().mTankIconVisible = !c.icon;
        hud.PlayerState().mTankBodyAngle = hud.PlayerState().mTankCannonAngle = 0.0f;
        controller->UpdateHUD(Awareness());
        EXPECT_FLOAT_EQ(hud.PlayerState().mCrosshairFade, c.alpha) << "on target " << c.onTarget;
        EXPECT_EQ(hud.PlayerState().mAimOverlaySprite, c.frame) << "animator " << c.animator << ", aiming " << c.aiming;
        EXPECT_EQ(hud.Icons().mTankIconVisible, c.icon) << "fixed " << c.fixed;
        EXPECT_FLOAT_EQ(hud.PlayerState().mTankBodyAngle, c.icon ? 0.7f : 0.0f);
        EXPECT_FLOAT_EQ(hud.PlayerState().mTankCannonAngle, c.icon ? tank->GetWeaponYaw(true) : 0.0f);
    }
    // The other flag is cleared as well, so the static flag alone must hide the icon.
    tank->mStatic = true;
    tank->mFollowsAnimation = false;
    controller->UpdateHUD(Awareness());
    EXPECT_FALSE(hud.Icons().mTankIconVisible) << "a static gun shows no driving direction";

    // Brings the frame and the dimmed crosshair back, so the checks after leaving have something
    // to see undone. The animator is still aiming from the last case.
    tank->mAnimator = &animator;
    tank->mTurretOnTarget = false;
    controller->UpdateHUD(Awareness());
    ASSERT_EQ(hud.PlayerState().mAimOverlaySprite, 52);
    ASSERT_FLOAT_EQ(hud.PlayerState().mCrosshairFade, 0.25f);
    // The vehicle needs its link to the controller before the leave call. The two checks that
    // follow run before any further UpdateHUD, so they prove that leaving itself resets the frame
    // and the fade.
    tank->mPlayerController = controller.get();
    tank->HandleLeaveVehicle();
    EXPECT_EQ(hud.PlayerState().mAimOverlaySprite, -1) << "the frame goes with the rider";
    EXPECT_FLOAT_EQ(hud.PlayerState().mCrosshairFade, 1.0f);
    // The turret is still off target, but with no vehicle set the update must not dim the
    // crosshair again.
    State().SetVehicle(nullptr);
    controller->UpdateHUD(Awareness());
    EXPECT_EQ(hud.PlayerState().mAimOverlaySprite, -1);
    EXPECT_FLOAT_EQ(hud.PlayerState().mCrosshairFade, 1.0f) << "on foot the crosshair stays full";
}

TEST_F(PlayerHud, CrosshairTargetingRunsOnEveryThirdCallAndTheTargetStaysBetween) {
    Start();
    const CEntity enemy = Other(eEntityEnemy, GVec3<float>(0.0f, 10.0f, 0.0f));
    RaysHit(enemy, GVec3<float>(0.0f, 10.0f, 1.5f));
    // Collects the numbers of the calls that cast at least one ray. Calls 1 and 2 cast none, so
    // the target first appears on call 3; on calls 4, 5 and 7 it has to last without a new ray.
    std::string runs;
    for (int call = 1; call <= 7; ++call) {
        const size_t rays = level.mRays.size();
        controller->UpdateHUD(Awareness());
        if (level.mRays.size() > rays) runs += std::to_string(call) + " ";
        EXPECT_EQ(Awareness().GetTarget() == enemy, call >= 3) << call;
    }
    EXPECT_EQ(runs, "3 6 ");
    EXPECT_EQ(hud.PlayerState().mCrosshairColor, vdl::GVec4<float>(1.0f, 0.0f, 0.0f, 1.0f));
}

// Host whose projection gives one fixed screen point whatever it is asked, which makes the
// expected offset a constant. It also notes the point asked for; the member is mutable because
// Project is const.
class ProjectingHost : public gr4test::RecordingHost {
public:
    bool Project(const GVec3<float>& p, GVec3<float>& out) const override {
        seen = p;
        out = GVec3<float>(0.25f, 0.5f, 1.0f);
        return true;
    }
    mutable GVec3<float> seen;
};

TEST_F(PlayerHud, CrosshairColourAndAssistOffsetByWhatIsUnderIt) {
    // Declared before the new controller is made and given to it through the services, so the base
    // fixture's controller has to be replaced before Start.
    ProjectingHost projecting;
    TPlayerServices services;
    services.mHud = &hud.PlayerFace();
    services.mHost = &projecting;
    controller.reset(new CPlayerController(services));
    Start();
    // An offset needs the assist, a living enemy and more than 4 units of distance; at 3 units the
    // enemy still colours the crosshair red. The projected (0.25, 0.5) becomes (60, -80) on a 480
    // x 320 screen: 0.25 x 240 and 0.5 x 160, with y turned to run downwards.
    struct Case {
        EEntityType type;
        float life;
        float y;  // distance ahead
        bool assist;
        vdl::GVec4<float> colour;
        vdl::GVec2<float> offset;
        bool friendFlag;
    } cases[] = {
        {eEntityEnemy, 100.0f, 10.0f, true, {1, 0, 0, 1}, {60.0f, -80.0f}, false},
        {eEntityEnemy, 100.0f, 10.0f, false, {1, 0, 0, 1}, {0.0f, 0.0f}, false},
        {eEntityEnemy, 100.0f, 3.0f, true, {1, 0, 0, 1}, {0.0f, 0.0f}, false},  // within 4 units
        {eEntityAlly, 100.0f, 10.0f, true, {0, 0.7f, 1, 1}, {0.0f, 0.0f}, true},
        {eEntityEnemy, 0.0f, 10.0f, true, {1, 1, 1, 1}, {0.0f, 0.0f}, false},  // the dead are no target
    };
    for (const Case& c : cases) {
        const CEntity e = Other(c.type, GVec3<float>(0.0f, c.y, 0.0f));
        e.GetState().SetLife(c.life);
        RaysHit(e, GVec3<float>(0.0f, c.y, 1.5f));
        controller->mTargetAssist = c.assist;
        // Two calls are counted as done, so the next one is the third and runs the targeting at
        // once in each case.
        controller->mHudTargetCounter = 2;
        controller->UpdateHUD(Awareness());
        EXPECT_EQ(hud.PlayerState().mCrosshairColor, c.colour) << c.type << " at " << c.y;
        EXPECT_EQ(hud.PlayerState().mCrosshairOffsetTarget, c.offset) << c.type << " at " << c.y;
        EXPECT_EQ(hud.PlayerState().mFriendUnderCrosshair, c.friendFlag);
        // The aim-assist point exists only together with a crosshair offset. The second case
        // follows one that set the point, so the update must also take it away again.
        EXPECT_EQ(State().HasAimAssistPoint(), c.offset.x != 0.0f);
    }
    EXPECT_EQ(projecting.seen, GVec3<float>(0.0f, 10.0f, 1.5f)) << "the head's x and y at the hit's height";
    controller.reset();  // before the host it unregisters its sound with
}

// A control is shown by a marked screen area, by a highlighted icon, or not at all; in the last
// case the returned id is -1 and the list does not grow.
TEST_F(PlayerHud, EachControlHighlightsItsAreaOrIcon) {
    const GVec3<float> colour(1.0f, 0.5f, 0.0f);
    struct Case {
        CPlayerInput::EControls control;
        int32_t icon;  // -1: an area; -2: nothing
    } cases[] = {
        {CPlayerInput::eControlLookAt, -1},       {CPlayerInput::eControlMove, -1},
        {CPlayerInput::eControlFire, -1},         {CPlayerInput::eControlReload, CHUDIcons::eIconAmmo},
        {CPlayerInput::eControlAim, CHUDIcons::eIconAim}, {CPlayerInput::eControlCrouch, CHUDIcons::eIconCrouch},
        {CPlayerInput::eControlPickup, CHUDIcons::eIconPickupItem},
        {CPlayerInput::eControlHandGrenade, CHUDIcons::eIconHandGrenadeAmmo},
        {CPlayerInput::eControlLeaveVehicle, -2},
    };
    for (const Case& c : cases) {
        const size_t before = hud.Icons().mHighlights.size();
        const int32_t id = controller->HighlightControl(c.control, CHUDIcons::eHighlightPulse, 20, 0.2f, 0.9f, colour);
        if (c.icon == -2) {
            EXPECT_EQ(id, -1);
            EXPECT_EQ(hud.Icons().mHighlights.size(), before) << "draws nothing";
            // Nothing was added, so the last entry would belong to the case before.
            continue;
        }
        ASSERT_EQ(hud.Icons().mHighlights.size(), before + 1) << c.control;
        const CHUDIcons::THighlight& h = hud.Icons().mHighlights.back();
        EXPECT_EQ(h.mId, id);
        EXPECT_EQ(h.mMode, CHUDIcons::eHighlightPulse);
        if (c.icon == -1) {
            EXPECT_EQ(h.mIcon, CHUDIcons::eIconNone);
            // For areas only a real width is asked for here; the exact rectangle is checked once,
            // for the look control, after the loop.
            EXPECT_GT(h.mSize.x, 0.0f);
        } else {
            EXPECT_EQ(h.mIcon, c.icon);
            EXPECT_EQ(h.mColor, colour);
        }
    }
    // New highlights go to the end of the list, so the front one is still that of the first case,
    // the look control.
    const CHUDIcons::THighlight look = hud.Icons().mHighlights.front();
    EXPECT_EQ(look.mPosition, vdl::GVec2<float>(240.0f, 0.0f)) << "the right half";
    EXPECT_EQ(look.mSize, vdl::GVec2<float>(240.0f, 320.0f));
}

}  // namespace

namespace {

using namespace vdl::GR4;
using gr4test::OwnedEntity;
using gr4test::PlayerFixture;
using vdl::GVec3;

// Projects as a camera at the origin looking along +y: (x, z, y).
class LookingAlongY : public gr4test::RecordingHost {
public:
    // Gives the depth as the third value and returns true even for points behind the camera, so
    // the labelling has to reject a negative depth itself. It also leaves the division by depth to
    // the caller: (0, 10, 1) becomes (0, 1, 10), and 160 - 160 x 1 / 10 is the label's top at y
    // 144.
    bool Project(const GVec3<float>& p, GVec3<float>& out) const override {
        out = GVec3<float>(p.x, p.z, p.y);
        return true;
    }
};

class PlayerDebug : public PlayerFixture {
protected:
    // A controller gets its host when it is constructed, so the one made by the base fixture is
    // replaced by one that projects through this class.
    PlayerDebug() {
        TPlayerServices services;
        services.mHud = &hud.PlayerFace();
        services.mHost = &projecting;
        controller.reset(new CPlayerController(services));
    }
    // Members of this class are destroyed before those of the base, so the controller has to go
    // here, while the host it uses still exists.
    ~PlayerDebug() override { controller.reset(); }
    LookingAlongY projecting;
};

TEST_F(PlayerDebug, LabelsFollowTheProjectionAndGoOffScreen) {
    OwnedEntity soldier;
    soldier.entity.SetName(TEntityName("soldier"));
    // Puts the floor 1 unit below the entity's position, which gives the height of -1 used in the
    // first case.
    soldier.entity.GetState().SetPhy2Floor(1.0f);
    Input().SetMode(CPlayerInput::eInputDebug);
    struct Case {
        GVec3<float> at;
        bool labelled;
        vdl::GVec2<int> min, max;
    } cases[] = {
        // Floor (0, 10, -1) at y 176, top (0, 10, 1) at y 144: B = int(32 x 0.4) / 2 = 6.
        {{0.0f, 10.0f, 0.0f}, true, {234, 144}, {246, 176}},
        {{0.0f, -10.0f, 0.0f}, false, {0, 0}, {0, 0}},  // behind
        {{10.0f, 10.0f, 0.0f}, false, {0, 0}, {0, 0}},  // at the right edge
    };
    for (const Case& c : cases) {
        soldier.entity.GetState().TeleportPhyPosition(c.at);
        controller->UpdateDebugMode(soldier.entity);
        // The first case leaves a label behind, so the two cases that expect none also show that a
        // stale label is dropped.
        ASSERT_EQ(Input().mDebugDetectors.size(), c.labelled ? 1u : 0u) << gr4test::Vec(c.at);
        if (c.labelled) {
            EXPECT_EQ(Input().mDebugDetectors[0].mDetector.mStartMin, c.min);
            EXPECT_EQ(Input().mDebugDetectors[0].mDetector.mStartMax, c.max);
            EXPECT_EQ(Input().mDebugDetectors[0].mName, "soldier");
        }
    }
}

TEST_F(PlayerDebug, ATappedLabelSwitchesThatDrawingOnAndThePreviousOff) {
    OwnedEntity first, second;
    first.entity.SetName(TEntityName("first"));
    second.entity.SetName(TEntityName("second"));
    // Both entities are put into the level, so a tapped name can be matched to one of them.
    level.mEntities.push_back(first.entity);
    level.mEntities.push_back(second.entity);
    Alert();
    // Reads the order the tick left with the entity: "1" switches the drawing on, "0" switches it
    // off, and "-" means that no order was given.
    const auto drawing = [](const CEntity& e) {
        const float* on = e.GetIntention().GetAction(eActionShowAIDebug).Get<float>();
        return on == nullptr ? std::string("-") : gr4test::Num(*on);
    };
    // Going from "first" to "second" sends one order to each. An unknown name still switches the
    // previous drawing off, and since nothing is drawn after that, the last step sends no "0" to
    // anyone.
    struct Step {
        const char* label;
        const char* first;
        const char* second;
    } steps[] = {{"first", "1", "-"}, {"second", "0", "1"}, {"nobody", "-", "0"}, {"first", "1", "-"}};
    for (const Step& s : steps) {
        // A tap leaves the debug mode, so it is entered again for each step.
        Input().SetMode(CPlayerInput::eInputDebug);
        Input().mCommand.debugTapped = true;
        Input().mDebugLabel = s.label;
        Tick();
        EXPECT_EQ(drawing(first.entity), s.first) << s.label;
        EXPECT_EQ(drawing(second.entity), s.second) << s.label;
        EXPECT_EQ(Input().mMode, CPlayerInput::eInputNormal) << "the debug mode is left";
        // Orders stay with the entity until they are cleared; an old one would be read in the next
        // step where "-" is expected.
        first.entity.GetIntention().AllDone();
        second.entity.GetIntention().AllDone();
    }
    // The controller remembers the drawn entity by name, here the one from the last step.
    EXPECT_EQ(controller->mDebugEntityName, TEntityName("first"));
    first.entity.GetIntention().AllDone();
    second.entity.GetIntention().AllDone();
}

}  // namespace
