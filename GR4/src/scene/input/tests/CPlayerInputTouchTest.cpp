// Touches on the packaged layouts' buttons for every control method and
// hand: what a tap on each gives, the buttons offered only while the
// controller says so, disabled controls, the settings the input reads, the
// swap drag and look knob, what they ask of the ammunition display, and the
// grenade throw-back buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "scene/input/CPlayerInput.h"
#include "scene/input/tests/PlayerInputFixture.h"
#include "sal/display/IDisplay.h"
#include "sal/display/ReferenceResolution.h"
#include "vdltest/CFixedSizeDisplay.h"

namespace {

using vdl::GVec2;
using vdl::GR4::CPlayerInput;
using namespace playerinputtest;

using PlayerInputTouch = PlayerInputLayout;

struct TEvents {
    std::vector<uint32_t> mSeen;
    void On(CPlayerInput::EControls control) { mSeen.push_back(control); }
};

// The one-shot results of a tick, as text.
std::string Results(CPlayerInput& in) {
    std::string out;
    if (in.mCommand.fireChanged) out += "fire" + std::to_string(in.mCommand.fire) + " ";
    if (in.mCommand.crouchChanged) out += std::string("crouch") + (in.mCommand.crouch ? "1 " : "0 ");
    if (in.mCommand.aimChanged && in.mCommand.aim) out += "aim ";
    if (in.mCommand.reloadChanged) out += "reload ";
    if (in.mCommand.grenadeChanged) out += "grenade" + std::to_string(in.mCommand.grenade) + " ";
    if (in.mCommand.specialChanged) out += "special" + std::to_string(in.mCommand.special) + " ";
    if (in.mCommand.contextTapped) out += "pickup ";
    if (in.mCommand.leaveVehicleTapped) out += "leave_vehicle ";
    if (in.mCommand.leaveSpecialTapped) out += "leave_special ";
    if (in.mCommand.fireSpecialTapped) out += "fire_special ";
    if (in.MessageAreaTapped()) out += "message ";
    if (in.mCommand.stickActive) out += "stick ";
    return out;
}

void OfferAll(CPlayerInput& in, bool offered) {
    in.mPickupAvailable = in.mLeaveVehicleAvailable = in.mLeaveSpecialAvailable = in.mFireSpecialAvailable = offered;
}

// A press and release in each box, then a tick. In layout A the right half
// (the left one for the left hand) is also the fire tap area, which a tap
// reaches unless a button swallowed it. The leave-vehicle and
// leave-special-weapon boxes are one, and so are the pick-up and
// fire-special-weapon boxes: the first offered takes the tap.
TEST_F(PlayerInputTouch, ATapGivesTheActionOfTheBoxUnderIt) {
    const struct {
        const char* what;
        float x, y;
        bool offered;
        const char* resultsA;
        const char* resultsBC;
    } cases[] = {
        {"crouch", 436, 204, false, "crouch1 ", "crouch1 "},
        {"aim, released", 372, 284, false, "", ""},
        {"reload", 318, 294, false, "reload ", "reload "},
        {"hand grenade", 318, 240, false, "grenade2 ", "grenade2 "},
        {"special weapon", 364, 156, false, "fire1 special1 ", "special1 "},
        {"message area", 386, 216, false, "fire1 message ", "message "},
        {"pick-up, not offered", 240, 260, false, "fire1 ", ""},
        {"pick-up", 240, 260, true, "pickup ", "pickup "},
        {"leave vehicle, not offered", 436, 60, false, "fire1 ", ""},
        {"leave vehicle", 436, 60, true, "leave_vehicle ", "leave_vehicle "},
        {"FireB", 432, 280, false, "fire1 ", "fire0 "},
        {"the look half between the buttons", 300, 60, false, "fire1 ", ""},
        {"the other half off the stick", 160, 60, false, "", ""},
    };
    for (const TLayout& layout : kLayouts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(Name(layout) + ": " + c.what);
            CPlayerInput& in = Input(layout);
            OfferAll(in, c.offered);
            TEvents events;
            in.RegisterToInputEvents(CPlayerInput::eControlAll, CPlayerInput::TInputListener(&events, &TEvents::On));
            Touch(kDown, c.x, c.y);
            Touch(kUp, c.x, c.y);
            Tick();
            const std::string want = layout.method == 0 ? c.resultsA : c.resultsBC;
            EXPECT_EQ(Results(in), want);
            if (want == "pickup ") {
                EXPECT_EQ(events.mSeen, std::vector<uint32_t>{CPlayerInput::eControlPickup});
            }
            if (want == "leave_vehicle ") {
                EXPECT_EQ(events.mSeen, std::vector<uint32_t>{CPlayerInput::eControlLeaveVehicle});
            }
        }
    }
}

