/*
 * Drives the shared display logic through displays of a given pixel size: a test requests an
 * orientation and a vertical flip, then reads back the quarter turns, the oriented size, the
 * matrix and converted points. The quarter-turn count ties these together, since odd counts swap
 * width and height and the matrix is the rotation by that many right angles. The later tests cover
 * the process-wide main display, the lookup of video modes and the answers of the base class
 * itself. The main display is static state that constructing and destroying a display can change,
 * so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sal/display/CDisplayBase.h"
#include "vdltest/CFixedSizeDisplay.h"

using vdl::GVec2;
using vdl::sal::CDisplayBase;
using vdl::sal::IDisplay;
using vdltest::CFixedSizeDisplay;

namespace {

// Each test starts and ends without a main display.
class CDisplayBaseTest : public ::testing::Test {
protected:
    // A display under construction takes the main slot when it is empty, so a pointer left by an
    // earlier test would change which display becomes main here.
    void SetUp() override { IDisplay::SetMainDisplay(nullptr); }
    void TearDown() override { IDisplay::SetMainDisplay(nullptr); }
};

}  // namespace

TEST_F(CDisplayBaseTest, OrientationOfTheDeviceProfiles) {
    struct Case {
        int width, height;
        bool flip;
        IDisplay::EOrientation natural;
        int quarterTurns;
        int orientedWidth, orientedHeight;
    };
    // A 640 x 960 screen is naturally portrait, so a landscape request costs 1 turn and the
    // oriented size becomes 960 x 640. The flip adds 2 more, giving 3, which is still odd and
    // swaps the sides too. A 1024 x 768 screen already lies in landscape, so it gets 0 or 2 turns
    // and keeps its sides.
    const Case cases[] = {
        {320, 480, false, IDisplay::ORIENTATION_PORTRAIT, 1, 480, 320},
        {320, 480, true, IDisplay::ORIENTATION_PORTRAIT, 3, 480, 320},
        {640, 960, false, IDisplay::ORIENTATION_PORTRAIT, 1, 960, 640},
        {640, 960, true, IDisplay::ORIENTATION_PORTRAIT, 3, 960, 640},
        {1024, 768, false, IDisplay::ORIENTATION_LANDSCAPE, 0, 1024, 768},
        {1024, 768, true, IDisplay::ORIENTATION_LANDSCAPE, 2, 1024, 768},
    };
    for (const Case& c : cases) {
        CFixedSizeDisplay display(c.width, c.height);
        display.SetOrientation(IDisplay::ORIENTATION_LANDSCAPE);
        display.SetVerticalFlip(c.flip);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " flip " << c.flip);
        EXPECT_EQ(display.GetNaturalOrientation(), c.natural);
        EXPECT_EQ(display.GetOrientation(), IDisplay::ORIENTATION_LANDSCAPE);
        EXPECT_EQ(display.GetQuarterTurns(), c.quarterTurns);
        EXPECT_EQ(display.GetOrientedWidth(), c.orientedWidth);
        EXPECT_EQ(display.GetOrientedHeight(), c.orientedHeight);
    }
}

TEST_F(CDisplayBaseTest, MatrixTurnsByQuarterTurns) {
    // 640 x 960 in landscape: 1 turn without flip, 3 with; 1024 x 768: 0 and 2.
    struct Case {
        int width, height;
        bool flip;
        int quarterTurns;
    };
    const Case cases[] = {{1024, 768, false, 0}, {640, 960, false, 1}, {1024, 768, true, 2},
                          {640, 960, true, 3}};
    for (const Case& c : cases) {
        CFixedSizeDisplay display(c.width, c.height);
        display.SetOrientation(IDisplay::ORIENTATION_LANDSCAPE);
        display.SetVerticalFlip(c.flip);
        // The expected matrix is built from the table's count, so a wrong count stops the test
        // here instead of failing again in the matrix elements.
        ASSERT_EQ(display.GetQuarterTurns(), c.quarterTurns);
        const double angle = c.quarterTurns * M_PI / 2;
        // The rotation sits in elements 0, 1, 4 and 5. For one turn the cosine is 0 and the sine
        // 1, so element 1 is -1 and element 4 is 1; a transposed matrix would turn the other way
        // and swap these signs.
        const double expected[16] = {std::cos(angle), -std::sin(angle), 0, 0,
                                     std::sin(angle), std::cos(angle),  0, 0,
                                     0, 0, 1, 0, 0, 0, 0, 1};
        const float* m = display.GetOrientationMatrix();
        for (int i = 0; i < 16; ++i) {
            // A tolerance is needed because M_PI is rounded: the cosine of M_PI / 2 is a tiny
            // non-zero number, not 0.
            EXPECT_NEAR(m[i], expected[i], 1e-6) << "element " << i << " for " << c.quarterTurns
                                                  << " quarter turns";
        }
    }
}

TEST_F(CDisplayBaseTest, UnturnedDisplayKeepsTheIdentity) {
    CFixedSizeDisplay display(1024, 768);
    display.SetOrientation(IDisplay::ORIENTATION_LANDSCAPE);
    const float* m = display.GetOrientationMatrix();
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix. The comparison is exact, so
    // without a turn no rounding error may creep in.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "element " << i;
}

TEST_F(CDisplayBaseTest, InputPointsFollowBothLandscapeOrientations) {
    // A portrait W x H screen shown in landscape maps (x, y) to (y, W - x) with
    // the flip and to (H - y, x) without; a landscape screen is unchanged, or
    // turned half-way with the flip.
    struct Case {
        int width, height;
        bool flip;
        float x, y;
        float expectedX, expectedY;
    };
    // For 640 x 960 the point (100, 50) becomes (50, 640 - 100) = (50, 540) with the flip and (960
    // - 50, 100) = (910, 100) without. The half turn gives (1024 - 100, 768 - 50) = (924, 718).
    // The subtraction uses the full size, not size - 1: the origin maps to y = 320, and (319, 479)
    // maps to x = 480 - 479 = 1.
    const Case cases[] = {
        {640, 960, true, 100, 50, 50, 540},
        {640, 960, false, 100, 50, 910, 100},
        {320, 480, true, 100, 50, 50, 220},
        {320, 480, false, 100, 50, 430, 100},
        {320, 480, true, 0, 0, 0, 320},
        {320, 480, false, 319, 479, 1, 319},
        {1024, 768, false, 100, 50, 100, 50},
        {1024, 768, true, 100, 50, 924, 718},
    };
    for (const Case& c : cases) {
        CFixedSizeDisplay display(c.width, c.height);
        display.SetOrientation(IDisplay::ORIENTATION_LANDSCAPE);
        display.SetVerticalFlip(c.flip);
        const GVec2<float> out = display.ConvertInputPoint(GVec2<float>(c.x, c.y));
        EXPECT_NEAR(out.x, c.expectedX, 1e-3) << c.width << "x" << c.height << " flip " << c.flip
                                              << " (" << c.x << ", " << c.y << ")";
        EXPECT_NEAR(out.y, c.expectedY, 1e-3) << c.width << "x" << c.height << " flip " << c.flip
                                              << " (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(CDisplayBaseTest, PretransformedPointsScaleOnlyWhenTurned) {
    CFixedSizeDisplay portrait(640, 960);
    portrait.SetOrientation(IDisplay::ORIENTATION_LANDSCAPE);
    // The point is given in the oriented 960 x 640 picture and comes back in the screen's own 640
    // x 960 range: 960 * 640 / 960 = 640 and 640 * 960 / 640 = 960. The far corner thus stays the
    // far corner.
    const GVec2<float> turned = portrait.ConvertPretransformedPoint(GVec2<float>(960, 640));
    EXPECT_FLOAT_EQ(turned.x, 640.0f);
    EXPECT_FLOAT_EQ(turned.y, 960.0f);

    CFixedSizeDisplay landscape(1024, 768);
    landscape.SetOrientation(IDisplay::ORIENTATION_LANDSCAPE);
    // With 0 turns the point passes through unscaled, which is why exact equality is expected.
    const GVec2<float> same = landscape.ConvertPretransformedPoint(GVec2<float>(10, 20));
    EXPECT_EQ(same, GVec2<float>(10, 20));
}

TEST_F(CDisplayBaseTest, NoRequestedOrientationKeepsNaturalAxes) {
    // SetOrientation is not called here, so the turn count starts from the natural axes and the
    // portrait size is reported unswapped.
    CFixedSizeDisplay display(640, 960);
    EXPECT_EQ(display.GetQuarterTurns(), 0);
    EXPECT_EQ(display.GetOrientedWidth(), 640);
    EXPECT_EQ(display.GetOrientedHeight(), 960);
    EXPECT_EQ(display.ConvertInputPoint(GVec2<float>(7, 9)), GVec2<float>(7, 9));
    // The flip's 2 turns are added even when no orientation was requested: 0 + 2 = 2.
    display.SetVerticalFlip(true);
    EXPECT_EQ(display.GetQuarterTurns(), 2) << "the flip alone turns the picture half-way";
}

TEST_F(CDisplayBaseTest, FirstDisplayBecomesMainUntilDestroyed) {
    EXPECT_EQ(IDisplay::GetMainDisplay(), nullptr);
    {
        // The nested scopes control when each display is destroyed, because both the constructor
        // and the destructor may touch the main slot.
        CFixedSizeDisplay first(320, 480);
        EXPECT_EQ(IDisplay::GetMainDisplay(), &first);
        {
            CFixedSizeDisplay second(640, 960);
            EXPECT_EQ(IDisplay::GetMainDisplay(), &first) << "an existing main display stays";
        }
        EXPECT_EQ(IDisplay::GetMainDisplay(), &first) << "destroying another display keeps the main";
        // Emptying the slot by hand while the first display is still alive shows that the next one
        // constructed takes it, whatever other displays exist.
        IDisplay::SetMainDisplay(nullptr);
        CFixedSizeDisplay third(1024, 768);
        EXPECT_EQ(IDisplay::GetMainDisplay(), &third);
        // Locals are destroyed in reverse order, so the third display goes first and must leave
        // this pointer alone; the first display then clears the slot itself.
        IDisplay::SetMainDisplay(&first);
    }
    EXPECT_EQ(IDisplay::GetMainDisplay(), nullptr) << "the main display clears itself";
}

TEST_F(CDisplayBaseTest, FindVideoModeMatchesSizeAndFormat) {
    CFixedSizeDisplay display(640, 960);
    EXPECT_EQ(display.FindVideoMode(640, 960, IDisplay::PIXEL_FORMAT_ANY), -1)
        << "the base has no modes";
    // Entry 0 differs in size, while entries 1 and 2 share a size and differ in format.
    // PIXEL_FORMAT_ANY therefore stops at the first size match, index 1, and the device format has
    // to pass over it to index 2.
    display.mModes = {{320, 480, IDisplay::PIXEL_FORMAT_DEVICE},
                      {640, 960, static_cast<IDisplay::EPixelFormat>(1)},
                      {640, 960, IDisplay::PIXEL_FORMAT_DEVICE}};
    EXPECT_EQ(display.FindVideoMode(640, 960, IDisplay::PIXEL_FORMAT_DEVICE), 2);
    EXPECT_EQ(display.FindVideoMode(640, 960, IDisplay::PIXEL_FORMAT_ANY), 1);
    // Width and height are not interchangeable: a 640 x 960 mode does not answer for 960 x 640.
    EXPECT_EQ(display.FindVideoMode(960, 640, IDisplay::PIXEL_FORMAT_ANY), -1);
}

TEST_F(CDisplayBaseTest, BaseCapabilitiesAreAbsent) {
    CFixedSizeDisplay display(320, 480);
    int w = 0, h = 0;
    IDisplay::EPixelFormat format = IDisplay::PIXEL_FORMAT_ANY;
    CDisplayBase& base = display;
    EXPECT_FALSE(base.HasGLCapability(1, 1));
    EXPECT_FALSE(base.InitGL(1, 1));
    EXPECT_FALSE(base.ReleaseGL());
    EXPECT_FALSE(base.HasSoftwareCapability());
    EXPECT_FALSE(base.InitSoftware());
    // The qualified name switches off virtual dispatch, so the base class's own answer is tested
    // even if the derived display overrides the method.
    EXPECT_FALSE(base.CDisplayBase::GetVideoModeInfo(0, w, h, format));
    EXPECT_EQ(base.CDisplayBase::GetVideoModeCount(), 0);
    EXPECT_FALSE(base.SetVideoMode(0));
}
