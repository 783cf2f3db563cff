// The static rectangle: its bands and fill, and the touch area that raises
// "onclick" on the press.
#include "VdlExt/gui/CStaticRect.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "GameWidgetFixture.h"

using vdl::gui::CStaticRect;

namespace {

// Checks how a static rectangle is drawn and when it takes a press. The drawing test changes the
// border of one rectangle and compares every redraw with a list of bands followed by the fill; the
// touch test sets a rectangle without an action against one with an action.
class StaticRectTest : public gamewidgettest::GameWidgetTest {};

struct Rect {
    float x, y, w, h;
};

}  // namespace

TEST_F(StaticRectTest, BordersAreFourBandsAroundTheFill) {
    Open("staticrect");
    auto* panel = Find<CStaticRect>("panel");
    ASSERT_NE(panel, nullptr);
    struct Case {
        float border;
        std::vector<Rect> rects;
    };
    // The order is top, left, right, bottom, fill. Top and bottom take the full width and the
    // sides fit between them, so the translucent bands never overlap in a corner: a border of 3 on
    // a height of 40 leaves sides of 40 - 6 = 34. Without a border the fill alone remains.
    const Case cases[] = {
        {1.0f, {{0, 0, 100, 1}, {0, 1, 1, 38}, {99, 1, 1, 38}, {0, 39, 100, 1}, {1, 1, 98, 38}}},
        {3.0f, {{0, 0, 100, 3}, {0, 3, 3, 34}, {97, 3, 3, 34}, {0, 37, 100, 3}, {3, 3, 94, 34}}},
        {0.0f, {{0, 0, 100, 40}}},
    };
    for (const Case& c : cases) {
        panel->SetPropertyTReal(CStaticRect::PROP_BORDER, c.border, true);
        const auto sprites = Drawn(*panel);
        ASSERT_EQ(sprites.size(), c.rects.size()) << c.border;
        for (size_t i = 0; i < sprites.size(); ++i) {
            EXPECT_FLOAT_EQ(sprites[i].mPosition.x, c.rects[i].x) << c.border << " " << i;
            EXPECT_FLOAT_EQ(sprites[i].mPosition.y, c.rects[i].y) << c.border << " " << i;
            EXPECT_FLOAT_EQ(sprites[i].mScale.x, c.rects[i].w) << c.border << " " << i;
            EXPECT_FLOAT_EQ(sprites[i].mScale.y, c.rects[i].h) << c.border << " " << i;
            // The fill is the last sprite, so this also holds when it is the only one.
            const float alpha = i + 1 < sprites.size() ? 0.75f : 0.25f;  // border, then fill
            EXPECT_FLOAT_EQ(sprites[i].mColor.a, alpha) << c.border << " " << i;
        }
    }
}

TEST_F(StaticRectTest, OnlyARectangleWithAnActionTakesPressesAndRaisesItOnThePress) {
    Open("staticrect");
    auto* panel = Find<CStaticRect>("panel");
    auto* area = Find<CStaticRect>("area");
    ASSERT_TRUE(panel != nullptr && area != nullptr);
    EXPECT_FALSE(panel->IsFocusable());
    EXPECT_TRUE(area->IsFocusable());
    EXPECT_FALSE(panel->OnMousePress(5, 5));
    EXPECT_TRUE(Press(50, 120));
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "area_pressed"), 1) << "at the press";
    Release(50, 120);
    Press(50, 120);
    Release(50, 120);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "area_pressed"), 2) << "once per press";
    Press(50, 20);
    Release(50, 20);
    // heard is not cleared in this test, so a size of 2 also shows that nothing besides the two
    // presses raised an action since the screen was opened.
    EXPECT_EQ(heard.size(), 2u) << "the backdrop raises nothing";
}
