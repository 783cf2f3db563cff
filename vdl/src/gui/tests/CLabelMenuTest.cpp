// Menus through the label menu, on real text textures from Mesa: keys,
// touches with their half-separation bands, per-option actions, selections
// outside the options, the option layout, "uppercase" and "valign".
#include "gui/CLabelMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "gui/CTranslate.h"

using guitest::TStr;
using vdl::GVec2;
using vdl::gui::CLabelMenu;
using vdl::gui::CMenuBase;
using EKey = vdl::krt::input::EKeyCode;

namespace {

// The fixed-metric font is 10 high, so with no effect every option is 10 high.
const char* const kOptions = ".options [ [ 'aaa' first ] [ 'bbb' second ] 'ccc' ]";

// The base fixture supplies the font, the canvas helpers and the list of heard actions; this class
// only adds a short way to build a menu.
class LabelMenuTest : public guitest::WidgetTest {
protected:
    // The body goes between the type and the closing brace, so ".width 90" becomes "{ .type
    // labelmenu .width 90 }". A menu that fails to build is reported with its text, and the null
    // pointer is returned all the same.
    std::unique_ptr<CLabelMenu> Menu(const std::string& body) {
        auto menu = Make<CLabelMenu>("{ .type labelmenu " + body + " }");
        EXPECT_NE(menu, nullptr) << body;
        return menu;
    }
};

}  // namespace

TEST_F(LabelMenuTest, KeysMoveTheSelectionWithinTheOptions) {
    // A press only says whether the menu claims the key; the move or the action happens on the
    // release. OK and LSK are not claimed in either step, although they raise the option's action.
    struct Case {
        bool horizontal;
        float selection;
        EKey key;
        bool pressClaimed;
        bool releaseHandled;
        float after;  // target selection after the release
        std::vector<std::string> heard;
    };
    using namespace vdl::krt::input;
    // Stands for a selection that is no number. It gives index 0 for an action and stays as it is,
    // because OK does not move the selection.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {false, 0, KEY_UP, false, false, 0, {}},
        {false, 0, KEY_DOWN, true, true, 1, {}},
        {false, 1, KEY_UP, true, true, 0, {}},
        {false, 2, KEY_DOWN, false, false, 2, {}},
        {false, 1, KEY_LEFT, false, false, 1, {}},
        {false, 1, KEY_RIGHT, false, false, 1, {}},
        {true, 1, KEY_UP, false, false, 1, {}},
        {true, 1, KEY_RIGHT, true, true, 2, {}},
        {true, 0, KEY_LEFT, false, false, 0, {}},
        {true, 2, KEY_RIGHT, false, false, 2, {}},
        {false, 1.7f, KEY_DOWN, true, true, 2, {}},  // the fraction is dropped
        {false, 1, KEY_OK, false, false, 1, {"second"}},
        {false, 0, KEY_LSK, false, false, 0, {"first"}},
        {false, 2, KEY_OK, false, false, 2, {""}},  // an option without action raises an empty one
        // Selections that a file, binding or animation put outside the options.
        {false, 7, KEY_OK, false, false, 7, {}},
        {false, 1e10f, KEY_LSK, false, false, 1e10f, {}},
        {false, 7, KEY_DOWN, false, false, 7, {}},
        {false, 7, KEY_UP, true, true, 2, {}},  // back onto the last option
        {false, -3, KEY_UP, false, false, -3, {}},
        {false, -3, KEY_OK, false, false, -3, {"first"}},  // negatives saturate to 0
        {false, nan, KEY_OK, false, false, nan, {"first"}},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.horizontal ? "horizontal" : "vertical") + " at " +
                                 std::to_string(c.selection) + " key " + std::to_string(int(c.key));
        // A new menu for each case, so that no selection carries over. It also has an action of
        // its own, "menu", which none of the cases expects: with options present, neither an
        // option without action nor a selection outside the options falls back to it.
        auto menu = Menu(std::string(kOptions) + " .width 90 .onselect menu" +
                         (c.horizontal ? " .horizontal true" : ""));
        // The last argument makes the change immediate, so the key starts from a settled selection
        // and not from a running animation.
        menu->SetPropertyTReal(CMenuBase::PROP_SELECTEDOPTION, c.selection, true);
        heard.clear();
        EXPECT_EQ(menu->OnKeyPress(c.key), c.pressClaimed) << what;
        const float held = menu->GetPropertyTReal(CMenuBase::PROP_SELECTEDOPTION);
        // Not-a-number is unequal even to itself, so a plain comparison would fail although
        // nothing moved.
        EXPECT_TRUE(held == c.selection || (std::isnan(held) && std::isnan(c.selection)))
            << what << ": a press never moves";
        EXPECT_EQ(menu->OnKeyRelease(c.key), c.releaseHandled) << what;
        const float after = menu->GetPropertyTReal(CMenuBase::PROP_SELECTEDOPTION);
        if (std::isnan(c.after)) {
            EXPECT_TRUE(std::isnan(after)) << what;
        } else {
            // From 7 the up key gives 2 and not 6, since the result is limited to the last option.
            // From 1.7 the down key gives 2: the fraction goes first, then one is added.
            EXPECT_EQ(after, c.after) << what;
        }
        EXPECT_EQ(heard, c.heard) << what;
    }
}

