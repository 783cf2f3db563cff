/*
 * Checks the conversion of points between a game's reference size and the size of the main
 * display, in both directions and for float and integer points. The converter keeps its size and
 * its switch in static members and finds the display through a global pointer, so the fixture puts
 * these back around each test. A typical test makes a display, turns it to landscape, sets the
 * reference size and converts. No test registers its display by hand: making a CFixedSizeDisplay
 * has to be enough.
 */
#include <gtest/gtest.h>

#include "sal/display/ReferenceResolution.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/NotifyCapture.h"

using vdl::GVec2;
using vdl::sal::IDisplay;
using vdl::sal::ReferenceResolution;
using vdltest::CFixedSizeDisplay;

namespace {

// Restores the reference resolution and the main display after each test.
class ReferenceResolutionTest : public ::testing::Test {
protected:
    void SetUp() override { IDisplay::SetMainDisplay(nullptr); }
    // SetResolution changes static members that outlive a test; without this reset the test of the
    // disabled state would depend on the order of the tests.
    void TearDown() override {
        ReferenceResolution::mReferenceWidth = 1;
        ReferenceResolution::mReferenceHeight = 1;
        ReferenceResolution::mEnabled = false;
        IDisplay::SetMainDisplay(nullptr);
    }
};

}  // namespace

TEST_F(ReferenceResolutionTest, DisabledConversionsPassPointsThrough) {
    EXPECT_FALSE(ReferenceResolution::mEnabled);
    EXPECT_EQ(ReferenceResolution::mReferenceWidth, 1);
    EXPECT_FLOAT_EQ(ReferenceResolution::mTextAspectRationCorrection, 1.0f);
    vdltest::NotifyCapture notes;
    EXPECT_EQ(ReferenceResolution::ConvertToReference(GVec2<float>(3.5f, -2.0f)), GVec2<float>(3.5f, -2.0f));
    EXPECT_EQ(ReferenceResolution::ConvertToDisplay(GVec2<int>(7, 9)), GVec2<int>(7, 9));
    EXPECT_EQ(notes.Count(), 0u) << "no display is needed while disabled";
}

// In landscape the 640x960 screen counts as 960x640, twice the reference on both axes. The doubled
// integers divide back without a remainder, so the round trip is exact.
TEST_F(ReferenceResolutionTest, IntegerPointToDisplayOnScaleTwoScreen) {
    CFixedSizeDisplay display(640, 960);
    display.SetOrientation(IDisplay::ORIENTATION_LANDSCAPE);
    ReferenceResolution::SetResolution(480, 320);
    EXPECT_EQ(ReferenceResolution::ConvertToDisplay(GVec2<int>(479, 319)), GVec2<int>(958, 638));
    EXPECT_EQ(ReferenceResolution::ConvertToReference(GVec2<int>(958, 638)), GVec2<int>(479, 319));
    EXPECT_FLOAT_EQ(ReferenceResolution::GetDisplayWidth(), 960.0f);
    EXPECT_FLOAT_EQ(ReferenceResolution::GetDisplayHeight(), 640.0f);
    EXPECT_FLOAT_EQ(ReferenceResolution::GetDisplayRatio(), 1.5f);
}

TEST_F(ReferenceResolutionTest, TouchThroughOrientationAndReferenceOnEachProfile) {
    // The touch (100, 50) on the natural axes, with the flip set, through the
    // display's orientation and then into the game's reference size.
    struct Case {
        int width, height;
        int referenceWidth, referenceHeight;
        float expectedX, expectedY;
    };
    // On the 640x960 screen the touch becomes (50, 640 - 100) = (50, 540), and at half size (25,
    // 270). The 1024x768 screen is wide already, so both axes are only mirrored: (1024 - 100, 768
    // - 50) = (924, 718), then 924 * 480 / 1024 = 433.125 and 718 * 320 / 768 = 299.1667.
    const Case cases[] = {
        {640, 960, 960, 640, 50, 540},
        {640, 960, 480, 320, 25, 270},
        {320, 480, 480, 320, 50, 220},
        {1024, 768, 1024, 768, 924, 718},
        {1024, 768, 480, 320, 433.125f, 299.16666f},
    };
    for (const Case& c : cases) {
        // Each case has its own display, gone at the end of the pass, so no orientation or flip
        // carries over.
        CFixedSizeDisplay display(c.width, c.height);
        display.SetOrientation(IDisplay::ORIENTATION_LANDSCAPE);
        display.SetVerticalFlip(true);
        ReferenceResolution::SetResolution(c.referenceWidth, c.referenceHeight);
        const GVec2<float> reference = ReferenceResolution::ConvertToReference(
            display.ConvertInputPoint(GVec2<float>(100, 50)));
        EXPECT_NEAR(reference.x, c.expectedX, 1e-3) << c.width << "x" << c.height;
        EXPECT_NEAR(reference.y, c.expectedY, 1e-3) << c.width << "x" << c.height;
    }
}

// The negative coordinate tells the roundings apart: rounding down would give -5 for x.
TEST_F(ReferenceResolutionTest, IntegerFormsTruncateTowardZero) {
    CFixedSizeDisplay display(1024, 768);
    display.SetOrientation(IDisplay::ORIENTATION_LANDSCAPE);
    ReferenceResolution::SetResolution(480, 320);
    // -10 * 480 / 1024 = -4.6875 -> -4; 5 * 320 / 768 = 2.083 -> 2.
    EXPECT_EQ(ReferenceResolution::ConvertToReference(GVec2<int>(-10, 5)), GVec2<int>(-4, 2));
}

// With no display there is no size to scale by, so points come back unchanged and the ratio is 0.
// The number of reports is left open; one is enough.
TEST_F(ReferenceResolutionTest, EnabledWithoutMainDisplayReportsAndKeepsThePoint) {
    ReferenceResolution::SetResolution(480, 320);
    vdltest::NotifyCapture notes;
    EXPECT_EQ(ReferenceResolution::ConvertToReference(GVec2<float>(10, 20)), GVec2<float>(10, 20));
    EXPECT_EQ(ReferenceResolution::ConvertToDisplay(GVec2<int>(10, 20)), GVec2<int>(10, 20));
    EXPECT_EQ(ReferenceResolution::GetDisplayRatio(), 0.0f);
    EXPECT_GE(notes.Count(), 1u) << "a conversion without a display must be reported";
}

TEST_F(ReferenceResolutionTest, NonPositiveSizesAreRefused) {
    CFixedSizeDisplay display(1024, 768);
    ReferenceResolution::SetResolution(480, 320);
    // Capturing starts after the valid size is set, so the count covers just the two refused
    // calls, one with a zero width and one with a negative height.
    vdltest::NotifyCapture notes;
    ReferenceResolution::SetResolution(0, 320);
    ReferenceResolution::SetResolution(480, -1);
    EXPECT_EQ(notes.Count(), 2u);
    EXPECT_EQ(ReferenceResolution::mReferenceWidth, 480);
    EXPECT_EQ(ReferenceResolution::mReferenceHeight, 320);
    EXPECT_EQ(ReferenceResolution::ConvertToDisplay(GVec2<int>(480, 320)), GVec2<int>(1024, 768))
        << "a refused size leaves the conversions as they were";
}