TEST_F(PlayerInputTouch, TheLeaveSpecialWeaponButtonTakesTheSharedBoxWhenOnlyItIsOffered) {
    for (const TLayout& layout : kLayouts) {
        SCOPED_TRACE(Name(layout));
        CPlayerInput& in = Input(layout);
        in.mLeaveSpecialAvailable = true;
        Touch(kDown, 436, 60);
        Touch(kUp, 436, 60);
        EXPECT_EQ(Results(in), "leave_special ");
    }
}

// A finger that pressed an offered button while the offer is withdrawn: the
// pick-up request is dropped, and every button can be pressed again once it
// is offered again (a button skipped while not offered would keep the old
// finger and never start again). Offered alone, the fire-special-weapon
// button takes the box it shares with the pick-up.
TEST_F(PlayerInputTouch, AWithdrawnOfferDropsThePressAndLeavesTheButtonUsable) {
    const struct {
        const char* what;
        float x, y;
        bool CPlayerInput::*offered;
        const char* results;
    } cases[] = {
        {"pick-up", 240, 260, &CPlayerInput::mPickupAvailable, "pickup "},
        {"leave vehicle", 436, 60, &CPlayerInput::mLeaveVehicleAvailable, "leave_vehicle "},
        {"leave special weapon", 436, 60, &CPlayerInput::mLeaveSpecialAvailable, "leave_special "},
        {"fire special weapon", 240, 260, &CPlayerInput::mFireSpecialAvailable, "fire_special "},
    };
    for (const TLayout& layout : kLayouts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(Name(layout) + ": " + c.what);
            CPlayerInput& in = Input(layout);
            in.*c.offered = true;
            Touch(kDown, c.x, c.y, 3);
            in.*c.offered = false;
            Touch(kUp, c.x, c.y, 3);
            Tick();
            EXPECT_EQ(Results(in), "") << "released after the offer went";
            in.Consumed();
            in.*c.offered = true;
            Touch(kDown, c.x, c.y, 4);
            Touch(kUp, c.x, c.y, 4);
            EXPECT_EQ(Results(in), c.results) << "offered again, a new tap counts";
        }
    }
}

TEST_F(PlayerInputTouch, DisabledControlsTakeNoTouch) {
    const struct {
        CPlayerInput::EControls control;
        float x, y;
    } cases[] = {
        {CPlayerInput::eControlCrouch, 436, 204},      {CPlayerInput::eControlReload, 318, 294},
        {CPlayerInput::eControlHandGrenade, 318, 240}, {CPlayerInput::eControlWeaponSwap, 364, 156},
        {CPlayerInput::eControlPickup, 240, 260},      {CPlayerInput::eControlLeaveVehicle, 436, 60},
        {CPlayerInput::eControlFireSpecialWeapon, 240, 260}, {CPlayerInput::eControlMove, 64, 256},
        {CPlayerInput::eControlFire, 432, 280},
    };
    for (const TLayout& layout : kLayouts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(Name(layout) + ": control " + std::to_string(c.control));
            CPlayerInput& in = Input(layout);
            OfferAll(in, true);
            // The pick-up shares the fire-special-weapon button's box and comes first.
            in.mPickupAvailable = c.control != CPlayerInput::eControlFireSpecialWeapon;
            in.SetControlEnabled(c.control, false);
            in.Consumed();
            Touch(kDown, c.x, c.y);
            Touch(kMove, c.x + 1, c.y);
            Touch(kUp, c.x + 1, c.y);
            Tick();
            // A disabled special-weapon button swallows nothing: in layout A
            // the tap reaches the fire area under it.
            const bool fires = layout.method == 0 && c.control == CPlayerInput::eControlWeaponSwap;
            EXPECT_EQ(Results(in), fires ? "fire1 " : "");
        }
    }
    CPlayerInput& in = Input({1, false});
    in.TouchEvent(kDown, std::nanf(""), 294, 2);
    in.TouchEvent(kDown, 318, INFINITY, 2);
    Touch(kDown, 436, 204, 3);
    Touch(kUp, 436, 204, 3);
    Tick();
    EXPECT_EQ(Results(in), "crouch1 ") << "a point that is not finite is dropped";
}

