// The engine object started on Mesa's OpenGL ES 1.1 behind the recording GL
// table, with the kernel's file system rooted in a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CEglHeadlessLayer.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gfx/CGui.h"
#include "gfx/gfxGui.h"
#include "krt/io/CFileSystem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "vdltest/GLSeam.h"
#include "vdltest/MesaDisplay.h"
#include "vdltest/TempDir.h"

namespace enginetest {

using vdl::GR4::vdlEngine;
using vdltest::gl::CRecorder;

// Depth and stencil together, as glClear's mask.
const char* const kDepthStencilClear = "Clear(1280)";

class EngineFixture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        vdl::krt::PropRegistryInit();
        vdl::krt::Stats_Init();
    }
    void SetUp() override {
        if (vdltest::MesaLayer() == nullptr) GTEST_SKIP() << "no surfaceless OpenGL ES 1.1 context from Mesa";
        mLayer = std::make_unique<vdltest::gl::CTableLayer>(vdltest::MesaLayer(), &CRecorder::Get().Table());
        CRecorder::Get().Start(&vdltest::MesaLayer()->Functions(), true, false);
        vdl::sal::gAEGLLayer = mLayer.get();
        vdl::krt::io::CFileSystem::GetInstance()->Init(vdl::krt::io::CPath(mFolder.Path().c_str(), true));
    }
    void TearDown() override {
        mEngine.End();
        CRecorder::Get().Stop();
        vdl::sal::gAEGLLayer = nullptr;
        vdl::krt::io::CFileSystem::End();
    }
    bool Start() { return mEngine.Init(vdl::GVec2<int>(480, 320)); }
    // Depth-and-stencil clears of one frame.
    size_t ClearsOfOneFrame() {
        CRecorder::Get().Clear();
        mEngine.Update(1.0 / 60.0);
        return CRecorder::Get().CountOf(kDepthStencilClear);
    }
    std::vector<std::string> LayerNames() const {
        vdl::gfxGui gui(mEngine.mGraphics.Get()->GetGui());
        std::vector<std::string> names;
        for (uint32_t i = 0; i < gui.GetNumLayers(); ++i) names.push_back(gui.GetLayerByIdx(i).GetName().GetText());
        return names;
    }

    vdltest::TempDir mFolder;
    std::unique_ptr<vdltest::gl::CTableLayer> mLayer;
    vdlEngine mEngine;
};

}  // namespace enginetest
