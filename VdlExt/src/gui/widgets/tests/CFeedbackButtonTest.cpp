// The feedback button from a compiled screen on a hand-set clock: the click
// comes after the 600 ms feedback and the release, a release more than 20
// units outside cancels it, the flash steps, option buttons on game data,
// and the frame, picture and text placement.
#include "VdlExt/gui/CFeedbackButton.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "GameWidgetFixture.h"

using vdl::gui::CFeedbackButton;

using gamewidgettest::TStr;

namespace {

// Fixture for the feedback button tests. Its pictures are 419 wide, far wider than the buttons,
// and "difficulty" starts at 1, the value of the option button "hard". The tests press and release
// at screen positions, advance the clock by 33 ms ticks, then count raised actions or inspect the
// drawn sprites.
class FeedbackButtonTest : public gamewidgettest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        mPictures.sizes["pics/on.tex"] = vdl::GVec2<float>(419, 40);
        mPictures.sizes["pics/off.tex"] = vdl::GVec2<float>(419, 40);
        mValues.reals["difficulty"] = 1.0f;
    }
    int Count(const char* action) const { return int(std::count(heard.begin(), heard.end(), action)); }
};

}  // namespace

TEST_F(FeedbackButtonTest, AReleaseMoreThanTwentyUnitsOutsideCancelsTheClick) {
    Open("feedback");
    auto* button = Find<CFeedbackButton>("fb");
    ASSERT_NE(button, nullptr);
    struct Case {
        int x, y;  // release point, screen units; the button spans 100..199, 100..139
        bool raised;
    };
    // The tolerance is counted from the last unit inside: 199 + 20 = 219 still clicks and 220 does
    // not, and on the left 100 - 20 = 80 clicks and 79 does not. The vertical limits, 80 and 159,
    // follow the same rule.
    const Case cases[] = {
        {150, 120, true}, {215, 120, true},  // 15 outside
        {219, 120, true}, {220, 120, false}, {150, 159, true}, {150, 160, false},
        {80, 120, true},  {79, 120, false},  {150, 80, true},  {150, 79, false},
    };
    for (const Case& c : cases) {
        heard.clear();
        // Blink stays at 1 after a press. Without this reset the next case would start with the
        // feedback already finished and would not test the wait.
        button->SetPropertyTReal(CFeedbackButton::PROP_BLINK, 0.0f, true);
        EXPECT_TRUE(Press(150, 120));
        EXPECT_TRUE(Release(c.x, c.y));
        Tick(20);  // the feedback ended by 627 ms; the tick after sees it
        EXPECT_FLOAT_EQ(button->GetVisiblePropertyTReal(CFeedbackButton::PROP_BLINK), 1.0f)
            << "the feedback plays in either case";
        EXPECT_EQ(Count("pressed"), c.raised ? 1 : 0) << c.x << "," << c.y;
    }
}

TEST_F(FeedbackButtonTest, TheActionWaitsForTheFeedbackAndForTheRelease) {
    Open("feedback");
    auto* button = Find<CFeedbackButton>("fb");
    ASSERT_NE(button, nullptr);
    Press(150, 120);
    Release(150, 120);
    // 18 ticks of 33 ms end 6 ms short of the feedback, and two more reach 660 ms.
    Tick(18);  // 594 ms
    EXPECT_EQ(Count("pressed"), 0) << "not before the 600 ms feedback has run";
    Tick(2);
    EXPECT_EQ(Count("pressed"), 1);
    EXPECT_FLOAT_EQ(button->GetVisiblePropertyTReal(CFeedbackButton::PROP_BLINK), 1.0f)
        << "without autooff it stays highlighted";

    // The reverse order: the feedback ends first, 40 ticks being 1320 ms, and the release comes
    // last. The action needs both, whichever is later.
    button->SetPropertyTReal(CFeedbackButton::PROP_BLINK, 0.0f, true);
    Press(150, 120);
    Tick(40);
    EXPECT_EQ(Count("pressed"), 1) << "held after the feedback: nothing until the release";
    Release(150, 120);
    Tick();
    EXPECT_EQ(Count("pressed"), 2) << "then at the next tick";

    // Blink is deliberately not reset here, so the key press finds it at 1 and a single tick is
    // enough to raise the action and switch the highlight off.
    button->SetPropertyTReal(CFeedbackButton::PROP_AUTOOFF, 1.0f, true);
    EXPECT_TRUE(Key(true, vdl::krt::input::KEY_OK));
    EXPECT_TRUE(Key(false, vdl::krt::input::KEY_OK));
    Tick();
    EXPECT_EQ(Count("pressed"), 3) << "blink was already 1: no new animation, raised at once";
    EXPECT_FLOAT_EQ(button->GetVisiblePropertyTReal(CFeedbackButton::PROP_BLINK), 0.0f) << "autooff";
}

