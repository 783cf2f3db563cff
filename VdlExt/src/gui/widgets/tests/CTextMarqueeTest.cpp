// The text marquee from a compiled screen on a hand-set clock: scroll steps
// per speed (the whole-pixel part counts twice), the end of a pass and its
// restart with "finishedaction", drags with their clamp and the 8 px tap rule.
#include "VdlExt/gui/CTextMarquee.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameWidgetFixture.h"

using vdl::gui::CTextMarquee;

namespace {

class TextMarqueeTest : public gamewidgettest::GameWidgetTest {
protected:
    CTextMarquee* OpenTicker() {
        Open("marquee");
        auto* ticker = Find<CTextMarquee>("ticker");
        EXPECT_NE(ticker, nullptr);
        if (ticker != nullptr) Drawn(*ticker);  // builds the chunks
        return ticker;
    }
    bool Move(int x, int y) { return Touch(vdl::krt::input::MOUSE_EVENT_MOVE, x, y); }
    int Count(const char* action) const { return int(std::count(heard.begin(), heard.end(), action)); }
};

}  // namespace

TEST_F(TextMarqueeTest, AShortTextIsOneChunkStartingAtTheRightEdgeOverTheBackground) {
    CTextMarquee* ticker = OpenTicker();
    ASSERT_NE(ticker, nullptr);
    ASSERT_EQ(ticker->GetChunks().size(), 1u);
    const auto& chunk = ticker->GetChunks()[0];
    EXPECT_EQ(chunk.mX, 0u);
    ASSERT_TRUE(chunk.mSprite.mTexture);
    EXPECT_EQ(float(ticker->GetTotalWidth()), chunk.mSprite.mWidth);
    EXPECT_EQ(ticker->GetOffset(), -100) << "half the width to the right";
    const auto sprites = Drawn(*ticker);
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_FLOAT_EQ(sprites[0].mPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(sprites[0].mScale.x, 200.0f);
    EXPECT_FLOAT_EQ(sprites[0].mScale.y, 20.0f);
    EXPECT_FLOAT_EQ(sprites[0].mColor.a, 0.2f);
    EXPECT_FLOAT_EQ(sprites[1].mPosition.x, 200.0f) << "the text's left edge at the control's right edge";
    EXPECT_FLOAT_EQ(sprites[1].mPosition.y, std::trunc(-2.0f + 10.0f - float(ticker->GetLineHeight()) / 2.0f));
}

TEST_F(TextMarqueeTest, SpeedsMoveTheWholePixelPartTwice) {
    struct Case {
        float speed;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {100.0f, {2, 2, 2, 2}},
        {150.0f, {2, 3, 2, 3}},
        {50.0f, {0, 1, 0, 1}},
        {-100.0f, {-2, -2, -2, -2}},
    };
    for (const Case& c : cases) {
        CTextMarquee* ticker = OpenTicker();
        ASSERT_NE(ticker, nullptr);
        ticker->SetPropertyTReal(CTextMarquee::PROP_SPEED, c.speed, true);
        std::vector<int> steps;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const int before = ticker->GetOffset();
            Tick();
            steps.push_back(ticker->GetOffset() - before);
        }
        EXPECT_EQ(steps, c.steps) << "speed " << c.speed;
    }
}

TEST_F(TextMarqueeTest, APassEndsOnTheDrawAfterTheTextLeftAndTheNextTickRestartsIt) {
    CTextMarquee* ticker = OpenTicker();
    ASSERT_NE(ticker, nullptr);
    const int width = int(ticker->GetTotalWidth());
    // Offsets -100 + 2k; the draw finds the end left of x 0 once
    // 100 + 100 - 2k + width < 0.
    const int lastTick = (200 + width) / 2 + 1;
    int ticks = 0;
    while (Count("ticker_done") == 0 && ticks < 1000) {
        Tick();
        ++ticks;
        if (ticks == lastTick) {
            EXPECT_TRUE(ticker->IsFinished()) << "set by that tick's draw";
        }
        if (ticks < lastTick) {
            EXPECT_FALSE(ticker->IsFinished()) << ticks;
        }
    }
    EXPECT_EQ(ticks, lastTick + 1) << "raised on the tick after";
    EXPECT_EQ(ticker->GetOffset(), -100) << "back at the right edge";
    EXPECT_FALSE(ticker->IsFinished());
    EXPECT_EQ(Count("ticker_tap"), 0);

    // A new text in the middle of a pass restarts without the action.
    Tick(5);
    ticker->SetPropertyTextId(CTextMarquee::PROP_TEXT, CTextMarquee::TTextId("WORLD WIDE"));
    Tick();
    EXPECT_EQ(ticker->GetOffset(), -100);
    EXPECT_EQ(Count("ticker_done"), 1);
}