// A control disabled after a press on it, before a tick read the press:
// the result the press left is dropped with the finger, while a press on
// another control stays for the tick.
TEST_F(PlayerInputTouch, DisablingAControlDropsWhatItsPressLeftForTheTick) {
    const struct {
        const char* what;
        CPlayerInput::EControls control;
        float x, y;
        bool held;
    } cases[] = {
        {"crouch", CPlayerInput::eControlCrouch, 436, 204, false},
        {"reload", CPlayerInput::eControlReload, 318, 294, false},
        {"hand grenade", CPlayerInput::eControlHandGrenade, 318, 240, false},
        {"pick-up", CPlayerInput::eControlPickup, 240, 260, false},
        {"leave vehicle", CPlayerInput::eControlLeaveVehicle, 436, 60, false},
        {"leave special weapon", CPlayerInput::eControlLeaveSpecialWeapon, 436, 60, false},
        {"fire special weapon", CPlayerInput::eControlFireSpecialWeapon, 240, 260, false},
        {"stick", CPlayerInput::eControlMove, 64, 256, true},
        {"aim", CPlayerInput::eControlAim, 372, 284, true},
        {"FireB", CPlayerInput::eControlFire, 432, 280, true},
    };
    for (const TLayout& layout : kLayouts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(Name(layout) + ": " + c.what);
            CPlayerInput& in = Input(layout);
            // Each shared box offers the case's button alone.
            in.mPickupAvailable = c.control == CPlayerInput::eControlPickup;
            in.mFireSpecialAvailable = c.control == CPlayerInput::eControlFireSpecialWeapon;
            in.mLeaveVehicleAvailable = c.control == CPlayerInput::eControlLeaveVehicle;
            in.mLeaveSpecialAvailable = c.control == CPlayerInput::eControlLeaveSpecialWeapon;
            // In layout A the fire is a tap of its area.
            const bool held = c.held && !(c.control == CPlayerInput::eControlFire && layout.method == 0);
            Touch(kDown, c.x, c.y);
            if (!held) Touch(kUp, c.x, c.y);
            // A crouch tapped by another finger is left to the tick.
            const bool crouchCase = c.control == CPlayerInput::eControlCrouch;
            if (!crouchCase) {
                Touch(kDown, 436, 204, 6);
                Touch(kUp, 436, 204, 6);
            }
            Tick();
            const std::string pressed = Results(in);
            const std::string other = crouchCase ? "" : "crouch1 ";
            ASSERT_NE(pressed, other) << "the press gave its control's result";
            in.SetControlEnabled(c.control, false);
            EXPECT_EQ(Results(in), other) << "pressed: " << pressed;
        }
    }
}

TEST_F(PlayerInputTouch, NoTouchIsTakenBeforeTheControlsAreRead) {
    CPlayerInput in(480, 320);
    in.TouchEvent(kDown, 0, 0, 1);
    in.TouchEvent(kUp, 0, 0, 1);
    in.Update(kTick);
    EXPECT_EQ(Results(in), "");
}

