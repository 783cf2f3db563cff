// The GUI system on the scene library's GUI over Mesa: the layers it makes
// and their order, and canvas draws landing as sprites of real sprite
// batches in the screen layers.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define VDL_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VDL_LEAK_CHECKER 1
#endif
#endif
#ifndef VDL_LEAK_CHECKER
#define VDL_LEAK_CHECKER 0
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FontFixture.h"
#include "GuiResFixture.h"
#include "MesaTextureFixture.h"
#include "gfx/CAPI.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CFontManager.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CTextGen.h"
#include "gui/CTranslate.h"
#include "gui/CTextProvider.h"
#include "gui/GfxCanvasTarget.h"
#include "gui/CLayout.h"
#include "gui/CPicture.h"
#include "krt/io/CFileId.h"
#include "krt/mem/Mem.h"
#include "krt/time/Clock.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "res/EditRes.h"
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "TestPaths.h"
#include "sal/display/ReferenceResolution.h"
#include "vdltest/RenderTarget.h"

using vdl::GVec2;
using vdl::gal::TColor;
using vdl::gui::CCanvas;
using vdl::gui::CGuiSystem;

namespace {

class GfxGuiWorld : public testing::Test {
protected:
    void SetUp() override {
        // Shader parameters and the draw statistics of the sprite batches.
        ASSERT_TRUE(vdl::krt::PropRegistryInit());
        vdl::krt::Stats_Init();
        mRender = guitest::OpenMesaRenderAPI();
        ASSERT_TRUE(mRender) << "a render API over a surfaceless OpenGL ES 1.1 context from Mesa";
        mResources.Init();
        mResources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                              new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        mAPI = vdl::gfxAPI::Create(mRender.get(), &mResources);
        ASSERT_FALSE(mAPI.IsEmpty());
        mGui = vdl::gfxGui(mAPI.Get()->GetGui());
    }
    void TearDown() override {
        vdl::krt::time::SetClockSource(nullptr);
        mSystem.reset();
        if (mPackage != nullptr) {
            vdl::sal::ReferenceResolution::mEnabled = false;
            vdltest::UnmountContentPackage(mPackage);
        }
        mGui.RemoveAllLayers();
        mGui = vdl::gfxGui();
        mAPI = vdl::gfxAPI();
        mResources.Done();
        guitest::CloseMesaRenderAPI(mRender);
    }
    void Start() {
        mSystem = std::make_unique<CGuiSystem>();
        ASSERT_TRUE(mSystem->Init(mAPI, mRender.get(), &mResources, nullptr));
    }
    // Mounts core.pak and makes width x height the reference size (one unit
    // a pixel of a target that size) until the test ends.
    bool MountPackage(int width, int height) {
        mPackage = vdltest::MountContentPackage(VDL_CONTENT_DIR);
        vdl::sal::ReferenceResolution::mEnabled = true;
        vdl::sal::ReferenceResolution::mReferenceWidth = width;
        vdl::sal::ReferenceResolution::mReferenceHeight = height;
        return mPackage != nullptr;
    }
    // The graphics GUI's layers drawn into a width x height target over the
    // GUI system's clear colour when a screen asks for one, else black.
    std::vector<uint8_t> RenderGui(int width, int height) {
        vdl::gfxGui gui = mGui;
        return vdltest::RenderToTarget(*mRender, width, height, vdl::GMat4x4<float>::Identity(),
                                       vdl::GMat3x4<float>::Identity(), [&] {
                                           if (mSystem->IsClearActive()) {
                                               mRender->GetMainTarget()->Clear(
                                                   mSystem->GetClearColor(), 1.0f, 0,
                                                   vdl::gal::CRenderTargetBase::CLEAR_COLOR);
                                           }
                                           EXPECT_TRUE(gui.Render());
                                       });
    }
    // Frames of the GUI's own steps on a hand clock of 16 ms per frame:
    // update, render, then the resize to the reference size.
    void RunFrames(int count) {
        vdl::krt::time::SetClockSource(&HandClock);
        for (int frame = 0; frame < count; ++frame) {
            sClockMs += 16;
            mSystem->Update();
            mSystem->OnRender();
            mSystem->PreRender();
        }
    }
    static uint64_t HandClock() { return sClockMs * 1000000u; }
    static inline uint64_t sClockMs = 5000;

    std::vector<std::string> LayerNames() const {
        std::vector<std::string> names;
        // Layer names are case-insensitive shared strings: compared lower-cased.
        for (uint32_t i = 0; i < mGui.GetNumLayers(); ++i) {
            std::string name = mGui.GetLayerByIdx(i).GetName().GetText();
            for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
            names.push_back(name);
        }
        return names;
    }
    // The sprite batches of a layer, bottom first.
    static std::vector<vdl::gfx::CGuiSpriteBatchObj*> Batches(const vdl::gfxGuiLayer& layer) {
        std::vector<vdl::gfx::CGuiSpriteBatchObj*> batches;
        for (uint32_t i = 0; i < layer.GetNumObject(); ++i) {
            batches.push_back(dynamic_cast<vdl::gfx::CGuiSpriteBatchObj*>(layer.GetObjectByIdx(i).Get()));
        }
        return batches;
    }
    // Bounding box (left, top, right, bottom) of the batch's first sprite.
    static std::vector<float> Box(const vdl::gfx::CGuiSpriteBatchObj* batch, uint32_t sprite = 0) {
        const auto& v = batch->GetVertices();
        if (v.size() < 4 * (sprite + 1)) return {};
        float l = v[4 * sprite].mPosition.x, t = v[4 * sprite].mPosition.y, r = l, b = t;
        for (uint32_t i = 4 * sprite; i < 4 * sprite + 4; ++i) {
            l = std::min(l, v[i].mPosition.x);
            r = std::max(r, v[i].mPosition.x);
            t = std::min(t, v[i].mPosition.y);
            b = std::max(b, v[i].mPosition.y);
        }
        // Sizes pass through the sprites' fixed-point products: 1/64 unit is
        // far below their error and far above a misplaced pixel.
        auto snap = [](float value) { return std::round(value * 64.0f) / 64.0f; };
        return {snap(l), snap(t), snap(r), snap(b)};
    }

