// One empty frame of the render target (BeginRender, EndRender) on the Mesa
// surfaceless context, its GL call count, and the anchor: the same frame's GL
// calls recorded once and replayed through the bare entry points. Also a
// texture upload through CTexture::Init2D against the bare calls that upload
// the same bytes, both on Mesa.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CEglHeadlessLayer.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CTexture.h"
#include "dtl/TBaseStrideIterator.h"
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

// A 256 x 256 RGBA8 image, uploaded whole each iteration.
std::vector<uint8_t>& UploadPixels() {
    static std::vector<uint8_t> pixels(256 * 256 * 4, 0x7F);
    return pixels;
}

void TextureUpload_MesaInit2D(benchmark::State& state) {
    TRenderWorld& world = World();
    if (!world.mReady) {
        state.SkipWithError("no surfaceless OpenGL ES context");
        return;
    }
    std::vector<uint8_t>& pixels = UploadPixels();
    const dtl::TBaseStrideIterator range = dtl::TBaseStrideIterator::Of(pixels.data(), uint32_t(pixels.size()), 1);
    dtl::CRefPtr<gal::CTexture> texture(
        world.mAPI->GetRenderManager()->CreateTexture("upload", gal::TReloadFn(), dtl::any(), false));
    for (auto _ : state) {
        texture->Init2D(256, 256, 1, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_REPEAT,
                        gal::WRAP_REPEAT, &range);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(TextureUpload_MesaInit2D)->Unit(benchmark::kMicrosecond);

// The anchor: delete, generate, bind and upload the same bytes with the bare calls.
void TextureUpload_MesaRawTexImage(benchmark::State& state) {
    TRenderWorld& world = World();
    if (!world.mReady) {
        state.SkipWithError("no surfaceless OpenGL ES context");
        return;
    }
    const sal::TGLESFunctions& gl = world.mLayer.Functions();
    std::vector<uint8_t>& pixels = UploadPixels();
    unsigned int name = 0;
    for (auto _ : state) {
        if (name != 0) gl.DeleteTextures(1, &name);
        gl.GenTextures(1, &name);
        gl.BindTexture(0x0DE1, name);
        gl.TexImage2D(0x0DE1, 0, 0x1908, 256, 256, 0, 0x1908, 0x1401, pixels.data());
        gl.TexParameteri(0x0DE1, 0x2801, 0x2601);
        gl.TexParameteri(0x0DE1, 0x2800, 0x2601);
    }
    if (name != 0) gl.DeleteTextures(1, &name);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(TextureUpload_MesaRawTexImage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
