// The game widgets' rectangles and pictures drawn by the real graphics GUI on
// Mesa's OpenGL ES 1.1, against the graphics tests' sprite rasteriser
// (sprite_sheet.py) fed with the sprites the canvas handed to the layer.
// White-noise texels come from the C library's rand reference after srand(1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "VdlExt/gui/CBannerButton.h"
#include "VdlExt/gui/CCheckBox.h"
#include "VdlExt/gui/CFeedbackButton.h"
#include "VdlExt/gui/CIconButton.h"
#include "VdlExt/gui/CRotatingIcon.h"
#include "VdlExt/gui/GameWidgets.h"
#include "gfx/gfxGui.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CanvasTarget.h"
#include "gui/GfxCanvasTarget.h"
#include "krt/io/CFileId.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/time/Clock.h"
#include "sal/display/ReferenceResolution.h"

#include "MesaPrediction.h"
#include "TestPaths.h"
#include "game/util/tests/RandReference.h"

using namespace vdl;

namespace {

constexpr int kSize = 64;
// The rasteriser lives with the graphics tests.
const std::string kSpriteSheet = std::string(VDL_TEST_SOURCE_DIR) + "/../../vdl/src/gfx/tests/fixtures/sprite_sheet.py";

// A batch that forwards to the layer's real batch and keeps what was added
// since its last clear, with the blend mode each sprite was added under.
class TeeBatch : public gui::ISpriteBatch {
public:
    explicit TeeBatch(gui::ISpriteBatch* real) : mReal(real) {}
    void SetMode(int mode, bool flag) override {
        mMode = mode;
        mReal->SetMode(mode, flag);
    }
    bool AddSprite(const gui::TSpriteDraw& sprite) override {
        sprites.push_back({sprite, mMode});
        return mReal->AddSprite(sprite);
    }
    void Clear() override {
        sprites.clear();
        mReal->Clear();
    }
    gui::ISpriteBatch* mReal;
    int mMode = 0;
    std::vector<std::pair<gui::TSpriteDraw, int>> sprites;
};

// The screen layer seen through tee batches, in the layer's draw order.
class TeeLayer : public gui::IGuiLayer {
public:
    explicit TeeLayer(gui::IGuiLayer* real) : mReal(real) {}
    gui::ISpriteBatch* CreateBatch() override {
        mBatches.push_back(std::make_unique<TeeBatch>(mReal->CreateBatch()));
        return mBatches.back().get();
    }
    void ReleaseBatch(gui::ISpriteBatch* batch) override {
        RemoveObj(batch);
        for (auto it = mBatches.begin(); it != mBatches.end(); ++it) {
            if (it->get() != batch) continue;
            mReal->ReleaseBatch((*it)->mReal);
            mBatches.erase(it);
            return;
        }
    }
    void AddObj(gui::ISpriteBatch* batch) override {
        RemoveFromOrder(batch);
        order.push_back(static_cast<TeeBatch*>(batch));
        mReal->AddObj(static_cast<TeeBatch*>(batch)->mReal);
    }
    void RemoveObj(gui::ISpriteBatch* batch) override {
        if (RemoveFromOrder(batch)) mReal->RemoveObj(static_cast<TeeBatch*>(batch)->mReal);
    }
    gui::TSpriteDesc GetPixelSprite() override { return mReal->GetPixelSprite(); }
    std::vector<TeeBatch*> order;

private:
    bool RemoveFromOrder(gui::ISpriteBatch* batch) {
        auto it = std::find(order.begin(), order.end(), batch);
        if (it == order.end()) return false;
        order.erase(it);
        return true;
    }
    gui::IGuiLayer* mReal;
    std::vector<std::unique_ptr<TeeBatch>> mBatches;
};

// Every picture name is the one test texture at 24 x 24.
class OnePicture : public gui::ISpriteSource {
public:
    bool GetSprite(const char*, gui::TSpriteDesc& out) override {
        out = gui::TSpriteDesc();
        out.mTexture = texture;
        out.mWidth = out.mHeight = 24.0f;
        return bool(texture);
    }
    galTexture texture;
};

class GameWidgetMesa : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        // Shader parameters and the sprite batches' statistics, before the
        // graphics library makes its sprite shader.
        ASSERT_TRUE(krt::PropRegistryInit());
        krt::Stats_Init();
        mOnMesa = true;
        gfxtest::GfxScene::SetUp();
        sal::ReferenceResolution::mEnabled = true;
        sal::ReferenceResolution::mReferenceWidth = kSize;
        sal::ReferenceResolution::mReferenceHeight = kSize;
        mSystem = std::make_unique<gui::CGuiSystem>();
        mSystem->Init(mAPI, mRender.get(), &mResManager, &mManager);
        gui::RegisterGameWidgets(*mSystem);
        ASSERT_NE(mSystem->GetScreenLayer(0), nullptr);
        mTee = std::make_unique<TeeLayer>(mSystem->GetScreenLayer(0));
        mSystem->SetScreenLayer(0, mTee.get());
        mSystem->GetContext()->mSprites = &mPicture;
    }
    void TearDown() override {
        mSystem->LoadUI(std::vector<krt::io::CFileId>{}, false);
        mSystem->KillLeaving();
        mSystem.reset();
        mTee.reset();
        mPicture.texture = galTexture();
        sal::ReferenceResolution::mEnabled = false;
        gfxtest::GfxScene::TearDown();
    }

    // The sprites of the texture `texture` in draw order as rasteriser
    // arguments after the 1 x 1 or 2 x 2 texels; other sprites must be
    // blended and fully transparent (empty labels).
    std::string Arguments(const galTexture& texture, const std::string& texels, int side) const {
        std::ostringstream args;
        args << kSize << ' ' << side << ' ' << side << ' ' << texels;
        for (const TeeBatch* batch : mTee->order) {
            for (const auto& entry : batch->sprites) {
                const gui::TSpriteDraw& s = entry.first;
                if (s.mDesc.mTexture.GetConst() != texture.GetConst()) {
                    EXPECT_EQ(entry.second, 1) << "a sprite of another texture is an empty blended label";
                    continue;
                }
                const float clip[4] = {s.mClipped ? s.mClip[0] : 0.0f, s.mClipped ? s.mClip[1] : 0.0f,
                                       s.mClipped ? s.mClip[2] : float(kSize), s.mClipped ? s.mClip[3] : float(kSize)};
                args << ' ' << s.mPosition.x << ' ' << s.mPosition.y << ' ' << s.mDesc.mWidth << ' '
                     << s.mDesc.mHeight << ' ' << s.mScale.x << ' ' << s.mScale.y << ' ' << s.mDesc.mU0 << ' '
                     << s.mDesc.mV0 << ' ' << s.mDesc.mU1 << ' ' << s.mDesc.mV1 << " 0 0 " << clip[0] << ' '
                     << clip[1] << ' ' << clip[2] << ' ' << clip[3] << ' ' << s.mColor.r << ' ' << s.mColor.g << ' '
                     << s.mColor.b << ' ' << s.mColor.a << ' ' << entry.second << " 0 " << s.mDesc.mPivot.x << ' '
                     << s.mDesc.mPivot.y;
            }
        }
        return args.str();
    }
    // Marks unknown ('?') every cell within a pixel of a sprite of `texture`,
    // so that a prediction without those sprites is compared only elsewhere.
    void Mask(std::vector<std::vector<std::string>>& rows, const galTexture& texture) const {
        for (const TeeBatch* batch : mTee->order) {
            for (const auto& entry : batch->sprites) {
                const gui::TSpriteDraw& s = entry.first;
                if (s.mDesc.mTexture.GetConst() != texture.GetConst()) continue;
                const int left = int(s.mPosition.x) - 1, top = int(s.mPosition.y) - 1;
                const int right = int(s.mPosition.x + s.mDesc.mWidth * s.mScale.x) + 1;
                const int bottom = int(s.mPosition.y + s.mDesc.mHeight * s.mScale.y) + 1;
                for (int r = std::max(0, top); r < std::min(int(rows.size()), bottom); ++r) {
                    for (int c = std::max(0, left); c < std::min(int(rows[r].size()), right); ++c) rows[r][c] = "?";
                }
            }
        }
    }
    // A 2 x 2 nearest-filtered texture of the hex texels, made the picture
    // every name stands for.
    void UsePicture(const char* file, const std::string& texels) {
        const resFileId id = Write(file, "{ .Type Texture2D .SizeX 2 .SizeY 2 .Format R8G8B8A8 .MinFilter Nearest "
                                         ".MagFilter Nearest .Mips [ [! 16 " + texels + " ] ] }");
        const dtl::CRefPtr<gal::CTextureBase> texture = mAPI.Get()->GetManager()->GetTexture(id);
        ASSERT_TRUE(texture.Get() != nullptr && texture->GetWidth() == 2u);
        mPicture.texture = galTexture(texture.Get());
    }
    // Loads the compiled screen `name`, redraws `controls` and lets the
    // layouts' canvases hand their batches over.
    void LoadScreen(const std::string& name, std::initializer_list<const char*> controls) {
        const std::string screen = mFolder + name + ".bin";
        std::filesystem::copy_file(std::string(VDLEXT_TEST_SCREENS) + "/" + name + ".bin", screen,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(mSystem->LoadUI(krt::io::CFileId(screen.c_str())));
        mSystem->OnRender();
        for (const char* control : controls) {
            gui::CControl* found = mSystem->FindControl(gui::CGuiSystem::TStr(control));
            ASSERT_NE(found, nullptr) << control;
            found->Update();
        }
        mSystem->OnRender();
    }
    // Compares `pixels` with the rasteriser's picture of the sprites of
    // `texture` (texels as its arguments), away from the sprites of `other`;
    // the distinct colours compared go to `colours`.
    void ExpectPrediction(const std::vector<uint8_t>& pixels, const galTexture& texture, const std::string& texels,
                          int side, const galTexture& other, std::vector<std::string>& colours) {
        auto rows = gfxtest::PredictCellsFrom(kSpriteSheet, Arguments(texture, texels, side));
        ASSERT_EQ(rows.size(), size_t(kSize)) << "the prediction ran";
        Mask(rows, other);
        int compared = 0;
        colours.clear();
        EXPECT_EQ(0, gfxtest::ComparePrediction(rows, pixels, kSize, 2, compared, &colours)) << "of " << compared;
    }
    std::vector<uint8_t> Render() {
        gfxGui gui(mAPI.Get()->GetGui());
        return RenderToTexture(kSize, GMat4x4<float>::Identity(), GMat3x4<float>::Identity(),
                               [&] { EXPECT_TRUE(gui.Render()); });
    }

    gui::CGameDataManager mManager;
    std::unique_ptr<gui::CGuiSystem> mSystem;
    std::unique_ptr<TeeLayer> mTee;
    OnePicture mPicture;
};

}  // namespace

