// One empty frame of the render target (BeginRender, EndRender) on the Mesa
// surfaceless context, its GL call count, and the anchor: the same frame's GL
// calls recorded once and replayed through the bare entry points. The same
// pair for a frame of 500 meshes of 3 subsets drawn with four built-in
// shaders through the batcher into a 64 x 64 target, in process CPU time.
// Also a texture upload through CTexture::Init2D against the bare calls that
// upload the same bytes, both on Mesa. Mesa draws on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AfterMesaFrame.h"
#include "CEglHeadlessLayer.h"
#include "MesaOneCore.h"
#include "NullTableFrames.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShaderInstance.h"
#include "gal/CStateManagerBase.h"
#include "gal/CTexture.h"
#include "gal/OpenGL_ES/CStateManager.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"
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
        vdlbench::KeepHeapPages();
        krt::CHStrMgr::Holder().Init();
        krt::PropRegistryInit();
        krt::Stats_Init();
        sal::app::iPhone::TDeviceProfile profile;
        sal::app::iPhone::GetDeviceProfile("phone", profile);
        sal::app::iPhone::host::ResetDevice(profile);
        vdlbench::MesaOnOneCore();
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
        mFrame = vdltest::gl::CRecorder::Get().Frame();
        sal::gAEGLLayer = &mLayer;
        mReady = true;
    }
    // A recorded frame through the bare entry points, then the present.
    void Replay(const std::vector<vdltest::gl::CRecorder::TStep>& frame) {
        vdltest::gl::Replay(frame, mLayer.Functions());
        mLayer.PresentRenderbuffer(mDisplay->GetSurface()->mContext, sal::GLES_RENDERBUFFER_OES);
    }
    host::CEglHeadlessLayer mLayer;
    vdltest::gl::CTableLayer* mRecording = nullptr;
    sal::CDisplay* mDisplay = nullptr;
    gal::CRenderAPI* mAPI = nullptr;
    uint64_t mCallsPerFrame = 0;
    std::vector<vdltest::gl::CRecorder::TStep> mFrame;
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

// The same frames on the null GL table: the engine's CPU alone.
void RenderFrame_BeginEndRenderNullGL(benchmark::State& state) {
    TRenderWorld& world = World();
    if (!world.mReady) {
        state.SkipWithError("no surfaceless OpenGL ES context");
        return;
    }
    gal::CRenderTargetBase* target = world.mAPI->GetMainTarget();
    vdlbench::CNullTableFrames null;
    for (auto _ : state) {
        target->BeginRender();
        target->EndRender(nullptr);
    }
}
BENCHMARK(RenderFrame_BeginEndRenderNullGL)->Unit(benchmark::kMicrosecond);

void RenderFrame_BareGLReplay(benchmark::State& state) {
    TRenderWorld& world = World();
    if (!world.mReady) {
        state.SkipWithError("no surfaceless OpenGL ES context");
        return;
    }
    const auto& frame = world.mFrame;
    for (auto _ : state) world.Replay(frame);
    state.counters["gl_calls_per_frame"] = double(frame.size());
}
BENCHMARK(RenderFrame_BareGLReplay)->Unit(benchmark::kMicrosecond);

