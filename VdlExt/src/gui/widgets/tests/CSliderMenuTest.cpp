// The slider menu from a compiled screen: the slot walk that places the
// strip, drags, taps and short swipes, the pulse and the rest actions. The
// fixed-metric font makes the three options of the first menu 77, 41 and 59
// pixels wide: slots of 97, 61 and 79 with the border of 10.
#include "VdlExt/gui/CSliderMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameWidgetFixture.h"

using vdl::gui::CSliderMenu;
using gamewidgettest::TStr;

namespace {

// Checks a menu whose options form an endless strip of slots with unequal widths. A position is a
// real number: its whole part, taken modulo the option count, names the option, and its fraction
// says how far into that slot the point lies, so a menu at rest stands on some n + 0.5. The tests
// turn pixels into positions, replay touches and count ticks, then read the held position, the
// shown position and the actions in heard. OpenMenu updates the menu once before handing it out,
// so that the slot widths can be read and walked.
class SliderMenuTest : public gamewidgettest::GameWidgetTest {
protected:
    CSliderMenu* OpenMenu(const char* name) {
        Open("slidermenu");
        CSliderMenu* menu = Find<CSliderMenu>(name);
        if (menu != nullptr) menu->Update();
        return menu;
    }
    float Target(const CSliderMenu& menu) const { return menu.GetPropertyTReal(CSliderMenu::PROP_SELECTEDOPTION); }
    bool Move(int x, int y) { return Touch(vdl::krt::input::MOUSE_EVENT_MOVE, x, y); }
    void Settle() {
        Wait(800);
        mSystem->Update();
    }
};

}  // namespace

TEST_F(SliderMenuTest, TheStripIsPlacedByWalkingTheSlotWidths) {
    CSliderMenu* menu = OpenMenu("three");
    ASSERT_NE(menu, nullptr);
    // The expected positions below all rest on these widths, so the test stops here if the font
    // gives others.
    ASSERT_EQ(menu->GetWidths(), (std::vector<uint32_t>{97, 61, 79}));
    EXPECT_EQ(Target(*menu), 1.5f) << "1.7 rests on the centre of option 1";
    // The centre (160) shows 1.5: option 1 starts at 129.5, option 0 at 32.5,
    // option 2 at -46.5 left of it and at 190.5, option 0 again at 269.5.
    const float lefts[] = {-46.5f, 32.5f, 129.5f, 190.5f, 269.5f};
    // Five slots touch the control: the walk starts at the slot covering the left edge, and the
    // next one after the last would begin at 269.5 + 97 = 366.5, to the right of it. Text begins
    // one border of 10 inside its slot, and the tolerance of 1 px leaves room for rounding to
    // whole pixels.
    const auto drawn = Drawn(*menu);
    ASSERT_EQ(drawn.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(drawn[i].mPosition.x, lefts[i] + 10.0f, 1.0f) << "slot " << i;
        EXPECT_EQ(drawn[i].mColor.b, i == 2 ? 0.2f : 1.0f) << "only option 1 in the selected colour";
    }
    EXPECT_EQ(menu->GetPropertyTReal(CSliderMenu::PROP_SELECTEDINDEX), 1.0f);

    struct Case {
        float x, referenceX, reference, expected;
    };
    // A case reads: if the point at referenceX shows position reference, which position lies at x.
    // For x 200, option 2 starts at 190.5 and is 79 wide, giving 2 + 9.5 / 79. In the last case
    // the reference is 1000 whole strips of 97 + 61 + 79 = 237 px away, which is 3000 options and
    // must come out without loss of the fraction.
    const Case cases[] = {
        {160.0f, 160.0f, 1.5f, 1.5f},
        {129.5f, 160.0f, 1.5f, 1.0f},
        {32.5f, 160.0f, 1.5f, 0.0f},
        {200.0f, 160.0f, 1.5f, 2.0f + 9.5f / 79.0f},
        {300.0f, 160.0f, 1.5f, 3.0f + 30.5f / 97.0f},
        {160.0f, 130.0f, 1.5f, 1.5f + 30.0f / 61.0f},
        // -0.5 is in option 2; the walk left ends at -37.5 on option 0 (-3).
        {0.0f, 160.0f, -0.5f, -3.0f + 37.5f / 97.0f},
        {160.0f, 160.0f + 237.0f * 1000.0f, 1.5f, 1.5f - 3000.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(menu->CalculateOptionAt(c.x, c.referenceX, c.reference), c.expected, 1e-3)
            << c.x << " with " << c.referenceX << " at " << c.reference;
    }
}

// Travel decides first: up to 5 px is a tap and its place counts. A longer drag rests on the
// option it ends on, except that a swipe of 20 px which stays on its option still steps one on.
// From 1.5, 20 px left gives 1.5 + 20 / 61 = 1.83, still option 1, so it steps to 2.5; 60 px left
// already reaches option 2.
TEST_F(SliderMenuTest, TapsStepOrClickAndShortSwipesStepOnce) {
    struct Case {
        std::vector<int> xs;  // press, moves, release
        float target;
        bool clicked;
        const char* what;
    };
    const Case cases[] = {
        {{160, 160}, 1.5f, true, "middle third tap clicks"},
        {{80, 80}, 0.5f, false, "left third tap steps back"},
        {{300, 300}, 2.5f, false, "right third tap steps on"},
        {{80, 85, 85}, 0.5f, false, "5 px travel is still a tap"},
        {{160, 166, 166}, 1.5f, false, "6 px travel is a drag back on its option: stays"},
        {{160, 140, 140}, 2.5f, false, "20 px left ending on its option steps on"},
        {{160, 180, 180}, 0.5f, false, "20 px right ending on its option steps back"},
        {{160, 100, 100}, 2.5f, false, "a drag onto another option rests there"},
    };
    CSliderMenu* menu = OpenMenu("three");
    ASSERT_NE(menu, nullptr);
    for (const Case& c : cases) {
        // The cases share one menu, so each starts again from the centre of option 1, whatever the
        // one before left behind.
        menu->SetPropertyTReal(CSliderMenu::PROP_SELECTEDOPTION, 1.5f, true);
        heard.clear();
        Press(c.xs.front(), 10);
        // The first entry is the press and the last the release, so a list of two sends no move.
        // Writing the bound as i + 1 avoids a subtraction on the unsigned size.
        for (size_t i = 1; i + 1 < c.xs.size(); ++i) Move(c.xs[i], 10);
        Release(c.xs.back(), 10);
        EXPECT_EQ(Target(*menu), c.target) << c.what;
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "clicked"), c.clicked ? 1 : 0) << c.what;
    }
}

