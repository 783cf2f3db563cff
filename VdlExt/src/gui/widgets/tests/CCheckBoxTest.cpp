// The check box from a compiled screen, driven by touches and the OK key on
// a hand-set clock: when it toggles and what it raises, the cross-fade of
// its pictures, the half-alpha label when it is not interactive, a language
// switch and a label taller than the box.
#include "VdlExt/gui/CCheckBox.h"

#include <gtest/gtest.h>

#include "GameWidgetFixture.h"

using vdl::gui::CCheckBox;

using gamewidgettest::TStr;

namespace {

// Fixture for the check box tests. It gives both pictures a size of 24 by 24, which is how Boxes
// later tells them from the label. The tests open the "checkbox" screen, find the box named
// "sound", act on it with Press, Release, Key and Tick, then read the result from heard, from the
// PROP_CHECKED property or from the sprites of Drawn.
class CheckBoxTest : public gamewidgettest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        mPictures.sizes["pics/off.tex"] = vdl::GVec2<float>(24, 24);
        mPictures.sizes["pics/on.tex"] = vdl::GVec2<float>(24, 24);
    }
    // Sprites of a redraw that use the picture texture and have the box's width.
    static std::vector<vdl::gui::TSpriteDraw> Boxes(const std::vector<vdl::gui::TSpriteDraw>& sprites) {
        // Size is the only criterion, so a label measuring exactly 24 by 24 would be counted as
        // well. Drawing order is kept, which lets the half-checked test compare alphas by index.
        std::vector<vdl::gui::TSpriteDraw> boxes;
        for (const auto& s : sprites) {
            if (s.mDesc.mWidth == 24.0f && s.mDesc.mHeight == 24.0f) boxes.push_back(s);
        }
        return boxes;
    }
};

}  // namespace

TEST_F(CheckBoxTest, AClickOrOkTogglesOnTheTickAfterTheReleaseAndRaisesTheAction) {
    Open("checkbox");
    auto* box = Find<CCheckBox>("sound");
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->GetPropertyTReal(CCheckBox::PROP_CHECKED), 1.0f) << "checked by default";
    EXPECT_TRUE(Press(30, 30));
    EXPECT_TRUE(Release(300, 300)) << "a release off the box still belongs to it";
    EXPECT_TRUE(heard.empty()) << "nothing before the next tick";
    Tick();
    EXPECT_EQ(heard, (std::vector<std::string>{"sound_toggled"}));
    EXPECT_FLOAT_EQ(box->GetPropertyTReal(CCheckBox::PROP_CHECKED), 0.0f);
    // The property jumps to its new value at the toggle, while the visible value follows the fade.
    // One tick is 33 ms, about a twentieth of 650 ms, so it must still be nearer 1 than 0.
    EXPECT_GT(box->GetVisiblePropertyTReal(CCheckBox::PROP_CHECKED), 0.5f) << "the pictures fade over 650 ms";
    Tick(20);
    EXPECT_FLOAT_EQ(box->GetVisiblePropertyTReal(CCheckBox::PROP_CHECKED), 0.0f) << "faded after 660 ms";

    // The same rule for the key: a tick with the key down must add nothing, and the tick after its
    // release toggles the box back to 1.
    EXPECT_TRUE(Key(true, vdl::krt::input::KEY_OK));
    Tick();
    EXPECT_EQ(heard.size(), 1u) << "not while the key is held";
    EXPECT_TRUE(Key(false, vdl::krt::input::KEY_OK));
    Tick();
    EXPECT_EQ(heard, (std::vector<std::string>{"sound_toggled", "sound_toggled"}));
    EXPECT_FLOAT_EQ(box->GetPropertyTReal(CCheckBox::PROP_CHECKED), 1.0f);
}

TEST_F(CheckBoxTest, NotInteractiveIgnoresPressesAndOkAndHalvesTheLabel) {
    Open("checkbox");
    auto* box = Find<CCheckBox>("sound");
    ASSERT_NE(box, nullptr);
    // Taken before the change so that the halved alpha has a baseline. The label is the first
    // sprite of a redraw and the pictures follow.
    const auto before = Drawn(*box);
    ASSERT_FALSE(before.empty());
    EXPECT_FLOAT_EQ(before[0].mColor.a, 1.0f) << "the label in opaque black";
    box->SetPropertyBool(CCheckBox::PROP_INTERACTIVE, false);
    EXPECT_TRUE(Press(30, 30)) << "the press is still taken";
    Release(30, 30);
    // Unlike the touch, the key press reports that it was not taken.
    EXPECT_FALSE(Key(true, vdl::krt::input::KEY_OK));
    Key(false, vdl::krt::input::KEY_OK);
    // A toggle only happens on a tick after the release, so an empty list would prove nothing
    // without these ticks.
    Tick(3);
    EXPECT_TRUE(heard.empty());
    EXPECT_FLOAT_EQ(box->GetPropertyTReal(CCheckBox::PROP_CHECKED), 1.0f);
    const auto after = Drawn(*box);
    ASSERT_FALSE(after.empty());
    EXPECT_FLOAT_EQ(after[0].mColor.a, 0.5f) << "half the label's alpha";
}