// The turning factor from "turning_speed": t = speed / 100, doubled from
// 0.5 up, else raised by 0.5; it scales the look target.
TEST_F(PlayerInputTouch, TheSettingsGiveTheTurningFactorHandAndMethod) {
    const struct {
        float speed;
        float factor;
    } cases[] = {{50, 1.0f}, {25, 0.75f}, {80, 1.6f}, {0, 0.5f}, {49, 0.99f}, {std::nanf(""), 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        SetReal("turning_speed", c.speed);
        CPlayerInput& in = Input({2, true});
        EXPECT_NEAR(in.mTurningFactor, c.factor, 1e-6f);
        EXPECT_TRUE(in.mLeftHanded);
        EXPECT_EQ(in.mControlMethod, 2);
        Touch(kDown, 300, 100);
        Touch(kMove, 310, 100);
        Touch(kMove, 334, 100);
        float yaw = 0.0f, pitch = 0.0f;
        ASSERT_TRUE(in.GetTarget(yaw, pitch));
        EXPECT_NEAR(yaw, -2.0f * c.factor * 24.0f / 480.0f, 1e-6f) << "scaled by the factor";
    }
    SetReal("turning_speed", 50);
    SetReal("control_method", 7);
    SetReal("left_handed", -0.6f);
    CPlayerInput in(480, 320);
    in.UpdateFromSettings(&Settings());
    EXPECT_EQ(in.mControlMethod, 2) << "a method beyond C is C";
    EXPECT_TRUE(in.mLeftHanded) << "the absolute value decides the hand";
    in.UpdateFromSettings(nullptr);
    EXPECT_EQ(in.mControlMethod, 2) << "no settings: unchanged";
}

// The look target is scaled by the main display's oriented width over the
// reference width, read when the input is made; 1 while the reference
// resolution is off or there is no display.
TEST_F(PlayerInputTouch, TheDisplayScaleMultipliesTheLookTarget) {
    using vdl::sal::IDisplay;
    using vdl::sal::ReferenceResolution;
    vdl::sal::CDisplayBase* const engineDisplay = IDisplay::GetMainDisplay();
    const int referenceWidth = ReferenceResolution::mReferenceWidth;
    const int referenceHeight = ReferenceResolution::mReferenceHeight;
    const bool enabled = ReferenceResolution::mEnabled;
    vdltest::CFixedSizeDisplay retina(640, 960);
    retina.SetOrientation(IDisplay::ORIENTATION_LANDSCAPE);
    vdltest::CFixedSizeDisplay ipad(768, 1024);
    ipad.SetOrientation(IDisplay::ORIENTATION_LANDSCAPE);
    const struct {
        const char* name;
        vdl::sal::CDisplayBase* display;
        bool reference;
        float scale;
    } cases[] = {{"960 wide on 480", &retina, true, 2.0f},
                 {"1024 wide on 480", &ipad, true, 1024.0f / 480.0f},
                 {"reference off", &retina, false, 1.0f},
                 {"no display", nullptr, true, 1.0f}};
    SetReal("turning_speed", 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IDisplay::SetMainDisplay(c.display);
        ReferenceResolution::mReferenceWidth = 480;
        ReferenceResolution::mReferenceHeight = 320;
        ReferenceResolution::mEnabled = c.reference;
        CPlayerInput& in = Input({2, false});
        IDisplay::SetMainDisplay(engineDisplay);
        ReferenceResolution::mReferenceWidth = referenceWidth;
        ReferenceResolution::mReferenceHeight = referenceHeight;
        ReferenceResolution::mEnabled = enabled;
        EXPECT_NEAR(in.mDisplayScale, c.scale, 1e-6f);
        Touch(kDown, 300, 100);
        Touch(kMove, 310, 100);
        Touch(kMove, 334, 100);
        float yaw = 0.0f, pitch = 0.0f;
        ASSERT_TRUE(in.GetTarget(yaw, pitch));
        EXPECT_NEAR(yaw, c.scale * 2.0f * 24.0f / 480.0f, 1e-6f) << "turning scale 2, factor 1, times the scale";
    }
}

// A look drag turns the view by its travel, whether its moves come one a
// tick or several in one (a finger moved every frame, two frames a tick):
// each move counts from the move before it.
TEST_F(PlayerInputTouch, ALookDragTurnsByItsTravelHoweverItsMovesFallIntoTicks) {
    SetReal("turning_speed", 50);
    for (int movesPerTick : {1, 2, 3}) {
        SCOPED_TRACE(movesPerTick);
        CPlayerInput& in = Input({1, false});
        Touch(kDown, 300, 100);
        Touch(kMove, 300, 100);
        float turned = 0.0f;
        for (int move = 1; move <= 12; ++move) {
            Touch(kMove, 300.0f + 10.0f * float(move), 100.0f + 5.0f * float(move));
            if (move % movesPerTick == 0) {
                float yaw = 0.0f, pitch = 0.0f;
                if (in.GetTarget(yaw, pitch)) turned += yaw;
                in.ConsumeTarget();
                Tick();
            }
        }
        EXPECT_NEAR(turned, 2.0f * 120.0f / 480.0f, 1e-5f) << "120 units across: half a radian";
    }
}

// A setting written while fingers are down (a mission script does) re-reads
// the layout: a control left where it was keeps its finger, so the look drag
// still turns the view, the held aim button still ends aiming on release and
// the stick still moves. A switch of hand moves the controls: the finger on
// the look stick is let go.
TEST_F(PlayerInputTouch, ASettingsReReadKeepsTheFingersOnControlsItLeavesInPlace) {
    for (const TLayout& layout : kLayouts) {
        SCOPED_TRACE(Name(layout));
        CPlayerInput& in = Input(layout);
        Touch(kDown, 300, 100, 1);
        Touch(kDown, 372, 284, 2);
        Touch(kDown, 64, 256, 3);
        Tick();
        ASSERT_TRUE(in.mCommand.aim) << "the aim button held";
        in.Consumed();
        in.UpdateFromSettings(&Settings());
        Touch(kMove, 300, 100, 1);
        Touch(kMove, 324, 100, 1);
        float yaw = 0.0f, pitch = 0.0f;
        EXPECT_TRUE(in.GetTarget(yaw, pitch)) << "the look drag turns the view";
        EXPECT_NE(yaw, 0.0f);
        Touch(kMove, 64, 226, 3);
        EXPECT_TRUE(in.mCommand.stickActive);
        EXPECT_LT(in.mCommand.stick.y, -0.5f) << "the stick pushed forward";
        Touch(kUp, 372, 284, 2);
        Tick();
        EXPECT_TRUE(in.mCommand.aimChanged);
        EXPECT_FALSE(in.mCommand.aim) << "released, aiming ends";
        Touch(kUp, 324, 100, 1);
        Touch(kUp, 64, 226, 3);

        in.ConsumeTarget();
        Touch(kDown, 300, 100, 4);
        SetReal("left_handed", layout.left ? 0.0f : 1.0f);
        mHud->UpdateFromSettings(&Settings());
        in.UpdateFromSettings(&Settings());
        Touch(kMove, 300, 100, 4);
        Touch(kMove, 324, 100, 4);
        EXPECT_FALSE(in.GetTarget(yaw, pitch)) << "the look stick moved with the hand";
        SetReal("left_handed", layout.left ? 1.0f : 0.0f);
    }
}

// What a sequence of swap drags, releases, swap keys and ticks leaves the
// ammunition display to do: the last follow, or a leave; a leave after a
// follow is the follow of the side the drag leaned to.
TEST_F(PlayerInputTouch, TheAmmoDisplayMoveIsTheLastOneTheSwapGesturesAsked) {
    using TMove = CPlayerInput::TAmmoDisplayMove;
    const struct {
        const char* steps;  // d+ d- d~: a drag of 12, -12, 5; u: up; k: swap key; t: tick
        int32_t kind;
        int32_t offset;  // for the right hand; mirrored for the left
    } cases[] = {
        {"", TMove::eNone, 0},
        {"d+", TMove::eFollow, 12},
        {"d~ u", TMove::eFollow, 0},
        {"d+ u t", TMove::eFollow, 200},
        {"d- u t", TMove::eFollow, -200},
        {"k", TMove::eLeave, 0},
        {"k k", TMove::eLeave, 0},
        {"d+ k", TMove::eFollow, 200},
        {"k d-", TMove::eFollow, -12},
        {"d- u t k", TMove::eFollow, -200},
    };
    for (const TLayout& layout : kLayouts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(Name(layout) + ", \"" + c.steps + "\"");
            CPlayerInput& in = Input(layout);
            in.SetSwapWeaponPosition(GVec2<int>(200, 250), GVec2<int>(80, 40));
            float x = 240.0f;
            std::istringstream steps(c.steps);
            for (std::string step; steps >> step;) {
                if (step[0] == 'd') {
                    Touch(kDown, 240, 270, 1);
                    x = 240.0f + (step[1] == '+' ? 12.0f : step[1] == '-' ? -12.0f : 5.0f);
                    Touch(kMove, x, 270, 1);
                } else if (step[0] == 'u') {
                    Touch(kUp, x, 270, 1);
                } else if (step[0] == 'k') {
                    vdl::krt::input::TKeyboardEvent key{};
                    key.mType = vdl::krt::input::INPUT_EVENT_KEYBOARD;
                    key.mKind = vdl::krt::input::KEYBOARD_EVENT_RELEASED;
                    key.mKeyCode = CPlayerInput::eKeyWeaponSwap;
                    in.KeyboardEvent(key);
                } else {
                    Tick();
                }
            }
            const TMove move = in.TakeAmmoDisplayMove();
            EXPECT_EQ(move.mKind, c.kind);
            EXPECT_EQ(move.mOffset, mLeft ? -c.offset : c.offset);
            EXPECT_EQ(in.TakeAmmoDisplayMove().mKind, TMove::eNone) << "taken once";
        }
    }
}

