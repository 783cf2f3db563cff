// Sprite batches on Mesa's OpenGL ES 1.1: pixel-aligned nearest sprites of a
// 4 x 2 sheet (cells, flips, a clip) and a turned sprite (edges excepted)
// exactly, and alpha, additive and modulated sprites within 2, against
// fixtures/sprite_sheet.py's picture; and the GL state a layer of blocks
// leaves and sets, in its recorded calls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "MesaPrediction.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CManager.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "sal/display/ReferenceResolution.h"
#include "vdltest/GLSeam.h"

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

// "r,g,b" of the pixel at (x, y), top row 0, of a kSize x kSize read-back
// (bottom row first).
std::string Rgb(const std::vector<uint8_t>& pixels, int x, int y) {
    const uint8_t* p = &pixels[(size_t(kSize - 1 - y) * kSize + size_t(x)) * 4];
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// Clears the depth buffer, as a backdrop under a layer's sprites would: it
// draws outside any block and needs the depth mask on.
class CDepthClear : public gfx::CGuiObj {
public:
    CDepthClear() : gfx::CGuiObj(TName("depthClear")) {}
    bool Render(gal::CRenderTargetBase* target) override {
        target->Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0, gal::CRenderTargetBase::CLEAR_DEPTH);
        return true;
    }
};

// A layer of an alpha batch, a debug object's screen box and an opaque batch
// (three blocks), a depth clear, and an alpha batch: the GUI's depth mask,
// depth function and blending are set once for the blocks before the clear
// and restored for it, set again for the last batch and restored after the
// layer; the opaque batch still turns blending off. Half-transparent texels
// show that: blended over blue they would not read pure red.
TEST_F(MesaSprite, ALayersBlocksSetTheGuiStateOnceAndRestoreItAfter) {
    const resFileId blueFile = Write("blue.qnt", "{ .Type Texture2D .SizeX 1 .SizeY 1 .Format R8G8B8A8 .MinFilter "
                                                 "Nearest .MagFilter Nearest .Mips [ [! 4 0000ff80 ] ] }");
    const resFileId redFile = Write("red.qnt", "{ .Type Texture2D .SizeX 1 .SizeY 1 .Format R8G8B8A8 .MinFilter "
                                               "Nearest .MagFilter Nearest .Mips [ [! 4 ff000080 ] ] }");
    const dtl::CRefPtr<gal::CTextureBase> blue = mAPI.Get()->GetManager()->GetTexture(blueFile);
    const dtl::CRefPtr<gal::CTextureBase> red = mAPI.Get()->GetManager()->GetTexture(redFile);
    ASSERT_TRUE(blue.Get() != nullptr && red.Get() != nullptr);
    gfxGui gui(mAPI.Get()->GetGui());
    gfxGuiLayer layer = gui.CreateLayer("Hud", false);
    const GVec4<float> screen(0, 0, kSize, kSize), white(1, 1, 1, 1);
    std::vector<gfxGuiSprite> sprites;
    const auto batch = [&](const char* name, const dtl::CRefPtr<gal::CTextureBase>& texture, float x, float y,
                           gfxGuiSpriteBatchObj::EBlendMode mode) {
        gfxGuiSpriteBatchObj made = gui.CreateSpriteBatchObj(name);
        sprites.push_back(made.CreateSprite());
        EXPECT_TRUE(sprites.back().Init(GVec2<float>(x, y), gfxGuiSpriteDesc(galTexture(texture.Get()), 1, 1), screen,
                                        white, GVec2<float>(16, 16)));
        made.SetMode(mode, false);
        made.Add(sprites.back(), false);
        EXPECT_TRUE(layer.AddObj(made));
        return made;
    };
    batch("under", blue, 8, 8, gfxGuiSpriteBatchObj::eBlendAlpha);
    gfxScnCam camera = EyeCamera(GVec3<float>(0, 0, 0), GVec3<float>(0, 0, -1), GVec3<float>(0, 1, 0), 0.8f);
    gfxGuiDebugObj debug = gui.CreateDebugObj("box");
    ASSERT_FALSE(debug.IsEmpty() || camera.IsEmpty());
    debug.Get()->SetCamera(camera.Get());
    debug.DrawBox2D(GVec2<float>(0, 0), GVec2<float>(2, 2), white, white);
    ASSERT_TRUE(layer.AddObj(debug));
    batch("over", red, 16, 16, gfxGuiSpriteBatchObj::eBlendNone);
    ASSERT_TRUE(layer.AddObj(gfxGuiObj(new CDepthClear())));
    batch("last", blue, 40, 40, gfxGuiSpriteBatchObj::eBlendAlpha);

    vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
    const sal::TGLESFunctions* previous = &mLayer->Functions();
    recorder.Start(previous);
    mLayer->SetTable(&recorder.Table());
    std::vector<std::string> calls;
    const std::vector<uint8_t> pixels = RenderToTexture(kSize, GMat4x4<float>::Identity(), GMat3x4<float>::Identity(),
                                                        [&] {
                                                            recorder.Clear();
                                                            EXPECT_TRUE(gui.Render());
                                                            calls = recorder.Calls();
                                                        });
    mLayer->SetTable(previous);
    recorder.Stop();
    debug.Get()->SetCamera(nullptr);

    const auto starts = [](const std::string& call, const char* prefix) { return call.rfind(prefix, 0) == 0; };
    const auto isDraw = [&](const std::string& call) { return starts(call, "DrawElements") || starts(call, "DrawArrays"); };
    size_t clear = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (starts(calls[i], "Clear(")) clear = i;
    }
    ASSERT_LT(clear, calls.size()) << "the depth clear is recorded";
    const std::string blend = "Enable(" + std::to_string(0x0BE2) + ")", noBlend = "Disable(" + std::to_string(0x0BE2) + ")";
    // The calls of a state, the draws and the clear in order, before and after the clear.
    const auto story = [&](size_t from, size_t to) {
        std::vector<std::string> told;
        for (size_t i = from; i < to; ++i) {
            const std::string& c = calls[i];
            if (isDraw(c)) {
                told.push_back("draw");
            } else if (starts(c, "DepthMask") || starts(c, "DepthFunc") || c == blend || c == noBlend) {
                told.push_back(c);
            }
        }
        return told;
    };
    const std::string mask0 = "DepthMask(0)", mask1 = "DepthMask(1)";
    const std::string always = "DepthFunc(" + std::to_string(0x0207) + ")", less = "DepthFunc(" + std::to_string(0x0201) + ")";
    // The debug box's mode differs from the batches' in its depth function
    // alone; the opaque batch's in blending too.
    EXPECT_EQ(story(0, clear), (std::vector<std::string>{mask0, always, blend, "draw", less, "draw", "draw", always,
                                                         noBlend, "draw", mask1, less}))
        << "the GUI's state once for three blocks, the default for the clear";
    EXPECT_EQ(story(clear + 1, calls.size()),
              (std::vector<std::string>{mask0, always, blend, "draw", mask1, less, noBlend}))
        << "the GUI's state once for the last batch, the default after the layer";

    EXPECT_EQ(Rgb(pixels, 20, 20), "255,0,0") << "the opaque batch over the alpha one";
    EXPECT_EQ(Rgb(pixels, 10, 10), "0,0,128") << "half blue over black";
    EXPECT_EQ(Rgb(pixels, 44, 44), "0,0,128") << "the last batch blended";
    sprites.clear();
    gui.RemoveAllLayers();
}