TEST_F(FeedbackButtonTest, BlinkCountZeroJumpsToHighlightedAndAnEmptyActionRaisesTheKey) {
    Open("feedback");
    AddLanguage({{"play", "Jouer"}});
    auto* button = Find<CFeedbackButton>("fb");
    ASSERT_NE(button, nullptr);
    // With no flashes there is nothing to animate, so the highlight must be complete after only 5
    // ms.
    button->SetPropertyTReal(CFeedbackButton::PROP_BLINKCOUNT, 0.0f, true);
    button->SetPropertyStrId(CFeedbackButton::PROP_ACTION, TStr());
    Press(150, 120);
    Wait(5);
    EXPECT_FLOAT_EQ(button->GetVisiblePropertyTReal(CFeedbackButton::PROP_BLINK), 1.0f)
        << "highlighted at the first redraw after the press";
    Release(150, 120);
    Tick();
    EXPECT_EQ(heard, (std::vector<std::string>{"play"})) << "the key, not its translation";
}

TEST_F(FeedbackButtonTest, TheFlashStepsBetweenNormalAndHighlighted) {
    Open("feedback");
    auto* button = Find<CFeedbackButton>("fb");
    ASSERT_NE(button, nullptr);
    struct Case {
        float blink;
        float count;
        bool lit;
    };
    // With n flashes the second half of each of the n steps is highlighted.
    const Case cases[] = {{0.0f, 3, false},  {0.1f, 3, false}, {0.2f, 3, true},  {0.4f, 3, false},
                          {0.5f, 3, true},   {1.0f, 3, true},  {0.3f, 1, false}, {0.6f, 1, true}};
    for (const Case& c : cases) {
        button->SetPropertyTReal(CFeedbackButton::PROP_BLINKCOUNT, c.count, true);
        button->SetPropertyTReal(CFeedbackButton::PROP_BLINK, c.blink, true);
        const auto sprites = Drawn(*button);
        ASSERT_GE(sprites.size(), 5u) << "four frame strips and the fill";
        // The fill comes after the four frame strips. Green is compared because red is 1 in both
        // colours and could not tell them apart.
        const float fillGreen = sprites[4].mColor.g;  // bgcolor1 (1,1,1,.8), bgcolor2 (1,.9,.2,.9)
        EXPECT_NEAR(fillGreen, c.lit ? 0.9f : 1.0f, 1e-6f) << c.blink << " of " << c.count;
    }
}

TEST_F(FeedbackButtonTest, RectangleModeDrawsTheFrameStripsAndTheFill) {
    Open("feedback");
    auto* button = Find<CFeedbackButton>("fb");
    ASSERT_NE(button, nullptr);
    struct Rect {
        float x, y, w, h;
    };
    // Top and bottom strips take the full width, and the side strips are only 38 high, so the
    // corners are not drawn twice. The fill covers the 98 by 38 units inside, so it does not
    // overlap the frame either.
    const Rect expected[] = {{0, 0, 100, 1}, {0, 1, 1, 38}, {99, 1, 1, 38}, {0, 39, 100, 1}, {1, 1, 98, 38}};
    auto sprites = Drawn(*button);
    ASSERT_EQ(sprites.size(), 6u) << "five rectangles and the text";
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(sprites[i].mPosition.x, 100.0f + expected[i].x) << i;
        EXPECT_FLOAT_EQ(sprites[i].mPosition.y, 100.0f + expected[i].y) << i;
        // A rectangle's size is carried by the sprite's scale, in units.
        EXPECT_FLOAT_EQ(sprites[i].mScale.x, expected[i].w) << i;
        EXPECT_FLOAT_EQ(sprites[i].mScale.y, expected[i].h) << i;
    }
    EXPECT_FLOAT_EQ(sprites[4].mColor.a, 0.8f);
    const auto& text = sprites[5];
    // The text block is 100 - 12 = 88 wide, which leaves 6 on each side and puts it at x 106.
    EXPECT_FLOAT_EQ(text.mPosition.x, 100.0f + std::trunc((100.0f - 88.0f) * 0.5f))
        << "centred text: the block is the width less 12";

    // Both the touch and the key are refused in this state. The alpha of each colour is halved, so
    // the fill goes from 0.8 to 0.4.
    button->SetPropertyBool(CFeedbackButton::PROP_INTERACTIVE, false);
    EXPECT_FALSE(Press(150, 120)) << "refused";
    EXPECT_FALSE(Key(true, vdl::krt::input::KEY_OK));
    sprites = Drawn(*button);
    ASSERT_EQ(sprites.size(), 6u);
    EXPECT_FLOAT_EQ(sprites[0].mColor.a, 0.5f) << "frame at half alpha";
    EXPECT_FLOAT_EQ(sprites[4].mColor.a, 0.4f) << "fill at half alpha";

    auto* onlyOn = Find<CFeedbackButton>("onlyon");
    ASSERT_NE(onlyOn, nullptr);
    EXPECT_EQ(Drawn(*onlyOn).size(), 6u) << "with only file_on it is a rectangle";
}