TEST_F(CheckBoxTest, HalfCheckedDrawsBothPicturesAtHalfAlphaBesideTheLabel) {
    Open("checkbox");
    auto* box = Find<CCheckBox>("sound");
    ASSERT_NE(box, nullptr);
    struct Case {
        float checked;
        std::vector<float> alphas;  // unchecked first
    };
    // The unchecked picture has alpha 1 - checked and the checked one has alpha checked: 0.25
    // gives 0.75 and 0.25. A picture whose alpha would be 0 is not drawn, so 1.0 and 0.0 leave a
    // single sprite.
    const Case cases[] = {{0.5f, {0.5f, 0.5f}}, {1.0f, {1.0f}}, {0.0f, {1.0f}}, {0.25f, {0.75f, 0.25f}}};
    for (const Case& c : cases) {
        // No tick runs between this and the redraw, so the value has to be visible at once instead
        // of fading in.
        box->SetPropertyTReal(CCheckBox::PROP_CHECKED, c.checked, true);
        const auto sprites = Drawn(*box);
        const auto boxes = Boxes(sprites);
        ASSERT_EQ(boxes.size(), c.alphas.size()) << c.checked;
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_FLOAT_EQ(boxes[i].mColor.a, c.alphas[i]) << c.checked;
            EXPECT_FLOAT_EQ(boxes[i].mPosition.x, 20.0f + 200.0f - 24.0f) << "at the right edge";
        }
        ASSERT_FALSE(sprites.empty());
        const auto& label = sprites[0];
        // The label is right-aligned and its x is cut to a whole unit. The limit is 20 + 200 - 24
        // - 4 = 192, so a label 50.5 wide would start at 141.5 and be placed at 141.
        EXPECT_FLOAT_EQ(label.mPosition.x, std::trunc(20.0f + 200.0f - 24.0f - 4.0f - label.mDesc.mWidth))
            << "the label ends 4 units left of the box";
    }
}

TEST_F(CheckBoxTest, AnEmptyActionRaisesTheIdentifierSpelledLikeTheText) {
    Open("checkbox");
    auto* box = Find<CCheckBox>("sound");
    ASSERT_NE(box, nullptr);
    // With no action set, the name to raise comes from the text, and it arrives in lower case.
    box->SetPropertyStrId(CCheckBox::PROP_ACTION, TStr());
    box->SetPropertyTextId(CCheckBox::PROP_TEXT, guitest::TText("Qzx_Unheard_Of"));
    Press(30, 30);
    Release(30, 30);
    Tick();
    EXPECT_EQ(heard, (std::vector<std::string>{"qzx_unheard_of"})) << "the label's own text is interned";
    EXPECT_FLOAT_EQ(box->GetPropertyTReal(CCheckBox::PROP_CHECKED), 0.0f);
    box->SetPropertyTextId(CCheckBox::PROP_TEXT, guitest::TText(""));
    Press(30, 30);
    Release(30, 30);
    Tick();
    EXPECT_EQ(heard.size(), 1u) << "no identifier for an empty text: nothing raised";
    EXPECT_FLOAT_EQ(box->GetPropertyTReal(CCheckBox::PROP_CHECKED), 1.0f) << "it still toggles";
}

TEST_F(CheckBoxTest, ALanguageSwitchRendersTheLabelAgainOnTheNextTick) {
    Open("checkbox");
    auto* box = Find<CCheckBox>("sound");
    ASSERT_NE(box, nullptr);
    const float before = Drawn(*box)[0].mDesc.mWidth;
    // No call selects a language here: adding the table has to be enough for the label to be
    // rendered again at the next tick.
    AddLanguage({{"SOUND", "Sound effects"}});
    Tick();
    const auto sprites = Drawn(*box);
    ASSERT_FALSE(sprites.empty());
    EXPECT_GT(sprites[0].mDesc.mWidth, before + 30.0f) << "the translation is longer";
}

TEST_F(CheckBoxTest, ALeftLabelTallerThanTheBoxIsNotClippedAtItsEdge) {
    Open("checkbox");
    auto* box = Find<CCheckBox>("sound");
    ASSERT_NE(box, nullptr);
    box->SetPropertyStrId(CCheckBox::PROP_ALIGN, TStr("left"));
    // A height of 4 is less than one line of text, which forces the case where the label does not
    // fit.
    box->SetSize(vdl::GVec2<float>(200.0f, 4.0f), true);
    const auto sprites = Drawn(*box);
    ASSERT_FALSE(sprites.empty());
    const auto& label = sprites[0];
    EXPECT_GT(label.mDesc.mHeight, 4.0f);
    EXPECT_FLOAT_EQ(label.mPosition.x, 20.0f);
    EXPECT_FLOAT_EQ(label.mPosition.y, 20.0f);
    // The fourth clip value is the bottom edge. Were it left at the control's own edge, near 24,
    // the lower part of the text would be cut off.
    EXPECT_GE(label.mClip[3], 20.0f + label.mDesc.mHeight) << "the section reaches below the control";
    box->SetSize(vdl::GVec2<float>(200.0f, 40.0f), true);
    const auto fits = Drawn(*box);
    // A label 13 high would give 20 + 13.5 = 33.5, cut to 33.
    EXPECT_FLOAT_EQ(fits[0].mPosition.y, std::trunc(20.0f + (40.0f - fits[0].mDesc.mHeight) * 0.5f))
        << "a label that fits is centred vertically";
    EXPECT_LE(fits[0].mClip[3], 20.0f + 41.0f) << "and clipped by the control";
}
