/*
 * Checks how CPicture takes its size from an image, what sprite it draws and how it answers
 * presses. The fixture gives made-up image names fixed sizes, and drawing goes into a recording
 * batch, so the tests can compare sprite fields with numbers worked out from those sizes.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ControlFixture.h"
#include "SpriteWidgetFixture.h"
#include "gal/CTextureBase.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/CPicture.h"

using guitest::TextRes;
using guitest::TStr;
using vdl::GVec2;
using vdl::gui::CPicture;
using vdl::gui::TSpriteDesc;

namespace {

class PictureTest : public guitest::SpriteWidgetTest {
protected:
    // The base fixture is set up first, then the sizes are added that the expected values below
    // depend on. A name not listed here, such as nothing.tex, counts as an unknown image.
    void SetUp() override {
        SpriteWidgetTest::SetUp();
        mSprites.sizes["wide.tex"] = {100, 50};
        mSprites.sizes["off.tex"] = {10, 10};
        mSprites.sizes["sheet.tex"] = {64, 32};
    }
    std::unique_ptr<CPicture> Make(const std::string& body) {
        return MakeControl<CPicture>("{ .type picture " + body + " }");
    }
};

}  // namespace

TEST_F(PictureTest, TakesTheImageSizeUnlessScaled) {
    auto natural = Make(".file 'wide.tex'");
    EXPECT_EQ(natural->GetSize(), GVec2<float>(100, 50));
    EXPECT_EQ(natural->GetWidth(), 100);
    auto scaled = Make(".file 'wide.tex' .scale true");
    EXPECT_EQ(scaled->GetSize(), GVec2<float>(0, 0));
    auto missing = Make(".file 'nothing.tex'");
    EXPECT_EQ(missing->GetWidth(), 0) << "an unknown image has no size";
}

TEST_F(PictureTest, DrawsFittedTintedAndDisabled) {
    auto picture = Make(".file 'wide.tex' .x 10 .y 20 .width 100 .height 100 .mantainaspectratio true"
                        " .color_r 255 .color_g 127.5 .color_b 0 .alpha 0.8 .alphablend true");
    // Sprites recorded earlier are dropped so that the count of one covers just this redraw.
    mLayer.batch.sprites.clear();
    picture->Update();
    ASSERT_EQ(mLayer.batch.sprites.size(), 1u);
    const vdl::gui::TSpriteDraw& sprite = mLayer.batch.sprites[0];
    // The 100 x 50 image fits the 100 x 100 box at scale 1 and leaves 50 free in height, half of
    // it above. The image therefore starts at y 45 and its centre, the pivot, lies at 60,70.
    EXPECT_EQ(sprite.mPosition, GVec2<float>(10 + 50, 20 + 50)) << "the centre of a 100 x 50 image 25 from the top";
    EXPECT_EQ(sprite.mScale, GVec2<float>(1, 1));
    EXPECT_EQ(sprite.mDesc.mPivot, GVec2<float>(50, 25));
    EXPECT_NEAR(sprite.mColor.g, 0.5f, 1e-6);
    EXPECT_NEAR(sprite.mColor.a, 0.8f, 1e-6);
    EXPECT_EQ(mLayer.batch.modes.front(), 1) << "alpha blending";

    // The properties take visible effect at the next Update, which swaps the image and halves the
    // alpha from 0.8 to 0.4. An action is set as well, so the refused press below isn't due to a
    // missing one.
    picture->SetPropertyBool(CPicture::PROP_INTERACTIVE, false);
    picture->SetPropertyStrId(CPicture::PROP_DISABLED_FILE, TStr("off.tex"));
    picture->SetPropertyStrId(CPicture::PROP_ONCLICK, TStr("go"));
    mLayer.batch.sprites.clear();
    picture->Update();
    EXPECT_EQ(picture->GetCurrentFile(), TStr("off.tex")) << "the disabled image";
    ASSERT_EQ(mLayer.batch.sprites.size(), 1u);
    EXPECT_NEAR(mLayer.batch.sprites[0].mColor.a, 0.4f, 1e-6) << "half alpha";
    EXPECT_FALSE(picture->OnMousePress(5, 5)) << "a disabled picture ignores presses";
    picture->SetPropertyBool(CPicture::PROP_INTERACTIVE, true);
    picture->Update();
    EXPECT_EQ(picture->GetCurrentFile(), TStr("wide.tex")) << "the file comes back at the next redraw";
}

TEST_F(PictureTest, SubRectanglesAndPresses) {
    auto picture = Make(".file 'sheet.tex' .subrect_x 16 .subrect_y 8 .subrect_width 32 .subrect_height 16");
    TSpriteDesc desc = picture->GetSpriteDesc();
    EXPECT_EQ(desc.mWidth, 32.0f);
    // Texture coordinates are fractions of the 64 x 32 sheet: the left edge is 16 / 64 = 0.25 and
    // the bottom edge (8 + 16) / 32 = 0.75.
    EXPECT_FLOAT_EQ(desc.mU0, 0.25f);
    EXPECT_FLOAT_EQ(desc.mV1, 0.75f);
    auto whole = Make(".file 'sheet.tex' .subrect_x 16 .subrect_y 8 .subrect_width 0 .subrect_height 16");
    EXPECT_EQ(whole->GetSpriteDesc().mWidth, 64.0f) << "a zero width ignores the sub-rectangle";

    std::vector<std::string> heard;
    struct Listener {
        std::vector<std::string>* heard;
        // Names are lowered before they are stored, so Start is expected as start.
        bool Hear(const TStr& action) {
            heard->push_back(guitest::ValueProvider::Lower(action));
            return true;
        }
    } listener{&heard};
    mSystem.RegisterActionListener(vdl::gui::CGuiSystem::TActionListener(&listener, &Listener::Hear));
    auto button = Make(".file 'sheet.tex' .onclick Start");
    EXPECT_TRUE(button->IsFocusable());
    // No release is ever sent, so the action can only come from the press.
    EXPECT_TRUE(button->OnMousePress(3, 3));
    EXPECT_EQ(heard, (std::vector<std::string>{"start"})) << "raised at the press";
}
