// The tick's command: drops a tick makes on its copy of the input's
// command, handed to the input at its end, against the same drops made on
// the input at once, through the touches that follow; and the controller's
// reaction to command sequences (marks and weapons dropping events in the
// tick that reads them, the input letting them go once the tick is over).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "PlayerControllerFixture.h"
#include "scene/controllers/PlayerTickInput.h"
#include "scene/input/tests/PlayerInputFixture.h"
#include "scene/puppeteers/CModeAnimator.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::PlayerFixture;
using vdl::GVec2;

std::string Describe(const TPlayerTickCommand& c) {
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer),
                  "stick %g,%g/%d fire %d/%d aim %d/%d reload %d/%d weapon %d/%d special %d/%d grenade %d/%d "
                  "crouch %d/%d taps %d%d%d%d debug %d",
                  c.stick.x, c.stick.y, c.stickActive, c.fire, c.fireChanged, c.aim, c.aimChanged, c.reload,
                  c.reloadChanged, c.selectedWeapon, c.weaponChanged, c.special, c.specialChanged, c.grenade,
                  c.grenadeChanged, c.crouch, c.crouchChanged, c.contextTapped, c.leaveVehicleTapped,
                  c.leaveSpecialTapped, c.fireSpecialTapped, c.debugTapped);
    return buffer;
}

// The input's command with the routing state a drop may touch: the look
// target, the mode, the disabled mask and the fingers the controls hold.
std::string Describe(const CPlayerInput& in) {
    float yaw = 0.0f, pitch = 0.0f;
    const bool target = in.GetTarget(yaw, pitch);
    const CHandedControls& c = in.mControls;
    std::string grenades;
    for (const CPlayerInput::TGrenadeButton& button : in.mGrenadeButtons) {
        grenades += button.mButton.mCompleted ? "1" : "0";
    }
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer),
                  "%s; moved %d target %d %g,%g mode %d disabled %d stick finger %d/%d aim %d/%d/%d/%d fire %d/%d "
                  "fire B %d look %d/%d grenade buttons %s debug targets %zu",
                  Describe(in.mCommand).c_str(), in.mMovementChanged, target, yaw, pitch, in.mMode, in.mDisabled,
                  in.mStickPressed, in.mStickTouchId, c.mAim.mActive, c.mAim.mTouchId, c.mAim.mCompleted,
                  c.mAim.mCancelled, c.mFire.mActive, c.mFire.mTouchId, c.mFireB.mActive, c.mLookStick.mActive,
                  c.mLookStick.mTouchId, grenades.c_str(), in.mDebugDetectors.size());
    return buffer;
}

class PlayerTickDrops : public playerinputtest::PlayerInputLayout {
protected:
    // Fingers on the stick, the look area and the aim button, and (method A)
    // a tap of the fire area or (B, C) FireB held; the one-shot results and a
    // throw-back tap waiting; a tick read.
    void Press(bool debugMode) {
        Touch(playerinputtest::kDown, 64, 256, 1);
        Touch(playerinputtest::kMove, 64, 228, 1);
        Touch(playerinputtest::kDown, 300, 100, 3);
        Touch(playerinputtest::kMove, 310, 100, 3);
        Touch(playerinputtest::kMove, 330, 110, 3);
        Touch(playerinputtest::kDown, 372, 284, 2);
        if (mInput->mControlMethod == 0) {
            Touch(playerinputtest::kDown, 300, 60, 4);
            Touch(playerinputtest::kUp, 300, 60, 4);
        } else {
            Touch(playerinputtest::kDown, 432, 280, 4);
        }
        Tick();
        TPlayerTickCommand& c = mInput->mCommand;
        c.reload = 1;
        c.reloadChanged = true;
        c.weaponChanged = true;
        c.special = 1;
        c.specialChanged = true;
        c.grenade = 1;
        c.grenadeChanged = true;
        c.crouch = true;
        c.crouchChanged = true;
        c.contextTapped = c.leaveVehicleTapped = c.leaveSpecialTapped = c.fireSpecialTapped = c.debugTapped = true;
        mInput->SyncGrenadeButton(42, GVec2<int>(240, 40));
        mInput->mGrenadeButtons.back().mButton.mCompleted = true;
        if (debugMode) {
            mInput->mMode = CPlayerInput::eInputDebug;
            mInput->AddDebugDetector(GVec2<int>(0, 0), GVec2<int>(40, 40), "corner");
        }
    }
};

