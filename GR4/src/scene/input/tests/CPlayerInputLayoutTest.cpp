// Touches routed through the packaged HUD layouts' controls, for the control
// methods A, B and C and both hands: buttons, the movement stick, look
// drags, tap fire and the "FireB" hold, and the weapon-swap gesture.
#include <gtest/gtest.h>

#include <string>

#include "scene/input/CPlayerInput.h"
#include "scene/input/tests/PlayerInputFixture.h"

namespace {

using vdl::GVec2;
using vdl::GR4::CHUD;
using vdl::GR4::CPlayerInput;
using namespace playerinputtest;

TEST_F(PlayerInputLayout, APressAndReleaseOnAButtonsBoxGivesItsAction) {
    // The corner (416, 176) belongs to the crouch box, while x 412, four pixels further left, is
    // already outside. The rows with an empty result check that a touch beside a button is not
    // given to the nearest one.
    const struct {
        const char* what;
        float x, y;
        const char* result;
    } cases[] = {
        {"crouch", 436, 204, "crouch"},
        {"crouch box's corner", 416, 176, "crouch"},
        {"reload", 318, 294, "reload"},
        {"between the leave and crouch buttons", 404, 160, ""},
        {"in the gap left of crouch", 412, 204, ""},
        {"left of the reload box", 296, 294, ""},
    };
    // The positions are written for the right hand and reused for every layout; for the left hand
    // the tests expect the mirror image across the 480 pixel width.
    for (const TLayout& layout : kLayouts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(Name(layout) + ": " + c.what);
            CPlayerInput& in = Input(layout);
            struct TCounter {
                int mCount = 0;
                void On(CPlayerInput::EControls) { ++mCount; }
            } crouch;
            in.RegisterToInputEvents(CPlayerInput::eControlCrouch, CPlayerInput::TInputListener(&crouch, &TCounter::On));
            Touch(kDown, c.x, c.y);
            Touch(kUp, c.x, c.y);
            Tick();
            // Both actions are added to one string, so a touch that set off crouch and reload
            // together would give "crouchreload" and fail.
            std::string got;
            if (in.mCommand.crouchChanged && in.mCommand.crouch) got += "crouch";
            if (in.mCommand.reloadChanged && in.mCommand.reload == 1) got += "reload";
            EXPECT_EQ(got, c.result);
            // The listener is registered for crouch only, so a reload must leave its count at 0.
            EXPECT_EQ(crouch.mCount, std::string(c.result) == "crouch" ? 1 : 0);
        }
    }
}

TEST_F(PlayerInputLayout, AimLastsWhileItsButtonIsHeld) {
    for (const TLayout& layout : kLayouts) {
        SCOPED_TRACE(Name(layout));
        CPlayerInput& in = Input(layout);
        Touch(kDown, 372, 284);
        Tick();
        EXPECT_TRUE(in.mCommand.aim);
        EXPECT_TRUE(in.mCommand.aimChanged);
        in.Consumed();
        // No touch arrives before this tick. Aim has to last from the held finger alone, without
        // being reported as a new change.
        Tick();
        EXPECT_TRUE(in.mCommand.aim) << "still held";
        EXPECT_FALSE(in.mCommand.aimChanged);
        Touch(kUp, 372, 284);
        Tick();
        EXPECT_FALSE(in.mCommand.aim);
        EXPECT_TRUE(in.mCommand.aimChanged);
    }
}

TEST_F(PlayerInputLayout, TheStickTrailsTheFingerInLayoutsAAndBAndStaysInC) {
    // The stick's radius is 56 here, so moving from y 256 to 228, which is 28 pixels, gives -0.5.
    // The second move ends 120 pixels to the side and is limited to length 1.
    for (const TLayout& layout : kLayouts) {
        SCOPED_TRACE(Name(layout));
        CPlayerInput& in = Input(layout);
        Touch(kDown, 64, 256);
        Touch(kMove, 64, 228);
        EXPECT_FLOAT_EQ(in.mCommand.stick.x, 0.0f);
        EXPECT_FLOAT_EQ(in.mCommand.stick.y, -0.5f) << "half the radius forward";
        Touch(kMove, 184, 256);
        EXPECT_FLOAT_EQ(in.mCommand.stick.x, mLeft ? -1.0f : 1.0f) << "beyond the radius: length 1";
        EXPECT_FLOAT_EQ(in.mCommand.stick.y, 0.0f);
        // In A and B the centre is pulled along until it is 57 pixels behind the finger, one more
        // than the radius: 184 - 57 = 127, or 480 - 127 = 353 for the left hand. In C it stays at
        // 64.
        const int centre = layout.method == 2 ? 64 : 184 - 57;
        EXPECT_EQ(in.mControls.mMovementStick.mCentre.x, mLeft ? 480 - centre : centre);
        Touch(kUp, 184, 256);
        EXPECT_FALSE(in.mCommand.stickActive);
        EXPECT_FLOAT_EQ(in.mCommand.stick.x, 0.0f);
    }
}