// 500 meshes of three quads (one subset each) sharing one set of arrays, each
// with an instance of one of four built-in shaders and one of 20 parameter
// sets, drawn in two passes through the batcher into a 64 x 64 target.
struct TSceneWorld {
    static constexpr int kMeshes = 500;
    explicit TSceneWorld(TRenderWorld& world) : mWorld(world) {
        gal::CRenderManager* manager = world.mAPI->GetRenderManager();
        for (int q = 0; q < 3; ++q) {
            const float x0 = -1.0f + 0.5f * float(q), x1 = x0 + 0.4f;
            const uint16_t base = uint16_t(4 * q);
            mPositions.insert(mPositions.end(), {{x0, -0.5f, 0}, {x1, -0.5f, 0}, {x1, 0.5f, 0}, {x0, 0.5f, 0}});
            mIndices.insert(mIndices.end(),
                            {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
        }
        mUVs.assign(12, GVec2<float>(0.5f, 0.5f));
        mColours.assign(12, GVec4<unsigned char>(200, 180, 160, 140));
        static const uint8_t lTexels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
        const dtl::TBaseStrideIterator texels = dtl::TBaseStrideIterator::Of(lTexels, 16, 1);
        mTexture = dtl::CRefPtr<gal::CTexture>(manager->CreateTexture("scene", gal::TReloadFn(), dtl::any(), false));
        mTexture->Init2D(2, 2, 1, "R8G8B8A8", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_CLAMP,
                         gal::WRAP_CLAMP, &texels);
        mTarget = manager->GetTarget(64, 64, "R8G8B8A8", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_CLAMP,
                                     gal::WRAP_CLAMP);
        const gal::Geometry::TComponent list[] = {
            {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), mIndices.data(), mIndices.data() + 18, 2},
            {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), mPositions.data(), mPositions.data() + 12, 12},
            {gal::Geometry::SEM_COLOR0, dtl::TypeId<GVec4<unsigned char>>(), mColours.data(), mColours.data() + 12, 4},
            {gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float>>(), mUVs.data(), mUVs.data() + 12, 8},
            {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0}};
        const char* shaders[4] = {"Texture", "Simple", "Flat", "Character"};
        const char* blends[4] = {"None", "Modulate", "Additive", "None"};
        const dtl::CRefPtrConst<gal::CTextureBase> texture(mTexture.Get());
        for (int i = 0; i < kMeshes; ++i) {
            dtl::CRefPtr<gal::CGeometry> mesh(manager->CreateGeometry("mesh", gal::TReloadFn(), dtl::any(), false));
            mesh->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list, gal::Geometry::FORMAT_FLOAT);
            gal::CGeometryInfo* info = mesh->mInfo.Get();
            info->mSubsets.resize(3);
            for (uint32_t k = 0; k < 3; ++k) {
                info->mSubsets[k].mIndexBegin = 6 * k;
                info->mSubsets[k].mIndexEnd = 6 * k + 6;
                info->mSubsets[k].mVertexEnd = 12;
            }
            const int set = i % 20;
            const gal::CShader* shader = manager->GetShader(shaders[i % 4]).Get();
            CPropTable table = shader->mParams.Clone();
            table.SetValue<dtl::CRefPtrConst<gal::CGeometry>>(0, dtl::CRefPtrConst<gal::CGeometry>(mesh.Get()));
            Set(table, "Diffuse", texture);
            Set(table, "BlendMode", krt::HashString<krt::CHStrMgrNS>(blends[set % 4]));
            Set(table, "BlendType", krt::HashString<krt::CHStrMgrNS>(blends[(set / 4) % 4]));
            Set(table, "BlendMode", uint32_t(set % 3));
            Set(table, "Color", gal::TColor(1.0f, float(set) / 20.0f, 0.5f, 1.0f));
            mInstances.push_back(shader->GetInstance(table));
            mMeshes.push_back(mesh);
        }
        mOpaque = manager->FindPass("DiffuseOpaque");
        mBlend = manager->FindPass("DiffuseBlend");
    }
    template <class T>
    static void Set(CPropTable& table, const char* name, const T& value) {
        const uint32_t index = table.Find(name, CPropTypeBuilder<T>::Type());
        if (index != CPropTableConst::INVALID_PROPERTY) table.SetValue<T>(index, value);
    }
    // One frame; `batched` false commits every primitive at once, with the
    // stream cache emptied before each so that nothing is skipped.
    void Frame(bool batched) {
        gal::CRenderTargetBase* target = mWorld.mAPI->GetMainTarget();
        target->BeginRender();
        target->PushViewport();
        target->SetColorTarget(mTarget);
        target->Validate();
        target->Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH);
        for (const galPass& pass : {mOpaque, mBlend}) {
            target->BeginBlock(pass);
            for (size_t i = 0; i < mInstances.size(); ++i) {
                for (unsigned subset = 0; subset < 3; ++subset) {
                    if (batched) {
                        target->Commit(*mInstances[i], subset, nullptr, dtl::TBaseStrideIterator(), nullptr, 0);
                    } else {
                        target->GetStateManager()->Clear();
                        target->Commit(*mInstances[i], GVec2<unsigned int>(2 * subset, 2 * subset + 2), nullptr);
                    }
                }
            }
            target->EndBlock();
        }
        target->PopViewport();
        target->EndRender(nullptr);
    }
    // The GL calls of one frame, counted (and kept for replay when asked);
    // `twice` records two frames and keeps and counts the second's calls
    // alone, the recorder's model of GL state carried over from the first.
    uint64_t Record(bool batched, std::vector<vdltest::gl::CRecorder::TStep>* frame, bool twice = false) {
        vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
        sal::gAEGLLayer = mWorld.mRecording;
        recorder.Start(&mWorld.mLayer.Functions(), twice, frame != nullptr);
        if (twice) {
            Frame(batched);
            recorder.Clear();
        }
        Frame(batched);
        recorder.Stop();
        sal::gAEGLLayer = &mWorld.mLayer;
        if (frame != nullptr) *frame = recorder.Frame();
        return recorder.Count();
    }

    TRenderWorld& mWorld;
    std::vector<GVec3<float>> mPositions;
    std::vector<GVec2<float>> mUVs;
    std::vector<GVec4<unsigned char>> mColours;
    std::vector<uint16_t> mIndices;
    dtl::CRefPtr<gal::CTexture> mTexture;
    gal::CTextureBase* mTarget = nullptr;
    std::vector<dtl::CRefPtr<gal::CGeometry>> mMeshes;
    std::vector<dtl::CRefPtrConst<gal::CShaderInstance>> mInstances;
    galPass mOpaque;
    galPass mBlend;
};