TEST_F(PlayerInputTouch, TheSwapDragMovesTheAmmoDisplayAndTheLookKnobFollowsTheDrag) {
    for (const TLayout& layout : kLayouts) {
        SCOPED_TRACE(Name(layout));
        CPlayerInput& in = Input(layout);
        in.SetSwapWeaponPosition(GVec2<int>(200, 250), GVec2<int>(80, 40));
        Touch(kDown, 240, 270, 1);
        Touch(kMove, 252, 270, 1);
        EXPECT_TRUE(in.mSwapDragging);
        const CPlayerInput::TAmmoDisplayMove move = in.TakeAmmoDisplayMove();
        EXPECT_EQ(move.mKind, CPlayerInput::TAmmoDisplayMove::eFollow);
        EXPECT_EQ(move.mOffset, mLeft ? -12 : 12) << "the display follows the drag";
        Touch(kUp, 252, 270, 1);
        EXPECT_FALSE(in.mSwapDragging) << "released";

        // The look stick: a drag of 10 stays in the dead zone, 50 shows the
        // knob at its radius, 20.
        Touch(kDown, 300, 100, 2);
        Touch(kMove, 300, 100, 2);
        Touch(kMove, 310, 100, 2);
        EXPECT_EQ(in.mLookKnobOffset, GVec2<float>(0.0f, 0.0f));
        Touch(kMove, 300, 150, 2);
        EXPECT_NEAR(in.mLookKnobOffset.y, 20.0f, 1e-5f);
        EXPECT_NEAR(in.mLookKnobOffset.x, 0.0f, 1e-5f);
        Touch(kUp, 300, 150, 2);
        Tick();
        EXPECT_EQ(in.mLookKnobOffset, GVec2<float>(0.0f, 0.0f)) << "a tick without the stick centres it";
    }
}