// A drop a tick makes reaches the input at the tick's end. Made on a copy
// of the input instead at once, the same drops are the oracle: what the tick
// reads after them is what that input holds, and once both ticks are spent
// the two inputs are alike, touches included, through every move and release
// of the fingers that follow (a drop that only cleared the command would
// leave its fingers steering).
TEST_F(PlayerTickDrops, DropsATickHandsTheInputAtItsEndLeaveItAsTheSameDropsAtOnce) {
    // A step returns what the call returned, if anything.
    using TStep = std::function<std::string(CPlayerTickInput&)>;
    const auto act = [](std::function<void(CPlayerTickInput&)> call) -> TStep {
        return [call](CPlayerTickInput& t) {
            call(t);
            return std::string();
        };
    };
    const auto drop = [&act](uint16_t mask) { return act([mask](CPlayerTickInput& t) { t.DropEvents(mask); }); };
    const auto disable = [&act](CPlayerInput::EControls control) {
        return act([control](CPlayerTickInput& t) { t.DisableControl(control); });
    };
    const TStep dropAim = act([](CPlayerTickInput& t) { t.DropAim(); });
    const TStep releaseFire = act([](CPlayerTickInput& t) { t.ReleaseFire(); });
    const TStep consume = act([](CPlayerTickInput& t) { t.Consume(); });
    const TStep leaveDebug = act([](CPlayerTickInput& t) { t.LeaveDebugMode(); });
    const TStep standUp = act([](CPlayerTickInput& t) {
        t.Change([](TPlayerTickCommand& kept) {
            kept.crouch = false;
            kept.crouchChanged = true;
        });
    });
    const TStep takeThrowBack = [](CPlayerTickInput& t) { return std::to_string(t.TakeThrowBack()); };
    struct Case {
        std::string name;
        std::vector<TStep> steps;
        bool debugMode;
    };
    std::vector<Case> cases;
    for (uint16_t bit = 1; bit <= CPlayerInput::eControlHandGrenade; bit = static_cast<uint16_t>(bit << 1)) {
        cases.push_back({"the events of control " + std::to_string(bit), {drop(bit)}, false});
    }
    cases.push_back({"every control's events", {drop(CPlayerInput::eControlAll)}, false});
    cases.push_back(
        {"fire and movement, one by one", {drop(CPlayerInput::eControlFire), drop(CPlayerInput::eControlMove)}, false});
    cases.push_back({"the aim let go", {dropAim}, false});
    cases.push_back({"the aim let go, then its events", {dropAim, drop(CPlayerInput::eControlAim)}, false});
    cases.push_back({"the aim's events, then the aim let go", {drop(CPlayerInput::eControlAim), dropAim}, false});
    cases.push_back({"the fire released, then its events", {releaseFire, drop(CPlayerInput::eControlFire)}, false});
    cases.push_back({"the fire's events, then the fire released", {drop(CPlayerInput::eControlFire), releaseFire},
                     false});
    cases.push_back({"a mode's controls disabled",
                     {disable(CPlayerInput::eControlAim), disable(CPlayerInput::eControlMove)}, false});
    cases.push_back({"the throw-back taken twice", {takeThrowBack, takeThrowBack}, false});
    cases.push_back({"the tick spent, then the movement", {consume, drop(CPlayerInput::eControlMove)}, false});
    cases.push_back({"a stance kept, then the crouch's events", {standUp, drop(CPlayerInput::eControlCrouch)}, false});
    cases.push_back({"the debug mode left", {leaveDebug}, true});

    using playerinputtest::kMove;
    using playerinputtest::kUp;
    for (const playerinputtest::TLayout& layout : playerinputtest::kLayouts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(playerinputtest::Name(layout) + ": " + c.name);
            Input(layout);
            Press(c.debugMode);
            CPlayerInput atOnce = *mInput;
            CPlayerTickInput direct(atOnce);
            CPlayerTickInput tick(*mInput);
            tick.Begin();
            for (const TStep& step : c.steps) EXPECT_EQ(step(tick), step(direct)) << "what the step returned";
            EXPECT_EQ(Describe(tick.Command()), Describe(atOnce.mCommand)) << "what the tick reads";
            tick.Flush();
            mInput->Consumed();
            atOnce.Consumed();
            EXPECT_EQ(Describe(*mInput), Describe(atOnce)) << "after the tick";
            // The fingers go on: each moves, the clock runs (phase 0), each
            // lifts.
            const struct {
                uint32_t phase;
                float x, y;
                uintptr_t id;
            } touches[] = {{kMove, 64, 200, 1}, {kMove, 372, 280, 2}, {kMove, 350, 120, 3}, {kMove, 432, 276, 4},
                           {0, 0, 0, 0},        {kUp, 64, 200, 1},    {kUp, 372, 280, 2},   {kUp, 350, 120, 3},
                           {kUp, 432, 276, 4},  {0, 0, 0, 0}};
            for (const auto& touch : touches) {
                if (touch.phase == 0) {
                    mNow += playerinputtest::kTick;
                    mInput->Update(mNow);
                    atOnce.Update(mNow);
                } else {
                    const float at = mLeft ? 480.0f - touch.x : touch.x;
                    mInput->TouchEvent(touch.phase, at, touch.y, touch.id);
                    atOnce.TouchEvent(touch.phase, at, touch.y, touch.id);
                }
                EXPECT_EQ(Describe(*mInput), Describe(atOnce))
                    << "after finger " << touch.id << "'s " << (touch.phase == kUp ? "release" : "move");
            }
        }
    }
}

