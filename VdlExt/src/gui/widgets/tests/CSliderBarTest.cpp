// The slider bar on a 200 x 30 bar: touch positions to values, grab against
// glide, "onchange" on the press and each move, the drawn bands and thumb,
// and a bar too narrow for any travel.
#include "VdlExt/gui/CSliderBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GameWidgetFixture.h"

using vdl::gui::CSliderBar;

namespace {

// Opens a screen holding one slider bar, feeds it presses, moves and releases, and compares the
// outcome with fixed numbers. Three things are read back: the value the bar holds, the value it
// shows, which may lag behind while it glides, and the list heard, which collects the raised
// actions. A case sets its properties first, then clears heard, then touches, so that heard holds
// just what the touches raised. Drawing is checked apart from touching, by comparing the sprites
// of one redraw with rectangles in drawing order.
class SliderBarTest : public gamewidgettest::GameWidgetTest {
protected:
    // A failed ASSERT can't leave a function that returns a value, so a missing bar is noted here
    // and the null goes back to the caller, which stops with its own ASSERT_NE before using it.
    CSliderBar* OpenBar() {
        Open("sliderbar");
        auto* bar = Find<CSliderBar>("bar");
        EXPECT_NE(bar, nullptr);
        return bar;
    }
    bool Move(int x, int y) { return Touch(vdl::krt::input::MOUSE_EVENT_MOVE, x, y); }
    int Moved() const { return int(std::count(heard.begin(), heard.end(), "moved")); }
};

struct Rect {
    float x, y, w, h;
};

// The order of the sprites matters as well as their places. The sizes are compared first because
// the loop indexes both lists. A failed ASSERT leaves this helper alone; the calling test goes on.
void ExpectRects(const std::vector<vdl::gui::TSpriteDraw>& sprites, const std::vector<Rect>& rects) {
    ASSERT_EQ(sprites.size(), rects.size());
    for (size_t i = 0; i < rects.size(); ++i) {
        EXPECT_FLOAT_EQ(sprites[i].mPosition.x, rects[i].x) << i;
        EXPECT_FLOAT_EQ(sprites[i].mPosition.y, rects[i].y) << i;
        EXPECT_FLOAT_EQ(sprites[i].mScale.x, rects[i].w) << i;
        EXPECT_FLOAT_EQ(sprites[i].mScale.y, rects[i].h) << i;
    }
}

}  // namespace

// The thumb is 16 wide and lies two borders of 1 inside the bar, so its centre travels from 10 to
// 190, which is 180 px. Touch 55 gives (55 - 10) / 180 = 0.25, times the maximum. Touches at 0 and
// 199 lie outside the travel and are clamped to its ends. A maximum of 0 or below does not scale:
// the plain fraction 0.5 is stored.
TEST_F(SliderBarTest, TouchesMapTheThumbCentreToTheValue) {
    struct Case {
        int x;
        float maxValue;
        float value;
    };
    const Case cases[] = {
        {10, 1.0f, 0.0f},  {100, 1.0f, 0.5f}, {190, 1.0f, 1.0f},  {0, 1.0f, 0.0f},   {199, 1.0f, 1.0f},
        {55, 1.0f, 0.25f}, {10, 10.0f, 0.0f}, {100, 10.0f, 5.0f}, {190, 10.0f, 10.0f}, {100, 0.0f, 0.5f},
        {100, -3.0f, 0.5f},
    };
    for (const Case& c : cases) {
        CSliderBar* bar = OpenBar();
        ASSERT_NE(bar, nullptr);
        bar->SetPropertyTReal(CSliderBar::PROP_MAXVALUE, c.maxValue, true);
        heard.clear();
        EXPECT_TRUE(Press(c.x, 15));
        EXPECT_FLOAT_EQ(bar->GetPropertyTReal(CSliderBar::PROP_VALUE), c.value) << c.x << " max " << c.maxValue;
        EXPECT_EQ(Moved(), 1) << "raised at the press";
        Release(c.x, 15);
        EXPECT_EQ(Moved(), 1) << "not at the release";
    }
}