TEST_F(GameWidgetMesa, FeedbackFrameAndCheckBoxPicturesMatchTheRasteriser) {
    const std::string texels = "ff0000ff 00ff00ff 0000ffff ffffff80";
    UsePicture("box.qnt", texels);
    LoadScreen("mesa", {"frame", "box"});
    const gui::TSpriteDesc pixel = mTee->GetPixelSprite();
    ASSERT_TRUE(pixel.mTexture) << "the white pixel of rectangles";
    const std::vector<uint8_t> pixels = Render();
    std::vector<std::string> colours;
    // Rectangles: the frame's four strips and its fill, blended over black;
    // the check box's pictures lie over the frame.
    ExpectPrediction(pixels, pixel.mTexture, "ffffffff", 1, mPicture.texture, colours);
    EXPECT_GE(colours.size(), 2u) << "frame and fill show";
    // Pictures: both box pictures at half alpha, one over the other.
    ExpectPrediction(pixels, mPicture.texture, texels, 2, pixel.mTexture, colours);
    EXPECT_GE(colours.size(), 4u) << "the four texels show, tinted";
}

TEST_F(GameWidgetMesa, StaticRectSliderBarAndStepMarksMatchTheRasteriser) {
    const std::string texels = "ff00ffff 00ffffff ffff00ff 80808080";
    UsePicture("dot.qnt", texels);
    LoadScreen("mesa_rects", {"panel", "bar", "steps"});
    const gui::TSpriteDesc pixel = mTee->GetPixelSprite();
    ASSERT_TRUE(pixel.mTexture);
    const std::vector<uint8_t> pixels = Render();
    std::vector<std::string> colours;
    // The backdrop's bands and fill, the bar's frame, track and thumb.
    ExpectPrediction(pixels, pixel.mTexture, "ffffffff", 1, mPicture.texture, colours);
    EXPECT_GE(colours.size(), 4u) << "border, fill, track and thumb show";
    // The two step marks, 24 px wide and 4 apart, centred.
    ExpectPrediction(pixels, mPicture.texture, texels, 2, pixel.mTexture, colours);
    EXPECT_GE(colours.size(), 2u) << "the texels show: " << ::testing::PrintToString(colours);
}

