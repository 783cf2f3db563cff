// Sprite batches on Mesa's OpenGL ES 1.1: pixel-aligned nearest sprites of a
// 4 x 2 sheet (cells, flips, a clip) and a turned sprite (edges excepted)
// exactly, and alpha, additive and modulated sprites within 2, against
// fixtures/sprite_sheet.py's picture.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "MesaPrediction.h"
#include "gfx/CManager.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "sal/display/ReferenceResolution.h"

using namespace vdl;

namespace {

constexpr int kSize = 64;

// Top row first.
const char* const kSheet[8] = {"ff0000ff", "00ff00ff", "0000ffff", "ffffffff",
                               "ffff00ff", "00ffffff", "ff00ff80", "80808040"};

struct TSpriteArgs {
    float x, y, w, h, sx, sy, u0, v0, u1, v1;
    bool flipV, flipH;
    GVec4<float> clip, colour;
    gfxGuiSpriteBatchObj::EBlendMode mode;
    float angle = 0.0f, pivotX = 0.0f, pivotY = 0.0f;
};

class MesaSprite : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        mOnMesa = true;
        gfxtest::GfxScene::SetUp();
        sal::ReferenceResolution::mEnabled = true;
        sal::ReferenceResolution::mReferenceWidth = kSize;
        sal::ReferenceResolution::mReferenceHeight = kSize;
    }
    void TearDown() override {
        sal::ReferenceResolution::mEnabled = false;
        gfxtest::GfxScene::TearDown();
    }
};