// The held value takes the touched position at once in both modes; the modes differ in the shown
// value, which jumps with a grabbed thumb and is animated otherwise.
TEST_F(SliderBarTest, APressNearTheValueGrabsTheThumbAFarOneGlides) {
    CSliderBar* bar = OpenBar();
    ASSERT_NE(bar, nullptr);
    bar->SetPropertyTReal(CSliderBar::PROP_VALUE, 0.5f, true);
    EXPECT_TRUE(Press(110, 15));  // 0.5556: within a tenth
    EXPECT_TRUE(bar->IsGrabbed());
    Move(150, 15);
    EXPECT_FLOAT_EQ(bar->GetVisiblePropertyTReal(CSliderBar::PROP_VALUE), 140.0f / 180.0f) << "follows at once";
    // Position 30 gives (30 - 10) / 180 = 0.11, which is also where the shown value starts for the
    // far press below.
    Move(30, 15);
    EXPECT_FLOAT_EQ(bar->GetVisiblePropertyTReal(CSliderBar::PROP_VALUE), 20.0f / 180.0f);
    EXPECT_EQ(Moved(), 3) << "the press and each move";
    Release(30, 15);
    EXPECT_FALSE(bar->IsGrabbed());

    EXPECT_TRUE(Press(190, 15));  // from 0.11 to 1: far
    EXPECT_FALSE(bar->IsGrabbed());
    EXPECT_FLOAT_EQ(bar->GetPropertyTReal(CSliderBar::PROP_VALUE), 1.0f);
    Wait(100);
    const float gliding = bar->GetVisiblePropertyTReal(CSliderBar::PROP_VALUE);
    EXPECT_GT(gliding, 20.0f / 180.0f);
    EXPECT_LT(gliding, 1.0f) << "still on its way";
    // A move during a glide does not turn it into a grab: the held value becomes 0.5 while the
    // shown one heads for the new target.
    Move(100, 15);
    EXPECT_FLOAT_EQ(bar->GetPropertyTReal(CSliderBar::PROP_VALUE), 0.5f);
    EXPECT_NE(bar->GetVisiblePropertyTReal(CSliderBar::PROP_VALUE), 0.5f) << "glides after the finger";
    Wait(650);
    EXPECT_FLOAT_EQ(bar->GetVisiblePropertyTReal(CSliderBar::PROP_VALUE), 0.5f) << "arrives within 650 ms";
    Release(100, 15);
}

TEST_F(SliderBarTest, DrawsTheFrameTrackAndThumbBands) {
    CSliderBar* bar = OpenBar();
    ASSERT_NE(bar, nullptr);
    bar->SetPropertyTReal(CSliderBar::PROP_VALUE, 0.5f, true);
    auto sprites = Drawn(*bar);
    ExpectRects(sprites, {{0, 0, 200, 1},
                          {0, 1, 1, 28},
                          {199, 1, 1, 28},
                          {0, 29, 200, 1},
                          {1, 1, 198, 28},
                          {92, 2, 16, 1},
                          {92, 3, 1, 24},
                          {107, 3, 1, 24},
                          {92, 27, 16, 1},
                          {93, 3, 14, 24}});
    EXPECT_FLOAT_EQ(sprites[9].mColor.a, 0.8f);
    EXPECT_FLOAT_EQ(sprites[4].mColor.a, 0.5f);

    bar->SetPropertyTReal(CSliderBar::PROP_BORDER, 0.0f, true);
    bar->SetPropertyTReal(CSliderBar::PROP_VALUE, 1.0f, true);
    // Without a border the thumb uses the full height and travels 200 - 16 = 184 px, so at value 1
    // it starts at x 184. The four bands of the frame and of the thumb drop out, leaving two
    // sprites.
    ExpectRects(Drawn(*bar), {{0, 0, 200, 30}, {184, 0, 16, 30}});

    bar->SetPropertyBool(CSliderBar::PROP_INTERACTIVE, false);
    sprites = Drawn(*bar);
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_FLOAT_EQ(sprites[1].mColor.a, 0.2f) << "a quarter of the thumb's alpha";
    heard.clear();
    // The handlers are called on the bar itself, so the refusal seen here is the bar's own and
    // does not depend on how the screen hands out touches.
    bar->OnMousePress(10, 15);
    EXPECT_FALSE(bar->OnMouseMove(10, 15));
    EXPECT_FLOAT_EQ(bar->GetPropertyTReal(CSliderBar::PROP_VALUE), 1.0f) << "touches change nothing";
    EXPECT_TRUE(heard.empty());
}

TEST_F(SliderBarTest, ABarWithoutTravelLeavesTheValue) {
    struct Case {
        float width;
        float thumb;
        float border;
    };
    // Travel is the width less four borders and the thumb: 20 - 4 - 16 = 0, 16 - 0 - 16 = 0 and 10
    // - 4 - 16 = -10. Neither zero nor a negative travel can be divided by to get a value.
    const Case cases[] = {{20.0f, 16.0f, 1.0f}, {16.0f, 16.0f, 0.0f}, {10.0f, 16.0f, 1.0f}};
    for (const Case& c : cases) {
        CSliderBar* bar = OpenBar();
        ASSERT_NE(bar, nullptr);
        bar->SetPropertyTReal(vdl::gui::PROP_WIDTH, c.width, true);
        bar->SetPropertyTReal(CSliderBar::PROP_THUMBWIDTH, c.thumb, true);
        bar->SetPropertyTReal(CSliderBar::PROP_BORDER, c.border, true);
        bar->SetPropertyTReal(CSliderBar::PROP_VALUE, 0.3f, true);
        heard.clear();
        // Some of these positions lie beyond the narrower bars, which direct calls to the handlers
        // allow.
        for (int x : {0, 5, 19}) {
            bar->OnMousePress(x, 15);
            bar->OnMouseMove(x, 15);
            bar->OnMouseRelease(x, 15);
        }
        EXPECT_FLOAT_EQ(bar->GetPropertyTReal(CSliderBar::PROP_VALUE), 0.3f) << c.width;
        EXPECT_TRUE(heard.empty()) << "nothing changed, nothing raised";
    }
}
