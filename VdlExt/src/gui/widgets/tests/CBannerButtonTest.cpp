// The banner button from a compiled screen: the show curve, where it is
// drawn, which presses it takes, that only the first banner to tick shows
// the banner, and that ticks which skip the redraw leave the right picture.
#include "VdlExt/gui/CBannerButton.h"

#include <gtest/gtest.h>

#include <random>

#include "GameWidgetFixture.h"

using vdl::gui::CBannerButton;

using gamewidgettest::TStr;

namespace {

// The banner sprite and the reset flag are globals shared by all banner buttons, so they are put
// back both before and after each test to keep one test from affecting the next. TearDown empties
// the sprite before the base class cleans up, while the fixture that lent the texture is still
// intact.
class BannerButtonTest : public gamewidgettest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        vdl::gui::gBannerReset = true;
        vdl::gui::gBannerSprite = vdl::gfxGuiSpriteDesc();
    }
    void TearDown() override {
        vdl::gui::gBannerSprite = vdl::gfxGuiSpriteDesc();
        vdl::gui::gBannerReset = true;
        GameWidgetTest::TearDown();
    }
    // A 128 x 64 texture whose picture covers 100 x 60.
    void SetBanner() {
        vdl::gfxGuiSpriteDesc banner;
        banner.mTexture = mPictures.texture;
        banner.mWidth = 128.0f;
        banner.mHeight = 64.0f;
        banner.mU1 = 100.0f / 128.0f;
        banner.mV1 = 60.0f / 64.0f;
        vdl::gui::gBannerSprite = banner;
    }
};

}  // namespace

TEST(BannerShow, AlphaFollowsTheShowCurve) {
    struct Case {
        float seconds;
        bool shown;
        float alpha;
    };
    // The samples sit on and around the corners of the curve: fading in from 3 to 3.5 s and out
    // from 13.5 to 14 s. The two ends differ: at 3 s it is not yet shown, while at 14 s it still
    // counts as shown with alpha 0.
    const Case cases[] = {{0.0f, false, 0}, {3.0f, false, 0},   {3.25f, true, 0.5f}, {3.5f, true, 1},
                          {10.0f, true, 1}, {13.5f, true, 1},   {13.75f, true, 0.5f}, {14.0f, true, 0},
                          {14.01f, false, 0}, {30.0f, false, 0}};
    for (const Case& c : cases) {
        // Starts at an impossible value, so the test also proves that alpha is written when the
        // function returns false.
        float alpha = -1.0f;
        EXPECT_EQ(CBannerButton::ShowAlpha(c.seconds, alpha), c.shown) << c.seconds;
        EXPECT_NEAR(alpha, c.alpha, 1e-5f) << c.seconds;
    }
}

TEST_F(BannerButtonTest, WithoutAPictureItDrawsNothingAndTakesNoPress) {
    Open("banner");
    auto* banner = Find<CBannerButton>("banner");
    ASSERT_NE(banner, nullptr);
    // At 10 s a banner would be fully in, so only the absent picture can explain the empty result.
    banner->SetTime(10.0f);
    EXPECT_TRUE(Drawn(*banner).empty()) << "no texture in the banner sprite";
    EXPECT_FALSE(Press(400, 230)) << "the press is left to others";
    EXPECT_TRUE(heard.empty());
}

TEST_F(BannerButtonTest, OnlyTheFirstBannerToTickShowsItAndTheClockDrivesIt) {
    SetBanner();
    Open("banner");
    auto* banner = Find<CBannerButton>("banner");
    auto* late = Find<CBannerButton>("late");
    ASSERT_TRUE(banner != nullptr && late != nullptr);
    // The first banner to tick takes the global reset and starts its clock at 0; the second finds
    // the flag cleared and stays past the end of the show.
    Tick();
    EXPECT_FLOAT_EQ(banner->GetTime(), 0.0f) << "the first banner consumed the reset";
    EXPECT_GT(late->GetTime(), 30.0f) << "the second one keeps its hidden start";
    EXPECT_FALSE(vdl::gui::gBannerReset);
    // At 30 ticks a second the clock is now at 89 / 30, about 2.97 s, just before the fade-in.
    Tick(89);
    EXPECT_TRUE(Drawn(*banner).empty()) << "hidden during the first 3 s";
    Tick(30);  // 4 s
    const auto sprites = Drawn(*banner);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_FLOAT_EQ(sprites[0].mPosition.x, 380.0f) << "fully in: the right edge minus 100";
    EXPECT_TRUE(Drawn(*late).empty());
    Tick(330);  // 15 s
    EXPECT_TRUE(Drawn(*banner).empty()) << "gone after 14 s";
}