    // Registers as font 0 a fixed-metric font of solid 5 x 7 letters with an
    // advance of 6; returns the folder holding it, empty on failure.
    std::string AddTestFont() {
        const std::string folder = "/tmp/vdlguicanvas-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder);
        guitest::FontSpec spec;
        spec.height = 10;
        spec.ascender = 9;
        spec.descender = 2;
        for (char c = 'a'; c <= 'z'; ++c) spec.glyphs.push_back(guitest::Solid(uint16_t(c), 5, 7, 0, 7, 6));
        vdl::res::EditRes edit(vdl::res::Dict{});
        spec.Write(edit);
        vdl::res::CUnmanagedRes font;
        const vdl::resFileId file((folder + "f.font").c_str());
        if (!edit.Binarize(font) || !vdl::res::SaveRes(file, font, vdl::res::eCompressionNone, true) ||
            !mSystem->GetFontManager()->AddFont(0, file)) {
            ADD_FAILURE() << "the test font";
            return {};
        }
        return folder;
    }

    std::unique_ptr<vdl::gal::CRenderAPI> mRender;
    vdl::res::CResManager mResources;
    vdl::gfxAPI mAPI;
    vdl::gfxGui mGui;
    std::unique_ptr<CGuiSystem> mSystem;
    vdl::krt::io::IFileSystem* mPackage = nullptr;
};

std::vector<std::string> Numbered(std::vector<std::string> names) {
    for (int i = 1; i <= 16; ++i) names.push_back(std::to_string(i));
    return names;
}

}  // namespace

TEST_F(GfxGuiWorld, InitMakesTheLayersAboveExistingOnesAndTheModesReorderThem) {
    mGui.CreateLayer(vdl::gfxGuiLayer::TName("Level"), false);
    mGui.CreateLayer(vdl::gfxGuiLayer::TName("GfxScene"), false);
    mGui.CreateLayer(vdl::gfxGuiLayer::TName("HUD"), false);  // reused, not doubled
    Start();
    EXPECT_EQ(LayerNames(), Numbered({"level", "hud", "background", "0", "gfxscene"}))
        << "Background and 0 on top, GfxScene sent above them, an existing HUD kept where it is, then 1 to 16";

    mSystem->SetLayersGameMode();
    EXPECT_EQ(LayerNames(), Numbered({"level", "gfxscene", "background", "0", "hud"})) << "game mode";
    mSystem->SetLayersGuiMode();
    EXPECT_EQ(LayerNames(), Numbered({"level", "background", "0", "gfxscene", "hud"})) << "GUI mode";

    EXPECT_FALSE(mSystem->GetLayer("HUD").IsEmpty());
    EXPECT_TRUE(mSystem->GetLayer("17").IsEmpty()) << "no layer of that name";
    for (int32_t i = 0; i < CGuiSystem::kScreenLayers; ++i) {
        EXPECT_EQ(mSystem->GetScreenLayer(i), mSystem->GetCanvasLayer(std::to_string(i).c_str())) << i;
        EXPECT_NE(mSystem->GetScreenLayer(i), nullptr) << i;
    }
    EXPECT_EQ(mSystem->GetGfxGui()->Get(), mGui.Get());
    EXPECT_NE(mSystem->GetContext()->mTextProvider, nullptr);
    EXPECT_EQ(mSystem->GetContext()->mTextProvider->GetFontManager(), mSystem->GetFontManager());
    EXPECT_EQ(mSystem->GetAssetManager()->GetGfxManager(), mAPI.Get()->GetManager());

    // An empty graphics handle makes no layers but keeps the services.
    CGuiSystem bare;
    EXPECT_TRUE(bare.Init(vdl::gfxAPI(), nullptr, &mResources, nullptr));
    EXPECT_EQ(bare.GetScreenLayer(0), nullptr);
    EXPECT_NE(bare.GetFontManager(), nullptr);
    EXPECT_EQ(bare.CreateCanvas("0")->GetLayer(), nullptr) << "a canvas on no layer";
}