TSceneWorld* Scene() {
    TRenderWorld& world = World();
    if (!world.mReady) return nullptr;
    static TSceneWorld* sScene = [&world] {
        auto* scene = new TSceneWorld(world);
        // Mesa compiles its pipeline variants on first use: keep that out of the timings.
        for (int i = 0; i < 5; ++i) scene->Frame(true);
        for (int i = 0; i < 2; ++i) scene->Frame(false);
        return scene;
    }();
    return sScene;
}

// The scene, or null with the benchmark skipped when there is no context.
TSceneWorld* Scene(benchmark::State& state) {
    TSceneWorld* scene = Scene();
    if (scene == nullptr) state.SkipWithError("no surfaceless OpenGL ES context");
    return scene;
}

void ShaderFrame_Engine(benchmark::State& state) {
    TSceneWorld* scene = Scene(state);
    if (scene == nullptr) return;
    for (auto _ : state) scene->Frame(true);
    state.counters["gl_calls_per_frame"] = double(scene->Record(true, nullptr));
}
BENCHMARK(ShaderFrame_Engine)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The engine's CPU share of the scene's frame: every GL call answered at once
// by the null table. The timed frame is a function of its own so that a
// profiler can collect it apart from the set-up
// (valgrind --toggle-collect='*ShaderNullTableFrame*').
__attribute__((noinline)) void ShaderNullTableFrame(TSceneWorld* scene) { scene->Frame(true); }

void ShaderFrame_EngineNullGL(benchmark::State& state) {
    TSceneWorld* scene = Scene(state);
    if (scene == nullptr) return;
    vdltest::gl::CTableLayer null(&scene->mWorld.mLayer, &vdltest::gl::NullTable());
    sal::gAEGLLayer = &null;
    for (auto _ : state) ShaderNullTableFrame(scene);
    sal::gAEGLLayer = &scene->mWorld.mLayer;
    // The context did not see the frames' calls: one real frame brings it
    // back to the state the other rows start from.
    gal::GLES::CStateManager::ForgetGLState();
    scene->Frame(true);
}
BENCHMARK(ShaderFrame_EngineNullGL)->Unit(benchmark::kMicrosecond);

