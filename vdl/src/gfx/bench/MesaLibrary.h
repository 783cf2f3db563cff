// The scene library on the Mesa display for the frame benchmarks: kernel
// services, the surfaceless OpenGL ES 1.1 context, a recording layer over it
// (to capture one frame's GL calls for the bare replay anchor), the render
// API, a resource manager with the QNT factory and the library root, with
// the heap's trimming off. Ready only when every part started.
#pragma once

#include <malloc.h>

#include <memory>

#include "CEglHeadlessLayer.h"
#include "gal/CRenderAPI.h"
#include "gfx/CAPI.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "sal/display/iPhone/CDisplay.h"
#include "vdltest/GLSeam.h"
#include "vdltest/MesaDisplay.h"

namespace gfxbench {

struct TMesaLibrary {
    TMesaLibrary() {
        // Heap trimming off for both sides of a comparison: Mesa's per-draw
        // buffer would otherwise fault its pages in again at every draw.
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        mallopt(M_TOP_PAD, 64 << 20);
        vdl::krt::CHStrMgr::Holder().Init();
        vdl::krt::PropRegistryInit();
        vdl::krt::Stats_Init();
        mDisplay = vdltest::MesaDisplay();
        if (mDisplay == nullptr) return;
        mLayer = vdltest::MesaLayer();
        mRecording = std::make_unique<vdltest::gl::CTableLayer>(mLayer, &vdltest::gl::CRecorder::Get().Table());
        vdl::sal::gAEGLLayer = mLayer;
        mRender = std::make_unique<vdl::gal::CRenderAPI>(mDisplay);
        if (!mRender->IsUsable()) return;
        mResManager.Init();
        mResManager.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                               new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        mAPI = vdl::gfxAPI::Create(mRender.get(), &mResManager);
        mStarted = !mAPI.IsEmpty();
    }

    vdl::sal::CDisplay* mDisplay = nullptr;
    vdl::host::CEglHeadlessLayer* mLayer = nullptr;
    std::unique_ptr<vdltest::gl::CTableLayer> mRecording;
    std::unique_ptr<vdl::gal::CRenderAPI> mRender;
    vdl::res::CResManager mResManager;
    vdl::gfxAPI mAPI;
    bool mStarted = false;
};

}  // namespace gfxbench