TEST_F(GfxGuiWorld, CanvasDrawsBecomeSnappedClippedSpritesOfTheLayersBatches) {
    Start();
    CCanvas* canvas = mSystem->CreateCanvas("3");
    ASSERT_NE(canvas, nullptr);
    const vdl::gfxGuiLayer layer = mSystem->GetLayer("3");
    const TColor colour(1.0f, 0.5f, 0.25f, 1.0f);

    canvas->EnterSection(GVec2<float>(100.9f, 50.5f), GVec2<float>(0, 0), GVec2<float>(19, 9));
    canvas->DrawRect(10.7f, 5.2f, 4, 3, colour);    // inside
    canvas->DrawRect(15.0f, 7.0f, 10, 10, colour);  // cut at the clip (x < 120, y < 60)
    canvas->DrawRect(40.0f, 0.0f, 4, 3, colour);    // wholly outside: no sprite
    canvas->LeaveSection();
    canvas->SetBlendMode(vdl::gui::BLEND_OPAQUE);
    canvas->DrawRect(1, 2, 8, 8, colour);
    canvas->OnRender();

    const auto batches = Batches(layer);
    ASSERT_EQ(batches.size(), 2u) << "the section's batch, then the top canvas's";
    ASSERT_NE(batches[0], nullptr);
    ASSERT_NE(batches[1], nullptr);
    EXPECT_EQ(batches[0]->GetDrawCount(), 2u) << "the outside rectangle was not added";
    EXPECT_EQ(Box(batches[0], 0), (std::vector<float>{110, 55, 114, 58})) << "snapped to whole units";
    EXPECT_EQ(Box(batches[0], 1), (std::vector<float>{115, 57, 120, 60})) << "cut to the clip";
    EXPECT_EQ(Box(batches[1], 0), (std::vector<float>{1, 2, 9, 10}));
    const auto& vertex = batches[0]->GetVertices()[0];
    EXPECT_EQ((std::vector<int>{vertex.mColor[0], vertex.mColor[1], vertex.mColor[2], vertex.mColor[3]}),
              (std::vector<int>{255, 127, 63, 255}))
        << "the colour reaches the vertices";

    // A turned picture carries no clip: it keeps its whole size.
    canvas->Clear();
    ASSERT_TRUE(Batches(layer).empty()) << "two components: all go";
    const vdl::galTexture pixel = mSystem->GetAssetManager()->GetPixelTexture(mSystem->GetContext());
    ASSERT_TRUE(pixel);
    vdl::gui::TSpriteDesc desc = vdl::gui::FromGfxSpriteDesc(vdl::gfxGuiSpriteDesc(pixel, 1.0f, 1.0f));
    canvas->EnterSection(GVec2<float>(0, 0), GVec2<float>(0, 0), GVec2<float>(3, 3));
    canvas->DrawSprite(2, 2, desc, 20, 10, colour, 3.14159265f);
    canvas->LeaveSection();
    const auto turned = Batches(layer);
    ASSERT_EQ(turned.size(), 1u);
    const std::vector<float> box = Box(turned[0]);
    ASSERT_EQ(box.size(), 4u);
    EXPECT_NEAR(box[2] - box[0], 20.0f, 1e-3f) << "unclipped width";
    EXPECT_NEAR(box[3] - box[1], 10.0f, 1e-3f) << "unclipped height";
    mSystem->FreeCanvas(canvas);
    EXPECT_TRUE(Batches(layer).empty()) << "a freed canvas leaves nothing in the layer";
}

TEST_F(GfxGuiWorld, SteadyRedrawsReuseTheBatchAndItsSprites) {
    Start();
    CCanvas* canvas = mSystem->CreateCanvas("0");
    const vdl::gfxGuiLayer layer = mSystem->GetLayer("0");
    CCanvas* section = canvas->EnterSection();
    canvas->DrawRect(0, 0, 4, 4, TColor(1, 1, 1, 1));
    canvas->LeaveSection();
    canvas->OnRender();
    const auto first = Batches(layer);
    ASSERT_EQ(first.size(), 1u);
    const size_t vertices = first[0]->GetVertices().size();
    const uint32_t canvases = mSystem->GetCanvasesMade();
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(canvas->EnterSection(), section) << "frame " << frame << ": the same section";
        canvas->Clear();
        canvas->DrawRect(float(frame), 0, 4, 4, TColor(1, 1, 1, 1));
        canvas->LeaveSection();
        canvas->OnRender();
        EXPECT_EQ(Batches(layer), first) << "frame " << frame << ": the same batch, still in the layer";
        EXPECT_EQ(first[0]->GetVertices().size(), vertices) << "frame " << frame << ": the sprite is reused";
    }
    EXPECT_EQ(mSystem->GetCanvasesMade(), canvases) << "no new canvases";
    mSystem->FreeCanvas(canvas);
}


