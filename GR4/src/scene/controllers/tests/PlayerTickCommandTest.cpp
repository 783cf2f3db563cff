// The tick's command: what a drop, a spent tick and a dropped aim do to it
// against what the input's own calls do to the input, and the controller's
// reaction to command sequences (marks and weapons dropping events in the
// tick that reads them, the input letting them go once the tick is over).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayerControllerFixture.h"
#include "scene/controllers/PlayerTickCommand.h"
#include "scene/puppeteers/CModeAnimator.h"

namespace {

using namespace vdl::GR4;
using gr4test::PlayerFixture;
using vdl::GVec2;

// An input with every result a tick reads set.
void PressEverything(CPlayerInput& input) {
    input.mStick = GVec2<float>(0.5f, -0.5f);
    input.mStickActive = true;
    input.mFire = CPlayerInput::eFireTapped;
    input.mFireChanged = true;
    input.SetAim(true);
    input.mReload = 1;
    input.mReloadChanged = true;
    input.mSelectedWeapon = 1;
    input.mWeaponChanged = true;
    input.mSpecialWeapon = 1;
    input.mSpecialChanged = true;
    input.mHandGrenade = 1;
    input.mGrenadeChanged = true;
    input.mCrouch = true;
    input.mCrouchChanged = true;
    input.mContextTapped = true;
    input.mLeaveVehicleTapped = true;
    input.mLeaveSpecialTapped = true;
    input.mFireSpecialTapped = true;
    input.mDebugTapped = true;
    input.mGrenadeButtons.push_back(CPlayerInput::TGrenadeButton{CSimpleDragDetector(), 42});
    input.mGrenadeButtons.back().mButton.mCompleted = true;
}

std::string Describe(const TPlayerTickCommand& c) {
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer),
                  "stick %g,%g/%d fire %d/%d aim %d/%d reload %d/%d weapon %d/%d special %d/%d grenade %d/%d "
                  "crouch %d/%d taps %d%d%d%d debug %d throw-back %d",
                  c.stick.x, c.stick.y, c.stickActive, c.fire, c.fireChanged, c.aim, c.aimChanged, c.reload,
                  c.reloadChanged, c.selectedWeapon, c.weaponChanged, c.special, c.specialChanged, c.grenade,
                  c.grenadeChanged, c.crouch, c.crouchChanged, c.contextTapped, c.leaveVehicleTapped,
                  c.leaveSpecialTapped, c.fireSpecialTapped, c.debugTapped, c.throwBack);
    return buffer;
}

// The command read after the input's call on a pressed input, against the
// command read before it after the command's own step.
template <typename TInputCall, typename TCommandStep>
std::string Compare(int32_t method, TInputCall call, TCommandStep step) {
    CPlayerInput input;
    input.SetHandedControls(CHandedControls(), method);
    PressEverything(input);
    TPlayerTickCommand command = TPlayerTickCommand::From(input);
    call(input);
    step(command);
    const std::string read = Describe(TPlayerTickCommand::From(input));
    return read == Describe(command) ? std::string() : read + " read, " + Describe(command) + " stepped";
}

// The input's own InvalidateAllEvents, SetAim(false) and Consumed are the
// oracle: the command read after them equals the command they were applied
// to, for every control and every control method.
TEST(PlayerTickCommand, DropsAndASpentTickLeaveTheCommandAsTheInputsOwnCallsLeaveTheInput) {
    std::vector<uint16_t> masks;
    for (uint16_t bit = 1; bit <= CPlayerInput::eControlHandGrenade; bit = static_cast<uint16_t>(bit << 1)) {
        masks.push_back(bit);
    }
    masks.push_back(CPlayerInput::eControlAll);
    for (int32_t method = 0; method < 3; ++method) {
        for (const uint16_t mask : masks) {
            EXPECT_EQ(Compare(
                          method, [mask](CPlayerInput& i) { i.InvalidateAllEvents(mask); },
                          [mask](TPlayerTickCommand& c) { c.Drop(mask); }),
                      "")
                << "mask " << mask << ", method " << method;
        }
        EXPECT_EQ(Compare(
                      method, [](CPlayerInput& i) { i.SetAim(false); }, [](TPlayerTickCommand& c) { c.DropAim(); }),
                  "")
            << "aim let go, method " << method;
        EXPECT_EQ(Compare(
                      method, [](CPlayerInput& i) { i.Consumed(); }, [](TPlayerTickCommand& c) { c.Consume(); }),
                  "")
            << "tick spent, method " << method;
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
        services.mHud = &hud;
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
        animator->SetMarks({});
        Tick();

        std::vector<TEntityName> marks;
        for (const char* mark : c.marks) marks.emplace_back(mark);
        animator->SetMarks(marks);
        Input().SetAim(c.aim);
        Input().mFire = c.fire;
        Input().mFireChanged = c.fire != CPlayerInput::eFireReleased;
        Input().mWeaponChanged = c.swap;
        Input().mStick = GVec2<float>(0.0f, -1.0f);
        Input().mStickActive = true;
        const std::string first = Tick();
        for (const char* part : c.first) EXPECT_NE(first.find(part), std::string::npos) << part << " in " << first;
        for (const char* part : c.notFirst) EXPECT_EQ(first.find(part), std::string::npos) << part << " in " << first;
        EXPECT_EQ(Input().mAim, c.aimAfter) << first;
        EXPECT_EQ(Input().mFire, c.fireAfter) << first;
        EXPECT_EQ(Input().mStickActive, c.stickAfter) << first;
        EXPECT_EQ(Input().mStick.y, c.stickAfter ? -1.0f : 0.0f) << first;

        animator->SetMarks({});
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
        Input().mFire = CPlayerInput::eFireHeld;
        Input().mFireChanged = true;
        const std::string first = Tick();
        EXPECT_EQ(first.find("37:") != std::string::npos, c.asked) << first;
        EXPECT_EQ(first.find("19:") == std::string::npos, c.asked) << first;
        EXPECT_EQ(Input().mGrenadeButtons.back().mButton.mCompleted, !c.asked);
        EXPECT_EQ(Input().mFire, c.asked ? CPlayerInput::eFireReleased : CPlayerInput::eFireHeld);
        const std::string second = Tick();
        EXPECT_EQ(second.find("37:"), std::string::npos) << second;
        Input().mGrenadeButtons.clear();
    }
}

}  // namespace