TEST_F(LabelMenuTest, KeyMovesAnimateWhileTouchesJump) {
    auto menu = Menu(std::string(kOptions) + " .width 90");
    EXPECT_TRUE(menu->IsFocusable());
    ASSERT_TRUE(menu->OnKeyRelease(vdl::krt::input::KEY_DOWN));
    // This getter returns the target, which changes at once; the visible one returns what the
    // animation currently shows.
    EXPECT_EQ(menu->GetPropertyTReal(CMenuBase::PROP_SELECTEDOPTION), 1.0f);
    EXPECT_EQ(menu->GetVisiblePropertyTReal(CMenuBase::PROP_SELECTEDOPTION), 0.0f) << "the move animates";
    menu->OnRender(1000);  // the clock's first reading
    // Half of the 100 ms, so the visible selection lies strictly between 0 and 1. Its fraction is
    // dropped when the highlight is chosen, which keeps option 0 red.
    menu->OnRender(1050);
    const float halfway = menu->GetVisiblePropertyTReal(CMenuBase::PROP_SELECTEDOPTION);
    EXPECT_GT(halfway, 0.0f);
    EXPECT_LT(halfway, 1.0f);
    const auto colours = Drawn(*menu);
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[0].mColor.r, 1.0f) << "the highlight stays until the animation arrives";
    menu->OnRender(1100);
    EXPECT_EQ(menu->GetVisiblePropertyTReal(CMenuBase::PROP_SELECTEDOPTION), 1.0f) << "in 100 ms";
    // The options are 10 high with nothing between them, so y 25 falls into the third one.
    ASSERT_TRUE(menu->OnMouseClick(5, 25));
    EXPECT_EQ(menu->GetVisiblePropertyTReal(CMenuBase::PROP_SELECTEDOPTION), 2.0f) << "a touch jumps";
}

TEST_F(LabelMenuTest, TouchesOwnHalfTheSeparationOnEachSide) {
    // The points sit on both sides of each band edge. A band includes its start and not its end:
    // with 6 between the options, y 12 still belongs to option 0 and y 13 to option 1.
    struct Case {
        bool horizontal;
        int x, y;
        int selected;  // -1: nothing hit
    };
    // Vertical: options 10 high, 6 apart, at y 0, 16 and 32; bands [-3,13), [13,29), [29,45).
    // Horizontal: 300 wide, three boxes 100 wide, 10 apart, at x 0, 110 and 220;
    // bands [-5,105), [105,215), [215,325).
    const Case cases[] = {
        {false, 50, 0, 0},    {false, 50, 12, 0},  {false, 50, 13, 1},  {false, 50, 28, 1},
        {false, 50, 29, 2},   {false, 50, 44, 2},  {false, 50, 45, -1}, {false, 100, 5, -1},
        {true, 0, 5, 0},      {true, 104, 5, 0},   {true, 105, 5, 1},   {true, 214, 5, 1},
        {true, 215, 5, 2},    {true, 324, 5, 2},   {true, 325, 5, -1},  {true, 50, 10, -1},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.horizontal ? "horizontal" : "vertical") + " at " +
                                 std::to_string(c.x) + "," + std::to_string(c.y);
        // Starts on option 1, so that a miss, which must leave the selection alone, differs from a
        // jump to option 0.
        auto menu = Menu(std::string(kOptions) + " .onselect menu .selectedoption 1" +
                         (c.horizontal ? " .horizontal true .width 300 .separation 10"
                                       : " .width 100 .separation 6"));
        heard.clear();
        const bool hit = menu->OnMouseClick(c.x, c.y);
        EXPECT_EQ(hit, c.selected >= 0) << what;
        EXPECT_TRUE(heard.empty()) << what << ": nothing is raised inside the handler";
        // In the wide menu the three boxes and two gaps take 320 pixels, more than its width of
        // 300, and the last band still reaches to 325.
        const float expected = c.selected >= 0 ? float(c.selected) : 1.0f;
        EXPECT_EQ(menu->GetVisiblePropertyTReal(CMenuBase::PROP_SELECTEDOPTION), expected) << what;
        // The click only remembers the action. It is raised from the redraw, after the input
        // handler has returned.
        menu->Update();
        // Indexed by the option that was hit. The third has no action and raises an empty one, so
        // a hit there is heard as one empty string and a miss as nothing.
        const char* const actions[] = {"first", "second", ""};
        EXPECT_EQ(heard, c.selected >= 0 ? std::vector<std::string>{actions[c.selected]}
                                         : std::vector<std::string>{})
            << what << ": raised at the next redraw";
        heard.clear();
        menu->Update();
        EXPECT_TRUE(heard.empty()) << what << ": once";
    }
    auto menu = Menu(std::string(kOptions) + " .width 100 .selectedoption 1");
    // The middle option is already selected here, so the touch changes nothing, but the action
    // must come each time.
    ASSERT_TRUE(menu->OnMouseClick(5, 15));
    menu->Update();
    ASSERT_TRUE(menu->OnMouseClick(5, 15));
    menu->Update();
    EXPECT_EQ(heard, (std::vector<std::string>{"second", "second"})) << "the selected option raises again";
}

