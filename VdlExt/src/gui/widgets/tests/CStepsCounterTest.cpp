// The steps counter: marks centred in the row, the highlight's fade between
// resting positions, positions wrapped into the count, and a counter with
// nothing to show leaving a clear canvas.
#include "VdlExt/gui/CStepsCounter.h"

#include <gtest/gtest.h>

#include "GameWidgetFixture.h"

using vdl::gui::CStepsCounter;

namespace {

class StepsCounterTest : public gamewidgettest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        mPictures.sizes["pics/dot.tex"] = vdl::GVec2<float>(10, 10);
        mPictures.sizes["pics/dot_on.tex"] = vdl::GVec2<float>(10, 10);
    }
};

}  // namespace

TEST_F(StepsCounterTest, MarksSitCentredOneMarginApart) {
    Open("steps");
    auto* steps = Find<CStepsCounter>("steps");
    ASSERT_NE(steps, nullptr);
    steps->SetPropertyTReal(CStepsCounter::PROP_SELECTEDOPTION, 2.0f, true);  // no highlight shows
    const auto sprites = Drawn(*steps);
    ASSERT_EQ(sprites.size(), 4u) << "three marks, the current one with its highlight";
    const float xs[] = {31.0f, 45.0f, 59.0f};
    EXPECT_FLOAT_EQ(sprites[0].mPosition.x, xs[0]);
    EXPECT_FLOAT_EQ(sprites[1].mPosition.x, xs[1]);
    EXPECT_FLOAT_EQ(sprites[2].mPosition.x, xs[2]);
    EXPECT_FLOAT_EQ(sprites[3].mPosition.x, xs[2]);
    for (const auto& s : sprites) EXPECT_FLOAT_EQ(s.mPosition.y, 0.0f);
}

TEST_F(StepsCounterTest, TheHighlightFadesBetweenRestingPositions) {
    Open("steps");
    auto* steps = Find<CStepsCounter>("steps");
    ASSERT_NE(steps, nullptr);
    steps->SetPropertyTReal(CStepsCounter::PROP_OPTIONSCOUNT, 5.0f, true);
    struct Case {
        float selected;
        float alpha;
        int mark;          // the mark drawn twice
        float plainAlpha;  // of that mark's plain sprite
        float litAlpha;
    };
    const Case cases[] = {
        {2.5f, 1.0f, 2, 0.0f, 1.0f},   {2.0f, 1.0f, 2, 1.0f, 0.0f},  {3.0f, 1.0f, 3, 1.0f, 0.0f},
        {2.25f, 1.0f, 2, 0.5f, 0.5f},  {6.5f, 1.0f, 1, 0.0f, 1.0f},  {-0.5f, 1.0f, 4, 0.0f, 1.0f},
        {2.5f, 0.5f, 2, 0.25f, 0.25f}, {12.75f, 1.0f, 2, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        steps->SetPropertyTReal(CStepsCounter::PROP_SELECTEDOPTION, c.selected, true);
        steps->SetPropertyTReal(vdl::gui::PROP_ALPHA, c.alpha, true);
        const auto sprites = Drawn(*steps);
        ASSERT_EQ(sprites.size(), 6u) << c.selected;
        size_t k = 0;
        for (int i = 0; i < 5; ++i) {
            const float x = 50.0f - (5 * 10 + 4 * 4) / 2.0f + float(i) * 14.0f;
            EXPECT_FLOAT_EQ(sprites[k].mPosition.x, x) << c.selected << " mark " << i;
            if (i == c.mark) {
                EXPECT_NEAR(sprites[k].mColor.a, c.plainAlpha, 1e-6f) << c.selected;
                EXPECT_FLOAT_EQ(sprites[k + 1].mPosition.x, x);
                EXPECT_NEAR(sprites[k + 1].mColor.a, c.litAlpha, 1e-6f) << c.selected;
                EXPECT_FLOAT_EQ(sprites[k + 1].mDesc.mWidth, 10.0f);
                k += 2;
            } else {
                EXPECT_FLOAT_EQ(sprites[k].mColor.a, c.alpha) << c.selected << " mark " << i;
                k += 1;
            }
        }
    }
}

TEST_F(StepsCounterTest, NothingToShowClearsTheCanvasAndSpritesAreBuiltOnce) {
    Open("steps");
    auto* steps = Find<CStepsCounter>("steps");
    auto* bare = Find<CStepsCounter>("bare");
    ASSERT_TRUE(steps != nullptr && bare != nullptr);
    EXPECT_EQ(Drawn(*steps).size(), 4u);
    steps->SetPropertyTReal(CStepsCounter::PROP_OPTIONSCOUNT, 0.0f, true);
    steps->Update();  // the batch keeps the last marks unless the canvas is cleared
    EXPECT_TRUE(mLayer.batch.sprites.empty()) << "0 marks: the last marks do not stay";
    steps->SetPropertyTReal(CStepsCounter::PROP_OPTIONSCOUNT, 3.0f, true);
    steps->SetPropertyStrId(CStepsCounter::PROP_FILE, CStepsCounter::TStrId());
    EXPECT_EQ(Drawn(*steps).size(), 4u) << "a later file change has no effect";
    EXPECT_TRUE(Drawn(*bare).empty()) << "no mark sprite";
    // Without a highlight every mark is plain.
    auto* plain = Find<CStepsCounter>("plain");
    ASSERT_NE(plain, nullptr);
    const auto sprites = Drawn(*plain);
    ASSERT_EQ(sprites.size(), 3u);
    for (const auto& s : sprites) EXPECT_FLOAT_EQ(s.mColor.a, 1.0f);
}
