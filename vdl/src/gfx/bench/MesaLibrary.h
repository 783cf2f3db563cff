// The scene library on the Mesa display for the frame benchmarks: kernel
// services, the surfaceless OpenGL ES 1.1 context, a recording layer over it
// (to capture one frame's GL calls for the bare replay anchor), the render
// API, a resource manager with the QNT factory and the library root, with
// the heap's trimming off. Ready only when every part started.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CEglHeadlessLayer.h"
#include "MesaOneCore.h"
#include "gal/CRenderAPI.h"
#include "gfx/CAPI.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "res/resFileId.h"
#include "sal/display/iPhone/CDisplay.h"
#include "vdltest/GLSeam.h"
#include "vdltest/MesaDisplay.h"

namespace gfxbench {

// Writes a resource given in text form as a QNT file; false when the text
// does not parse or the file cannot be written.
inline bool SaveTextRes(const std::string& path, const std::string& text) {
    vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    vdl::res::CUnmanagedRes resource;
    if (!vdl::res::CTextParser::Load(&stream, resource, nullptr)) return false;
    return vdl::res::SaveRes(vdl::resFileId(path.c_str()), resource, vdl::res::eCompressionNone, true);
}

struct TMesaLibrary {
    TMesaLibrary() {
        vdlbench::KeepHeapPages();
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

    // Waits until Mesa has drawn everything sent so far, through the current
    // layer: inside a recording the wait is recorded and so replayed too.
    static void Finish() {
        const vdl::sal::TGLESFunctions& gl = vdl::sal::gAEGLLayer->Functions();
        if (gl.Finish != nullptr) gl.Finish();
    }

    vdl::sal::CDisplay* mDisplay = nullptr;
    vdl::host::CEglHeadlessLayer* mLayer = nullptr;
    std::unique_ptr<vdltest::gl::CTableLayer> mRecording;
    std::unique_ptr<vdl::gal::CRenderAPI> mRender;
    vdl::res::CResManager mResManager;
    vdl::gfxAPI mAPI;
    bool mStarted = false;
};

// The GL calls of one `frame()` through `recording` (a table layer over the
// layer whose entry points are `functions`), with gAEGLLayer set back to
// `current` after: their count, and the calls themselves in `steps` when
// given, for the bare replay anchor; `text` keeps their names for the
// recorder's `CountOf`.
template <class Frame>
uint64_t RecordFrameThrough(vdltest::gl::CTableLayer& recording, const vdl::sal::TGLESFunctions& functions,
                            vdl::sal::IGLLayer* current, Frame&& frame,
                            std::vector<vdltest::gl::CRecorder::TStep>* steps, bool text = false) {
    vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
    vdl::sal::gAEGLLayer = &recording;
    recorder.Start(&functions, text, steps != nullptr);
    frame();
    recorder.Stop();
    vdl::sal::gAEGLLayer = current;
    if (steps != nullptr) *steps = recorder.Frame();
    return recorder.Count();
}

// The same through the library's recording layer.
template <class Frame>
uint64_t RecordFrame(TMesaLibrary& lib, Frame&& frame, std::vector<vdltest::gl::CRecorder::TStep>* steps,
                     bool text = false) {
    return RecordFrameThrough(*lib.mRecording, lib.mLayer->Functions(), lib.mLayer, frame, steps, text);
}

// The anchor's frame: the recorded calls through the bare entry points of
// `layer`, then the present of `context`.
inline void ReplayFrameOn(vdl::sal::IGLLayer& layer, void* context,
                          const std::vector<vdltest::gl::CRecorder::TStep>& steps) {
    vdltest::gl::Replay(steps, layer.Functions());
    layer.PresentRenderbuffer(context, vdl::sal::GLES_RENDERBUFFER_OES);
}

// The same on the library's layer and surface.
inline void ReplayFrame(TMesaLibrary& lib, const std::vector<vdltest::gl::CRecorder::TStep>& steps) {
    ReplayFrameOn(*lib.mLayer, lib.mDisplay->GetSurface()->mContext, steps);
}

}  // namespace gfxbench