class PlayerCommandTicks : public PlayerFixture {
protected:
    PlayerCommandTicks() {
        animator = new CModeAnimator();
        player.entity.AddPuppeteer(animator);
    }
    // A controller of its own for each case: no swap, aim or throw-back
    // left pending by the last.
    void Renew() {
        controller.reset();
        TPlayerServices services;
        services.mHud = &hud.PlayerFace();
        services.mHost = &host;
        controller.reset(new CPlayerController(services));
    }
    CModeAnimator* animator = nullptr;
};

// Each case: the weapon, the animation marks of the first tick, what the
// touches left in the input before it; what that tick posts, what the input
// holds after it, and what a second tick without a touch posts. "0:" is the
// walk (its target), "19:" a shot, "40:{mode_aim,on}" the aim taken,
// "40:{mode_weapon2" the swap to the second primary.
TEST_F(PlayerCommandTicks, EachTickReactsToItsCommandAndTheInputLetsGoWhatTheTickDropped) {
    struct Case {
        const char* name;
        bool canAim;
        uint32_t loaded, spare;
        std::vector<const char*> marks;
        bool aim;
        int32_t fire;
        bool swap;
        std::vector<const char*> first, notFirst;
        bool aimAfter;
        int32_t fireAfter;
        bool stickAfter;
        std::vector<const char*> second, notSecond;
    } cases[] = {
        {"aimed shot on the move", true, 30, 60, {}, true, CPlayerInput::eFireTapped, false,
         {"40:{mode_aim,on}", "19:", "0:(0,0.2,0)"}, {}, true, CPlayerInput::eFireReleased, true,
         {"0:(0,0.4,0)"}, {"mode_aim", "19:"}},
        {"an animation's invalidate_input mark", true, 30, 60, {"invalidate_input"}, true,
         CPlayerInput::eFireTapped, true, {"0:(0,0,0)"}, {"mode_aim", "19:", "mode_weapon2"}, false,
         CPlayerInput::eFireReleased, false, {"0:(0,0,0)"}, {"mode_aim", "19:", "mode_weapon2"}},
        {"a weapon that cannot aim", false, 30, 60, {}, true, CPlayerInput::eFireTapped, false,
         {"19:", "0:(0,0.2,0)"}, {"mode_aim"}, false, CPlayerInput::eFireReleased, true, {}, {"mode_aim", "19:"}},
        {"held fire without rounds", true, 0, 0, {}, false, CPlayerInput::eFireHeld, false,
         {"39:shoot_no_ammo", "0:(0,0.2,0)"}, {"19:"}, false, CPlayerInput::eFireReleased, true, {},
         {"shoot_no_ammo"}},
        {"held fire with rounds", true, 30, 60, {}, false, CPlayerInput::eFireHeld, false, {"19:"}, {},
         false, CPlayerInput::eFireHeld, true, {}, {}},
        {"a swap", true, 30, 60, {}, false, CPlayerInput::eFireReleased, true, {"40:{mode_weapon2,off}"}, {},
         false, CPlayerInput::eFireReleased, true, {}, {"mode_weapon2"}},
        {"a swap under an invalidate_swap_weapon mark", true, 30, 60, {"invalidate_swap_weapon"}, false,
         CPlayerInput::eFireTapped, true, {"19:", "0:(0,0.2,0)"}, {"mode_weapon2"}, false,
         CPlayerInput::eFireReleased, true, {}, {"mode_weapon2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        CWeapon* rifle = GiveWeapon(0, "rifle", c.loaded, c.spare, true);
        rifle->mCanAim = c.canAim;
        rifle->mFireInterval = 0;
        GiveWeapon(1, "pistol", 12, 24, false);
        State().SelectWeapon(0);
        State().TeleportPhyPosition(vdl::GVec3<float>(0.0f, 0.0f, 0.0f));
        State().SetHeading(gr4test::kHeadingNorth);
        controller->ResetYaw();
        Alert();
        CModeAnimatorProbe::SetMarks(*animator, {});
        Tick();

        std::vector<TEntityName> marks;
        for (const char* mark : c.marks) marks.emplace_back(mark);
        CModeAnimatorProbe::SetMarks(*animator, marks);
        Input().SetAim(c.aim);
        Input().mCommand.fire = c.fire;
        Input().mCommand.fireChanged = c.fire != CPlayerInput::eFireReleased;
        Input().mCommand.weaponChanged = c.swap;
        Input().mCommand.stick = GVec2<float>(0.0f, -1.0f);
        Input().mCommand.stickActive = true;
        const std::string first = Tick();
        for (const char* part : c.first) EXPECT_NE(first.find(part), std::string::npos) << part << " in " << first;
        for (const char* part : c.notFirst) EXPECT_EQ(first.find(part), std::string::npos) << part << " in " << first;
        EXPECT_EQ(Input().mCommand.aim, c.aimAfter) << first;
        EXPECT_EQ(Input().mCommand.fire, c.fireAfter) << first;
        EXPECT_EQ(Input().mCommand.stickActive, c.stickAfter) << first;
        EXPECT_EQ(Input().mCommand.stick.y, c.stickAfter ? -1.0f : 0.0f) << first;

        CModeAnimatorProbe::SetMarks(*animator, {});
        // The walk's target is taken from the entity, which the recording
        // level does not move: each tick walks from where the last left it.
        State().TeleportPhyPosition(vdl::GVec3<float>(0.0f, 0.2f, 0.0f));
        const std::string second = Tick();
        for (const char* part : c.second) EXPECT_NE(second.find(part), std::string::npos) << part << " in " << second;
        for (const char* part : c.notSecond) {
            EXPECT_EQ(second.find(part), std::string::npos) << part << " in " << second;
        }
    }
}

// A throw-back tap is taken by the tick that asks the level for the grenade
// (every button then reset), and waits in the input through a tick that
// cannot take it: one returning a grenade already, or a rider's.
TEST_F(PlayerCommandTicks, AThrowBackTapIsTakenOnceByATickThatCanTakeIt) {
    struct Case {
        const char* name;
        bool returning;
        bool offered;
        bool asked;
    } cases[] = {
        {"on foot", false, true, true},
        {"returning a grenade", true, true, false},
        {"not offered", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        GiveWeapon(0, "rifle", 30, 60, true);
        State().SetHeading(gr4test::kHeadingNorth);
        Alert();
        Tick();
        controller->mReturningGrenade = c.returning;
        Input().mOfferThrowBack = c.offered;
        Input().mGrenadeButtons.push_back(CPlayerInput::TGrenadeButton{CSimpleDragDetector(), 42});
        Input().mGrenadeButtons.back().mButton.mCompleted = true;
        // The tap lets the fire go as well, in the tick that takes it.
        Input().mCommand.fire = CPlayerInput::eFireHeld;
        Input().mCommand.fireChanged = true;
        const std::string first = Tick();
        EXPECT_EQ(first.find("37:") != std::string::npos, c.asked) << first;
        EXPECT_EQ(first.find("19:") == std::string::npos, c.asked) << first;
        EXPECT_EQ(Input().mGrenadeButtons.back().mButton.mCompleted, !c.asked);
        EXPECT_EQ(Input().mCommand.fire, c.asked ? CPlayerInput::eFireReleased : CPlayerInput::eFireHeld);
        const std::string second = Tick();
        EXPECT_EQ(second.find("37:"), std::string::npos) << second;
        Input().mGrenadeButtons.clear();
    }
}

}  // namespace

// The aim a script sets between ticks (its set_aim_mode action calls the
// controller's SetAim) is taken by the next tick, once: the aim mode goes on
// in that tick alone, and a later unset takes it off once.
TEST_F(PlayerCommandTicks, AnAimSetBetweenTicksIsTakenByTheNextTickOnce) {
    Renew();
    CWeapon* rifle = GiveWeapon(0, "rifle", 30, 60, true);
    rifle->mCanAim = true;
    State().SelectWeapon(0);
    Alert();
    CModeAnimatorProbe::SetMarks(*animator, {});
    Tick();
    const struct {
        const char* name;
        bool set, aim;
        const char* posted;  // in the next tick, "" for none
    } steps[] = {
        {"aim on", true, true, "40:{mode_aim,on}"},  {"no change", false, true, ""},
        {"aim on again", true, true, ""},            {"aim off", true, false, "40:{mode_aim,off}"},
        {"no change after it", false, false, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.set) controller->SetAim(step.aim);
        const std::string posted = Tick();
        if (*step.posted != 0) {
            EXPECT_NE(posted.find(step.posted), std::string::npos) << posted;
        } else {
            EXPECT_EQ(posted.find("mode_aim"), std::string::npos) << "no aim change: " << posted;
        }
        EXPECT_EQ(Input().mCommand.aim, step.aim) << "the input keeps the aim";
        EXPECT_FALSE(Input().mCommand.aimChanged) << "the change was spent by the tick";
    }
}