TEST_F(LabelMenuTest, MenusWithoutOptionsOnlyClear) {
    // Once the options are missing and once they are a number instead of a list; both leave a menu
    // with no options.
    for (const char* body : {".width 100 .onselect menu", ".width 100 .onselect menu .options 3"}) {
        auto menu = Menu(body);
        EXPECT_EQ(menu->GetOptionCount(), 0u) << body;
        EXPECT_FALSE(menu->OnKeyPress(vdl::krt::input::KEY_DOWN)) << body;
        EXPECT_FALSE(menu->OnKeyRelease(vdl::krt::input::KEY_UP)) << body;
        EXPECT_FALSE(menu->OnMouseClick(0, 0)) << body;
        guitest::RecordingCanvas canvas;
        menu->Redraw(&canvas);
        EXPECT_EQ(canvas.calls, (std::vector<std::string>{"clear"})) << body;
        heard.clear();
        // Without any options the select key falls back to the menu's own action, unlike a
        // selection that points outside existing options, which raises nothing.
        menu->OnKeyRelease(vdl::krt::input::KEY_OK);
        EXPECT_EQ(heard, (std::vector<std::string>{"menu"})) << body << ": the menu's own action";
    }
}

TEST_F(LabelMenuTest, OptionsAreLaidOutInSectionsWithTheSelectedColour) {
    auto menu = Menu(std::string(kOptions) + " .width 100 .separation 6 .selectedoption 1");
    guitest::RecordingCanvas canvas;
    menu->Redraw(&canvas);
    // Each option gets its own section and clears it. The tops follow from the height and the
    // separation: 0, 10 + 6 = 16 and 32.
    const std::vector<std::string> expected = {
        "clear",
        "enter (0,0) (0,0) (100,10)", "clear", "leave",
        "enter (0,16) (0,0) (100,10)", "clear", "leave",
        "enter (0,32) (0,0) (100,10)", "clear", "leave",
    };
    EXPECT_EQ(canvas.calls, expected);

    auto wide = Menu(std::string(kOptions) + " .horizontal true .width 300 .separation 10");
    // The separation is not taken off first: 300 / 3 = 100, and the gaps are added between the
    // boxes.
    EXPECT_EQ(wide->GetOptionSize(0), GVec2<float>(100, 10)) << "a third of the width each";
    // Drawn from the first menu, the vertical one with option 1 selected.
    const auto sprites = Drawn(*menu);
    ASSERT_EQ(sprites.size(), 3u);
    const float red[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sprites[i].mPosition, GVec2<float>(0, float(16 * i))) << i;
        EXPECT_EQ(sprites[i].mColor.r, red[i]) << "selected red, the others black: " << i;
        EXPECT_EQ(sprites[i].mColor.a, 1.0f);
    }
}