TEST_F(PlayerInputLayout, ALookDragIsTheFingerTravelOverTheWidth) {
    for (const TLayout& layout : kLayouts) {
        SCOPED_TRACE(Name(layout));
        CPlayerInput& in = Input(layout);
        Touch(kDown, 300, 100);
        Touch(kMove, 310, 100);
        // Only this second move counts towards the target: 20 pixels across and 10 down, not the
        // 30 travelled since the press. That gives a yaw of 2 * 20 / 480 = 0.0833 and a pitch of 2
        // * 10 / 480 * 0.5 = 0.0208.
        Touch(kMove, 330, 110);
        float yaw = 0.0f, pitch = 0.0f;
        ASSERT_TRUE(in.GetTarget(yaw, pitch));
        // Turning scale 2, factor 1, display scale 1.
        EXPECT_FLOAT_EQ(yaw, 2.0f * (mLeft ? -20.0f : 20.0f) / 480.0f);
        EXPECT_FLOAT_EQ(pitch, 2.0f * 10.0f / 480.0f * 0.5f) << "the vertical halved";
        in.ConsumeTarget();
        Tick();
        // A move to the same spot still gives a target, only with no turn in it. The 20 pixels
        // already consumed must not be counted again.
        Touch(kMove, 330, 110);
        EXPECT_TRUE(in.GetTarget(yaw, pitch));
        EXPECT_FLOAT_EQ(yaw, 0.0f) << "each tick measures from where the last one left off";
        Touch(kUp, 330, 110);
        EXPECT_FALSE(in.GetTarget(yaw, pitch)) << "lifting the finger drops the target";
    }
}

TEST_F(PlayerInputLayout, FireTapsInLayoutAAndHoldsFireBInBAndC) {
    for (const TLayout& layout : kLayouts) {
        SCOPED_TRACE(Name(layout));
        CPlayerInput& in = Input(layout);
        Tick();
        // Layout A fires on the release of a short tap. No tick passes between press and release
        // and the finger does not move, so the tap is well inside the time and distance limits.
        if (layout.method == 0) {
            Touch(kDown, 300, 60);
            EXPECT_FALSE(in.mCommand.fireChanged) << "a press alone is no tap";
            Touch(kUp, 300, 60);
            EXPECT_TRUE(in.mCommand.fireChanged);
            EXPECT_EQ(in.mCommand.fire, CPlayerInput::eFireTapped);
            continue;
        }
        Touch(kDown, 300, 60);
        EXPECT_FALSE(in.mCommand.fireChanged) << "off FireB nothing fires";
        Touch(kUp, 300, 60);
        // "FireB" fires at once on the press, unlike the tap in layout A. The finger has its own
        // identity, 6, which its release has to repeat.
        Touch(kDown, 432, 280, 6);
        EXPECT_EQ(in.mCommand.fire, CPlayerInput::eFireTapped);
        // Consumed clears the changed flag but leaves the fire value, which goes from tapped to
        // held with the ticks.
        in.Consumed();
        Tick();
        EXPECT_EQ(in.mCommand.fire, CPlayerInput::eFireTapped) << "held through the first tick";
        Tick();
        EXPECT_EQ(in.mCommand.fire, CPlayerInput::eFireHeld) << "continuous at the second";
        in.Consumed();
        Touch(kUp, 432, 280, 6);
        EXPECT_TRUE(in.mCommand.fireChanged);
        EXPECT_EQ(in.mCommand.fire, CPlayerInput::eFireReleased);

        // With fire disabled a press changes nothing.
        in.Consumed();
        in.SetControlEnabled(CPlayerInput::eControlFire, false);
        // The finger stays down for two ticks, as long as it took above to reach the held state,
        // so a disabled control that still counted ticks would show up here.
        Touch(kDown, 432, 280, 7);
        Tick();
        Tick();
        EXPECT_FALSE(in.mCommand.fireChanged);
        EXPECT_EQ(in.mCommand.fire, CPlayerInput::eFireReleased);
    }
}

