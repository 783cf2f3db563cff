// Text labels and buttons on real text textures from Mesa: identifier
// mappings, placement by "valign", the default effect, upper-casing, when the
// text is generated again, and which presses and clicks raise which action.
#include "gui/CTextLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "gal/CTextureBase.h"

using guitest::TStr;
using vdl::GVec2;
using vdl::gui::CTextButton;
using vdl::gui::CTextLabel;
using TText = vdl::krt::HashString<vdl::krt::CHStrMgrCS>;

namespace {

// Adds nothing to the shared widget fixture; it gives these tests a suite name of their own.
class TextLabelTest : public guitest::WidgetTest {};

}  // namespace

// Each identifier goes through all three mappings, so a row also shows what the other two make of
// a word they don't know: alignment 1 (as for "center"), effect 0 and vertical alignment 0.
// "RIGHT", "Strong" and "Bottom" show that case is ignored.
TEST(TextLabelNames, IdentifiersMapToTheirValues) {
    struct Case {
        const char* id;
        int alignment;
        int effect;
        int valign;
    };
    const Case cases[] = {
        {"left", 0, 0, 0},   {"RIGHT", 2, 0, 0},    {"center", 1, 0, 0}, {"stroke", 1, 1, 0},
        {"Strong", 1, 2, 0}, {"bigstroke", 1, 3, 0}, {"shadow", 1, 4, 0}, {"none", 1, 0, 0},
        {"middle", 1, 0, 1}, {"Bottom", 1, 0, 2},    {"top", 1, 0, 0},    {"sideways", 1, 0, 0},
        {"", 1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vdl::gui::StrIdToTextAlignment(TStr(c.id)), c.alignment) << c.id;
        EXPECT_EQ(vdl::gui::StrIdToTextEffect(TStr(c.id)), c.effect) << c.id;
        EXPECT_EQ(vdl::gui::StrIdToVerticalAlignment(TStr(c.id)), c.valign) << c.id;
    }
}

// GetClassName gives "CTextLabel" for a button too, so it can't be used to tell the two apart; the
// last check asks for the button by its C++ type.
TEST_F(TextLabelTest, FactoryMakesLabelsAndButtonsOfOneClassName) {
    for (const char* type : {"label", "Button"}) {
        auto control = Make<vdl::gui::CControl>(std::string("{ .type ") + type + " .text 'hi' }");
        ASSERT_NE(control, nullptr) << type;
        EXPECT_STREQ(control->GetClassName(), "CTextLabel") << type;
    }
    EXPECT_NE(Make<CTextButton>("{ .type button }"), nullptr) << "a button is a text button";
}

// The free height is shared out by the factor: 0 leaves it all below the text, 1 half above, 2 all
// above. The result is truncated to a whole pixel, so a text 11 high would sit at 14 for "middle"
// (29 * 0.5 = 14.5) and at 29 for "bottom". An unknown word behaves like "top".
TEST_F(TextLabelTest, VerticalAlignmentPlacesTheTextInTheLabel) {
    struct Case {
        const char* valign;
        float factor;
    };
    const Case cases[] = {{"top", 0.0f}, {"middle", 1.0f}, {"bottom", 2.0f}, {"upwards", 0.0f}};
    for (const Case& c : cases) {
        auto label = Make<CTextLabel>(std::string("{ .type label .width 100 .height 40 .text 'aaaa' .valign ") +
                                      c.valign + " }");
        ASSERT_NE(label, nullptr);
        const auto sprites = Drawn(*label);
        ASSERT_EQ(sprites.size(), 1u) << c.valign;
        const float height = sprites[0].mDesc.mHeight;
        EXPECT_GT(height, 0.0f);
        EXPECT_LT(height, 40.0f) << "one line is lower than the label";
        EXPECT_FLOAT_EQ(sprites[0].mPosition.y, std::trunc(c.factor * (40.0f - height) * 0.5f)) << c.valign;
        EXPECT_EQ(sprites[0].mPosition.x, 0.0f);
        if (c.factor == 2.0f) {
            EXPECT_FLOAT_EQ(sprites[0].mPosition.y + height, 40.0f) << "on the bottom edge";
        }
        EXPECT_EQ(mLayer.batch.modes, (std::vector<int>{1, 0})) << "text is alpha-blended";
    }
}

TEST_F(TextLabelTest, DefaultEffectIsStrokeAndUpperCaseRendersCapitals) {
    // Builds a label, draws it once, since the first redraw is what generates the text, and
    // returns the bytes of its texture. The bytes are read before the label goes out of scope.
    const auto texture = [this](const std::string& body) {
        auto label = Make<CTextLabel>("{ .type label .width 120 .height 30 " + body + " }");
        Drawn(*label);
        return guitest::ReadTexture(label->GetScroller().GetTexture());
    };
    const auto plain = texture(".text 'abc'");
    // Fatal because the comparisons below would mean nothing if the texture read back as empty.
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain, texture(".text 'abc' .effect stroke")) << "without \"effect\": the stroke";
    EXPECT_NE(plain, texture(".text 'abc' .effect none"));
    EXPECT_EQ(texture(".text 'abc' .uppercase true"), texture(".text 'ABC'"));
    EXPECT_NE(texture(".text 'abc' .uppercase true"), plain);
}