TEST_F(MesaSprite, SheetCellsFlipsClipsAndBlendsMatchThePrediction) {
    std::string texels;
    for (const char* t : kSheet) texels += t;
    const resFileId file = Write("sheet.qnt", "{ .Type Texture2D .SizeX 4 .SizeY 2 .Format R8G8B8A8 .MinFilter Nearest "
                                              ".MagFilter Nearest .Mips [ [! 32 " + texels + " ] ] }");
    const dtl::CRefPtr<gal::CTextureBase> sheet = mAPI.Get()->GetManager()->GetTexture(file);
    ASSERT_TRUE(sheet.Get() != nullptr && sheet->GetWidth() == 4u && sheet->GetHeight() == 2u);
    const galTexture texture(sheet.Get());

    const GVec4<float> screen(0, 0, kSize, kSize), white(1, 1, 1, 1);
    using B = gfxGuiSpriteBatchObj;
    const std::vector<TSpriteArgs> sprites = {
        {2, 2, 4, 2, 4, 4, 0, 0, 1, 1, false, false, screen, white, B::eBlendNone},     // the whole sheet
        {22, 2, 4, 2, 4, 4, 0, 0, 1, 1, true, false, screen, white, B::eBlendNone},     // flipped vertically
        {42, 2, 4, 2, 4, 4, 0, 0, 1, 1, false, true, screen, white, B::eBlendNone},     // flipped horizontally
        {2, 14, 2, 2, 4, 4, 0.25f, 0, 0.75f, 1, false, false, screen, white, B::eBlendNone},  // cell (1, 0, 2, 2)
        {-6, 30, 4, 2, 4, 4, 0, 0, 1, 1, false, false, screen, white, B::eBlendNone},   // cut at the left edge
        {30, 14, 4, 2, 4, 4, 0, 0, 1, 1, false, false, GVec4<float>(34, 16, 42, 64), white, B::eBlendNone},
        {2, 44, 4, 2, 4, 4, 0, 0, 1, 1, false, false, screen, white, B::eBlendNone},    // under the blends
        {2, 44, 4, 2, 4, 4, 0, 0, 1, 1, true, true, screen, GVec4<float>(1, 1, 1, 0.5f), B::eBlendAlpha},
        {22, 44, 4, 2, 4, 4, 0, 0, 1, 1, false, false, screen, white, B::eBlendNone},
        {22, 44, 4, 2, 4, 4, 0, 0, 1, 1, false, true, screen, GVec4<float>(0.5f, 0.5f, 0.5f, 1), B::eBlendAdditive},
        {42, 44, 4, 2, 4, 4, 0, 0, 1, 1, false, false, screen, GVec4<float>(1, 0.5f, 0.25f, 1), B::eBlendNone},
        {52, 30, 4, 2, 4, 4, 0, 0, 1, 1, false, false, screen, white, B::eBlendNone, 0.5f, 2, 1},  // turned
    };

    gfxGui gui(mAPI.Get()->GetGui());
    gfxGuiLayer layer = gui.CreateLayer("Hud", false);
    gfxGuiSpriteBatchObj batch = gui.CreateSpriteBatchObj("sprites");
    ASSERT_TRUE(layer.AddObj(batch));
    std::vector<gfxGuiSprite> handles;
    std::ostringstream args;
    args << kSize << " 4 2";
    for (const char* t : kSheet) args << ' ' << t;
    for (const TSpriteArgs& s : sprites) {
        handles.push_back(batch.CreateSprite());
        gfxGuiSprite& sprite = handles.back();
        gfxGuiSpriteDesc desc(texture, s.w, s.h);
        desc.mU0 = s.u0;
        desc.mV0 = s.v0;
        desc.mU1 = s.u1;
        desc.mV1 = s.v1;
        if (s.angle != 0.0f) {
            desc.mPivotX = s.pivotX;
            desc.mPivotY = s.pivotY;
            ASSERT_TRUE(sprite.Init(GVec2<float>(s.x, s.y), desc, s.angle, s.colour, GVec2<float>(s.sx, s.sy)));
        } else {
            ASSERT_TRUE(sprite.Init(GVec2<float>(s.x, s.y), desc, s.clip, s.colour, GVec2<float>(s.sx, s.sy)));
        }
        sprite.SetFlippingFlags(s.flipV, s.flipH);
        batch.SetMode(s.mode, false);
        batch.Add(sprite, false);
        args << ' ' << s.x << ' ' << s.y << ' ' << s.w << ' ' << s.h << ' ' << s.sx << ' ' << s.sy << ' ' << s.u0 << ' '
             << s.v0 << ' ' << s.u1 << ' ' << s.v1 << ' ' << s.flipV << ' ' << s.flipH << ' ' << s.clip.x << ' '
             << s.clip.y << ' ' << s.clip.z << ' ' << s.clip.w << ' ' << s.colour.x << ' ' << s.colour.y << ' '
             << s.colour.z << ' ' << s.colour.w << ' ' << int(s.mode) << ' ' << s.angle << ' ' << s.pivotX << ' '
             << s.pivotY;
    }
    const std::vector<uint8_t> pixels = RenderToTexture(kSize, GMat4x4<float>::Identity(), GMat3x4<float>::Identity(),
                                                        [&] { EXPECT_TRUE(gui.Render()); });
    const auto rows = gfxtest::PredictCells("sprite_sheet.py", args.str());
    ASSERT_EQ(rows.size(), size_t(kSize)) << "the prediction ran";
    // The opaque white-vertex sprites (the top 40 rows) are exact; the blends within 2.
    std::vector<std::vector<std::string>> exact = rows, blended = rows;
    for (int r = 0; r < kSize; ++r) {
        for (int c = 0; c < kSize; ++c) (r < 40 ? blended : exact)[r][c] = "?";
    }
    int compared = 0;
    std::vector<std::string> colours;
    EXPECT_EQ(0, gfxtest::ComparePrediction(exact, pixels, kSize, 0, compared, &colours)) << "of " << compared;
    EXPECT_GE(colours.size(), 6u) << "the sheet's colours show";
    EXPECT_EQ(0, gfxtest::ComparePrediction(blended, pixels, kSize, 2, compared)) << "of " << compared;
    handles.clear();
    gui.RemoveAllLayers();
}

}  // namespace