TEST_F(PlayerInputLayout, OnRailsLayoutAFiresAnywhere) {
    for (const bool rails : {false, true}) {
        SCOPED_TRACE(rails ? "on rails" : "on foot");
        CPlayerInput& in = Input({0, false});
        in.SetOnRailsMode(rails);
        // x 100 lies outside layout A's own tap area, but inside the whole screen that the area
        // covers on rails.
        Touch(kDown, 100, 60);
        Touch(kUp, 100, 60);
        EXPECT_EQ(in.mCommand.fireChanged, rails) << "the left half fires only on rails";
        in.SetOnRailsMode(false);
        // Drops the shot fired on rails, so the last check sees only the taps made after leaving
        // them.
        in.Consumed();
        Touch(kDown, 100, 60);
        Touch(kUp, 100, 60);
        EXPECT_FALSE(in.mCommand.fireChanged) << "leaving rails reads the layout's area again";
    }
}

TEST_F(PlayerInputLayout, ASwapDragOfEightTriggersAndOfSevenSpringsBack) {
    // The drag needed is 8 pixels in either direction, and both directions select the same weapon,
    // 1.
    const struct {
        int drag;
        bool swapped;
    } cases[] = {{7, false}, {8, true}, {-8, true}};
    for (const TLayout& layout : kLayouts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(Name(layout) + ", drag " + std::to_string(c.drag));
            CPlayerInput& in = Input(layout);
            // The area in the middle, the same for both hands.
            in.SetSwapWeaponPosition(GVec2<int>(200, 250), GVec2<int>(80, 40));
            const float x = mLeft ? 480.0f - 240.0f : 240.0f;
            Touch(kDown, x, 270);
            // The drag's sign is turned round for the left hand to undo the mirroring, so the
            // display's offset equals c.drag for both hands.
            Touch(kMove, x + float(mLeft ? -c.drag : c.drag), 270);
            Touch(kUp, x + float(mLeft ? -c.drag : c.drag), 270);
            EXPECT_FALSE(in.mCommand.weaponChanged) << "the swap waits for the tick";
            EXPECT_FALSE(in.mCommand.stickActive) << "the gesture keeps the finger";
            // Taking the move also clears it. The check after the tick therefore sees only what
            // the tick added: eLeave after a swap, eNone after a drag that was too short.
            const CPlayerInput::TAmmoDisplayMove released = in.TakeAmmoDisplayMove();
            EXPECT_EQ(released.mKind, CPlayerInput::TAmmoDisplayMove::eFollow);
            EXPECT_EQ(released.mOffset, c.swapped ? c.drag : 0) << "a short drag springs back";
            Tick();
            EXPECT_EQ(in.mCommand.weaponChanged, c.swapped);
            EXPECT_EQ(in.mCommand.selectedWeapon, c.swapped ? 1 : 0);
            EXPECT_EQ(in.TakeAmmoDisplayMove().mKind,
                      c.swapped ? CPlayerInput::TAmmoDisplayMove::eLeave : CPlayerInput::TAmmoDisplayMove::eNone)
                << "the swap sends the display off the screen";
        }
    }
}

TEST_F(PlayerInputLayout, ASecondReloadFollowsTheFirstOnceTheControllerTookIt) {
    // One input serves both rounds, so the second starts with what the first left behind.
    CPlayerInput& in = Input({1, false});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Touch(kDown, 318, 294);
        Touch(kUp, 318, 294);
        Tick();
        EXPECT_TRUE(in.mCommand.reloadChanged);
        EXPECT_EQ(in.mCommand.reload, 1);
        // What the player controller does with a reload it starts.
        in.mCommand.reload = 0;
        // The second request is made while this flag is still set, so a reload under way must not
        // block the button once the earlier request has been taken.
        in.mReloading = true;
        in.Consumed();
    }
}

}  // namespace
