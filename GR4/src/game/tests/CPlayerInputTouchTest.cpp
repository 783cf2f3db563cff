// Touches on the touch controls: taps on the buttons, the movement stick,
// the look drag on the right half, held fire and aim, disabled controls;
// the grenade throw-back buttons the HUD places and drops.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "GR4/game/CPlayerInput.h"

namespace {

using vdl::GVec2;
using vdl::GR4::CPlayerInput;

// The event kinds TouchEvent takes as plain numbers.
constexpr uint32_t kDown = 1, kUp = 2, kMove = 3;

// The phone's layout: the stick low left, the buttons low right.
void Place(CPlayerInput& input) {
    // The last argument is the control's radius around its centre. For fire, 32 takes in (425,
    // 255), about 7 away, and leaves out (420, 293), 33 away. For the stick, 48 is also the travel
    // that gives full speed. The test points below are worked out from these numbers and must move
    // with them.
    input.SetTouchControl(CPlayerInput::eTouchStick, GVec2<float>(64, 256), 48);
    input.SetTouchControl(CPlayerInput::eTouchFire, GVec2<float>(420, 260), 32);
    input.SetTouchControl(CPlayerInput::eTouchCrouch, GVec2<float>(330, 290), 24);
    input.SetTouchControl(CPlayerInput::eTouchAim, GVec2<float>(440, 180), 24);
    input.SetTouchControl(CPlayerInput::eTouchReload, GVec2<float>(440, 40), 24);
    input.SetTouchControl(CPlayerInput::eTouchHandGrenade, GVec2<float>(380, 40), 24);
    input.SetTouchControl(CPlayerInput::eTouchContext, GVec2<float>(240, 40), 24);
}

// Writes out what the input reports since its last tick, in a fixed order. Comparing the whole
// string also proves that no other control reacted. Each word ends in a space, so the expected
// strings carry one too.
std::string Results(const CPlayerInput& in) {
    std::string out;
    if (in.mFireChanged) out += "fire" + std::to_string(in.mFire) + " ";
    if (in.mCrouchChanged) out += std::string("crouch") + (in.mCrouch ? "1 " : "0 ");
    if (in.mAimChanged) out += std::string("aim") + (in.mAim ? "1 " : "0 ");
    if (in.mReloadChanged) out += "reload" + std::to_string(in.mReload) + " ";
    if (in.mGrenadeChanged) out += "grenade" + std::to_string(in.mHandGrenade) + " ";
    if (in.mContextTapped) out += "context ";
    if (in.mStickActive) out += "stick ";
    // Set by a drag, not by the touch itself: a touch down on the free right half gives an empty
    // string.
    if (in.mTargetPending) out += "look ";
    return out;
}

TEST(PlayerInputTouch, ATapReachesTheControlUnderIt) {
    const struct {
        const char* what;
        float x, y;
        const char* results;
    } cases[] = {
        {"fire", 425, 255, "fire1 "},
        {"crouch", 330, 300, "crouch1 "},
        {"aim", 440, 180, "aim1 "},
        {"reload", 430, 45, "reload1 "},
        {"hand grenade", 380, 60, "grenade1 "},
        {"context button", 250, 40, "context "},
        {"stick", 64, 256, "stick "},
        {"the right half between the buttons", 300, 160, ""},
        {"the left half off the stick", 100, 100, ""},
        {"just outside the fire button", 420, 293, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new input for each case, so no change flag or held touch carries over to the next.
        CPlayerInput input;
        Place(input);
        input.TouchEvent(kDown, c.x, c.y, 7);
        EXPECT_EQ(Results(input), c.results);
    }
}

TEST(PlayerInputTouch, StickFollowsTheTouchUpToItsRimAndLetsGo) {
    CPlayerInput input;
    Place(input);
    input.TouchEvent(kDown, 64, 256, 3);
    // 24 of the 48 units of travel gives 0.5, and y grows downwards, so up is negative.
    input.TouchEvent(kMove, 64, 232, 3);
    EXPECT_FLOAT_EQ(input.mStick.x, 0.0f);
    EXPECT_FLOAT_EQ(input.mStick.y, -0.5f) << "half way up: forward at half speed";
    EXPECT_FALSE(input.IsMovementAtMax());
    // The offset (300, -400) is 500 long, and dividing by that gives (0.6, -0.8). The point also
    // lies on the right half, yet the touch stays with the stick it went down on.
    input.TouchEvent(kMove, 64 + 300, 256 - 400, 3);
    EXPECT_NEAR(input.mStick.x, 0.6f, 1e-6f) << "beyond the rim: the unit vector";
    EXPECT_NEAR(input.mStick.y, -0.8f, 1e-6f);
    EXPECT_TRUE(input.IsMovementAtMax());
    input.Consumed();
    EXPECT_TRUE(input.mStickActive) << "the stick holds across ticks";
    input.TouchEvent(kMove, 400, 100, 4);
    EXPECT_NEAR(input.mStick.x, 0.6f, 1e-6f) << "another touch does not move it";
    // The lift is matched by the touch's id, not its place: this point is 156 units above the
    // stick's centre.
    input.TouchEvent(kUp, 64, 100, 3);
    EXPECT_FALSE(input.mStickActive);
    EXPECT_EQ(input.mStick.x, 0.0f);
    // -1 stands for no touch, so the stick is free for the next one.
    EXPECT_EQ(input.mStickTouchId, -1);
}

// Dragging right turns right (yaw up), dragging up looks up (pitch delta
// down, the controller subtracts it), by 0.01 a unit; consumed each tick.
TEST(PlayerInputTouch, LookDragOnTheRightHalfTurnsByTheDistance) {
    CPlayerInput input;
    Place(input);
    input.TouchEvent(kDown, 300, 160, 9);
    input.TouchEvent(kMove, 320, 150, 9);
    // The two moves add up within the tick: 20 + 10 units right give a yaw of 0.3, 10 + 10 units
    // up a pitch of -0.2.
    input.TouchEvent(kMove, 330, 140, 9);
    float yaw = 0.0f, pitch = 0.0f;
    ASSERT_TRUE(input.GetTarget(yaw, pitch));
    EXPECT_NEAR(yaw, 0.3f, 1e-6f);
    EXPECT_NEAR(pitch, -0.2f, 1e-6f);
    input.Consumed();
    EXPECT_FALSE(input.GetTarget(yaw, pitch));
    // From 330 back to 320 is -10 units, so -0.1; measured from the touch's start at 300 it would
    // be 0.2.
    input.TouchEvent(kMove, 320, 140, 9);
    ASSERT_TRUE(input.GetTarget(yaw, pitch));
    EXPECT_NEAR(yaw, -0.1f, 1e-6f) << "from the last point, not the first";
    input.TouchEvent(kUp, 320, 140, 9);
    // Clears what the drag left pending, so the check below sees only the move that follows the
    // lift.
    input.Consumed();
    input.TouchEvent(kMove, 400, 140, 9);
    EXPECT_FALSE(input.GetTarget(yaw, pitch)) << "a lifted finger turns nothing";
    CPlayerInput left;
    Place(left);
    // This point is also well off the stick, so the touch belongs to no control at all.
    left.TouchEvent(kDown, 200, 160, 9);
    left.TouchEvent(kMove, 230, 160, 9);
    EXPECT_FALSE(left.GetTarget(yaw, pitch)) << "the left half does not look";
}

TEST(PlayerInputTouch, HeldFireAndAimLastUntilTheTouchLifts) {
    CPlayerInput input;
    Place(input);
    input.TouchEvent(kDown, 420, 260, 5);
    // A second finger with its own id: each control remembers its touch, so lifting one leaves the
    // other pressed.
    input.TouchEvent(kDown, 440, 180, 6);
    EXPECT_EQ(input.mFire, CPlayerInput::eFireTapped);
    EXPECT_TRUE(input.mAim);
    // A tap lasts for one tick; Consumed turns it into held fire for as long as the touch stays
    // down.
    input.Consumed();
    EXPECT_EQ(input.mFire, CPlayerInput::eFireHeld) << "still pressed after its tick";
    input.TouchEvent(kUp, 420, 260, 5);
    EXPECT_EQ(input.mFire, CPlayerInput::eFireReleased);
    EXPECT_TRUE(input.mFireChanged);
    EXPECT_TRUE(input.mAim) << "the aim touch is still down";
    input.TouchEvent(kUp, 440, 180, 6);
    EXPECT_FALSE(input.mAim) << "hold to aim: lifting ends it";

    CPlayerInput toggle;
    Place(toggle);
    // Holding is the default, as the first half of the test relies on it without setting it.
    toggle.mHoldToAim = false;
    toggle.TouchEvent(kDown, 440, 180, 6);
    toggle.TouchEvent(kUp, 440, 180, 6);
    EXPECT_TRUE(toggle.mAim) << "a tap toggles aim on";
    // The lift in between changed nothing; it is the touch going down that flips the aim, so it is
    // already off here before the second lift.
    toggle.TouchEvent(kDown, 440, 180, 6);
    EXPECT_FALSE(toggle.mAim) << "and off";
}

TEST(PlayerInputTouch, DisabledControlsTakeNoTouch) {
    const struct {
        CPlayerInput::EControls control;
        float x, y;
    } cases[] = {
        {CPlayerInput::eControlFire, 420, 260},   {CPlayerInput::eControlCrouch, 330, 290},
        {CPlayerInput::eControlAim, 440, 180},    {CPlayerInput::eControlReload, 440, 40},
        {CPlayerInput::eControlHandGrenade, 380, 40}, {CPlayerInput::eControlPickup, 240, 40},
        {CPlayerInput::eControlMove, 64, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        CPlayerInput input;
        Place(input);
        input.SetControlEnabled(c.control, false);
        input.TouchEvent(kDown, c.x, c.y, 1);
        // The move shows where the touch went: with its button disabled it falls through to the
        // look drag. The context button at x = 240 already counts as the right half, while the
        // stick's touch on the left gives nothing.
        input.TouchEvent(kMove, c.x + 1, c.y - 30, 1);
        EXPECT_EQ(Results(input), c.control == CPlayerInput::eControlMove ? "" : "look ")
            << "nothing but, on the right half, a look drag";
    }
    CPlayerInput input;
    Place(input);
    input.TouchEvent(kDown, 425, 255, 1);
    // A different id from the fire touch, so the bad points would count as new touches if they
    // were let in.
    input.TouchEvent(kDown, std::nanf(""), 255, 2);
    input.TouchEvent(kDown, 425, INFINITY, 2);
    EXPECT_EQ(Results(input), "fire1 ") << "a point that is not finite is dropped";
}

// The HUD drops a grenade's button every frame it is not shown: the button
// goes and the grenade is recorded once, however many frames that lasts.
TEST(PlayerInputTouch, ADroppedGrenadeButtonGoesAndIsRecordedOnce) {
    CPlayerInput input;
    input.SyncGrenadeButton(7, GVec2<int>(100, 50));
    input.SyncGrenadeButton(9, GVec2<int>(200, 60));
    // The same grenade again updates its entry in place, so it is still the first in the list.
    input.SyncGrenadeButton(7, GVec2<int>(110, 55));
    ASSERT_EQ(input.mGrenadeButtons.size(), 2u) << "one button per grenade";
    EXPECT_EQ(input.mGrenadeButtons[0].mPosition, GVec2<int>(110, 55)) << "a later place moves it";
    // The first call removes the button and records the grenade; the other 99 find no button and
    // must add nothing to the record.
    for (int frame = 0; frame < 100; ++frame) input.InvalidateGrenadeButton(7);
    ASSERT_EQ(input.mGrenadeButtons.size(), 1u);
    EXPECT_EQ(input.mGrenadeButtons[0].mGrenade, 9u) << "the other grenade's button stays";
    EXPECT_EQ(input.mInvalidatedGrenades, std::vector<uint32_t>{7u});
    input.InvalidateGrenadeButton(9);
    EXPECT_TRUE(input.mGrenadeButtons.empty());
    // The record grows in the order the buttons went, which outlasts the buttons themselves.
    EXPECT_EQ(input.mInvalidatedGrenades, (std::vector<uint32_t>{7u, 9u}));
    // Having been recorded as dropped does not bar a grenade from getting a button again.
    input.SyncGrenadeButton(7, GVec2<int>(120, 40));
    ASSERT_EQ(input.mGrenadeButtons.size(), 1u) << "shown again, the button comes back";
    EXPECT_EQ(input.mGrenadeButtons[0].mPosition, GVec2<int>(120, 40));
}

}  // namespace