TEST_F(GameWidgetMesa, BannerAndIconButtonPicturesMatchTheRasteriser) {
    const std::string texels = "ff0000ff 00ff00ff 0000ffff ffffff80";
    UsePicture("banner.qnt", texels);
    // The banner covers the texture's left half: 40 x 16 units of which the
    // drawn picture is 20 x 16, the red and blue texels only.
    gfxGuiSpriteDesc banner(mPicture.texture, 40.0f, 16.0f);
    banner.mU1 = 0.5f;
    gui::gBannerSprite = banner;
    gui::gBannerReset = true;
    LoadScreen("mesa_banner", {});
    auto* shown = dynamic_cast<gui::CBannerButton*>(mSystem->FindControl(gui::CGuiSystem::TStr("banner")));
    auto* icon = dynamic_cast<gui::CIconButton*>(mSystem->FindControl(gui::CGuiSystem::TStr("icon")));
    ASSERT_TRUE(shown != nullptr && icon != nullptr);
    shown->Update();  // the first tick starts the show
    shown->SetTime(5.0f);
    shown->Update();  // a tick later, fully in, and drawn
    icon->Update();
    mSystem->OnRender();  // the layouts' canvases hand their batches over
    const std::vector<uint8_t> pixels = Render();
    gui::gBannerSprite = gfxGuiSpriteDesc();
    gui::gBannerReset = true;
    EXPECT_FLOAT_EQ(shown->GetLeft(), 44.0f) << "the drawn half-width ends at the screen's right edge";

    int compared = 0;
    std::vector<std::string> colours;
    const auto rows = gfxtest::PredictCellsFrom(kSpriteSheet, Arguments(mPicture.texture, texels, 2));
    ASSERT_EQ(rows.size(), size_t(kSize)) << "the prediction ran";
    EXPECT_EQ(0, gfxtest::ComparePrediction(rows, pixels, kSize, 2, compared, &colours)) << "of " << compared;
    // The rasteriser draws the banner's texture only up to the covered
    // fraction, so its green and white texels showing would differ.
    EXPECT_GE(colours.size(), 5u) << "the icon's four tinted texels and the banner's yellow-tinted half show";
}