TEST_F(FeedbackButtonTest, PictureModeShowsTheRightEndAndMovesTheTextWhileSelected) {
    Open("feedback");
    auto* button = Find<CFeedbackButton>("pic");
    ASSERT_NE(button, nullptr);
    auto rest = Drawn(*button);
    ASSERT_EQ(rest.size(), 3u) << "the picture twice and the text";
    // The picture is placed so that its right end meets the button's: 300 + 120 - 419 = 1. Its
    // clip starts at 417, so only the last 3 units show. The second copy starts at 300 and is
    // clipped at 417, and the two pieces meet there without a gap.
    EXPECT_FLOAT_EQ(rest[0].mPosition.x, 300.0f + 120.0f - 419.0f) << "the picture's right end";
    EXPECT_FLOAT_EQ(rest[0].mClip[0], 300.0f + 117.0f);
    EXPECT_FLOAT_EQ(rest[1].mPosition.x, 300.0f);
    EXPECT_FLOAT_EQ(rest[1].mClip[2], 300.0f + 116.0f + 1.0f);
    EXPECT_TRUE(Press(350, 120));
    auto pressed = Drawn(*button);
    ASSERT_EQ(pressed.size(), 3u);
    // The offset is subtracted, so -4 moves the text 4 units right and 4 down. It applies from the
    // press itself, with no tick in between.
    EXPECT_FLOAT_EQ(pressed[2].mPosition.x - rest[2].mPosition.x, 4.0f) << "pressedoffset -4 with an on picture";
    EXPECT_FLOAT_EQ(pressed[2].mPosition.y - rest[2].mPosition.y, 4.0f);
    Release(350, 120);
}

TEST_F(FeedbackButtonTest, OptionButtonsFollowAndSetTheirGameData) {
    Open("feedback");
    auto* easy = Find<CFeedbackButton>("easy");
    auto* hard = Find<CFeedbackButton>("hard");
    ASSERT_TRUE(easy != nullptr && hard != nullptr);
    // 25 ticks are 825 ms, longer than the 600 ms feedback, so a blink started by opening the
    // screen would have finished.
    Tick(25);
    EXPECT_FLOAT_EQ(easy->GetVisiblePropertyTReal(CFeedbackButton::PROP_BLINK), 0.0f) << "option 1 is not easy";
    EXPECT_TRUE(Press(20, 20));
    Release(20, 20);
    Tick(25);
    // Both buttons are bound to the same value, so storing 0 for "easy" is also what takes the
    // highlight from "hard".
    EXPECT_FLOAT_EQ(mValues.reals["difficulty"], 0.0f) << "the press stored its value";
    EXPECT_FLOAT_EQ(easy->GetVisiblePropertyTReal(CFeedbackButton::PROP_BLINK), 1.0f);
    EXPECT_LT(hard->GetVisiblePropertyTReal(CFeedbackButton::PROP_BLINK), 0.5f) << "hard shows normal";
    EXPECT_EQ(Count("easy"), 1) << "the text key is its action";
}

TEST_F(FeedbackButtonTest, TheSelectedOptionStaysLitWhileAnotherControlHasTheFocus) {
    Open("feedback");
    auto* hard = Find<CFeedbackButton>("hard");
    auto* button = Find<CFeedbackButton>("fb");
    ASSERT_TRUE(hard != nullptr && button != nullptr);
    // The plain button takes the focus; "difficulty" stays 1, hard's value.
    EXPECT_TRUE(Press(150, 120));
    Release(150, 120);
    // The button is drawn at every tick, not only at the end, so that a highlight that flickers is
    // noticed. Checking starts at tick 25, once the feedback has had time to finish, and covers
    // the 15 ticks up to 39.
    for (int tick = 0; tick < 40; ++tick) {
        Tick();
        const auto sprites = Drawn(*hard);
        ASSERT_GE(sprites.size(), 5u);
        if (tick >= 25) {
            EXPECT_NEAR(sprites[4].mColor.g, 0.9f, 1e-6f) << "hard drawn lit at tick " << tick;
        }
    }
    EXPECT_FLOAT_EQ(hard->GetVisiblePropertyTReal(CFeedbackButton::PROP_BLINK), 1.0f);
    auto* easy = Find<CFeedbackButton>("easy");
    ASSERT_NE(easy, nullptr);
    // The counterpart: an option whose value does not match the game data keeps the first fill
    // colour, with green at 1.0.
    EXPECT_NEAR(Drawn(*easy)[4].mColor.g, 1.0f, 1e-6f) << "easy, not chosen, drawn normal";
}