TEST_F(PlayerInputTouch, TheHudDrawsTheFloatingStickWhereItsCentreIs) {
    for (const TLayout& layout : {TLayout{0, false}, TLayout{1, true}}) {
        SCOPED_TRACE(Name(layout));
        CPlayerInput& in = Input(layout);
        Touch(kDown, 70, 250);
        EXPECT_EQ(in.mStickStart, GVec2<int>(mLeft ? 410 : 70, 250)) << "where the thumb came down";
        Touch(kMove, 190, 250);
        EXPECT_EQ(in.mStickStart, in.mControls.mMovementStick.mCentre) << "then trailing the finger";
        EXPECT_EQ(in.mStickStart.x, mLeft ? 410 - 63 : 70 + 63);
    }
}

// The HUD places a button over each live grenade; a tap on one asks for
// that grenade's throw-back and goes to no other control.
TEST_F(PlayerInputTouch, ATapOnAGrenadeButtonAsksForThatGrenade) {
    for (const TLayout& layout : kLayouts) {
        SCOPED_TRACE(Name(layout));
        CPlayerInput& in = Input(layout);
        EXPECT_EQ(in.GrenadeButtonTapped(), -1) << "no buttons";
        in.SyncGrenadeButton(7, GVec2<int>(300, 80));
        in.SyncGrenadeButton(9, GVec2<int>(160, 80));
        in.TouchEvent(kDown, 328, 80, 1);
        in.TouchEvent(kUp, 328, 80, 1);
        EXPECT_EQ(in.GrenadeButtonTapped(), -1) << "28 pixels off misses a new button (half-side 20)";
        in.Consumed();
        in.SyncGrenadeButton(7, GVec2<int>(300, 80));
        in.TouchEvent(kDown, 328, 80, 2);
        in.TouchEvent(kUp, 328, 80, 2);
        Tick();
        EXPECT_EQ(Results(in), "") << "the tap went to the button only";
        EXPECT_EQ(in.GrenadeButtonTapped(), 7) << "a synced button grows to half-side 40";
        EXPECT_EQ(in.GrenadeButtonTapped(), -1) << "reported once";

        in.TouchEvent(kDown, 160, 80, 3);
        in.TouchEvent(kUp, 160, 80, 3);
        in.TouchEvent(kDown, 300, 80, 4);
        in.TouchEvent(kUp, 300, 80, 4);
        EXPECT_EQ(in.GrenadeButtonTapped(), 7) << "two completed: the first in the list";
        EXPECT_EQ(in.GrenadeButtonTapped(), -1) << "and both were reset";
        EXPECT_FALSE(in.mGrenadeButtons[1].mButton.mCompleted);
    }
}