TEST_F(TextMarqueeTest, ReleasesAfterLessThan8PxOfTravelAreTaps) {
    struct Case {
        std::vector<int> moves;  // x after the press at 50
        bool tap;
    };
    const Case cases[] = {
        {{}, true},
        {{54, 51}, true},   // 4 + 3
        {{57}, true},       // 7
        {{58}, false},      // 8
        {{54, 50}, false},  // 4 + 4, back where it started
    };
    for (const Case& c : cases) {
        CTextMarquee* ticker = OpenTicker();
        ASSERT_NE(ticker, nullptr);
        heard.clear();
        EXPECT_TRUE(Press(50, 10));
        for (int x : c.moves) Move(x, 10);
        Release(c.moves.empty() ? 50 : c.moves.back(), 10);
        EXPECT_EQ(Count("ticker_tap"), c.tap ? 1 : 0) << c.moves.size();
    }
}

TEST_F(TextMarqueeTest, DragsFollowTheFingerWithinTheClampAndStopTheScroll) {
    CTextMarquee* ticker = OpenTicker();
    ASSERT_NE(ticker, nullptr);
    const int width = int(ticker->GetTotalWidth());
    EXPECT_TRUE(Press(50, 10));  // anchor 50 - 100 = -50; the offset is the anchor less x
    Move(30, 10);
    EXPECT_EQ(ticker->GetOffset(), -80) << "20 px to the left with the finger";
    Tick(3);
    EXPECT_EQ(ticker->GetOffset(), -80) << "no scrolling while dragging";
    Move(150, 10);
    EXPECT_EQ(ticker->GetOffset(), -100) << "the start stays within the right edge";
    Move(-400, 10);  // the finger may leave the control
    EXPECT_EQ(ticker->GetOffset(), std::min(350, width + 100)) << "the end stays within the left edge";
    Release(-400, 10);
    const int before = ticker->GetOffset();
    Tick();
    EXPECT_EQ(ticker->GetOffset(), before + 2) << "scrolling resumes";

    // Presses outside the width are not taken.
    EXPECT_FALSE(ticker->OnMousePress(200, 5));
    EXPECT_FALSE(ticker->OnMousePress(-1, 5));
    EXPECT_TRUE(ticker->OnMousePress(199, 5));
}

TEST_F(TextMarqueeTest, WithoutATextOnlyTheCanvasIsClearedAndNoPassEnds) {
    Open("marquee");
    auto* empty = Find<CTextMarquee>("empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(Drawn(*empty).empty());
    Tick(300);
    EXPECT_TRUE(empty->GetChunks().empty());
    EXPECT_FALSE(empty->IsFinished());
}

// A bound text is made again only when its characters change: the same
// characters in a new string keep the sprites, a change of case alone does not.
TEST_F(TextMarqueeTest, ABoundTextIsMadeAgainOnlyWhenItsCharactersChange) {
    struct TStep {
        const char* text;
        bool remade;
    };
    const TStep steps[] = {
        {"LATEST NEWS", false},      // the same characters, another string
        {"Latest News", true},       // case alone
        {"Latest News", false},
        {"LATEST NEWS FROM THE FRONT", true},
        {"LATEST NEWS", true},
        {"", true},
        {"", false},
        {"LATEST NEWS", true},
    };
    mValues.texts["news"] = "LATEST NEWS";
    Open("marquee_bound");
    auto* ticker = Find<CTextMarquee>("ticker");
    ASSERT_NE(ticker, nullptr);
    Drawn(*ticker);
    ASSERT_EQ(ticker->GetChunks().size(), 1u) << "the bound text is shown";
    // Every texture shown is held, so that a texture made again cannot take
    // the address of the one it replaces.
    std::vector<vdl::galTexture> held{ticker->GetChunks()[0].mSprite.mTexture};
    const vdl::gal::CTextureBase* shown = held.back().Get();
    uint32_t width = ticker->GetTotalWidth();
    for (const TStep& step : steps) {
        mValues.texts["news"] = std::string(step.text);
        Tick();
        Drawn(*ticker);
        const vdl::gal::CTextureBase* now =
            ticker->GetChunks().empty() ? nullptr : ticker->GetChunks()[0].mSprite.mTexture.Get();
        if (*step.text == 0) {
            EXPECT_TRUE(ticker->GetChunks().empty()) << "an empty text shows nothing";
        } else if (step.remade) {
            ASSERT_NE(now, nullptr) << step.text;
            EXPECT_NE(now, shown) << "\"" << step.text << "\" is made again";
        } else {
            EXPECT_EQ(now, shown) << "\"" << step.text << "\" keeps its sprites";
            EXPECT_EQ(ticker->GetTotalWidth(), width) << step.text;
        }
        if (!ticker->GetChunks().empty()) held.push_back(ticker->GetChunks()[0].mSprite.mTexture);
        shown = now;
        width = ticker->GetTotalWidth();
    }
}