TEST_F(BannerButtonTest, SlidesInFromTheRightEdgeWithTheShowAlpha) {
    SetBanner();
    Open("banner");
    auto* banner = Find<CBannerButton>("banner");
    ASSERT_NE(banner, nullptr);
    struct Case {
        float seconds;
        float x;
        float alpha;
    };
    // At alpha 0.5 three quarters of the 100 units are shown.
    const Case cases[] = {{3.25f, 405.0f, 0.5f}, {10.0f, 380.0f, 1.0f}, {13.75f, 405.0f, 0.5f}};
    for (const Case& c : cases) {
        banner->SetTime(c.seconds);
        const auto sprites = Drawn(*banner);
        ASSERT_EQ(sprites.size(), 1u) << c.seconds;
        EXPECT_FLOAT_EQ(sprites[0].mPosition.x, c.x) << c.seconds;
        EXPECT_FLOAT_EQ(sprites[0].mPosition.y, 210.0f) << "visible y plus displacement_y";
        // Compares the product, so it does not matter how the width is split between scale and
        // descriptor.
        EXPECT_FLOAT_EQ(sprites[0].mScale.x * sprites[0].mDesc.mWidth, 100.0f) << "drawn at the covered width";
        EXPECT_FLOAT_EQ(sprites[0].mColor.a, c.alpha);
        EXPECT_FLOAT_EQ(sprites[0].mColor.g, 0.5f) << "tinted by \"color\"";
        EXPECT_FLOAT_EQ(banner->GetLeft(), c.x);
    }
}

TEST_F(BannerButtonTest, PressesAreTakenFromThreeToFourteenSecondsRightOfTheEdge) {
    SetBanner();
    Open("banner");
    auto* banner = Find<CBannerButton>("banner");
    ASSERT_NE(banner, nullptr);
    struct Case {
        float seconds;
        int x;
        bool taken;
    };
    // Both time limits are inclusive, and so is the left edge: x 380 is taken and 379 is not. A
    // press at 3 s is taken although ShowAlpha does not yet show the banner then.
    const Case cases[] = {{3.0f, 400, true},   {14.0f, 400, true}, {2.99f, 400, false},
                          {14.01f, 400, false}, {10.0f, 379, false}, {10.0f, 380, true}};
    for (const Case& c : cases) {
        // A press is tested against the left edge of the last drawing. Drawing at 10 s fixes that
        // edge at 380 for each case; the time is then changed without drawing, so the cases differ
        // in time and x alone.
        banner->SetTime(10.0f);
        Drawn(*banner);  // left edge at 380
        banner->SetTime(c.seconds);
        heard.clear();
        EXPECT_EQ(Press(c.x, 230), c.taken) << c.seconds << " s at x " << c.x;
        Release(c.x, 230);
        // Compared after the release, so the action counts whichever of the two events raises it,
        // and must be heard exactly once.
        EXPECT_EQ(heard, c.taken ? std::vector<std::string>{"bannerpressed"} : std::vector<std::string>{})
            << c.seconds << " s at x " << c.x;
    }
}

// Ticks redraw the banner only when its picture can move. Over a whole show,
// with the banner sprite arriving while fully in and the screen width
// changing at random ticks, the sprites held after each tick are those a
// forced redraw makes.
TEST_F(BannerButtonTest, EveryTickHoldsThePictureAForcedRedrawMakes) {
    Open("banner");
    auto* banner = Find<CBannerButton>("banner");
    ASSERT_NE(banner, nullptr);
    // The fixed seed repeats the same sequence on each run, so a failing tick can be reproduced.
    // The arrival drawn from it falls between ticks 120 and 319, well inside the fully shown
    // stretch, where the fade itself would not cause a redraw.
    std::mt19937 random(41);
    // Ticks 0 to 89 hide it, 90 to 104 fade it in, 105 to 404 hold it fully in.
    const int arrival = 120 + int(random() % 200u);
    const uint32_t widths[] = {480, 512, 400};
    // 450 ticks are 15 s, enough to pass the end of the show at 14 s.
    for (int tick = 0; tick < 450; ++tick) {
        // Sprite and width change before the tick, so that same tick has to notice them.
        if (tick == arrival) SetBanner();
        if (random() % 25u == 0) vdl::sal::ReferenceResolution::mReferenceWidth = widths[random() % 3u];
        Tick();
        // Copied before Drawn is called, because the forced redraw replaces the sprites the tick
        // left behind. The left edge is saved for the same reason.
        const std::vector<vdl::gui::TSpriteDraw> held = mLayer.batch.sprites;
        const float heldLeft = banner->GetLeft();
        const std::vector<vdl::gui::TSpriteDraw> fresh = Drawn(*banner);
        // Stops the test on a mismatch, since held[0] below is valid only if both lists have the
        // same size.
        ASSERT_EQ(held.size(), fresh.size()) << "tick " << tick << ", banner sprite from tick " << arrival;
        if (!fresh.empty()) {
            EXPECT_FLOAT_EQ(held[0].mPosition.x, fresh[0].mPosition.x) << "tick " << tick;
            EXPECT_FLOAT_EQ(held[0].mPosition.y, fresh[0].mPosition.y) << "tick " << tick;
            EXPECT_FLOAT_EQ(held[0].mColor.a, fresh[0].mColor.a) << "tick " << tick;
            EXPECT_FLOAT_EQ(held[0].mScale.x, fresh[0].mScale.x) << "tick " << tick;
            EXPECT_FLOAT_EQ(heldLeft, banner->GetLeft()) << "presses test the drawn left edge, tick " << tick;
        }
    }
}
