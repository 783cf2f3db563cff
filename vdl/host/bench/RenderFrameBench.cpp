// One empty frame of the render target (BeginRender, EndRender) on the Mesa
// surfaceless context, its GL call count, and the anchor: the same frame's GL
// calls recorded once and replayed through the bare entry points.
#include <benchmark/benchmark.h>

#include <string>

#include "CEglHeadlessLayer.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderTargetBase.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/display/iPhone/CDisplay.h"
#include "vdltest/GLSeam.h"

using namespace vdl;

namespace {

struct TRenderWorld {
    TRenderWorld() {
        krt::CHStrMgr::Holder().Init();
        krt::PropRegistryInit();
        krt::Stats_Init();
        sal::app::iPhone::TDeviceProfile profile;
        sal::app::iPhone::GetDeviceProfile("phone", profile);
        sal::app::iPhone::host::ResetDevice(profile);
        std::string error;
        if (!mLayer.Open(error)) return;
        mLayer.SetDrawableSize(320, 480);
        mRecording = new vdltest::gl::CTableLayer(&mLayer, &vdltest::gl::CRecorder::Get().Table());
        sal::gAEGLLayer = mRecording;
        vdltest::gl::CRecorder::Get().Start(&mLayer.Functions(), false, false);
        mDisplay = new sal::CDisplay();
        mAPI = new gal::CRenderAPI(mDisplay);
        if (!mAPI->IsUsable()) return;
        // One frame recorded: its call count and its replayable calls.
        vdltest::gl::CRecorder::Get().Start(&mLayer.Functions(), false, true);
        mAPI->GetMainTarget()->BeginRender();
        mAPI->GetMainTarget()->EndRender(nullptr);
        vdltest::gl::CRecorder::Get().Stop();
        mCallsPerFrame = vdltest::gl::CRecorder::Get().Count();
        sal::gAEGLLayer = &mLayer;
        mReady = true;
    }
    host::CEglHeadlessLayer mLayer;
    vdltest::gl::CTableLayer* mRecording = nullptr;
    sal::CDisplay* mDisplay = nullptr;
    gal::CRenderAPI* mAPI = nullptr;
    uint64_t mCallsPerFrame = 0;
    bool mReady = false;
};

TRenderWorld& World() {
    static TRenderWorld* sWorld = new TRenderWorld();
    return *sWorld;
}

void RenderFrame_BeginEndRender(benchmark::State& state) {
    TRenderWorld& world = World();
    if (!world.mReady) {
        state.SkipWithError("no surfaceless OpenGL ES context");
        return;
    }
    gal::CRenderTargetBase* target = world.mAPI->GetMainTarget();
    for (auto _ : state) {
        target->BeginRender();
        target->EndRender(nullptr);
    }
    state.counters["gl_calls_per_frame"] = double(world.mCallsPerFrame);
}
BENCHMARK(RenderFrame_BeginEndRender)->Unit(benchmark::kMicrosecond);

void RenderFrame_BareGLReplay(benchmark::State& state) {
    TRenderWorld& world = World();
    if (!world.mReady) {
        state.SkipWithError("no surfaceless OpenGL ES context");
        return;
    }
    const auto& frame = vdltest::gl::CRecorder::Get().Frame();
    for (auto _ : state) {
        vdltest::gl::Replay(frame, world.mLayer.Functions());
        world.mLayer.PresentRenderbuffer(world.mDisplay->GetSurface()->mContext, sal::GLES_RENDERBUFFER_OES);
    }
    state.counters["gl_calls_per_frame"] = double(frame.size());
}
BENCHMARK(RenderFrame_BareGLReplay)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