TEST_F(GfxGuiWorld, CanvasTextIsOneBlendedSpriteShiftedByItsAlignment) {
    Start();
    // The fixed-metric font: letters 5 x 7, advance 6, so "abc" is 17 x 8.
    const std::string folder = AddTestFont();
    ASSERT_FALSE(folder.empty());

    struct Case {
        vdl::gui::ETextAlignment alignment;
        float left;  // section origin 100 + x 60 - offset
    } cases[] = {{vdl::gui::eTextAlignLeft, 160}, {vdl::gui::eTextAlignCenter, 152}, {vdl::gui::eTextAlignRight, 143}};
    const vdl::gfxGuiLayer layer = mSystem->GetLayer("1");
    for (const Case& c : cases) {
        CCanvas* canvas = mSystem->CreateCanvas("1");
        canvas->EnterSection(GVec2<float>(100, 50), GVec2<float>(0, 0), GVec2<float>(199, 39));
        canvas->SetBlendMode(vdl::gui::BLEND_OPAQUE);
        GVec2<float> size(0, 0);
        canvas->DrawText(60, 10, "abc", TColor(1, 1, 1, 1), 0, c.alignment, vdl::gui::eTextEffectNone, &size);
        canvas->LeaveSection();
        EXPECT_EQ(size, GVec2<float>(17, 8)) << "alignment " << c.alignment;
        const auto batches = Batches(layer);
        ASSERT_EQ(batches.size(), 1u);
        ASSERT_EQ(batches[0]->GetDrawCount(), 1u) << "one text sprite";
        EXPECT_EQ(Box(batches[0]), (std::vector<float>{c.left, 60, c.left + 32, 76}))
            << "alignment " << c.alignment << ": the whole 32 x 16 text texture, shifted by the alignment";
        mSystem->FreeCanvas(canvas);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

namespace {

// An RGBA image, top row first.
struct TImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// A text file of the content sources ("iphone/" + relative); empty when missing.
std::string ContentSource(const std::string& relative) {
    std::ifstream in(std::string(VDL_CONTENT_SOURCE_DIR) + "/iphone/" + relative);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The texture's text resource decoded on its own: the sizes and the hex
// texels of level 0 (top row first).
TImage TextureSource(const std::string& relative) {
    const std::string text = ContentSource(relative);
    TImage image;
    auto number = [&](const char* key) {
        const size_t at = text.find(key);
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::strlen(key));
    };
    image.width = number(".SizeX ");
    image.height = number(".SizeY ");
    const size_t begin = text.find("[! 4 ");
    const size_t end = text.find(" ]", begin);
    if (begin == std::string::npos || end == std::string::npos) return {};
    const std::string hex = text.substr(begin + 5, end - begin - 5);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        image.rgba.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    if (image.rgba.size() != size_t(image.width) * image.height * 4) return {};
    return image;
}

// Plain source-over composition of sprites, RGB in doubles, top row first,
// over a background colour. A pixel whose centre falls on the edge between
// two texels may show either: the composition keeps the lowest and the
// highest value each channel can take.
class TComposer {
public:
    TComposer(int width, int height, const TColor& background = TColor(0, 0, 0, 1))
        : mWidth(width), mHeight(height), mLow(size_t(width) * height * 3) {
        for (size_t i = 0; i < mLow.size(); i += 3) {
            mLow[i] = background.r * 255.0;
            mLow[i + 1] = background.g * 255.0;
            mLow[i + 2] = background.b * 255.0;
        }
        mHigh = mLow;
    }
    explicit TComposer(int size) : TComposer(size, size) {}
    // The sub-rectangle [u0, u1) x [v0, v1) of `image` (texels), nearest,
    // over the box at (x, y) of w x h pixels, modulated by `colour`; turned
    // half a turn when `half` is set.
    void Draw(const TImage& image, int x, int y, int w, int h, const TColor& colour, bool blend, double u0 = 0,
              double v0 = 0, double u1 = 1, double v1 = 1, bool half = false) {
        // The texel a coordinate samples, and the one before it when the
        // coordinate lies on their edge.
        auto texels = [](double at, int size, int (&out)[2]) {
            const int texel = std::min(size - 1, int(at));
            out[0] = texel;
            out[1] = texel > 0 && std::abs(at - std::round(at)) < 1e-9 ? texel - 1 : texel;
        };
        for (int py = std::max(0, y); py < std::min(mHeight, y + h); ++py) {
            for (int px = std::max(0, x); px < std::min(mWidth, x + w); ++px) {
                double fx = (px - x + 0.5) / w, fy = (py - y + 0.5) / h;
                if (half) fx = 1.0 - fx, fy = 1.0 - fy;
                int tx[2], ty[2];
                texels((u0 + fx * (u1 - u0)) * image.width, image.width, tx);
                texels((v0 + fy * (v1 - v0)) * image.height, image.height, ty);
                const double tint[3] = {colour.r, colour.g, colour.b};
                const size_t at = (size_t(py) * mWidth + px) * 3;
                double low[3] = {1e9, 1e9, 1e9}, high[3] = {-1e9, -1e9, -1e9};
                for (int i = 0; i < 4; ++i) {
                    const uint8_t* t = image.At(tx[i & 1], ty[i >> 1]);
                    const double alpha = blend ? t[3] / 255.0 * colour.a : 1.0;
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], t[c] * tint[c] * alpha + mLow[at + c] * (1.0 - alpha));
                        high[c] = std::max(high[c], t[c] * tint[c] * alpha + mHigh[at + c] * (1.0 - alpha));
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    mLow[at + c] = low[c];
                    mHigh[at + c] = high[c];
                }
            }
        }
    }
    // Pixels differing by more than `tolerance` in a channel from what the
    // composition allows, in the read-back (bottom row first); the first few
    // are logged.
    int Compare(const std::vector<uint8_t>& pixels, int tolerance) const {
        return Compare(pixels, tolerance, 0, 0, mWidth, mHeight);
    }
    // The same within [left, right) x [top, bottom).
    int Compare(const std::vector<uint8_t>& pixels, int tolerance, int left, int top, int right, int bottom) const {
        if (pixels.size() != size_t(mWidth) * mHeight * 4) {
            ADD_FAILURE() << "a read-back of " << mWidth << " x " << mHeight;
            return mWidth * mHeight;
        }
        int bad = 0;
        for (int y = std::max(0, top); y < std::min(mHeight, bottom); ++y) {
            for (int x = std::max(0, left); x < std::min(mWidth, right); ++x) {
                const uint8_t* got = &pixels[(size_t(mHeight - 1 - y) * mWidth + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    const size_t at = (size_t(y) * mWidth + x) * 3 + c;
                    if (got[c] < mLow[at] - tolerance || got[c] > mHigh[at] + tolerance) {
                        if (bad < 8) {
                            ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << ": " << int(got[c])
                                          << " against " << mLow[at]
                                          << (mHigh[at] != mLow[at] ? " to " + std::to_string(mHigh[at]) : "");
                        }
                        ++bad;
                        break;
                    }
                }
            }
        }
        return bad;
    }

private:
    int mWidth, mHeight;
    std::vector<double> mLow, mHigh;
};

// A picture as a screen's text describes it (design units; absent keys
// keep the picture's documented defaults).
struct TPictureText {
    std::string name, file;
    int x = 0, y = 0, width = 0, height = 0;
    double red = 255, green = 255, blue = 255, alpha = 1, angle = 0;
    bool blend = false, keepAspect = false;
    double subX = 0, subY = 0, subWidth = 0, subHeight = 0;
};
struct TScreenText {
    std::vector<TPictureText> pictures;  // in the layout's order
    bool clear = false;
    TColor clearColour{0, 0, 0, 1};
};

// Reads the pictures of a screen's resource text with its own small reader:
// words, quoted names and brackets, "//" comments skipped. Only the keys at
// the top of each layout entry count; nested dictionaries and lists (entry
// and exit values, animations) are skipped whole.
TScreenText ReadScreenText(const std::string& text) {
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '{' || c == '}' || c == '[' || c == ']') {
            words.emplace_back(1, c);
            ++i;
        } else if (c == '\'') {
            const size_t close = text.find('\'', i + 1);
            words.push_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
                   std::string("{}[]").find(text[end]) == std::string::npos) {
                ++end;
            }
            words.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    // The index past the bracket group starting at `at`.
    auto skip = [&](size_t at) {
        int depth = 0;
        do {
            if (words[at] == "{" || words[at] == "[") ++depth;
            if (words[at] == "}" || words[at] == "]") --depth;
            ++at;
        } while (depth > 0 && at < words.size());
        return at;
    };
    TScreenText screen;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == ".clear_color" && i + 4 < words.size() && words[i + 1] == "[") {
            screen.clear = true;
            screen.clearColour = TColor(std::stof(words[i + 2]) / 255.0f, std::stof(words[i + 3]) / 255.0f,
                                        std::stof(words[i + 4]) / 255.0f, 1.0f);
        }
        if (words[i] != ".layout" || words[i + 1] != "[") continue;
        for (size_t at = i + 2; at < words.size() && words[at] == "{";) {
            const size_t end = skip(at);
            TPictureText picture;
            bool isPicture = false;
            for (size_t k = at + 1; k + 1 < end - 1;) {
                const std::string& key = words[k];
                const std::string& value = words[k + 1];
                if (value == "{" || value == "[") {
                    k = skip(k + 1);
                    continue;
                }
                auto real = [&] { return std::atof(value.c_str()); };
                if (key == ".type") isPicture = value == "picture";
                if (key == ".name") picture.name = value;
                if (key == ".file") picture.file = value;
                if (key == ".x") picture.x = std::atoi(value.c_str());
                if (key == ".y") picture.y = std::atoi(value.c_str());
                if (key == ".width") picture.width = std::atoi(value.c_str());
                if (key == ".height") picture.height = std::atoi(value.c_str());
                if (key == ".color_r") picture.red = real();
                if (key == ".color_g") picture.green = real();
                if (key == ".color_b") picture.blue = real();
                if (key == ".alpha") picture.alpha = real();
                if (key == ".angle") picture.angle = real();
                if (key == ".alphablend") picture.blend = value == "true";
                if (key == ".mantainaspectratio") picture.keepAspect = value == "true";
                if (key == ".subrect_x") picture.subX = real();
                if (key == ".subrect_y") picture.subY = real();
                if (key == ".subrect_width") picture.subWidth = real();
                if (key == ".subrect_height") picture.subHeight = real();
                k += 2;
            }
            if (isPicture) screen.pictures.push_back(picture);
            at = end;
        }
    }
    return screen;
}