TEST_F(SliderMenuTest, AFingerDownRaisesOnPressedEachTick) {
    CSliderMenu* menu = OpenMenu("three");
    ASSERT_NE(menu, nullptr);
    Press(160, 10);
    Move(130, 10);
    EXPECT_NEAR(menu->GetVisiblePropertyTReal(CSliderMenu::PROP_SELECTEDOPTION), 1.5f + 30.0f / 61.0f, 1e-4)
        << "the grabbed point follows the finger";
    // Whatever the press and the move raised is dropped, so that the count covers the three ticks
    // alone.
    heard.clear();
    Tick(3);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "pressed"), 3);
    Release(130, 10);
    heard.clear();
    Tick(2);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "pressed"), 0);
}

TEST_F(SliderMenuTest, PulseStepsAndRestActionsRaisedOnce) {
    CSliderMenu* menu = OpenMenu("two");
    ASSERT_NE(menu, nullptr);
    heard.clear();
    std::vector<float> highlights;
    for (int i = 0; i < 52; ++i) {
        Tick();
        highlights.push_back(menu->GetPropertyTReal(CSliderMenu::PROP_HIGHLIGHT));
    }
    for (int i = 0; i < 52; ++i) {
        const int step = i + 1;
        // The pulse is a triangle of 50 ticks: it reaches 25 / 25 at tick 25, is back at 0 at tick
        // 50 and climbs again to 2 / 25 at tick 52. The run of 52 ticks is just long enough to
        // show the restart.
        const int level = step <= 25 ? step : step <= 50 ? 50 - step : step - 50;
        EXPECT_FLOAT_EQ(highlights[size_t(i)], float(level) / 25.0f) << "tick " << step;
    }
    // The first menu's option 1 names itself when that menu comes to rest.
    heard.erase(std::remove(heard.begin(), heard.end(), "0000000"), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"chosen", "levels"})) << "resting on 0.5 at the first tick, once";
    heard.clear();
    // With false the menu has to travel to the new position, and the rest actions wait for its
    // arrival; 30 ticks cover the way. The menu's own action comes before that of the option.
    menu->SetPropertyTReal(CSliderMenu::PROP_SELECTEDOPTION, 1.5f, false);
    Tick(30);
    EXPECT_EQ(heard, (std::vector<std::string>{"chosen", "stats"}));
}

TEST_F(SliderMenuTest, NoOptionsOrNoWidthsIgnoreTouchesAndRaiseNothing) {
    Open("slidermenu");
    for (const char* name : {"none", "blank"}) {
        CSliderMenu* menu = Find<CSliderMenu>(name);
        ASSERT_NE(menu, nullptr);
        // The menus lie at different heights, so the touch row is taken from the menu's own
        // position.
        const int y = int(menu->GetPropertyTReal(vdl::gui::PROP_Y)) + 10;
        Press(160, y);
        Move(20, y);
        EXPECT_EQ(menu->GetVisiblePropertyTReal(CSliderMenu::PROP_SELECTEDOPTION), 0.5f) << name;
        Release(20, y);
        EXPECT_EQ(Drawn(*menu).size(), 0u) << name;
    }
    heard.clear();
    Tick(40);
    // heard collects actions from the whole screen, so the test looks for this menu's action by
    // name and does not expect an empty list.
    for (const std::string& action : heard) EXPECT_NE(action, "none_chosen") << "the menu without options raises nothing";
}
