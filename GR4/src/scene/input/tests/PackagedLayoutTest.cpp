// The touch boxes of the packaged HUD layouts ("data/hud.bin" for the phone,
// "data/hud_ipad.bin" for the iPad): every control a finger presses lies on
// the screen, its left-handed box is its right-handed box mirrored, and on
// every control method and hand the stick, crouch and fire take a finger.
#include <gtest/gtest.h>

#include <string>

#include "scene/input/TouchDetectors.h"
#include "scene/CHUD.h"
#include "PackageResources.h"

namespace {

using vdl::GVec2;
using vdl::GR4::CHandedControls;
using vdl::GR4::CHUD;
using vdl::GR4::CHUDResources;
using TName = vdl::res::CResLock::TStr;

// Keys looked up in each tested layout set. An entry without a control dictionary reads as (0,
// 0)-(0, 0), which the width check rejects, so a name belongs here only if each set gives it a
// box.
const char* const kPressed[] = {"Pause", "Crouch", "LookAtStick", "ReloadWeapon", "SpecialWeapon",
                                "HandGrenadeWeapon", "LeaveVehicle", "LeaveSpecialWeapon", "Aim", "Fire",
                                "FireB", "GetWeapon", "FireSpecialWeapon", "MovementStick", "Skip"};

// Corners in screen pixels; max is the right and bottom edge itself, not a size.
struct TBox {
    GVec2<int> min, max;
};

// The control's box for a method; the movement stick's square round its
// centre. The weapon icons' undocked form is the one with a box.
TBox Box(const vdl::res::CResLock& set, const char* control, int32_t method) {
    vdl::res::CResLock entry = set(TName(control));
    // Entries without an UnDocked form are used as they stand, so the caller need not know which
    // controls are weapon icons.
    if (entry(TName("UnDocked")).IsOk()) entry = entry(TName("UnDocked"));
    TBox box;
    // Wrapped in std::string to compare the text, not the pointers. The stick needs its own parser
    // because its entry may hold a centre and a radius: Position (64, 256) with Size 40 becomes
    // (24, 216)-(104, 296).
    if (std::string(control) == "MovementStick") {
        vdl::GR4::TMovementStick stick;
        vdl::GR4::ParseMovementStick(entry, stick, method);
        box.min = stick.mMin;
        box.max = stick.mMax;
    } else {
        vdl::GR4::ReadControlRect(vdl::GR4::GetControlDictionary(entry, method), box.min, box.max);
    }
    return box;
}

// Mirroring swaps the edges: on a 480 wide screen a right-handed box from x 400 to 464 must be 16
// to 80 for the left hand, 480 - 464 and 480 - 400. The y values stay as they are.
TEST(PackagedLayout, EveryLeftHandedControlMirrorsItsRightHandedBoxOnTheScreen) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    // Each row pairs a file with the screen size its coordinates are meant for; the two iPad rows
    // check two pairs of sets from the same file.
    const struct {
        const char* file;
        int width, height;
        const char* right;
        const char* left;
    } sets[] = {
        {"data/hud.bin", 480, 320, "RightHanded", "LeftHanded"},
        {"data/hud_ipad.bin", 1024, 768, "RightHanded_Bottom", "LeftHanded_Bottom"},
        {"data/hud_ipad.bin", 1024, 768, "RightHanded_Centered", "LeftHanded_Centered"},
    };
    for (const auto& s : sets) {
        const vdl::res::CResLock root = package.Root(s.file);
        ASSERT_TRUE(root.IsOk()) << s.file;
        const vdl::res::CResLock right = root(TName("layouts"))(TName(s.right));
        const vdl::res::CResLock left = root(TName("layouts"))(TName(s.left));
        for (int32_t method = 0; method < 3; ++method) {
            for (const char* control : kPressed) {
                SCOPED_TRACE(std::string(s.left) + " " + control + " method " + std::to_string(method));
                const TBox r = Box(right, control, method), l = Box(left, control, method);
                EXPECT_LT(r.min.x, r.max.x) << "a box with width";
                EXPECT_LT(r.min.y, r.max.y) << "a box with height";
                EXPECT_EQ(l.min.x, s.width - r.max.x) << "mirrored as a box";
                EXPECT_EQ(l.max.x, s.width - r.min.x);
                EXPECT_EQ(l.min.y, r.min.y);
                EXPECT_EQ(l.max.y, r.max.y);
                // Both hands are checked. A max equal to the screen size is still allowed, so a
                // box may touch the right or bottom edge.
                for (const TBox& b : {r, l}) {
                    EXPECT_GE(b.min.x, 0) << "on the screen";
                    EXPECT_GE(b.min.y, 0);
                    EXPECT_LE(b.max.x, s.width);
                    EXPECT_LE(b.max.y, s.height);
                }
            }
        }
    }
}

