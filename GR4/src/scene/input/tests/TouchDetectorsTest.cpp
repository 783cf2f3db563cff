// The touch detectors against hand-written layout entries: which control
// dictionary a method reads, rectangles and thresholds, the button, tap and
// look-stick steps, and the whole set read from a HUD layout for a method,
// hand and the on-rails flag.
#include "scene/input/TouchDetectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene/CHUD.h"
#include "GuiResFixture.h"
#include "PackageResources.h"

namespace {

using namespace vdl::GR4;
using vdl::GVec2;
using vdl::krt::input::MOUSE_EVENT_DOWN;
using vdl::krt::input::MOUSE_EVENT_MOVE;
using vdl::krt::input::MOUSE_EVENT_UP;
using TName = vdl::res::CResLock::TStr;

// Puts all four numbers into one string, so a single comparison covers the rectangle and a failure
// prints it whole. Expected strings must match this spacing exactly.
std::string Rect(const GVec2<int>& min, const GVec2<int>& max) {
    return "(" + std::to_string(min.x) + ", " + std::to_string(min.y) + ")-(" + std::to_string(max.x) + ", " +
           std::to_string(max.y) + ")";
}

// Layout entries and what a method reads from them: button rectangles,
// tap thresholds and the movement stick.
TEST(TouchLayout, EntriesGiveRectanglesThresholdsAndSticks) {
    struct TCase {
        const char* what;
        const char* entry;
        int32_t method;
        std::string button;  // the rectangle ParseSimpleDragDetector reads
    };
    // A method reads its own lettered dictionary if there is one and falls back to plain Control:
    // with only Control_B present, method 1 reads it and method 0 does not. Method 7 has no
    // letter, so it ignores Control_C. A Size is added to the top-left, [ 1 2 ] and [ 3 4 ] giving
    // (4, 6), while a BottomRight is the corner itself.
    const TCase cases[] = {
        {"Control_B without Control_A: method 0 reads Control",
         "{ .Control { .TopLeft [ 1 2 ] .Size [ 3 4 ] } .Control_B { .TopLeft [ 100 200 ] .BottomRight [ 150 260 ] } }",
         0, "(1, 2)-(4, 6)"},
        {"Control_B without Control_A: method 1 reads Control_B",
         "{ .Control { .TopLeft [ 1 2 ] .Size [ 3 4 ] } .Control_B { .TopLeft [ 100 200 ] .BottomRight [ 150 260 ] } }",
         1, "(100, 200)-(150, 260)"},
        {"an unknown method reads Control",
         "{ .Control { .TopLeft [ 1 2 ] .Size [ 3 4 ] } .Control_C { .TopLeft [ 9 9 ] .Size [ 1 1 ] } }", 7,
         "(1, 2)-(4, 6)"},
        {"the size is added before truncation", "{ .Control_A { .TopLeft [ 10.7 20.2 ] .Size [ 50 50 ] } }", 0,
         "(10, 20)-(60, 70)"},
        {"a bottom-right is truncated", "{ .Control { .TopLeft [ 10.7 20.2 ] .BottomRight [ 60.9 70.9 ] } }", 2,
         "(10, 20)-(60, 70)"},
        {"missing vectors read (0, 0)", "{ .Control { .Size [ 5 6 ] } }", 0, "(0, 0)-(5, 6)"},
        {"no control dictionary at all", "[ 408 176 ]", 0, "(0, 0)-(0, 0)"},
        {"a malformed top-left reads (0, 0)", "{ .Control { .TopLeft [ 1 ] .Size [ 5 6 ] } }", 0, "(0, 0)-(5, 6)"},
    };
    for (const TCase& c : cases) {
        guitest::TextRes entry(c.entry);
        CSimpleDragDetector button;
        // The detector is dirtied before parsing, so the checks below show that parsing clears the
        // old touch and does not merely find a fresh object.
        button.mActive = true;
        button.mTouchId = 4;
        button.mCompleted = true;
        ParseSimpleDragDetector(entry.Root(), button, c.method);
        EXPECT_EQ(Rect(button.mStartMin, button.mStartMax), c.button) << c.what;
        EXPECT_EQ(Rect(button.mEndMin, button.mEndMax), c.button) << c.what << ": the end area is the same";
        EXPECT_FALSE(button.mActive || button.mCompleted || button.mCancelled) << c.what << ": reset";
        // -1 is the id of a button that tracks no finger.
        EXPECT_EQ(button.mTouchId, -1) << c.what;
    }

    // The distance is stored squared, 8 as 64, so a squared distance can be compared with it
    // without a square root.
    guitest::TextRes tap("{ .Control { .TopLeft [ 0 0 ] .Size [ 10 10 ] .TimeThreshold 250 .DistanceThreshold 8 } }");
    CTapDetector detector;
    ParseTapDetector(tap.Root(), detector, 0);
    EXPECT_EQ(detector.mTimeThreshold, 250.0f);
    EXPECT_EQ(detector.mDistanceThresholdSquared, 64.0f) << "kept squared";
    guitest::TextRes bare("{ .Control { .TopLeft [ 0 0 ] .Size [ 10 10 ] } }");
    // The same detector is parsed again on purpose: an entry without thresholds must bring back
    // the defaults, 170 ms and 20 pixels squared, rather than keep the 250 and 64 read before.
    ParseTapDetector(bare.Root(), detector, 0);
    EXPECT_EQ(detector.mTimeThreshold, 170.0f);
    EXPECT_EQ(detector.mDistanceThresholdSquared, 400.0f);

    struct TStick {
        const char* what;
        const char* entry;
        float radius;
        GVec2<int> centre;
        std::string area;
    };
    // The centre is truncated, 64.9 to 64, and the area is the centre minus and plus the radius:
    // 64 - 40 = 24 and 64 + 40 = 104. With the default radius the same centre gives 8 to 120. Size
    // counts only beside a Position; without one the centre stays (0, 0) and the rectangle comes
    // straight from the corners.
    const TStick sticks[] = {
        {"Position and Size: radius, centre and the square round it",
         "{ .Control { .Position [ 64.9 256.2 ] .Size 40 } }", 40.0f, GVec2<int>(64, 256), "(24, 216)-(104, 296)"},
        {"Position without Size: radius 56", "{ .Control { .Position [ 64 256 ] } }", 56.0f, GVec2<int>(64, 256),
         "(8, 200)-(120, 312)"},
        {"no Position: radius 56 even with a Size; the rectangle as given",
         "{ .Control { .TopLeft [ 0 160 ] .BottomRight [ 240 320 ] .Size 30 } }", 56.0f, GVec2<int>(0, 0),
         "(0, 160)-(240, 320)"},
    };
    for (const TStick& s : sticks) {
        guitest::TextRes entry(s.entry);
        TMovementStick stick;
        ParseMovementStick(entry.Root(), stick, 0);
        EXPECT_EQ(stick.mRadius, s.radius) << s.what;
        // Exact float equality holds here because the radii are small whole numbers, whose squares
        // a float stores exactly.
        EXPECT_EQ(stick.mRadiusSquared, s.radius * s.radius) << s.what;
        EXPECT_EQ(stick.mCentre, s.centre) << s.what;
        EXPECT_EQ(Rect(stick.mMin, stick.mMax), s.area) << s.what;
    }
}

TEST(TouchLayout, HostileNumbersStayInRange) {
    // 30000000000 is far beyond the largest int, 2147483647, and converting such a float to int is
    // undefined in C++. The value therefore has to be limited before the conversion.
    guitest::TextRes entry("{ .Control { .TopLeft [ 30000000000.0 -30000000000.0 ] .Size [ 30000000000.0 0 ] } }");
    CSimpleDragDetector button;
    ParseSimpleDragDetector(entry.Root(), button, 0);
    // The bound is looser than the int limit because a float cannot hold 2147483647 exactly, so
    // the clamp may stop slightly below it.
    EXPECT_GT(button.mStartMin.x, 2000000000) << "a huge coordinate stops at the int range";
    EXPECT_LT(button.mStartMin.y, -2000000000);
}

TEST(SimpleDragDetector, PressSlideAndRelease) {
    CSimpleDragDetector button;
    // The start area decides whether a press is taken, the end area whether the release completes
    // it. They are set by hand here, equal as the parser makes them.
    button.mStartMin = button.mEndMin = GVec2<int>(10, 10);
    button.mStartMax = button.mEndMax = GVec2<int>(50, 50);

    // (50, 10) is a corner: the largest x and the smallest y that still count.
    button.Touch(MOUSE_EVENT_DOWN, GVec2<int>(50, 10), 7);
    ASSERT_TRUE(button.mActive) << "both edges belong to the area";
    EXPECT_TRUE(button.Owns(7));
    EXPECT_FALSE(button.Owns(8));
    button.Touch(MOUSE_EVENT_DOWN, GVec2<int>(20, 20), 8);
    EXPECT_EQ(button.mTouchId, 7) << "a second finger does not take the tracked button";
    button.Touch(MOUSE_EVENT_MOVE, GVec2<int>(90, 90), 8);
    EXPECT_EQ(button.mCurrentPosition, GVec2<int>(50, 10)) << "another finger's move is not tracked";
    // The button's own finger is followed even outside the area. Leaving it does not cancel the
    // press; only the place of the release decides.
    button.Touch(MOUSE_EVENT_MOVE, GVec2<int>(90, 90), 7);
    EXPECT_EQ(button.mCurrentPosition, GVec2<int>(90, 90));
    button.Touch(MOUSE_EVENT_UP, GVec2<int>(30, 30), 7);
    EXPECT_TRUE(button.mCompleted) << "released back inside after leaving on the way";
    EXPECT_FALSE(button.mActive);
    // A completed button keeps its finger id, whereas a cancelled one goes back to -1 at once, as
    // the second round shows.
    EXPECT_EQ(button.mTouchId, 7) << "the identity stays until the owner resets";
    EXPECT_EQ(button.mCurrentPosition, GVec2<int>(30, 30));

    // The second round starts from a button that was completed and still carried id 7.
    button.Reset();
    button.Touch(MOUSE_EVENT_DOWN, GVec2<int>(20, 20), 3);
    button.Touch(MOUSE_EVENT_MOVE, GVec2<int>(80, 20), 3);
    // x 80 lies beyond the end area's edge of 50, so the release cancels instead of completing.
    button.Touch(MOUSE_EVENT_UP, GVec2<int>(80, 20), 3);
    EXPECT_TRUE(button.mCancelled) << "released outside";
    EXPECT_FALSE(button.mCompleted || button.mActive);
    EXPECT_EQ(button.mTouchId, -1) << "untracked";
    button.Touch(MOUSE_EVENT_DOWN, GVec2<int>(20, 20), 4);
    EXPECT_FALSE(button.mCancelled) << "a new press clears cancelled";
    // This press is refused on two counts: x 9 is one pixel left of the area, and finger 4 already
    // holds the button.
    button.Touch(MOUSE_EVENT_DOWN, GVec2<int>(9, 20), 5);
    EXPECT_EQ(button.mTouchId, 4);
}

// A tap area spanning the whole clamped coordinate range: a press at one end
// and a release at the other are measured without overflowing, and are no tap.
TEST(TapDetector, PressAndReleaseAtTheEndsOfTheCoordinateRangeAreNoTap) {
    // The two ends lie about 4.29 billion apart, twice what an int can hold, so subtracting them
    // as ints would overflow. The distance needs a wider type.
    const int lowest = TruncateCoordinate(-3e10f), highest = TruncateCoordinate(3e10f);
    CTapDetector tap;
    // The last two arguments are the time limit in milliseconds and the distance limit in pixels,
    // given unsquared.
    tap.Rebuild(GVec2<int>(lowest, lowest), GVec2<int>(highest, highest), 170.0f, 20.0f);
    tap.mTime = 1000.0f;
    tap.Touch(MOUSE_EVENT_DOWN, GVec2<int>(lowest, lowest), 1);
    ASSERT_TRUE(tap.mActive);
    // Held for only 10 ms, well within the time limit, so distance alone can refuse the tap.
    tap.mTime = 1010.0f;
    tap.Touch(MOUSE_EVENT_UP, GVec2<int>(highest, highest), 1);
    EXPECT_FALSE(tap.mTapped) << "released the whole range away";
}

// Steps each case through press, optional expiry, release and second press, with the clock moved
// by hand between them. Example: the first case presses at 1000, releases at 1050 and presses
// again at 1150.
TEST(TapDetector, TapsDoublePressesAndExpiry) {
    struct TCase {
        const char* what;
        float holdMs;        // from press to release of the first touch
        int releaseOffset;   // pixels between the first press and its release
        float gapMs;         // from the first release to the second press
        int secondOffset;    // pixels between the two presses
        bool expireBetween;  // the owner's expiry step runs before the release
        bool tapped;         // the first touch is a tap
        bool doublePress;    // the second press is a double press
    };
    // Limits are strict: 169 ms is a tap and 170 is not, and exactly 20 pixels is already too far.
    // A double press does not need the first touch to be a tap: after a 170 ms hold it still
    // counts. Its distance runs from press to press, so a release 20 pixels away does not spoil a
    // second press at the first spot.
    const TCase cases[] = {
        {"a short tap, then a press 10 px away 100 ms later", 50.0f, 0, 100.0f, 10, false, true, true},
        {"a press 25 px away is no double press", 50.0f, 0, 100.0f, 25, false, true, false},
        {"a press 20 px away (the threshold) is none", 50.0f, 0, 100.0f, 20, false, true, false},
        {"held exactly 170 ms: no tap", 170.0f, 0, 100.0f, 0, false, false, true},
        {"held 169 ms: a tap", 169.0f, 0, 100.0f, 0, false, true, true},
        {"a release 20 px from the press: no tap", 50.0f, 20, 100.0f, 0, false, false, true},
        {"170 ms between release and press: no double press", 50.0f, 0, 170.0f, 0, false, true, false},
        {"held 171 ms with the expiry in between: untracked, no tap", 171.0f, 0, 100.0f, 0, true, false, false},
    };
    for (const TCase& c : cases) {
        CTapDetector tap;
        // The area is wide enough that the largest offset, 100 + 25, stays inside, so no touch is
        // refused for its place.
        tap.Rebuild(GVec2<int>(0, 0), GVec2<int>(200, 200), 170.0f, 20.0f);
        tap.mTime = 1000.0f;
        tap.Touch(MOUSE_EVENT_DOWN, GVec2<int>(100, 100), 1);
        ASSERT_TRUE(tap.mActive) << c.what;
        EXPECT_FALSE(tap.mDoublePress) << c.what << ": the first press after a long pause";
        tap.mTime += c.holdMs;
        // Expire drops a press that has outlived the time limit. The release that follows finds no
        // tracked finger and so makes no tap.
        if (c.expireBetween) {
            tap.Expire();
            EXPECT_FALSE(tap.mActive) << c.what;
            EXPECT_EQ(tap.mTouchId, -1) << c.what;
        }
        tap.Touch(MOUSE_EVENT_UP, GVec2<int>(100 + c.releaseOffset, 100), 1);
        EXPECT_EQ(tap.mTapped, c.tapped) << c.what;
        // The expired case ends here, so its doublePress column is not read.
        if (c.expireBetween) continue;
        EXPECT_EQ(tap.mLastReleaseTime, tap.mTime) << c.what;
        // The gap counts from the release, not from the first press: in the 170 ms case the second
        // press comes at 1220, after a release at 1050.
        tap.mTime += c.gapMs;
        // The second press comes from another finger id, so a double press does not depend on the
        // same finger returning.
        tap.Touch(MOUSE_EVENT_DOWN, GVec2<int>(100, 100 + c.secondOffset), 2);
        EXPECT_EQ(tap.mDoublePress, c.doublePress) << c.what;
        EXPECT_FALSE(tap.mTapped) << c.what << ": a press clears tapped";
    }

    CTapDetector held;
    held.Rebuild(GVec2<int>(0, 0), GVec2<int>(200, 200), 170.0f, 20.0f);
    held.mTime = 500.0f;
    held.Touch(MOUSE_EVENT_DOWN, GVec2<int>(10, 10), 3);
    // 669 - 500 is 169 ms, one short of the limit, so Expire must leave the press alone.
    held.mTime = 669.0f;
    held.Expire();
    EXPECT_TRUE(held.mActive) << "169 ms is not old enough to expire";
    held.Touch(MOUSE_EVENT_UP, GVec2<int>(10, 10), 4);
    EXPECT_TRUE(held.mActive) << "another finger's release is not tracked";
    // x 201 is one pixel outside the area, and finger 3 still holds it, so the id stays.
    held.Touch(MOUSE_EVENT_DOWN, GVec2<int>(201, 10), 5);
    EXPECT_EQ(held.mTouchId, 3);
}

TEST(AnalogStickDetector, DragsAndKnobOffsets) {
    CAnalogStickDetector stick;
    stick.Rebuild(GVec2<int>(240, 0), GVec2<int>(480, 320), 20.0f, 20.0f);
    stick.mTime = 40.0f;
    // Touches arrive as floats, but the area test works on truncated coordinates. The positions
    // themselves keep their fractions, as the 305.5 below shows.
    stick.Touch(MOUSE_EVENT_DOWN, GVec2<float>(239.9f, 10.0f), 1);
    EXPECT_FALSE(stick.mActive) << "239.9 truncates to 239, outside";
    stick.Touch(MOUSE_EVENT_DOWN, GVec2<float>(300.5f, 100.0f), 2);
    ASSERT_TRUE(stick.mActive);
    EXPECT_EQ(stick.mPressTime, 40.0f);
    // The first move writes the previous and the current position alike, so the difference between
    // them is zero and the look does not jump. It still counts, which is why mMoveCount is 2 after
    // the next move.
    stick.Touch(MOUSE_EVENT_MOVE, GVec2<float>(305.5f, 100.0f), 2);
    EXPECT_FALSE(stick.mMoved) << "the first move only sets both positions";
    EXPECT_EQ(stick.mPreviousPosition.x, 305.5f);
    stick.Touch(MOUSE_EVENT_MOVE, GVec2<float>(310.5f, 100.0f), 2);
    EXPECT_TRUE(stick.mMoved);
    EXPECT_EQ(stick.mMoveCount, 2);
    // The drag is measured from the press point, 310.5 - 300.5, not from the last move.
    EXPECT_EQ(stick.GetKnobOffset().x, 0.0f) << "a drag of 10 inside the dead zone of 20 shows no offset";
    // Now (30, 40) from the press point, a length of 50. Cut to the knob radius of 20 it becomes
    // (12, 16), with the direction kept; the tolerances below allow for rounding in the square
    // root and division.
    stick.Touch(MOUSE_EVENT_MOVE, GVec2<float>(300.5f + 30.0f, 140.0f), 2);
    const GVec2<float> offset = stick.GetKnobOffset();
    EXPECT_NEAR(std::sqrt(offset.x * offset.x + offset.y * offset.y), 20.0f, 1e-4f)
        << "a drag of 50 shows an offset of the knob radius";
    EXPECT_NEAR(offset.x / offset.y, 30.0f / 40.0f, 1e-5f) << "along the drag";
    stick.Touch(MOUSE_EVENT_UP, GVec2<float>(330.5f, 140.0f), 9);
    EXPECT_TRUE(stick.mActive) << "another finger";
    stick.Touch(MOUSE_EVENT_UP, GVec2<float>(330.5f, 140.0f), 2);
    EXPECT_FALSE(stick.mActive);
    EXPECT_EQ(stick.mMoveCount, 0);
    // With the anchor moved to the release point no drag is left, so the knob rests in the middle.
    EXPECT_EQ(stick.GetKnobOffset().x, 0.0f) << "the anchor follows the release";
}

// A layout set with one entry per index: every detector of the set from its
// own index, for each method, and the on-rails tap area.
TEST(HandedControls, EveryDetectorFromItsLayoutIndex) {
    std::string layout = "{ .RightHanded {";
    for (int i = 0; i < 24; ++i) {
        // Entry i: method 0 at (i, 0), method 1 at (i, 100), 10 by 10.
        layout += " .c" + std::to_string(i) + " { .Control_A { .TopLeft [ " + std::to_string(i) +
                  " 0 ] .Size [ 10 10 ] .BottomRight [ " + std::to_string(i + 10) + " 10 ] } .Control_B { .TopLeft [ " + std::to_string(i) +
                  " 100 ] .BottomRight [ " + std::to_string(i + 10) + " 110 ] } }";
    }
    layout += " } }";
    guitest::TextRes set(layout);
    CHUDResources resources;
    CHUD hud(resources);
    hud.LoadLayout(set.Root());
    // Holds a pointer to the query method, so one loop can call different area getters. The
    // getters return a top-left and a size, not two corners.
    struct TArea {
        const char* what;
        void (CHandedControls::*query)(GVec2<int>*, GVec2<int>*) const;
        int index;
    };
    const TArea areas[] = {
        {"crouch", &CHandedControls::GetCrouchArea, 1},     {"look", &CHandedControls::GetLookAtArea, 2},
        {"reload", &CHandedControls::GetReloadArea, 3},     {"grenade", &CHandedControls::GetHandGrenadeArea, 5},
        {"aim", &CHandedControls::GetAimArea, 8},           {"pickup", &CHandedControls::GetPickupWeaponArea, 12},
    };
    for (int32_t method = 0; method < 2; ++method) {
        CHandedControls controls;
        controls.UpdateHandedControls(hud, method, false, GVec2<int>(480, 320));
        for (const TArea& a : areas) {
            GVec2<int> topLeft, size;
            (controls.*a.query)(&topLeft, &size);
            EXPECT_EQ(topLeft, GVec2<int>(a.index, method * 100)) << a.what << " method " << method;
            EXPECT_EQ(size, GVec2<int>(10, 10)) << a.what << " method " << method;
        }
        GVec2<int> fire;
        // A null size pointer is accepted when only the corner is wanted. Index 10 is the tap area
        // and 11 is FireB.
        controls.GetFireArea(&fire, nullptr);
        EXPECT_EQ(fire.x, method == 0 ? 10 : 11) << "the tap area for method 0, FireB otherwise";
        EXPECT_EQ(controls.mSkip.mStartMin.x, 23) << "the message area";
        EXPECT_EQ(controls.mFireSpecialWeapon.mStartMin.x, 13);
        EXPECT_EQ(controls.mLeaveSpecialWeapon.mStartMin.x, 7);
        // Entry 14 has no Position, so the stick gets the default radius and its rectangle as
        // written.
        EXPECT_EQ(controls.mMovementStick.mRadius, 56.0f);
        EXPECT_EQ(controls.mMovementStick.mMin.x, 14);
    }
    CHandedControls rails;
    rails.UpdateHandedControls(hud, 0, true, GVec2<int>(480, 320));
    // On rails the area comes from the screen size passed in, not from entry 10, while the
    // distance limit keeps its default of 20 squared.
    EXPECT_EQ(Rect(rails.mFire.mMin, rails.mFire.mMax), "(0, 0)-(480, 320)") << "on rails: the whole screen";
    EXPECT_EQ(rails.mFire.mDistanceThresholdSquared, 400.0f);
    // The same object is updated again, so the layout's rectangle must replace the screen-wide one
    // left by the call before.
    rails.UpdateHandedControls(hud, 1, true, GVec2<int>(480, 320));
    EXPECT_EQ(rails.mFire.mMin.x, 10) << "only method 0 fires anywhere on rails";
    hud.mControls.mLayout = vdl::res::CResLock();  // the text goes before the HUD
}

// The packaged phone layout's pick-up button, docked (the default, weapon
// icons along the bottom) and not: its 64-pixel icon drawn at scale 1 on the
// screen, and touched inside it, 64 x 40 (docked: on the bottom edge).
TEST(HandedControls, PackagedPickupButtonIsTouchedWhereItIsDrawn) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    const vdl::res::CResLock layouts = package.Root("data/hud.bin")(TName("layouts"));
    ASSERT_TRUE(layouts.IsOk());
    // Docked, the icon covers y 256 to 320 and the touch area 280 to 320, ending on the screen's
    // bottom edge. Undocked, the icon covers 240 to 304 and the touch area its upper part, 240 to
    // 280.
    for (const bool docked : {true, false}) {
        CHUDResources resources;
        CHUD hud(resources);
        // Set before LoadLayout, so that the positions and scales checked right after it are those
        // of the chosen form.
        hud.mControls.mDockedWeaponIcons = docked;
        hud.LoadLayout(layouts);
        EXPECT_EQ(hud.mControls.mLayoutPos[12], GVec2<int>(208, docked ? 256 : 240)) << docked;
        EXPECT_EQ(hud.mControls.mLayoutScale[12], 1.0f) << docked;
        CHandedControls controls;
        controls.UpdateHandedControls(hud, 0, false, GVec2<int>(480, 320));
        GVec2<int> topLeft, size;
        controls.GetPickupWeaponArea(&topLeft, &size);
        EXPECT_EQ(topLeft, GVec2<int>(208, docked ? 280 : 240)) << docked;
        EXPECT_EQ(size, GVec2<int>(64, 40)) << docked;
        // The touch area may be smaller than the drawn icon but must not reach above or below it;
        // 64 is the icon's height at scale 1.
        EXPECT_GE(topLeft.y, hud.mControls.mLayoutPos[12].y) << docked;
        EXPECT_LE(topLeft.y + size.y, hud.mControls.mLayoutPos[12].y + 64) << docked;
        hud.mControls.mLayout = vdl::res::CResLock();  // the package goes before the HUD
    }
}

}  // namespace