// One layer's run of batches in one block: a batch in display pixels between
// batches in reference pixels gets its own projection, the batch after it
// the reference one again, and a disabled batch draws nothing.
TEST_F(MesaSprite, ARunOfBatchesKeepsEachBatchsProjection) {
    sal::ReferenceResolution::mReferenceWidth = 2 * kSize;
    sal::ReferenceResolution::mReferenceHeight = 2 * kSize;
    const auto texel = [&](const char* name, const char* rgba) {
        const resFileId file = Write(name, std::string("{ .Type Texture2D .SizeX 1 .SizeY 1 .Format R8G8B8A8 .MinFilter "
                                                       "Nearest .MagFilter Nearest .Mips [ [! 4 ") + rgba + " ] ] }");
        return mAPI.Get()->GetManager()->GetTexture(file);
    };
    const dtl::CRefPtr<gal::CTextureBase> blue = texel("blue.qnt", "0000ffff"), red = texel("red.qnt", "ff0000ff");
    ASSERT_TRUE(blue.Get() != nullptr && red.Get() != nullptr);
    gfxGui gui(mAPI.Get()->GetGui());
    gfxGuiLayer layer = gui.CreateLayer("Hud", false);
    const GVec4<float> screen(0, 0, 4 * kSize, 4 * kSize), white(1, 1, 1, 1);
    std::vector<gfxGuiSprite> sprites;
    std::vector<gfxGuiSpriteBatchObj> batches;
    const auto batch = [&](const dtl::CRefPtr<gal::CTextureBase>& texture, float x, float y, float side,
                           bool display) {
        batches.push_back(gui.CreateSpriteBatchObj("batch"));
        gfxGuiSpriteBatchObj& made = batches.back();
        made.SetUseDisplayResolution(display);
        sprites.push_back(made.CreateSprite());
        EXPECT_TRUE(sprites.back().Init(GVec2<float>(x, y), gfxGuiSpriteDesc(galTexture(texture.Get()), 1, 1), screen,
                                        white, GVec2<float>(side, side)));
        made.Add(sprites.back(), false);
        EXPECT_TRUE(layer.AddObj(made));
    };
    batch(blue, 80, 16, 32, false);  // target pixels 40 to 56, 8 to 24
    batch(red, 16, 40, 16, true);    // in reference pixels it would cover 8 to 16, 20 to 28
    batch(red, 80, 80, 32, false);   // disabled
    batch(blue, 16, 96, 32, false);  // 8 to 24, 48 to 64
    gfxGuiObj(batches[2]).Enable(false);
    const std::vector<uint8_t> pixels = RenderToTexture(kSize, GMat4x4<float>::Identity(), GMat3x4<float>::Identity(),
                                                        [&] { EXPECT_TRUE(gui.Render()); });
    int reds = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) reds += pixels[i] == 255 && pixels[i + 2] == 0;
    EXPECT_EQ(Rgb(pixels, 48, 16), "0,0,255") << "the first batch in reference pixels";
    EXPECT_EQ(Rgb(pixels, 12, 24), "0,0,0") << "the display batch is not drawn in reference pixels";
    EXPECT_GT(reds, 0) << "the display batch is drawn";
    EXPECT_EQ(Rgb(pixels, 48, 48), "0,0,0") << "the disabled batch";
    EXPECT_EQ(Rgb(pixels, 10, 60), "0,0,255") << "the batch after the display batch in reference pixels again";
    sprites.clear();
    batches.clear();
    gui.RemoveAllLayers();
}

}  // namespace