// Both edges count as inside, as they do for the button detector's own area.
bool Inside(const GVec2<int>& p, const GVec2<int>& min, const GVec2<int>& max) {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
}

// Takes the middle of the start area, where a press has to land, so the layout must be loaded
// first. Odd sums are truncated: 10 and 15 give 12.
GVec2<int> Centre(const vdl::GR4::CSimpleDragDetector& button) {
    return GVec2<int>((button.mStartMin.x + button.mStartMax.x) / 2, (button.mStartMin.y + button.mStartMax.y) / 2);
}

// Runs a whole press through the real detector with one finger id, and so leaves its state
// changed. The release decides mCompleted, and it lands inside because the parser gives the end
// area the same rectangle as the start area.
bool Press(vdl::GR4::CSimpleDragDetector& button, const GVec2<int>& at) {
    button.Touch(vdl::krt::input::MOUSE_EVENT_DOWN, at, 7);
    button.Touch(vdl::krt::input::MOUSE_EVENT_UP, at, 7);
    return button.mCompleted;
}

TEST(PackagedLayout, EveryMethodAndHandMovesCrouchesAndFires) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    const vdl::res::CResLock root = package.Root("data/hud.bin");
    ASSERT_TRUE(root.IsOk());
    for (bool leftHanded : {false, true}) {
        for (int32_t method = 0; method < 3; ++method) {
            SCOPED_TRACE(std::string(leftHanded ? "left" : "right") + " hand, method " + std::to_string(method));
            CHUDResources resources;
            CHUD hud(resources);
            // The hand is set on the HUD because UpdateHandedControls takes only the method, the
            // on-rails flag and the screen size.
            hud.mControls.mLeftHanded = leftHanded;
            hud.LoadLayout(root(TName("layouts")));
            CHandedControls controls;
            // The flag must be false here: on rails, method 0 takes the whole screen as its fire
            // area instead of the layout's box.
            controls.UpdateHandedControls(hud, method, false, GVec2<int>(480, 320));

            const vdl::GR4::TMovementStick& stick = controls.mMovementStick;
            EXPECT_EQ(stick.mRadius, 56.0f);
            EXPECT_TRUE(Inside(stick.mCentre, stick.mMin, stick.mMax)) << "the stick takes a finger at its centre";
            // 240 is half the width of 480. The right-handed layout must have the stick in the
            // left half, the left-handed one in the right half.
            EXPECT_EQ(stick.mCentre.x < 240, !leftHanded) << "the stick is on the hand's own side";

            const GVec2<int> crouch = Centre(controls.mCrouch);
            EXPECT_TRUE(Press(controls.mCrouch, crouch)) << "a press on crouch completes it";
            EXPECT_FALSE(Inside(crouch, stick.mMin, stick.mMax));

            // Method 0 fires with a tap anywhere in an area, the other methods with the FireB
            // button, so each branch drives a different detector.
            if (method == 0) {
                vdl::GR4::CTapDetector& fire = controls.mFire;
                const GVec2<int> at((fire.mMin.x + fire.mMax.x) / 2, (fire.mMin.y + fire.mMax.y) / 2);
                // The detector reads its clock from mTime, so the time is set before each touch.
                // The hold is 50 ms, below the default tap limit of 170 ms.
                fire.mTime = 1000.0f;
                fire.Touch(vdl::krt::input::MOUSE_EVENT_DOWN, at, 4);
                fire.mTime = 1050.0f;
                fire.Touch(vdl::krt::input::MOUSE_EVENT_UP, at, 4);
                EXPECT_TRUE(fire.mTapped) << "a short tap on the fire side fires";
                EXPECT_FALSE(Inside(at, stick.mMin, stick.mMax));
            } else {
                // Fire and crouch are tested both ways, since the centre of a small box can lie in
                // a large one while the large one's centre lies outside the small one.
                const GVec2<int> fire = Centre(controls.mFireB);
                EXPECT_FALSE(Inside(fire, controls.mCrouch.mStartMin, controls.mCrouch.mStartMax))
                    << "FireB does not lie under crouch";
                EXPECT_FALSE(Inside(crouch, controls.mFireB.mStartMin, controls.mFireB.mStartMax));
                EXPECT_FALSE(Inside(fire, controls.mAim.mStartMin, controls.mAim.mStartMax));
                EXPECT_TRUE(Press(controls.mFireB, fire)) << "a press on FireB completes it";
            }
        }
    }
}

}  // namespace