void ShaderFrame_BareGLReplay(benchmark::State& state) {
    TSceneWorld* scene = Scene(state);
    if (scene == nullptr) return;
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    scene->Record(true, &frame);
    for (auto _ : state) scene->mWorld.Replay(frame);
    state.counters["gl_calls_per_frame"] = double(frame.size());
}
BENCHMARK(ShaderFrame_BareGLReplay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The engine's frame on the null table right after Mesa drew the same frame
// (its steady calls replayed): counters engine_ns, replay_ns and
// engine_ns_per_object (per mesh). engine_ns against ShaderFrame_EngineNullGL
// is what the engine pays for caches that Mesa's frame emptied.
void ShaderFrame_EngineNullGLAfterReplay(benchmark::State& state) {
    TSceneWorld* scene = Scene(state);
    if (scene == nullptr) return;
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    scene->Record(true, &frame);
    vdlbench::RunAfterMesaFrames(
        state, [&] { scene->mWorld.Replay(frame); }, [&] { ShaderNullTableFrame(scene); }, TSceneWorld::kMeshes);
    // One real frame brings the context back to the state the other rows start from.
    scene->Frame(true);
}
BENCHMARK(ShaderFrame_EngineNullGLAfterReplay)->Unit(benchmark::kMicrosecond);

// GL calls of the scene's second frame that set a state to the value it
// already had, by the recorder's model of GL state carried over from the
// first (their text on stderr).
void ShaderFrame_RedundantGLCalls(benchmark::State& state) {
    TSceneWorld* scene = Scene(state);
    if (scene == nullptr) return;
    uint64_t calls = 0;
    for (auto _ : state) calls = scene->Record(true, nullptr, true);
    const vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
    for (const std::string& call : recorder.RedundantCalls()) std::fprintf(stderr, "redundant: %s\n", call.c_str());
    state.counters["gl_calls_per_frame"] = double(calls);
    state.counters["redundant_gl_calls"] = double(recorder.Redundant());
}
BENCHMARK(ShaderFrame_RedundantGLCalls)->Iterations(1);

// GL calls of the scene's frame: queued through the batcher against every
// primitive committed at once with the stream cache emptied.
void ShaderFrame_CallsBatched(benchmark::State& state) {
    TSceneWorld* scene = Scene(state);
    if (scene == nullptr) return;
    uint64_t calls = 0;
    for (auto _ : state) calls = scene->Record(true, nullptr);
    state.counters["gl_calls_per_frame"] = double(calls);
}
BENCHMARK(ShaderFrame_CallsBatched)->Unit(benchmark::kMicrosecond)->Iterations(3);

void ShaderFrame_CallsUnbatched(benchmark::State& state) {
    TSceneWorld* scene = Scene(state);
    if (scene == nullptr) return;
    uint64_t calls = 0;
    for (auto _ : state) calls = scene->Record(false, nullptr);
    state.counters["gl_calls_per_frame"] = double(calls);
}
BENCHMARK(ShaderFrame_CallsUnbatched)->Unit(benchmark::kMicrosecond)->Iterations(3);

// A 256 x 256 RGBA8 image, uploaded whole each iteration: through a texture
// of the engine's (Init2D) or through the bare calls that delete, generate,
// bind and upload the same bytes.
struct TUpload {
    explicit TUpload(TRenderWorld& world)
        : mGL(world.mLayer.Functions()),
          mPixels(256 * 256 * 4, 0x7F),
          mRange(dtl::TBaseStrideIterator::Of(mPixels.data(), uint32_t(mPixels.size()), 1)),
          mTexture(world.mAPI->GetRenderManager()->CreateTexture("upload", gal::TReloadFn(), dtl::any(), false)) {}
    ~TUpload() {
        if (mName != 0) mGL.DeleteTextures(1, &mName);
    }
    void Init2D() {
        mTexture->Init2D(256, 256, 1, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_REPEAT,
                         gal::WRAP_REPEAT, &mRange);
    }
    void Raw() {
        if (mName != 0) mGL.DeleteTextures(1, &mName);
        mGL.GenTextures(1, &mName);
        mGL.BindTexture(0x0DE1, mName);
        mGL.TexImage2D(0x0DE1, 0, 0x1908, 256, 256, 0, 0x1908, 0x1401, mPixels.data());
        mGL.TexParameteri(0x0DE1, 0x2801, 0x2601);
        mGL.TexParameteri(0x0DE1, 0x2800, 0x2601);
    }
    void CountBytes(benchmark::State& state) const {
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mPixels.size()));
    }

    const sal::TGLESFunctions& mGL;
    std::vector<uint8_t> mPixels;
    dtl::TBaseStrideIterator mRange;
    dtl::CRefPtr<gal::CTexture> mTexture;
    unsigned int mName = 0;
};