namespace {

uint64_t gSpinClockNs = 0;
uint64_t SpinClock() { return gSpinClockNs; }

}  // namespace

TEST_F(GameWidgetMesa, RotatingIconAndWhiteNoiseTilesMatchTheRasteriser) {
    const std::string texels[4] = {"ff0000ff", "00ff00ff", "0000ffff", "ffff00ff"};
    UsePicture("star.qnt", texels[0] + " " + texels[1] + " " + texels[2] + " " + texels[3]);
    // A hand clock from the start: 200 ms after loading, at speed 1, the icon
    // has turned by 0.6 rad.
    krt::time::SetClockSource(&SpinClock);
    gSpinClockNs = 1000000000u;
    krt::time::GetCurrentMili();
    // The noise texture is made from rand() when the widget starts.
    std::srand(1);
    LoadScreen("mesa_spin", {});
    auto* spin = dynamic_cast<gui::CRotatingIcon*>(mSystem->FindControl(gui::CGuiSystem::TStr("spin")));
    gui::CControl* noise = mSystem->FindControl(gui::CGuiSystem::TStr("noise"));
    ASSERT_TRUE(spin != nullptr && noise != nullptr);
    gSpinClockNs += 200000000u;
    spin->OnTick();
    krt::time::SetClockSource(nullptr);
    ASSERT_FLOAT_EQ(spin->GetAngle(), 0.6f);
    spin->Update();
    noise->Update();
    mSystem->OnRender();
    const std::vector<uint8_t> pixels = Render();

    // Every sprite in draw order: the noise tiles, then the turned picture.
    std::vector<std::pair<const gui::TSpriteDraw*, int>> sprites;
    std::vector<const gui::TSpriteDraw*> tiles;
    for (const TeeBatch* batch : mTee->order) {
        for (const auto& entry : batch->sprites) {
            ASSERT_TRUE(entry.first.mDesc.mTexture) << "no rectangles here";
            sprites.push_back({&entry.first, entry.second});
            if (entry.first.mDesc.mTexture.GetConst() != mPicture.texture.GetConst()) tiles.push_back(&entry.first);
        }
    }
    ASSERT_EQ(sprites.size(), 3u) << "the picture and two 32 x 32 tiles covering 64 x 32";
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_FLOAT_EQ(sprites[2].first->mAngle, 0.6f) << "the picture last, turned";

    // One texture for the rasteriser: each tile's 32 x 32 grey levels from the
    // reference texture, side by side, then the picture's 2 x 2 texels.
    const std::vector<std::string> reference = randreference::Run("noise");
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(reference[0].rfind("grey ", 0), 0u);
    const std::string grey = reference[0].substr(5);
    ASSERT_EQ(grey.size(), size_t(512 * 512 * 2));
    const int count = int(tiles.size()), width = 32 * count + 2;
    std::vector<std::string> composite(size_t(width * 32), "000000ff");
    for (int t = 0; t < count; ++t) {
        const int left = int(tiles[t]->mDesc.mU0 * 512.0f + 0.5f), top = int(tiles[t]->mDesc.mV0 * 512.0f + 0.5f);
        ASSERT_TRUE(left % 32 == 0 && top % 32 == 0 && tiles[t]->mDesc.mWidth == 32.0f) << "a whole tile";
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const std::string v = grey.substr(size_t((top + y) * 512 + left + x) * 2, 2);
                composite[size_t(y * width + t * 32 + x)] = v + v + v + "ff";
            }
        }
    }
    for (int k = 0; k < 4; ++k) composite[size_t((k / 2) * width + 32 * count + k % 2)] = texels[k];
    std::ostringstream args;
    args << kSize << ' ' << width << " 32";
    for (const std::string& texel : composite) args << ' ' << texel;
    int tile = 0;
    for (const auto& entry : sprites) {
        const gui::TSpriteDraw& s = *entry.first;
        const bool picture = s.mDesc.mTexture.GetConst() == mPicture.texture.GetConst();
        const float u0 = picture ? float(32 * count) : float(32 * tile);
        const float u1 = u0 + (picture ? 2.0f : 32.0f);
        const float v1 = picture ? 2.0f : 32.0f;
        tile += picture ? 0 : 1;
        const float clip[4] = {s.mClipped ? s.mClip[0] : 0.0f, s.mClipped ? s.mClip[1] : 0.0f,
                               s.mClipped ? s.mClip[2] : float(kSize), s.mClipped ? s.mClip[3] : float(kSize)};
        args << ' ' << s.mPosition.x << ' ' << s.mPosition.y << ' ' << s.mDesc.mWidth << ' ' << s.mDesc.mHeight << ' '
             << s.mScale.x << ' ' << s.mScale.y << ' ' << u0 / float(width) << " 0 " << u1 / float(width) << ' '
             << v1 / 32.0f << " 0 0 " << clip[0] << ' ' << clip[1] << ' ' << clip[2] << ' ' << clip[3] << ' '
             << s.mColor.r << ' ' << s.mColor.g << ' ' << s.mColor.b << ' ' << s.mColor.a << ' ' << entry.second
             << ' ' << s.mAngle << ' ' << s.mDesc.mPivot.x << ' ' << s.mDesc.mPivot.y;
    }
    const auto rows = gfxtest::PredictCellsFrom(kSpriteSheet, args.str());
    ASSERT_EQ(rows.size(), size_t(kSize)) << "the prediction ran";
    int compared = 0;
    std::vector<std::string> colours;
    EXPECT_EQ(0, gfxtest::ComparePrediction(rows, pixels, kSize, 2, compared, &colours)) << "of " << compared;
    int shown = 0;
    for (const std::string& texel : texels) {
        shown += std::find(colours.begin(), colours.end(), texel.substr(0, 6)) != colours.end();
    }
    EXPECT_EQ(shown, 4) << "the picture's four texels show, turned";
    EXPECT_GE(colours.size(), 4u + 50u) << "and many grey levels of the noise";
}
