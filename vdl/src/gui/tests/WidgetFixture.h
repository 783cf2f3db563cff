// A GUI system for the stock widgets: the fixed-metric font as font 0, text
// textures made on Mesa, sprites recorded on layer 0 and actions heard.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ControlFixture.h"
#include "FontFixture.h"
#include "MesaTextureFixture.h"
#include "gui/CContext.h"
#include "gui/CFontManager.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"

namespace guitest {

// The constructor prepares what a GUI system needs from disk, SetUp builds the system and its
// layout, and TearDown takes them down again before the destructor closes the resources and
// removes the folder. The font must be written in the constructor because SetUp loads it by path.
// The constructor checks with EXPECT since the ASSERT macros return from the function and cannot
// be used in a constructor.
class WidgetTest : public testing::Test {
protected:
    WidgetTest() {
        // The process id keeps test programs that run at the same time from writing over, or
        // deleting, each other's font.
        mFolder = "/tmp/vdlgui-widget-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(mFolder);
        mResources.Init();
        mResources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                              new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        mManager.SetResManager(&mResources);
        vdl::res::EditRes edit(vdl::res::Dict{});
        FixedMetricFont().Write(edit);
        vdl::res::CUnmanagedRes res;
        EXPECT_TRUE(edit.Binarize(res));
        mFontPath = mFolder + "fixed.font";
        EXPECT_TRUE(vdl::res::SaveRes(vdl::resFileId(mFontPath.c_str()), res, vdl::res::eCompressionNone, true));
    }
    void SetUp() override {
        ASSERT_TRUE(vdl::krt::PropRegistryInit());
        mApi = OpenMesaRenderAPI();
        // A failed ASSERT leaves SetUp early but GoogleTest still calls TearDown, so mSystem and
        // mLayout may be null there.
        ASSERT_TRUE(mApi) << "a render API over a surfaceless OpenGL ES 1.1 context from Mesa";
        mSystem = std::make_unique<vdl::gui::CGuiSystem>();
        mSystem->Init(&mResources, &mManager);
        ASSERT_TRUE(mSystem->GetFontManager()->AddFont(0, vdl::resFileId(mFontPath.c_str())));
        // The context gets a plain pointer, so mApi has to stay alive for as long as mSystem.
        mSystem->GetContext()->mRenderAPI = mApi.get();
        mSystem->SetScreenLayer(0, &mLayer);
        mSystem->RegisterActionListener(vdl::gui::CGuiSystem::TActionListener(this, &WidgetTest::Hear));
        mLayout = std::make_unique<vdl::gui::CLayout>(mSystem.get());
    }
    void TearDown() override {
        // The layout was built on the system, and the system holds the API's pointer, so they go
        // in the reverse order of SetUp.
        mLayout.reset();
        mSystem.reset();
        CloseMesaRenderAPI(mApi);
    }
    ~WidgetTest() override {
        mResources.Done();
        // The overload with an error code is used so that a failed removal cannot throw out of a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    // A control of the description's type on its own section of the layout's
    // canvas; null when the factory knows no such type.
    template <class T>
    std::unique_ptr<T> Make(const std::string& description) {
        TextRes text(description);
        vdl::gui::CCanvas* canvas = mLayout->GetCanvas()->EnterSection();
        vdl::gui::CControl* control = vdl::gui::CControl::Create(text.Root(), canvas, mSystem->GetContext(),
                                                                 &mManager, mLayout.get(),
                                                                 &mSystem->GetControlFactory());
        mLayout->GetCanvas()->LeaveSection();
        return std::unique_ptr<T>(dynamic_cast<T*>(control));
    }
    // The sprites one redraw of `control` records.
    std::vector<vdl::gui::TSpriteDraw> Drawn(vdl::gui::CControl& control) {
        // Emptied first so that the result holds just this redraw. It is returned by value, so a
        // later call does not change a list the test kept.
        mLayer.batch.sprites.clear();
        mLayer.batch.modes.clear();
        control.Update();
        return mLayer.batch.sprites;
    }
    bool Hear(const TStr& action) {
        heard.push_back(ValueProvider::Lower(action));
        return true;
    }

    std::string mFolder;
    std::string mFontPath;
    vdl::res::CResManager mResources;
    vdl::gui::CGameDataManager mManager;
    RecordingLayer mLayer;
    std::unique_ptr<vdl::gal::CRenderAPI> mApi;
    std::unique_ptr<vdl::gui::CGuiSystem> mSystem;
    std::unique_ptr<vdl::gui::CLayout> mLayout;
    std::vector<std::string> heard;
};

}  // namespace guitest