// Composes a screen's pictures at their design places by the picture rules:
// the sub-rectangle (when both its sizes are above 0) is the image; kept
// aspect scales it by the smaller of the box's ratios and centres it; the
// tint is the colour over 255 with the alpha; half a turn flips it in place.
// Rotations other than none and half a turn are not composed.
void ComposeScreen(TComposer& want, const TScreenText& screen) {
    for (const TPictureText& picture : screen.pictures) {
        std::string source = picture.file;
        const size_t dot = source.rfind(".bin");
        if (dot != std::string::npos) source.replace(dot, 4, ".txt");
        const TImage image = TextureSource(source);
        ASSERT_GT(image.width, 0) << picture.name << ": " << source << " decoded";
        const bool sub = picture.subWidth > 0 && picture.subHeight > 0;
        const double imageWidth = sub ? picture.subWidth : image.width;
        const double imageHeight = sub ? picture.subHeight : image.height;
        double w = picture.width, h = picture.height, ox = 0, oy = 0;
        if (picture.keepAspect) {
            const double s = std::min(picture.width / imageWidth, picture.height / imageHeight);
            w = imageWidth * s;
            h = imageHeight * s;
            ox = (picture.width - w) / 2;
            oy = (picture.height - h) / 2;
        }
        ASSERT_EQ(w, std::floor(w)) << picture.name << ": the fixture keeps to whole pixels";
        ASSERT_EQ(ox, std::floor(ox)) << picture.name;
        ASSERT_EQ(oy, std::floor(oy)) << picture.name;
        const bool half = std::abs(picture.angle - 3.14159265) < 1e-6;
        ASSERT_TRUE(half || picture.angle == 0) << picture.name << ": no turn or half a turn";
        const TColor tint(float(picture.red / 255), float(picture.green / 255), float(picture.blue / 255),
                          float(picture.alpha));
        const double u0 = sub ? picture.subX / image.width : 0, v0 = sub ? picture.subY / image.height : 0;
        const double u1 = sub ? (picture.subX + picture.subWidth) / image.width : 1;
        const double v1 = sub ? (picture.subY + picture.subHeight) / image.height : 1;
        // A turned sprite is always drawn blended.
        want.Draw(image, picture.x + int(ox), picture.y + int(oy), int(w), int(h), tint, picture.blend || half, u0,
                  v0, u1, v1, half);
    }
}

}  // namespace