TEST_F(LabelMenuTest, VerticalAlignmentAndUpperCase) {
    // A stroke effect makes each text sprite 2 higher than the 10-high font;
    // a 40-high background (not scaled) makes each box 40 high.
    struct Case {
        const char* valign;
        float factor;
    };
    // The factor counts halves of the free height above the text: none for top, one for middle,
    // two for bottom. An unknown word acts like top.
    const Case cases[] = {{"top", 0}, {"middle", 1}, {"bottom", 2}, {"sideways", 0}};
    for (const Case& c : cases) {
        auto menu = Menu(std::string(".options [ 'aaa' ] .width 100 .effect stroke .valign ") + c.valign);
        ASSERT_NE(menu->GetOption(0), nullptr);
        const float box = menu->GetOptionSize(0).y;
        const float height = float(menu->GetOption(0)->GetHeight());
        ASSERT_GT(height, 0.0f);
        const auto sprites = Drawn(*menu);
        ASSERT_EQ(sprites.size(), 1u) << c.valign;
        // The offset is cut to a whole pixel: with 5 free, middle would give 2 and bottom 5.
        EXPECT_EQ(sprites[0].mPosition.y, std::trunc(c.factor * (box - height) * 0.5f)) << c.valign;
    }
    // An entry that has no text keeps its place in the list, so the indices of the others don't
    // shift; an index past the end gives null.
    EXPECT_EQ(Menu(".options [ 'aaa' 5 ]")->GetOption(1)->IsOk(), false) << "a number has no text";
    EXPECT_EQ(Menu(".options [ 'aaa' ]")->GetOption(1), nullptr);

    const auto texture = [this](const std::string& body) {
        auto menu = Menu(".width 100 " + body);
        // The pixels are read while the menu, which is local to this function, still exists.
        return guitest::ReadTexture(menu->GetOption(0)->GetSprite().mTexture);
    };
    const auto upper = texture(".options [ 'abc' ] .uppercase true");
    ASSERT_FALSE(upper.empty());
    EXPECT_EQ(upper, texture(".options [ 'ABC' ]"));
    // Proves that the font draws the two cases differently; without this the equality above would
    // say nothing.
    EXPECT_NE(upper, texture(".options [ 'abc' ]"));
    auto menu = Menu(".width 100 .uppercase true .options [ 'abc' ]");
    EXPECT_STREQ(menu->GetOption(0)->GetText(), "abc") << "the option's text stays as loaded";

    std::string longText;
    while (longText.size() < 3000) longText += "abcde ";
    // The text has 500 groups of six characters, 3000 in all, so a conversion that stopped early
    // would leave small letters at its end.
    std::string capital = longText;
    // The cast is needed because toupper is undefined for negative values other than EOF, and char
    // can be signed.
    for (char& ch : capital) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(texture(".options [ '" + longText + "' ] .uppercase true"), texture(".options [ '" + capital + "' ]"))
        << "texts past a kilobyte are upper-cased whole";
}

TEST_F(LabelMenuTest, SizeChangesRebuildTheSprites) {
    auto menu = Menu(std::string(kOptions) + " .width 100");
    EXPECT_EQ(menu->GetBuildCount(), 1u) << "built by Init";
    menu->Update();
    EXPECT_EQ(menu->GetBuildCount(), 1u) << "an unchanged size rebuilds nothing";
    // The size changes at once, and the next update notices that it differs from the one the
    // sprites were built for.
    menu->SetSize(GVec2<float>(60, 30), true);
    menu->Update();
    EXPECT_EQ(menu->GetBuildCount(), 2u);
    menu->OnTick();
    EXPECT_EQ(menu->GetBuildCount(), 2u) << "no translations: no language tracking";
}

TEST_F(LabelMenuTest, LanguageSwitchRebuildsTranslatedOptions) {
    // The first table has no entry for quit, so the same option shows its own text in one language
    // and a translation in the other.
    ASSERT_TRUE(guitest::SaveTextRes(mFolder + "en.bin", guitest::TranslationTableText({{"play", "Play"}})));
    ASSERT_TRUE(guitest::SaveTextRes(mFolder + "fr.bin",
                                     guitest::TranslationTableText({{"play", "Jouer"}, {"quit", "Partir"}})));
    vdl::gui::CTranslate translate(&mManager);
    translate.AddLanguageTable(0, vdl::krt::io::CFileId((mFolder + "en.bin").c_str()));
    translate.AddLanguageTable(1, vdl::krt::io::CFileId((mFolder + "fr.bin").c_str()));
    mManager.AddProvider(&translate);
    {
        // "Stay" is a text the tables lack whose lower-case spelling was
        // interned first: it must keep its capital.
        const vdl::gui::CTranslate::TStr interned("stay");
        // The menu lives in an inner scope, so it is gone before the translation provider is
        // removed from the manager.
        auto menu = Menu(".width 100 .options [ play 'quit' \"Stay\" ]");
        EXPECT_STREQ(menu->GetOption(0)->GetText(), "Play") << "an identifier is a key";
        EXPECT_STREQ(menu->GetOption(1)->GetText(), "quit");
        menu->OnTick();
        EXPECT_EQ(menu->GetBuildCount(), 1u) << "the same language";
        translate.SetLanguage(1);
        // The tick is where the menu notices the new language; it then rebuilds once, and a
        // further tick changes nothing.
        menu->OnTick();
        EXPECT_EQ(menu->GetBuildCount(), 2u);
        EXPECT_STREQ(menu->GetOption(0)->GetText(), "Jouer");
        EXPECT_STREQ(menu->GetOption(1)->GetText(), "Partir") << "a string with a translation follows it";
        EXPECT_STREQ(menu->GetOption(2)->GetText(), "Stay") << "a text without a translation stays as written";
        menu->OnTick();
        EXPECT_EQ(menu->GetBuildCount(), 2u);
    }
    // The provider is a local of this test while the manager belongs to the fixture, so it has to
    // be taken out before it is destroyed.
    mManager.RemoveProvider(&translate);
}