// The HUD drops a grenade's button every frame it is not shown: the button
// goes and the grenade is recorded once, however many frames that lasts.
TEST_F(PlayerInputTouch, ADroppedGrenadeButtonGoesAndIsRecordedOnce) {
    CPlayerInput& in = Input({0, false});
    in.SyncGrenadeButton(7, GVec2<int>(100, 50));
    in.SyncGrenadeButton(9, GVec2<int>(200, 60));
    ASSERT_EQ(in.mGrenadeButtons.size(), 2u) << "one button per grenade";
    for (int frame = 0; frame < 100; ++frame) in.InvalidateGrenadeButton(7);
    ASSERT_EQ(in.mGrenadeButtons.size(), 1u);
    EXPECT_EQ(in.mGrenadeButtons[0].mGrenade, 9u) << "the other grenade's button stays";
    EXPECT_EQ(in.mInvalidatedGrenades, std::vector<uint32_t>{7u});
    in.TouchEvent(kDown, 100, 50, 1);
    in.TouchEvent(kUp, 100, 50, 1);
    EXPECT_EQ(in.GrenadeButtonTapped(), -1) << "a dropped button takes no tap";
    in.InvalidateGrenadeButton(9);
    EXPECT_TRUE(in.mGrenadeButtons.empty());
    EXPECT_EQ(in.mInvalidatedGrenades, (std::vector<uint32_t>{7u, 9u}));
}

}  // namespace

namespace {

// A finger's presses before it is let go unheard, what the held press
// shows after two ticks, and what the release shows at the next tick: what
// it held stops and nothing it pressed completes, then nothing at all.
struct TUnheardRelease {
    const char* what;
    std::vector<std::vector<float>> presses;  // phase, x, y
    const char* heldA;
    const char* heldBC;
    const char* releasedA;
    const char* releasedBC;
};

const TUnheardRelease kUnheardReleases[] = {
    {"the stick pushed", {{kDown, 64, 256}, {kMove, 64, 196}}, "stick ", "stick ", "", ""},
    {"FireB held", {{kDown, 432, 280}}, "", "fire2 ", "", "fire0 "},
    {"tap, then tap and hold", {{kDown, 300, 60}, {kUp, 300, 60}, {kDown, 300, 60}}, "fire2 ", "", "fire0 ", ""},
    {"the aim button held", {{kDown, 372, 284}}, "aim ", "aim ", "", ""},
    {"the crouch button pressed", {{kDown, 436, 204}}, "", "", "", ""},
    {"the reload button pressed", {{kDown, 318, 294}}, "", "", "", ""},
    {"the look stick dragged", {{kDown, 300, 160}, {kMove, 300, 160}, {kMove, 330, 160}}, "", "", "", ""},
};

}  // namespace