TEST_F(GfxGuiWorld, PackagePicturesAndCanvasTextOnMesaMatchSourceOverComposition) {
#if VDL_LEAK_CHECKER
    GTEST_SKIP() << "not under the leak checker: its tracer crashes reading the GL driver's dynamic TLS when this "
                    "test's process ends (the normal and thread-checker stages run it)";
#endif
    constexpr int kSize = 128;
    ASSERT_TRUE(MountPackage(kSize, kSize)) << "the content package was built";

    const TImage logo = TextureSource("gui/tex/logo.txt"), button = TextureSource("gui/tex/button.txt");
    ASSERT_EQ(logo.width, 16);
    ASSERT_EQ(button.width, 16);
    Start();
    const std::string folder = AddTestFont();
    ASSERT_FALSE(folder.empty());
    const vdl::resFileId logoId("gui/tex/logo.bin"), buttonId("gui/tex/button.bin");
    const TColor white(1, 1, 1, 1), tint(1.0f, 0.5f, 0.25f, 1.0f), faded(0.5f, 1.0f, 1.0f, 0.5f);
    TComposer want(kSize);

    CCanvas* canvas = mSystem->CreateCanvas("0");
    canvas->EnterSection(GVec2<float>(0, 0), GVec2<float>(0, 0), GVec2<float>(kSize - 1, kSize - 1));
    // Blend off: the logo's translucent texels land as they are.
    canvas->SetBlendMode(vdl::gui::BLEND_OPAQUE);
    canvas->DrawPicture(0, 0, logoId, 32, 32, white, 0.0f);
    want.Draw(logo, 0, 0, 32, 32, white, false);
    // Blend on, over an opaque button.
    canvas->DrawPicture(32, 0, buttonId, 32, 32, white, 0.0f);
    want.Draw(button, 32, 0, 32, 32, white, false);
    canvas->SetBlendMode(vdl::gui::BLEND_ALPHA);
    canvas->DrawPicture(32, 0, logoId, 32, 32, white, 0.0f);
    want.Draw(logo, 32, 0, 32, 32, white, true);
    // Tints: opaque, and translucent over the button.
    canvas->SetBlendMode(vdl::gui::BLEND_OPAQUE);
    canvas->DrawPicture(64, 0, buttonId, 32, 32, tint, 0.0f);
    want.Draw(button, 64, 0, 32, 32, tint, false);
    canvas->DrawPicture(96, 0, buttonId, 32, 32, white, 0.0f);
    want.Draw(button, 96, 0, 32, 32, white, false);
    canvas->SetBlendMode(vdl::gui::BLEND_ALPHA);
    canvas->DrawPicture(96, 0, logoId, faded);  // at its own 16 x 16 size
    want.Draw(logo, 96, 0, 16, 16, faded, true);
    // A sub-rectangle: the logo's top-right quarter at four times its size.
    vdl::gui::TSpriteDesc quarter;
    ASSERT_TRUE(mSystem->GetContext()->mSprites->GetSprite(logoId.GetFullNameNoCopy(), quarter));
    quarter.mU0 = 0.5f;
    quarter.mV1 = 0.5f;
    quarter.mWidth = quarter.mHeight = 8.0f;
    canvas->SetBlendMode(vdl::gui::BLEND_OPAQUE);
    canvas->DrawSprite(0, 40, quarter, 32, 32, white, 0.0f);
    want.Draw(logo, 0, 40, 32, 32, white, false, 0.5, 0.0, 1.0, 0.5);
    // Half a turn: blended, where its vertices put it.
    canvas->DrawPicture(64, 56, logoId, 32, 32, white, 3.14159265f);
    canvas->LeaveSection();
    canvas->OnRender();
    const auto batches = Batches(mSystem->GetLayer("0"));
    ASSERT_FALSE(batches.empty());
    const std::vector<float> turned = Box(batches.back(), batches.back()->GetDrawCount() - 1);
    ASSERT_EQ(turned.size(), 4u);
    EXPECT_NEAR(turned[2] - turned[0], 32.0f, 1e-3f);
    const int turnedX = int(std::lround(turned[0])), turnedY = int(std::lround(turned[1]));
    EXPECT_NEAR(turned[0], float(turnedX), 1e-3f) << "whole pixels, so the reference samples the same texels";
    want.Draw(logo, turnedX, turnedY, 32, 32, white, true, 0, 0, 1, 1, true);

    // Text at three alignments about x 64, blended white over black, from
    // the text library's own buffers.
    CCanvas* text = mSystem->CreateCanvas("1");
    text->EnterSection(GVec2<float>(0, 90), GVec2<float>(0, 0), GVec2<float>(kSize - 1, 37));
    const vdl::gui::ETextAlignment alignments[] = {vdl::gui::eTextAlignLeft, vdl::gui::eTextAlignCenter,
                                                   vdl::gui::eTextAlignRight};
    const GVec2<int> box(kSize - 1, 37);
    std::vector<std::pair<int, TImage>> glyphs;
    for (int i = 0; i < 3; ++i) {
        GVec2<float> size(0, 0);
        text->DrawText(64, float(12 * i), "abc", white, 0, alignments[i], vdl::gui::eTextEffectNone, &size);
        vdl::gui::CTextProvider* provider = mSystem->GetContext()->mTextProvider;
        provider->SetFont(0);
        GVec2<int> measured(0, 0);
        const vdl::gui::CTextGen generator =
            provider->CreateTextGen("abc", box, vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectNone, &measured);
        const vdl::galTexture texture = generator.CreateTexture(mSystem->GetContext(), false);
        provider->SetFont(0);
        ASSERT_TRUE(texture);
        TImage buffer;
        buffer.width = int(texture.GetConst()->GetWidth());
        buffer.height = int(texture.GetConst()->GetHeight());
        buffer.rgba = guitest::ReadTexture(texture);
        ASSERT_EQ(buffer.rgba.size(), size_t(buffer.width) * buffer.height * 4);
        const int shift = i == 0 ? 0 : i == 1 ? measured.x / 2 : measured.x;
        want.Draw(buffer, 64 - shift, 90 + 12 * i, buffer.width, buffer.height, white, true);
    }
    text->LeaveSection();
    text->OnRender();

    EXPECT_EQ(want.Compare(RenderGui(kSize, kSize), 2), 0) << "pixels off by more than 2 of " << kSize * kSize;

    mSystem->FreeCanvas(text);
    mSystem->FreeCanvas(canvas);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(GfxGuiWorld, PackageScreensThroughLoadUIOnMesaMatchSourceOverComposition) {
    constexpr int kWidth = 480, kHeight = 320;  // the screens' design size
    ASSERT_TRUE(MountPackage(kWidth, kHeight)) << "the content package was built";
    const TScreenText briefing = ReadScreenText(ContentSource("gui/ui/briefing.txt"));
    const TScreenText popup = ReadScreenText(ContentSource("gui/ui/popup.txt"));
    ASSERT_EQ(briefing.pictures.size(), 1u) << "the briefing's Start button";
    ASSERT_FALSE(briefing.clear) << "the briefing stands on what is under it";
    ASSERT_EQ(popup.pictures.size(), 3u) << "the pop-up's frame, yes and no";
    Start();

    ASSERT_TRUE(mSystem->LoadUI(vdl::krt::io::CFileId("gui/ui/briefing.bin")));
    RunFrames(120);  // the entry animations end well within 2 s
    const vdl::gui::CControl* play = mSystem->FindControl(CGuiSystem::TStr("play"));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->GetVisiblePosition(), GVec2<float>(185, 212));
    TComposer screenAlone(kWidth, kHeight);
    ComposeScreen(screenAlone, briefing);
    EXPECT_EQ(screenAlone.Compare(RenderGui(kWidth, kHeight), 2), 0) << "the briefing screen";

    // The pop-up opens over the briefing, which stays under it in the
    // background.
    ASSERT_TRUE(mSystem->LoadUI(std::vector<vdl::krt::io::CFileId>{vdl::krt::io::CFileId("gui/ui/popup.bin")}, true));
    RunFrames(120);
    ASSERT_EQ(mSystem->GetLayoutCount(), 2u);
    TComposer withPopup(kWidth, kHeight);
    ComposeScreen(withPopup, briefing);
    ComposeScreen(withPopup, popup);
    EXPECT_EQ(withPopup.Compare(RenderGui(kWidth, kHeight), 2), 0) << "the pop-up over the briefing";
}

