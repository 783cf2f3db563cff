// The game widgets in a GUI system of their own: screens compiled by
// vdl-rescc loaded through LoadUI, touches and keys through OnInputEvent,
// layout ticks on a hand-set clock, text textures made on Mesa with the
// fixed-metric font (digits added), sprites recorded on screen layer 0 and
// actions heard. Pictures come from a source that hands out a real texture
// at the size the test gives each name.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ControlFixture.h"
#include "FontFixture.h"
#include "MesaTextureFixture.h"
#include "TestPaths.h"
#include "VdlExt/gui/GameWidgets.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CContext.h"
#include "gui/CControl.h"
#include "gui/CFontManager.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "krt/input/TInputEvent.h"
#include "krt/io/CFileId.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/time/Clock.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "sal/display/ReferenceResolution.h"

namespace gamewidgettest {

using guitest::TStr;

inline uint32_t& ClockMilliseconds() {
    static uint32_t now = 10000;
    return now;
}
inline uint64_t HandClock() { return uint64_t(ClockMilliseconds()) * 1000000u; }

// Pictures by name at a size set by the test; every picture shares one real
// texture (a rendered text), so that the widgets see a texture.
class SizedPictures : public vdl::gui::ISpriteSource {
public:
    bool GetSprite(const char* name, vdl::gui::TSpriteDesc& out) override {
        requests.push_back(name);
        auto found = sizes.find(name);
        if (found == sizes.end() || !texture) return false;
        out = vdl::gui::TSpriteDesc();
        out.mTexture = texture;
        out.mWidth = found->second.x;
        out.mHeight = found->second.y;
        return true;
    }
    vdl::galTexture texture;
    std::map<std::string, vdl::GVec2<float>> sizes;
    std::vector<std::string> requests;
};

// The recording layer with a 1 x 1 pixel picture, so that rectangles record
// their size as their scale.
class PixelLayer : public guitest::RecordingLayer {
public:
    vdl::gui::TSpriteDesc GetPixelSprite() override {
        vdl::gui::TSpriteDesc pixel;
        pixel.mWidth = 1.0f;
        pixel.mHeight = 1.0f;
        return pixel;
    }
};

class GameWidgetTest : public testing::Test {
protected:
    GameWidgetTest() {
        static int counter = 0;
        mFolder = "/tmp/vdlext-widget-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "/";
        std::filesystem::create_directories(mFolder);
        mResources.Init();
        mResources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                              new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        mManager.SetResManager(&mResources);
        guitest::FontSpec font = guitest::FixedMetricFont();
        for (char c = '0'; c <= '9'; ++c) font.glyphs.push_back(guitest::Solid(uint16_t(c), 5, 7, 0, 7, 6));
        for (char c : {'-', '_', '%'}) font.glyphs.push_back(guitest::Solid(uint16_t(c), 5, 2, 0, 4, 6));
        vdl::res::EditRes edit(vdl::res::Dict{});
        font.Write(edit);
        vdl::res::CUnmanagedRes res;
        EXPECT_TRUE(edit.Binarize(res));
        mFontPath = mFolder + "fixed.font";
        EXPECT_TRUE(vdl::res::SaveRes(vdl::resFileId(mFontPath.c_str()), res, vdl::res::eCompressionNone, true));
    }
    void SetUp() override {
        ASSERT_TRUE(vdl::krt::PropRegistryInit());
        vdl::krt::time::SetClockSource(&HandClock);
        vdl::sal::ReferenceResolution::mReferenceWidth = 480;
        vdl::sal::ReferenceResolution::mReferenceHeight = 320;
        vdl::sal::ReferenceResolution::mEnabled = true;
        mApi = guitest::OpenMesaRenderAPI();
        ASSERT_TRUE(mApi) << "a render API over a surfaceless OpenGL ES 1.1 context from Mesa";
        mSystem = std::make_unique<vdl::gui::CGuiSystem>();
        mSystem->Init(&mResources, &mManager);
        vdl::gui::RegisterGameWidgets(*mSystem);
        ASSERT_TRUE(mSystem->GetFontManager()->AddFont(0, vdl::resFileId(mFontPath.c_str())));
        mSystem->GetContext()->mRenderAPI = mApi.get();
        mSystem->SetScreenLayer(0, &mLayer);
        mSystem->RegisterActionListener(vdl::gui::CGuiSystem::TActionListener(this, &GameWidgetTest::Hear));
        mManager.AddProvider(&mValues);
        // One real texture for every picture.
        vdl::gui::CTextProvider* provider = mSystem->GetTextProvider();
        provider->SetFont(0);
        const vdl::gui::CTextGen generator =
            provider->CreateTextGen("Ww", vdl::GVec2<int>(64, 16), vdl::gui::eTextAlignLeft,
                                    vdl::gui::eTextEffectNone, nullptr);
        mPictures.texture = generator.CreateSprite(mSystem->GetContext(), false).mTexture;
        ASSERT_TRUE(mPictures.texture) << "a texture made on Mesa";
        mSystem->GetContext()->mSprites = &mPictures;
    }
    void TearDown() override {
        mSystem.reset();
        if (mTranslate) mManager.RemoveProvider(mTranslate.get());
        mTranslate.reset();
        mPictures.texture = vdl::galTexture();
        guitest::CloseMesaRenderAPI(mApi);
        vdl::sal::ReferenceResolution::mEnabled = false;
    }
    ~GameWidgetTest() override {
        mResources.Done();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    // Opens the compiled screen `name` (copied into the test's folder: file
    // ids are lower-cased) and starts the tick clock.
    void Open(const std::string& name) {
        const std::string compiled = std::string(VDLEXT_TEST_SCREENS) + "/" + name + ".bin";
        const std::string path = mFolder + name + ".bin";
        std::error_code error;
        std::filesystem::copy_file(compiled, path, std::filesystem::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << compiled;
        ASSERT_TRUE(mSystem->LoadUI(vdl::krt::io::CFileId(path.c_str()))) << path;
        mSystem->Update();
    }
    template <class T>
    T* Find(const char* name) {
        return dynamic_cast<T*>(mSystem->FindControl(TStr(name)));
    }
    // Advances the clock by `ticks` layout ticks of 33 ms, ticking and rendering
    // after each.
    void Tick(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            ClockMilliseconds() += 33;
            mSystem->Update();
            mSystem->OnRender();
        }
    }
    // Advances the clock without a tick (animations move, nothing else).
    void Wait(uint32_t milliseconds) {
        ClockMilliseconds() += milliseconds;
        mSystem->OnRender();
    }
    // The sprites one redraw of `control` records.
    std::vector<vdl::gui::TSpriteDraw> Drawn(vdl::gui::CControl& control) {
        mLayer.batch.sprites.clear();
        mLayer.batch.modes.clear();
        control.Update();
        return mLayer.batch.sprites;
    }
    bool Touch(vdl::krt::input::EMouseEventType kind, int x, int y) {
        vdl::krt::input::TInputEvent event(vdl::krt::input::MakeMouseEvent(kind, x, y, 1, 1, 7));
        return mSystem->OnInputEvent(event);
    }
    bool Press(int x, int y) { return Touch(vdl::krt::input::MOUSE_EVENT_DOWN, x, y); }
    bool Release(int x, int y) { return Touch(vdl::krt::input::MOUSE_EVENT_UP, x, y); }
    bool Key(bool down, int code) {
        vdl::krt::input::TInputEvent event(vdl::krt::input::MakeKeyboardEvent(
            down ? vdl::krt::input::KEYBOARD_EVENT_PRESSED : vdl::krt::input::KEYBOARD_EVENT_RELEASED, code));
        return mSystem->OnInputEvent(event);
    }
    bool Hear(const TStr& action) {
        heard.push_back(guitest::ValueProvider::Lower(action));
        return true;
    }
    // Adds a language of (key, text) pairs to the GUI system's translation
    // provider, made on first use; the first language is loaded at once.
    void AddLanguage(const std::vector<std::pair<std::string, std::string>>& entries) {
        if (!mTranslate) {
            mTranslate = std::make_unique<vdl::gui::CTranslate>(&mManager);
            mManager.AddProvider(mTranslate.get());
        }
        const std::string file = mFolder + "lang" + std::to_string(mTranslate->GetLanguageCount()) + ".bin";
        ASSERT_TRUE(guitest::SaveTextRes(file, guitest::TranslationTableText(entries)));
        ClockMilliseconds() += 1;  // the first table is stamped with the clock: not 0
        mTranslate->AddLanguageTable(mTranslate->GetLanguageCount(), vdl::krt::io::CFileId(file.c_str()));
    }

    std::string mFolder;
    std::string mFontPath;
    vdl::res::CResManager mResources;
    vdl::gui::CGameDataManager mManager;
    PixelLayer mLayer;
    guitest::ValueProvider mValues;
    SizedPictures mPictures;
    std::unique_ptr<vdl::gal::CRenderAPI> mApi;
    std::unique_ptr<vdl::gui::CGuiSystem> mSystem;
    std::unique_ptr<vdl::gui::CTranslate> mTranslate;
    std::vector<std::string> heard;
};

}  // namespace gamewidgettest