TEST_F(PlayerInputTouch, AFingerLetGoUnheardStopsWhatItHeldAndCompletesNothing) {
    for (const TLayout& layout : kLayouts) {
        for (const TUnheardRelease& c : kUnheardReleases) {
            SCOPED_TRACE(Name(layout) + ": " + c.what);
            CPlayerInput& in = Input(layout);
            for (const std::vector<float>& press : c.presses) Touch(uint32_t(press[0]), press[1], press[2]);
            // What a press held two ticks shows; the one-shots of the first
            // tick are gone.
            Tick();
            in.Consumed();
            Tick();
            std::string held = Results(in);
            if (in.mCommand.fire == CPlayerInput::eFireHeld && held.find("fire2") == std::string::npos) held += "fire2 ";
            if (in.mCommand.aim && held.find("aim") == std::string::npos) held += "aim ";
            EXPECT_EQ(held, layout.method == 0 ? c.heldA : c.heldBC);
            in.Consumed();
            in.ReleaseTouch(5);
            Tick();
            EXPECT_EQ(Results(in), layout.method == 0 ? c.releasedA : c.releasedBC);
            EXPECT_FALSE(in.mCommand.aim) << "aiming ends";
            EXPECT_EQ(in.mCommand.fire, CPlayerInput::eFireReleased) << "firing ends";
            float yaw = 0.0f, pitch = 0.0f;
            EXPECT_FALSE(in.GetTarget(yaw, pitch)) << "no turn is left pending";
            in.Consumed();
            Tick();
            Tick();
            EXPECT_EQ(Results(in), "") << "and nothing comes later";
            // The finger's later up, once heard, finds nothing to complete.
            Touch(kUp, c.presses.back()[1], c.presses.back()[2]);
            Tick();
            EXPECT_EQ(Results(in), "");
            // A new tap on the fire area right after is one shot, not the
            // second press of a double press.
            if (layout.method == 0 && std::string(c.what) == "tap, then tap and hold") {
                in.Consumed();
                Touch(kDown, 300, 60, 6);
                Tick();
                EXPECT_NE(in.mCommand.fire, CPlayerInput::eFireHeld) << "the released press leaves no double press";
            }
        }
    }
}

namespace {

// Whether a drag of the finger turns the view, the pending turn taken.
bool DragTurns(PlayerInputLayout& fixture, float x, float y, uintptr_t id) {
    fixture.Touch(kMove, x, y, id);
    fixture.Touch(kMove, x + 24.0f, y, id);
    float yaw = 0.0f, pitch = 0.0f;
    const bool turned = fixture.mInput->GetTarget(yaw, pitch) && yaw != 0.0f;
    fixture.mInput->ConsumeTarget();
    return turned;
}

}  // namespace

// A press on the aim button is that button's alone: its drag turns nothing,
// and a finger put on the look area while it holds the aim still looks,
// whether or not a look finger was down first. The other presses on the
// look half (the look area, method A's fire area, which is that same half,
// the fire button of methods B and C, crouch, the hand grenade) are the
// look stick's as before while no look finger is down: a drag that starts
// on them turns the view.
TEST_F(PlayerInputTouch, APressOnTheAimButtonIsNeverTheLookSticks) {
    const struct {
        const char* what;
        float x, y;
        bool looks;  // the press's own drag turns the view
    } cases[] = {
        {"aim", 372, 284, false},
        {"crouch", 436, 204, true},
        {"hand grenade", 318, 240, true},
        {"fire: the tap area in A, the button in B and C", 432, 280, true},
        {"the look area between the buttons", 300, 60, true},
        {"the move stick", 64, 256, false},
    };
    for (const TLayout& layout : kLayouts) {
        for (const auto& c : cases) {
            for (bool lookFirst : {false, true}) {
                SCOPED_TRACE(Name(layout) + ": " + c.what + (lookFirst ? ", a look finger down first" : ""));
                CPlayerInput& in = Input(layout);
                if (lookFirst) Touch(kDown, 260, 120, 3);
                Touch(kDown, c.x, c.y, 1);
                Tick();
                if (std::string(c.what) == "aim") {
                    EXPECT_TRUE(in.mCommand.aim) << "the aim button holds the aim";
                }
                const bool looks = !lookFirst && c.looks;
                EXPECT_EQ(DragTurns(*this, c.x, c.y, 1), looks) << "the press's own drag";
                if (lookFirst) {
                    EXPECT_TRUE(DragTurns(*this, 260, 120, 3)) << "the look finger down first still looks";
                } else {
                    Touch(kDown, 260, 120, 2);
                    EXPECT_EQ(DragTurns(*this, 260, 120, 2), !looks) << "a later finger on the look area looks";
                }
            }
        }
    }
}
