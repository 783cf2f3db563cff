// The icon button from a compiled screen on a hand-set clock: a tap raises
// its action once the flash has faded below 0.4 (about 430 ms), a held
// finger delays it to the release, a focus change cancels it, and the
// colours blend from rest to highlight.
#include "VdlExt/gui/CIconButton.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "GameWidgetFixture.h"

using vdl::gui::CIconButton;

using gamewidgettest::TStr;

namespace {

// Drives one icon button through touches, keys and clock ticks, then reads back its visible
// highlight, its sprites and the actions it raised. Each test opens the screen itself, after SetUp
// has given the button's picture a size of 32 by 32. Count looks through everything heard since
// the test began, so expectations later in a test are running totals.
class IconButtonTest : public gamewidgettest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        mPictures.sizes["pics/icon.tex"] = vdl::GVec2<float>(32, 32);
    }
    int Count(const char* action) const { return int(std::count(heard.begin(), heard.end(), action)); }
};

}  // namespace

TEST_F(IconButtonTest, ATapRaisesTheActionWhenTheFlashFallsBelowFourTenthsAbout430MsLater) {
    Open("iconbutton");
    auto* icon = Find<CIconButton>("icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(Press(20, 20));
    EXPECT_TRUE(Release(20, 20));
    EXPECT_FLOAT_EQ(icon->GetVisiblePropertyTReal(CIconButton::PROP_HIGHLIGHT), 1.0f) << "the flash starts at full";
    int elapsed = 0;
    float seenBeforeTick = 1.0f;
    // The 2000 ms limit ends the loop when the action never comes; the checks below then fail
    // instead of the test hanging.
    while (Count("icon_pressed") == 0 && elapsed < 2000) {
        // Read before the tick, so after the loop it holds the highlight from just before the tick
        // that raised the action.
        seenBeforeTick = icon->GetVisiblePropertyTReal(CIconButton::PROP_HIGHLIGHT);
        EXPECT_TRUE(heard.empty());
        Tick();
        elapsed += 33;
    }
    EXPECT_LT(seenBeforeTick, 0.4f) << "raised on the first tick that saw the flash below 0.4";
    // 3/7 of 1000 ms is 428.6, rounded up to 429, which is exactly 13 steps of 33 ms; the upper
    // bound allows two more.
    EXPECT_GE(elapsed, 429) << "the bezier fade passes 0.4 at 3/7 of 1000 ms";
    EXPECT_LE(elapsed, 429 + 2 * 33);
    // Another 40 steps, 1320 ms, outlast the whole fade, so a second raise would be counted.
    Tick(40);
    EXPECT_EQ(Count("icon_pressed"), 1) << "once";
}

TEST_F(IconButtonTest, HeldDownItWaitsForTheReleaseAndTheOkKeyActsAlike) {
    Open("iconbutton");
    auto* icon = Find<CIconButton>("icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(Press(20, 20));
    // 60 steps are 1980 ms, far beyond the 430 ms at which a released button would have acted.
    Tick(60);
    EXPECT_EQ(Count("icon_pressed"), 0) << "not while the finger stays down";
    Release(20, 20);
    Tick();
    EXPECT_EQ(Count("icon_pressed"), 1) << "at the first tick after the release";

    EXPECT_TRUE(Key(true, vdl::krt::input::KEY_OK));
    Tick(60);
    // Still the one from the touch: the held key has added nothing yet.
    EXPECT_EQ(Count("icon_pressed"), 1);
    EXPECT_TRUE(Key(false, vdl::krt::input::KEY_OK));
    Tick();
    EXPECT_EQ(Count("icon_pressed"), 2);
}

TEST_F(IconButtonTest, LosingTheFocusCancelsTheClickAndEndsTheFlash) {
    Open("iconbutton");
    auto* icon = Find<CIconButton>("icon");
    ASSERT_NE(icon, nullptr);
    Press(20, 20);
    Release(20, 20);
    // A single tick leaves the flash well above 0.4, so the click is still pending when the focus
    // moves.
    Tick();
    Press(20, 210);  // the other control takes the focus
    Tick();
    EXPECT_FLOAT_EQ(icon->GetVisiblePropertyTReal(CIconButton::PROP_HIGHLIGHT), 0.0f) << "the flash ended at once";
    Release(20, 210);
    Tick(40);
    EXPECT_EQ(Count("icon_pressed"), 0);
}

TEST_F(IconButtonTest, NotInteractiveTakesPressesButDoesNothingAndHalvesItsColours) {
    Open("iconbutton");
    auto* icon = Find<CIconButton>("icon");
    ASSERT_NE(icon, nullptr);
    icon->SetPropertyBool(CIconButton::PROP_INTERACTIVE, false);
    EXPECT_TRUE(Press(20, 20)) << "the layout treats the press as handled";
    Release(20, 20);
    EXPECT_FALSE(Key(true, vdl::krt::input::KEY_OK));
    Tick(30);
    EXPECT_EQ(Count("icon_pressed"), 0);
    EXPECT_FLOAT_EQ(icon->GetVisiblePropertyTReal(CIconButton::PROP_HIGHLIGHT), 0.0f);
    const auto sprites = Drawn(*icon);
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_FLOAT_EQ(sprites[0].mColor.a, 0.5f);
    EXPECT_FLOAT_EQ(sprites[1].mColor.a, 0.5f);
}

TEST_F(IconButtonTest, ThePictureBlendsFromRestToHighlightAndTheLabelSitsAtTheMargin) {
    Open("iconbutton");
    auto* icon = Find<CIconButton>("icon");
    ASSERT_NE(icon, nullptr);
    struct Case {
        float highlight;
        float blue;  // rest 1, highlight 0.2
    };
    // Blue runs linearly from 1 to 0.2: at highlight 0.5 it is 1 - 0.5 * 0.8 = 0.6.
    const Case cases[] = {{0.0f, 1.0f}, {0.5f, 0.6f}, {1.0f, 0.2f}};
    for (const Case& c : cases) {
        icon->SetPropertyTReal(CIconButton::PROP_HIGHLIGHT, c.highlight, true);
        const auto sprites = Drawn(*icon);
        ASSERT_EQ(sprites.size(), 2u) << "picture and label";
        EXPECT_NEAR(sprites[0].mColor.b, c.blue, 1e-6f) << c.highlight;
        EXPECT_FLOAT_EQ(sprites[0].mColor.r, 1.0f);
        EXPECT_FLOAT_EQ(sprites[0].mPosition.x, 10.0f);
        EXPECT_FLOAT_EQ(sprites[0].mDesc.mWidth, 32.0f);
        // The margin counts from the control's left edge at 10, not from the picture's right edge
        // at 42.
        EXPECT_FLOAT_EQ(sprites[1].mPosition.x, 10.0f + 44.0f) << "textmargin";
        // Centred in the 40 pixel height, raised by 2, then cut to a whole pixel: a label 11 high
        // gives 10 + 14.5 - 2 = 22.5, so 22.
        EXPECT_FLOAT_EQ(sprites[1].mPosition.y, std::trunc(10.0f + (40.0f - sprites[1].mDesc.mHeight) * 0.5f - 2.0f));
        EXPECT_FLOAT_EQ(sprites[1].mColor.a, 1.0f);
    }
}