// Follows the generation counter through one label's life: 1 after the first redraw, still 1 after
// a colour change, 2 after a new text, 3 after a new size, and still 3 after a redraw without
// changes. Colour is applied to the sprite as a tint, so it needs no new texture.
TEST_F(TextLabelTest, GeneratesAgainOnlyForANewTextOrSize) {
    auto label = Make<CTextLabel>("{ .type label .width 100 .height 20 .text 'aaaa' }");
    Drawn(*label);
    EXPECT_EQ(label->GetGenerationCount(), 1u) << "the first redraw generates";

    label->SetPropertyTColor(CTextLabel::PROP_TEXTCOLOR, vdl::gal::TColor(1.0f, 0.0f, 0.0f, 1.0f));
    auto sprites = Drawn(*label);
    EXPECT_EQ(label->GetGenerationCount(), 1u) << "a colour change only redraws";
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].mColor.g, 0.0f) << "tinted with the text colour";

    label->SetPropertyTextId(CTextLabel::PROP_TEXT, TText("bbbbbbbb"));
    sprites = Drawn(*label);
    EXPECT_EQ(label->GetGenerationCount(), 2u);
    ASSERT_EQ(sprites.size(), 1u);
    // The sprite is as wide as the scroller's window, which is also the width that DrawText
    // reports below.
    EXPECT_FLOAT_EQ(sprites[0].mDesc.mWidth, float(label->GetScroller().GetWindowWidth()));

    label->SetSize(GVec2<float>(60.0f, 20.0f), true);
    Drawn(*label);
    EXPECT_EQ(label->GetGenerationCount(), 3u) << "a new size";
    Drawn(*label);
    EXPECT_EQ(label->GetGenerationCount(), 3u);

    GVec2<uint32_t> size(0, 0);
    label->DrawText(label->GetCanvas(), &size);
    EXPECT_EQ(size.x, uint32_t(label->GetScroller().GetWindowWidth()));
    EXPECT_EQ(size.y, uint32_t(label->GetScroller().GetHeight()));
}

TEST_F(TextLabelTest, ScrollingLabelRedrawsAsTheTickerMoves) {
    auto label = Make<CTextLabel>("{ .type label .width 60 .height 20 .scroll true"
                                  " .text 'aaaa bbbb cccc dddd eeee' }");
    const auto first = Drawn(*label);
    ASSERT_EQ(first.size(), 1u);
    // Drops the sprite of the first draw, so whatever appears in the list afterwards was drawn by
    // a tick.
    mLayer.batch.sprites.clear();
    // The label is narrower than its text, so the ticker has something to scroll. It rests for 30
    // ticks, and the 31st moves the window right over the same texture, which shows as a larger
    // left texture coordinate.
    for (int tick = 0; tick < 30; ++tick) label->OnTick();
    EXPECT_TRUE(mLayer.batch.sprites.empty()) << "the first pause draws nothing";
    label->OnTick();
    ASSERT_EQ(mLayer.batch.sprites.size(), 1u) << "a tick that moves the window redraws";
    EXPECT_GT(mLayer.batch.sprites[0].mDesc.mU0, first[0].mDesc.mU0);
    EXPECT_EQ(label->GetGenerationCount(), 1u) << "moving the window generates nothing";
}

// The .onclick action is raised by the press and .action by the release, as the last-but-one case
// shows: "go" is heard even though the release at 60 is too far away. With a width of 40 and a
// margin of 20 the release counts up to x = 59. A button can take focus without .onclick, a label
// can't. Without .onclick a press is not taken, so .action alone is never heard.
TEST_F(TextLabelTest, PressesAndClicksRaiseTheirActions) {
    struct Case {
        const char* description;
        bool focusable;
        bool pressTaken;
        int releaseX;  // a release at (releaseX, 5) after the press at (5, 5)
        std::vector<std::string> heard;
    };
    // Labels 40 x 20: a release counts within the smaller side (20) around the label.
    const Case cases[] = {
        {"{ .type label .width 40 .height 20 .text 'a' }", false, false, 5, {}},
        {"{ .type label .width 40 .height 20 .text 'a' .onclick go }", true, true, 5, {"go"}},
        {"{ .type button .width 40 .height 20 .text 'a' }", true, false, 5, {}},
        {"{ .type button .width 40 .height 20 .text 'a' .onclick go .action fire }", true, true, 5, {"go", "fire"}},
        {"{ .type button .width 40 .height 20 .text 'a' .onclick go .action fire }", true, true, 59, {"go", "fire"}},
        {"{ .type button .width 40 .height 20 .text 'a' .onclick go .action fire }", true, true, 60, {"go"}},
        {"{ .type button .width 40 .height 20 .text 'a' .action fire }", true, false, 5, {}},
    };
    for (const Case& c : cases) {
        // The list belongs to the fixture and is shared by all cases, so actions from the previous
        // case would otherwise be counted again.
        heard.clear();
        auto control = Make<CTextLabel>(c.description);
        ASSERT_NE(control, nullptr) << c.description;
        EXPECT_EQ(control->IsFocusable(), c.focusable) << c.description;
        const bool taken = control->OnMousePress(5, 5);
        EXPECT_EQ(taken, c.pressTaken) << c.description;
        // The layout sends a release only to the control that took the press.
        if (taken) control->OnMouseRelease(c.releaseX, 5);
        EXPECT_EQ(heard, c.heard) << c.description << " released at " << c.releaseX;
    }
}