TEST_F(GfxGuiWorld, KeptAspectSubRectangleAndTurnedPicturesOnMesaMatchSourceOverComposition) {
    // The package's 16 x 16 logo (translucent lower half) and its opaque
    // button with rows of different colours.
    const std::string text =
        "{ .layout ["
        "  { .type picture .name wide .x 8 .y 8 .width 96 .height 48 .file 'gui/tex/logo.bin'"
        "    .mantainaspectratio true .alphablend true }"
        "  { .type picture .name tall .x 120 .y 8 .width 32 .height 96 .file 'gui/tex/logo.bin'"
        "    .mantainaspectratio true }"
        "  { .type picture .name stretched .x 168 .y 8 .width 96 .height 48 .file 'gui/tex/logo.bin' }"
        "  { .type picture .name strip .x 8 .y 120 .width 64 .height 64 .file 'gui/tex/logo.bin'"
        "    .subrect_x 8 .subrect_y 4 .subrect_width 8 .subrect_height 4 .mantainaspectratio true }"
        "  { .type picture .name quarter .x 88 .y 120 .width 64 .height 64 .file 'gui/tex/logo.bin'"
        "    .subrect_x 8 .subrect_y 0 .subrect_width 8 .subrect_height 8 .color_g 128 }"
        "  { .type picture .name turned .x 168 .y 120 .width 64 .height 32 .file 'gui/tex/button.bin'"
        "    .angle 3.14159265 }"
        "] }";
    const TScreenText screen = ReadScreenText(text);
    ASSERT_EQ(screen.pictures.size(), 6u);
    ASSERT_TRUE(MountPackage(480, 320)) << "the content package was built";
    const std::string folder = "/tmp/vdlguiaspect-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(guitest::SaveTextRes(folder + "pictures.bin", text));
    Start();
    ASSERT_TRUE(mSystem->LoadUI(vdl::krt::io::CFileId((folder + "pictures.bin").c_str())));
    RunFrames(2);

    TComposer want(480, 320);
    ComposeScreen(want, screen);
    EXPECT_EQ(want.Compare(RenderGui(480, 320), 2), 0)
        << "kept-aspect images fitted and centred in their boxes, the stretched one filling its box";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

namespace {

uint64_t gDemoMenuClockMs = 1000;
uint64_t DemoMenuClock() { return gDemoMenuClockMs * 1000000u; }

}  // namespace

TEST_F(GfxGuiWorld, MainMenuOnMesaMatchesSourceOverComposition) {
    // The main screen from the content package in its 480 x 320 reference
    // size, with the translations and the package fonts the game binds for
    // it, against its band composed from the screen file: the heading's text
    // from the text library's own buffer (with its shadow) at the label's
    // corner. The engine's GUI alone draws its stock controls: the game's
    // own (the band's rectangles, the check box, the bar) are not registered.
    constexpr int kWidth = 480, kHeight = 320;
    vdl::krt::io::IFileSystem* package = vdltest::MountContentPackage(VDL_CONTENT_DIR);
    ASSERT_NE(package, nullptr) << "the content package was built";
    vdl::sal::ReferenceResolution::mEnabled = true;
    vdl::sal::ReferenceResolution::mReferenceWidth = kWidth;
    vdl::sal::ReferenceResolution::mReferenceHeight = kHeight;
    vdl::krt::time::SetClockSource(&DemoMenuClock);
    vdl::gui::CGameDataManager data;
    data.SetResManager(&mResources);
    vdl::gui::CTranslate translations(&data);
    data.AddProvider(&translations);
    translations.AddLanguageTable(0, vdl::krt::io::CFileId("gui/lang/english.bin"));
    ASSERT_TRUE(translations.HasTable());
    mSystem = std::make_unique<CGuiSystem>();
    ASSERT_TRUE(mSystem->Init(mAPI, mRender.get(), &mResources, &data));
    // The standard set's numbers 0 (the menus' text) and 4 (the game's name).
    ASSERT_TRUE(mSystem->GetFontManager()->AddFont(0, vdl::resFileId("fonts/euro14.font")));
    ASSERT_TRUE(mSystem->GetFontManager()->AddFont(4, vdl::resFileId("fonts/euro32bold.font")));
    ASSERT_TRUE(mSystem->LoadUI(vdl::krt::io::CFileId("gui/ui/main.bin")));
    for (int frame = 0; frame < 60; ++frame) {
        gDemoMenuClockMs += 16;
        mSystem->Update();
        mSystem->OnRender();
    }
    vdl::gfxGui gui = mGui;
    const std::vector<uint8_t> pixels =
        vdltest::RenderToTarget(*mRender, kWidth, kHeight, vdl::GMat4x4<float>::Identity(),
                                vdl::GMat3x4<float>::Identity(), [&] {
                                    mSystem->PreRender();
                                    EXPECT_TRUE(gui.Render());
                                });

    vdl::gui::CTextProvider* provider = mSystem->GetContext()->mTextProvider;
    // The text's buffer as the text library lays it out in the box.
    auto buffer = [&](const char* text, uint32_t font, int width, int height, vdl::gui::ETextAlignment alignment,
                      vdl::gui::ETextEffect effect) {
        provider->SetFont(font);
        const vdl::gui::CTextGen generator =
            provider->CreateTextGen(text, GVec2<int>(width, height), alignment, effect, nullptr);
        const vdl::galTexture texture = generator.CreateTexture(mSystem->GetContext(), false);
        TImage image;
        if (!texture) return image;
        image.width = int(texture.GetConst()->GetWidth());
        image.height = int(texture.GetConst()->GetHeight());
        image.rgba = guitest::ReadTexture(texture);
        return image;
    };
    struct Text {
        const char* text;
        uint32_t font;
        int x, y, width, height;
        TColor colour;
        vdl::gui::ETextAlignment alignment;
        vdl::gui::ETextEffect effect;
    };
    auto draw = [&](TComposer& composer, const Text& t) {
        const TImage image = buffer(t.text, t.font, t.width, t.height, t.alignment, t.effect);
        ASSERT_FALSE(image.rgba.empty()) << t.text;
        composer.Draw(image, t.x, t.y, image.width, image.height, t.colour, true);
    };
    const TColor white(1, 1, 1, 1), amber(1, 204 / 255.0f, 0, 1);
    TComposer want(kWidth, kHeight);
    draw(want, {"Vandrel", 4, 16, 10, 448, 40, amber, vdl::gui::eTextAlignCenter, vdl::gui::eTextEffectShadow});
    EXPECT_EQ(want.Compare(pixels, 2, 0, 0, kWidth, 62), 0) << "the band off by more than 2";

    // The options pop-up over it (phone configuration): its language row,
    // the caption left-aligned; the chooser beside it is a game widget, not
    // registered here, so the rest of the row shows what lies under it.
    ASSERT_TRUE(mSystem->LoadUI(std::vector<vdl::krt::io::CFileId>{vdl::krt::io::CFileId("gui/ui/options.bin")},
                                true));
    for (int frame = 0; frame < 60; ++frame) {
        gDemoMenuClockMs += 16;
        mSystem->Update();
        mSystem->OnRender();
    }
    const std::vector<uint8_t> popup =
        vdltest::RenderToTarget(*mRender, kWidth, kHeight, vdl::GMat4x4<float>::Identity(),
                                vdl::GMat3x4<float>::Identity(), [&] {
                                    mSystem->PreRender();
                                    EXPECT_TRUE(gui.Render());
                                });
    TComposer row(kWidth, kHeight);
    draw(row, {"Language", 0, 40, 52, 160, 18, white, vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectNone});
    EXPECT_EQ(row.Compare(popup, 2, 32, 50, 202, 72), 0) << "the language caption off by more than 2";

    mSystem.reset();
    vdl::krt::time::SetClockSource(nullptr);
    vdl::sal::ReferenceResolution::mEnabled = false;
    vdltest::UnmountContentPackage(package);
}