void TextureUpload_MesaInit2D(benchmark::State& state) {
    TRenderWorld& world = World();
    if (!world.mReady) {
        state.SkipWithError("no surfaceless OpenGL ES context");
        return;
    }
    TUpload upload(world);
    for (auto _ : state) upload.Init2D();
    upload.CountBytes(state);
}
BENCHMARK(TextureUpload_MesaInit2D)->Unit(benchmark::kMicrosecond);

// The anchor: the bare calls.
void TextureUpload_MesaRawTexImage(benchmark::State& state) {
    TRenderWorld& world = World();
    if (!world.mReady) {
        state.SkipWithError("no surfaceless OpenGL ES context");
        return;
    }
    TUpload upload(world);
    for (auto _ : state) upload.Raw();
    upload.CountBytes(state);
}
BENCHMARK(TextureUpload_MesaRawTexImage)->Unit(benchmark::kMicrosecond);

// Init2D on the null table right after Mesa uploaded the same bytes through
// the bare calls: counters engine_ns (Init2D's own CPU, its caches as Mesa's
// copy of 256 KiB left them) and replay_ns (Mesa's upload).
void TextureUpload_Init2DNullGLAfterMesaUpload(benchmark::State& state) {
    TRenderWorld& world = World();
    if (!world.mReady) {
        state.SkipWithError("no surfaceless OpenGL ES context");
        return;
    }
    TUpload upload(world);
    vdlbench::RunAfterMesaFrames(state, [&] { upload.Raw(); }, [&] { upload.Init2D(); });
    // The texture's name is the null table's: it goes there.
    vdlbench::CNullTableFrames null;
    upload.mTexture = dtl::CRefPtr<gal::CTexture>();
}
BENCHMARK(TextureUpload_Init2DNullGLAfterMesaUpload)->Unit(benchmark::kMicrosecond);

// GL calls of a second Init2D of the texture that set a state to the value it
// already had (their text on stderr).
void TextureUpload_Init2DRedundantGLCalls(benchmark::State& state) {
    TRenderWorld& world = World();
    if (!world.mReady) {
        state.SkipWithError("no surfaceless OpenGL ES context");
        return;
    }
    TUpload upload(world);
    vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
    vdlbench::CountRedundantGLCalls(
        state,
        [&](auto&& uploads) {
            sal::gAEGLLayer = world.mRecording;
            recorder.Start(&world.mLayer.Functions(), true, false);
            uploads();
            recorder.Stop();
            sal::gAEGLLayer = &world.mLayer;
        },
        [&] { upload.Init2D(); }, "gl_calls_per_upload");
}
BENCHMARK(TextureUpload_Init2DRedundantGLCalls)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
