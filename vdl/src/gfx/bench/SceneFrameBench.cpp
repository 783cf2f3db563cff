// One frame of the content package's demo level, or of a scene of 500 or
// 2,000 objects (3 meshes, 20 parameter sets
// of the built-in texture shader, a tenth of the objects moving, about half
// in view) on Mesa: the scene's update and a "Default" scene-draw object's
// render in a GUI layer (cull, occlusion split, fog, render phase), in
// process CPU time, against the anchor: the same frame's GL calls recorded
// once and replayed through the bare entry points, each presented and
// finished (glFinish on both sides). The demo level is drawn as it stands
// (its emitter's particles on) and with the shadow maps and planar
// reflections switched on too; the demo level is also drawn in turn with its
// replay in one loop. Also the demo level loaded from the mounted content package up to
// its first drawn frame, against reading the same files. Mesa draws on one
// core (LP_NUM_THREADS=0 unless set).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AfterMesaFrame.h"
#include "MesaLibrary.h"
#include "MesaOneCore.h"
#include "NullTableFrames.h"
#include "TestPaths.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShaderInstance.h"
#include "gal/OpenGL_ES/CStateManager.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CMaterial.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CStaticBatches.h"
#include "gfx/CDefaultRenderService.h"
#include "gfx/CVisualStd.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "vdltest/TempDir.h"
#include "res/ResFile.h"
#include "sal/display/GVec2.h"
#include "sal/display/iPhone/CDisplay.h"
#include "vdltest/GLSeam.h"
#include "vdltest/MesaDisplay.h"
#include "vdltest/MeshText.h"

using namespace vdl;
using V3 = GVec3<float>;

namespace {

constexpr int kMeshes = 3;
constexpr int kSets = 20;
constexpr int kSide = 64;
// The parameter sets' blend choices, set s taking choice s % 5.
const char* const kModes[5] = {"None", "Modulate", "Additive", "None", "Modulate"};

// The library on the Mesa display, shared by every benchmark of the binary.
struct TLibrary : gfxbench::TMesaLibrary {
    TLibrary() {
        if (!mStarted) return;
        mTarget = mRender->GetRenderManager()->GetTarget(kSide, kSide, "R8G8B8A8", gal::FILTER_NEAREST,
                                                         gal::FILTER_NEAREST, gal::WRAP_CLAMP, gal::WRAP_CLAMP);
        mGui = gfxGui(mAPI.Get()->GetGui());
        gfxGuiLayer layer = mGui.CreateLayer("Scene", false);
        mView = mGui.CreateSceneDrawObj("view", gfx::gid_Default);
        mReady = mTarget != nullptr && layer.AddObj(mView);
    }
    // Draws the scene through the "Default" object into the target.
    void Draw(const gfxScene& scene, const gfxScnCam& camera) {
        gal::CRenderTargetBase* target = mRender->GetMainTarget();
        mView.SetScene(scene);
        mView.SetCamera(camera);
        target->BeginRender();
        target->PushViewport();
        target->SetColorTarget(mTarget);
        target->Validate();
        target->Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0,
                      gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH);
        mGui.Render();
        target->PopViewport();
        target->EndRender(nullptr);
        Finish();
    }
    size_t Visible() const {
        return static_cast<const gfx::CDefaultRenderService*>(mView.Get())->GetVisibleObjects().size();
    }

    gal::CTextureBase* mTarget = nullptr;
    gfxGui mGui;
    gfxGuiSceneDrawObj mView;
    bool mReady = false;
};

// The scenes' files, a folder per scene; the scenes are never destroyed, the
// folder goes at exit.
const std::string& SceneFiles() {
    static const vdltest::TempDir sFolder("vdlgfxscene");
    return sFolder.Path();
}

TLibrary* Library() {
    static TLibrary* sLibrary = new TLibrary();
    return sLibrary->mReady ? sLibrary : nullptr;
}

std::unique_ptr<res::CUnmanagedRes> Parse(const std::string& text) {
    krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    auto resource = std::make_unique<res::CUnmanagedRes>();
    if (!res::CTextParser::Load(&stream, *resource, nullptr)) return nullptr;
    return resource;
}

bool MountContent();

struct TObjectScene {
    // The content package's demo level with its camera "cam"; `effects`:
    // shadow maps and planar reflections on.
    explicit TObjectScene(bool effects) : mEffects(effects) {
        TLibrary* lib = Library();
        if (lib == nullptr || !MountContent()) return;
        gfx::CWorld* world = lib->mAPI.Get()->GetWorld();
        const res::CResRef desc = lib->mAPI.Get()->GetManager()->GetDesc(resFileId("scene/demo/level.bin"));
        if (desc.IsNull()) return;
        mScene = gfxScene(world->CreateScene());
        mGroup = gfxScnGrp(world->CreateGroup("Demo", res::CResLock(desc), nullptr, false));
        if (mGroup.IsEmpty()) return;
        mScene.AddGroup(mGroup);
        mCamera = gfxScnFrame(mGroup.Get()->FindKind("cam", gfx::CScnFrame::eCamera));
        if (mCamera.Get() == nullptr) return;
        for (int i = 0; i < 5; ++i) Frame();
        mReady = true;
    }
    explicit TObjectScene(int count) {
        TLibrary* lib = Library();
        if (lib == nullptr) return;
        gfx::CWorld* world = lib->mAPI.Get()->GetWorld();
        gfx::CManager* manager = lib->mAPI.Get()->GetManager();
        gal::CRenderManager* render = lib->mRender->GetRenderManager();
        mFolder = SceneFiles() + std::to_string(count) + "/";
        std::filesystem::create_directories(mFolder);
        // Four textures, five blend choices: twenty parameter sets.
        const char* const texels[4] = {"ffffffff", "80c0ffff", "ff8040ff", "40ff80ff"};
        const char* const types[5] = {"Modulate", "Modulate", "Modulate", "Additive", "Additive"};
        for (int t = 0; t < 4; ++t) {
            const std::string file = mFolder + "tex" + std::to_string(t) + ".qnt";
            if (!gfxbench::SaveTextRes(file, std::string("{ .Type Texture2D .SizeX 1 .SizeY 1 .Format R8G8B8A8 ") +
                                                 ".MinFilter Nearest .MagFilter Nearest .Mips [ [! 4 " + texels[t] +
                                                 " ] ] }")) {
                return;
            }
            for (int m = 0; m < 5; ++m) {
                mParams.push_back(Parse("{ .Diffuse @\"" + file + "\" .BlendMode " + kModes[m] + " .BlendType " +
                                        types[m] + " }"));
                if (mParams.back() == nullptr) return;
            }
        }
        // Three meshes: quads of different sizes, one subset each.
        for (int i = 0; i < kMeshes; ++i) {
            const float h = 0.2f + 0.1f * float(i);
            const std::string file = mFolder + "quad" + std::to_string(i) + ".qnt";
            if (!gfxbench::SaveTextRes(file, gfxtest::MeshText({V3(-h, -h, 0), V3(h, -h, 0), V3(h, h, 0),
                                                                 V3(-h, h, 0)},
                                                                {0, 1, 2, 0, 2, 3}, {{"m", 0, 6}}, V3(-h, -h, 0),
                                                                V3(h, h, 0), {}, {0, 0, 1, 0, 1, 1, 0, 1}))) {
                return;
            }
            mVisualRes.push_back(Parse("{ .Mesh @\"" + file + "\" .Materials { .m { .ShaderType Texture } } }"));
            if (mVisualRes.back() == nullptr) return;
        }
        const dtl::CRefPtrConst<gal::CShader>& shader = render->GetShader("Texture");
        mScene = gfxScene(world->CreateScene());
        auto empty = Parse("{ .Childs { } }"), object = Parse("{ .Type Object }");
        mGroup = gfxScnGrp(world->CreateGroup("Crowd", res::CResLock(empty.get()), nullptr, false));
        mScene.AddGroup(mGroup);
        // A 2:1 grid whose left half the camera sees.
        const int columns = 2 * int(std::sqrt(double(count) / 2.0)) + 2;
        for (int i = 0; i < count; ++i) {
            gfx::CScnObj* obj = mGroup.Get()->CreateObject("o", res::CResLock(object.get()), false);
            res::CRes* desc = mVisualRes[size_t(i % kMeshes)].get();
            const gfxVisual visual =
                manager->CreateVisual(res::CResRef(desc, desc->GetOffset(res::CResLock(desc).GetCell())),
                                      gfx::Id(gfx::gid_visStd));
            if (visual.IsEmpty()) return;
            // The parameter set replaces the file's plain material.
            res::CRes* values = mParams[size_t(i % kSets)].get();
            const res::CResRef ref(values, values->GetOffset(res::CResLock(values).GetCell()));
            const gfxMaterial material = manager->CreateMaterial(shader, ref, visual.Get()->GetGeometry());
            if (material.IsEmpty()) return;
            material.Get()->mDrawList.push_back(0);
            visual.Get()->mMaterials.clear();
            visual.Get()->mMaterials.emplace_back("m", dtl::CRefPtr<gfx::CMaterial>(material.Get()));
            obj->AddVisual("v", visual.Get());
            mObjects.push_back(obj);
            gfxScnFrame(obj).SetPos(V3(float(i % columns) - 0.5f * float(columns), float(i / columns), 0));
            if (i % 10 == 0) mMoving.push_back(obj);
        }
        mCamera = gfxScnFrame(mGroup.Get()->CreateCamera("Camera", res::CResLock(), false));
        auto* camera = static_cast<gfx::CScnCam*>(mCamera.Get());
        const float rows = float(count / columns);
        camera->SetProjectionFOV(1.2f, 1.0f, 0.5f, 500.0f, true);
        camera->SetView(V3(-0.25f * float(columns), 0.5f * rows, 0.6f * rows + 2.0f),
                        V3(-0.25f * float(columns), 0.5f * rows, 0), V3(0, 1, 0));
        // The objects of one mesh and parameter set drawn together, the
        // batcher concatenating their ranges (a pass's ranges of one batch
        // stay far below 4,096 indices).
        krt::stat_set<int>(krt::Stats_FindOrCreate<int>("gal_Hints", "BatchMaxSize"), 4096);
        mBatches.reset(new gfx::CStaticBatches(render));
        mBatches->Build(mObjects.data(), mObjects.size());
        for (int i = 0; i < 5; ++i) Frame();  // Mesa's first-use compiles stay out of the timings
        mReady = true;
    }
    void Frame() {
        ++mTick;
        const float wobble = 0.01f * float(mTick % 8);
        for (gfx::CScnObj* obj : mMoving) {
            gfxScnFrame frame(obj);
            V3 p = frame.GetPos();
            p.z = wobble;
            frame.SetPos(p);
        }
        mScene.Update(1.0f / 60.0f);
        auto* service = static_cast<gfx::CDefaultRenderService*>(Library()->mView.Get());
        service->mShadowMapsEnabled = mEffects;
        service->mPlannarReflectorsEnabled = mEffects;
        Library()->Draw(mScene, gfxScnCam(static_cast<gfx::CScnCam*>(mCamera.Get())));
    }
    uint64_t Record(std::vector<vdltest::gl::CRecorder::TStep>* frame) {
        return gfxbench::RecordFrame(*Library(), [this] { Frame(); }, frame, frame == nullptr);
    }
    // Draw calls and state changes of the last recording with text.
    static void CountCalls(benchmark::State& state) {
        const vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
        state.counters["draw_calls_per_frame"] =
            double(recorder.CountOf("DrawElements") + recorder.CountOf("DrawArrays"));
        size_t changes = 0;
        for (const char* kind : {"Enable", "Disable", "Bind", "Blend", "Depth", "TexEnv", "AlphaFunc", "CullFace",
                                 "FrontFace", "Fog", "ColorMask", "ShadeModel", "Material", "Light"}) {
            changes += recorder.CountOf(kind);
        }
        state.counters["state_changes_per_frame"] = double(changes);
    }

    // The last recording's draws split by GL_BLEND, against the objects in
    // view: opaque_draws_per_pair over the opaque mesh-material pairs in
    // view (a static batch per pair), blended_draws_per_object over the
    // blended objects in view (each is drawn alone, in its place back to
    // front). The draws of a recording that never sets GL_BLEND count in
    // blend_unknown_draws.
    void CountDrawsByBlend(benchmark::State& state) const {
        constexpr unsigned kBlend = 0x0BE2u;
        const std::string enable = "Enable(" + std::to_string(kBlend) + ")";
        const std::string disable = "Disable(" + std::to_string(kBlend) + ")";
        const std::vector<std::string>& calls = vdltest::gl::CRecorder::Get().Calls();
        // A steady frame starts with the blend state it leaves.
        int blend = -1;  // unknown
        for (const std::string& call : calls) {
            if (call == enable || call == disable) blend = call == enable ? 1 : 0;
        }
        size_t opaqueDraws = 0, blendedDraws = 0, unknownDraws = 0;
        for (const std::string& call : calls) {
            if (call == enable) {
                blend = 1;
            } else if (call == disable) {
                blend = 0;
            } else if (call.rfind("DrawElements", 0) == 0 || call.rfind("DrawArrays", 0) == 0) {
                (blend < 0 ? unknownDraws : blend > 0 ? blendedDraws : opaqueDraws) += 1;
            }
        }
        std::unordered_map<const gfx::CScnFrame*, size_t> index;
        for (size_t i = 0; i < mObjects.size(); ++i) index.emplace(mObjects[i], i);
        std::set<size_t> opaquePairs;
        size_t blendedObjects = 0;
        const auto* service = static_cast<const gfx::CDefaultRenderService*>(Library()->mView.Get());
        for (const gfx::CScnFrame* frame : service->GetVisibleObjects()) {
            const auto found = index.find(frame);
            if (found == index.end()) continue;
            // The object's pair is its index modulo kMeshes x kSets (3 and 20
            // share no factor); its set's blend choice is its index modulo 5 (kModes).
            if (IsOpaqueSet(found->second % kSets)) {
                opaquePairs.insert(found->second % (kMeshes * kSets));
            } else {
                ++blendedObjects;
            }
        }
        state.counters["opaque_draws"] = double(opaqueDraws);
        state.counters["blended_draws"] = double(blendedDraws);
        state.counters["blend_unknown_draws"] = double(unknownDraws);
        state.counters["opaque_pairs_in_view"] = double(opaquePairs.size());
        state.counters["blended_objects_in_view"] = double(blendedObjects);
        if (!opaquePairs.empty()) {
            state.counters["opaque_draws_per_pair"] = double(opaqueDraws) / double(opaquePairs.size());
        }
        if (blendedObjects > 0) {
            state.counters["blended_draws_per_object"] = double(blendedDraws) / double(blendedObjects);
        }
    }
    static bool IsOpaqueSet(size_t set) { return std::string(kModes[set % 5]) == "None"; }

    std::string mFolder;
    std::vector<std::unique_ptr<res::CUnmanagedRes> > mParams;
    std::vector<std::unique_ptr<res::CUnmanagedRes> > mVisualRes;
    gfxScene mScene;
    gfxScnGrp mGroup;
    gfxScnFrame mCamera;
    std::vector<gfx::CScnObj*> mMoving;
    std::vector<gfx::CScnObj*> mObjects;
    std::unique_ptr<gfx::CStaticBatches> mBatches;
    uint32_t mTick = 0;
    bool mEffects = false;
    bool mReady = false;
};

constexpr int kDemoWithEffects = -1;

// 0: the demo level; kDemoWithEffects: the demo level with shadow maps and
// reflections; otherwise that many objects.
TObjectScene* Objects(int count) {
    static TObjectScene* sDemo = nullptr;
    static TObjectScene* sEffects = nullptr;
    static TObjectScene* sSmall = nullptr;
    static TObjectScene* sLarge = nullptr;
    TObjectScene*& scene = count == 0 ? sDemo : count == kDemoWithEffects ? sEffects : count <= 500 ? sSmall : sLarge;
    if (scene == nullptr && Library() != nullptr) {
        scene = count <= 0 ? new TObjectScene(count == kDemoWithEffects) : new TObjectScene(count);
    }
    return scene != nullptr && scene->mReady ? scene : nullptr;
}

// A timed frame on Mesa, in a function of its own for a profiler
// (valgrind --toggle-collect='*MesaFrame*'); kept apart from NullTableFrame,
// whose body is the same, so that neither name stands for the other.
__attribute__((noipa)) void MesaFrame(TObjectScene* scene) { scene->Frame(); }

void RunSceneFrames(benchmark::State& state, int count) {
    TObjectScene* scene = Objects(count);
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context or the scene did not build");
        return;
    }
    for (auto _ : state) MesaFrame(scene);
    state.counters["gl_calls_per_frame"] = double(scene->Record(nullptr));
    TObjectScene::CountCalls(state);
    state.counters["visible"] = double(Library()->Visible());
    if (count > 0) scene->CountDrawsByBlend(state);
}

// The scene of `count` objects with one steady frame of its GL calls
// recorded into `frame`, for a replay; null (the benchmark skipped) when it
// did not build.
TObjectScene* RecordedScene(benchmark::State& state, int count, std::vector<vdltest::gl::CRecorder::TStep>* frame) {
    TObjectScene* scene = Objects(count);
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context or the scene did not build");
        return nullptr;
    }
    scene->Record(frame);
    return scene;
}

// The engine's frame and its bare replay measured in pairs, in one loop:
// each iteration draws one of each, in the order swapped every iteration,
// and times both in process CPU, so that the two sides see the same load of
// the machine and of Mesa's worker threads frame by frame rather than each
// its own stretch of seconds. The counters "engine_ns" and "replay_ns" are
// each side's CPU per frame. The replay is the frame recorded, untimed,
// just before each pair: the level's particles and animations move on frame
// by frame, so a frame recorded once at the start would, a second later,
// draw other quads than the engine's frames do. A steady frame leaves GL in
// the state the engine's frame leaves it, so the engine's state tracking
// stays true across it.
void RunPairedFrames(benchmark::State& state, int count) {
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    TObjectScene* scene = RecordedScene(state, count, &frame);
    if (scene == nullptr) return;
    bool engineFirst = true;
    double spent[2] = {0.0, 0.0};
    for (auto _ : state) {
        scene->Record(&frame);
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn == 0) == engineFirst ? 0 : 1;
            const double start = vdlbench::ProcessSeconds();
            if (which == 0) {
                MesaFrame(scene);
            } else {
                gfxbench::ReplayFrame(*Library(), frame);
            }
            spent[which] += vdlbench::ProcessSeconds() - start;
        }
        engineFirst = !engineFirst;
    }
    const double frames = double(state.iterations());
    state.counters["engine_ns"] = frames > 0 ? spent[0] * 1e9 / frames : 0.0;
    state.counters["replay_ns"] = frames > 0 ? spent[1] * 1e9 / frames : 0.0;
    state.counters["gl_calls_per_frame"] = double(frame.size());
}

void RunBareGLReplay(benchmark::State& state, int count) {
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    TObjectScene* scene = RecordedScene(state, count, &frame);
    if (scene == nullptr) return;
    for (auto _ : state) gfxbench::ReplayFrame(*Library(), frame);
    state.counters["gl_calls_per_frame"] = double(frame.size());
}

// GL calls of the demo level's second frame that set a state to the value it
// already had, by the recorder's model of GL state carried over from the first.
void BM_DemoFrameRedundantGLCalls(benchmark::State& state) {
    TObjectScene* scene = Objects(int(state.range(0)));
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context or the scene did not build");
        return;
    }
    vdlbench::CountRedundantGLCalls(
        state, [&](auto&& frames) { gfxbench::RecordFrame(*Library(), frames, nullptr, true); },
        [&] { scene->Frame(); });
}
BENCHMARK(BM_DemoFrameRedundantGLCalls)->Arg(0)->Arg(kDemoWithEffects)->Iterations(1);

// A timed frame on the null table, in a function of its own so that a
// profiler can collect it apart from the scene's set-up
// (valgrind --toggle-collect='*NullTableFrame*').
__attribute__((noinline)) void NullTableFrame(TObjectScene* scene) { scene->Frame(); }

// The engine's CPU share of a demo level frame: the same frame with every GL
// call answered at once by the null table, so no time goes to the GL library.
void BM_DemoLevelFrameNullGL(benchmark::State& state) {
    TObjectScene* scene = Objects(0);
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context or the scene did not build");
        return;
    }
    vdltest::gl::CTableLayer null(Library()->mLayer, &vdltest::gl::NullTable());
    sal::gAEGLLayer = &null;
    for (auto _ : state) NullTableFrame(scene);
    sal::gAEGLLayer = Library()->mLayer;
    // The context did not see the frames' calls.
    gal::GLES::CStateManager::ForgetGLState();
}
BENCHMARK(BM_DemoLevelFrameNullGL)->Unit(benchmark::kMicrosecond);

// The same frame run as it runs in the paired loop, right after Mesa drew a
// frame: each iteration replays a steady frame of the level on Mesa, then
// runs the engine's frame on the null table. engine_ns against
// BM_DemoLevelFrameNullGL is what the engine pays for caches that Mesa's
// frame emptied.
void RunNullGLAfterReplay(benchmark::State& state, int count) {
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    TObjectScene* scene = RecordedScene(state, count, &frame);
    if (scene == nullptr) return;
    vdlbench::RunAfterMesaFrames(
        state, [&] { gfxbench::ReplayFrame(*Library(), frame); }, [&] { NullTableFrame(scene); }, count);
}

void BM_DemoLevelFrameNullGLAfterReplay(benchmark::State& state) { RunNullGLAfterReplay(state, 0); }
BENCHMARK(BM_DemoLevelFrameNullGLAfterReplay)->Unit(benchmark::kMicrosecond);

// The same for the scenes of that many objects (engine_ns_per_object too).
void BM_SceneFrameNullGLAfterReplay(benchmark::State& state) { RunNullGLAfterReplay(state, int(state.range(0))); }
BENCHMARK(BM_SceneFrameNullGLAfterReplay)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same for the scenes of that many objects.
void BM_SceneFrameNullGL(benchmark::State& state) {
    TObjectScene* scene = Objects(int(state.range(0)));
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context or the scene did not build");
        return;
    }
    vdltest::gl::CTableLayer null(Library()->mLayer, &vdltest::gl::NullTable());
    sal::gAEGLLayer = &null;
    for (auto _ : state) NullTableFrame(scene);
    sal::gAEGLLayer = Library()->mLayer;
    gal::GLES::CStateManager::ForgetGLState();
}
BENCHMARK(BM_SceneFrameNullGL)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_SceneFrame(benchmark::State& state) { RunSceneFrames(state, int(state.range(0))); }
BENCHMARK(BM_SceneFrame)->Arg(0)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_AnchorSceneFrameBareGLReplay(benchmark::State& state) { RunBareGLReplay(state, int(state.range(0))); }
BENCHMARK(BM_AnchorSceneFrameBareGLReplay)->Arg(0)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The demo level's frame and its replay in turn.
void BM_SceneFramePaired(benchmark::State& state) { RunPairedFrames(state, int(state.range(0))); }
BENCHMARK(BM_SceneFramePaired)->Arg(0)->Unit(benchmark::kMicrosecond);

// The demo level with shadow maps, planar reflections and its particles on.
void BM_DemoLevelEffectsFrame(benchmark::State& state) { RunSceneFrames(state, kDemoWithEffects); }
BENCHMARK(BM_DemoLevelEffectsFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_AnchorDemoLevelEffectsBareGLReplay(benchmark::State& state) { RunBareGLReplay(state, kDemoWithEffects); }
BENCHMARK(BM_AnchorDemoLevelEffectsBareGLReplay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The demo level with its effects on the null GL table: the engine's CPU alone.
void BM_DemoLevelEffectsFrameNullGL(benchmark::State& state) {
    TObjectScene* scene = Objects(kDemoWithEffects);
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context or the scene did not build");
        return;
    }
    vdlbench::CNullTableFrames null;
    for (auto _ : state) NullTableFrame(scene);
}
BENCHMARK(BM_DemoLevelEffectsFrameNullGL)->Unit(benchmark::kMicrosecond);

// That frame on the null table right after Mesa drew it, as for the demo level.
void BM_DemoLevelEffectsFrameNullGLAfterReplay(benchmark::State& state) { RunNullGLAfterReplay(state, kDemoWithEffects); }
BENCHMARK(BM_DemoLevelEffectsFrameNullGLAfterReplay)->Unit(benchmark::kMicrosecond);

// The demo levels of the content package: mounted once; each iteration loads
// the level as a group, adds it to a scene and draws the first frame.
bool MountContent() {
    static bool sMounted = [] {
        krt::io::CFileSystem* fs = krt::io::CFileSystem::GetInstance();
        if (!fs->Init(krt::io::CPath((std::string(VDL_CONTENT_DIR) + "/").c_str(), true))) return false;
        krt::io::CFileId packageId;
        packageId.SetFullName((std::string(VDL_CONTENT_DIR) + "/core.pak").c_str());
        krt::io::IFileSystem* package = krt::io::CreatePackagerFilesystemForReading(packageId, krt::io::CPath("iphone"));
        if (package == nullptr) return false;
        fs->AddFileSystem(package);
        return true;
    }();
    return sMounted;
}

const char* const kLevels[2] = {"scene/demo/level.bin", "scene/demo/crowd.bin"};

void BM_LevelLoadToFirstFrame(benchmark::State& state) {
    TLibrary* lib = Library();
    if (lib == nullptr || !MountContent()) {
        state.SkipWithError("no surfaceless OpenGL ES context or no content package");
        return;
    }
    gfx::CWorld* world = lib->mAPI.Get()->GetWorld();
    gfx::CManager* manager = lib->mAPI.Get()->GetManager();
    size_t objects = 0;
    // The last level, kept through the next load and draw as the view keeps
    // it: that load finds what the two share, as it would without this, and
    // the level's end comes with the timer paused, not inside the next draw.
    gfxScene lastScene;
    gfxScnFrame lastCamera;
    for (auto _ : state) {
        res::CResRef desc = manager->GetDesc(resFileId(kLevels[state.range(0)]));
        gfxScene scene(world->CreateScene());
        gfxScnGrp level(world->CreateGroup("Level", res::CResLock(desc), nullptr, false));
        scene.AddGroup(level);
        gfxScnFrame camera(level.Get()->FindFirst(gfx::CScnFrame::eCamera));
        if (camera.Get() == nullptr) camera = gfxScnFrame(level.Get()->CreateCamera("Camera", res::CResLock(), false));
        scene.Update(0.0f);
        lib->Draw(scene, gfxScnCam(static_cast<gfx::CScnCam*>(camera.Get())));
        objects = level.Get()->mUpdateFrames.size();
        state.PauseTiming();
        lastScene = scene;
        lastCamera = camera;
        level = gfxScnGrp();
        camera = gfxScnFrame();
        scene = gfxScene();
        desc = res::CResRef();
        manager->Garbage();  // the next load reads its files again, the level's too
        state.ResumeTiming();
    }
    state.counters["frames_updated"] = double(objects);
}
BENCHMARK(BM_LevelLoadToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Reads and inflates the level's files (the level and its meshes) through the
// mounted package, nothing else.
void BM_AnchorLevelFilesRead(benchmark::State& state) {
    if (Library() == nullptr || !MountContent()) {
        state.SkipWithError("no content package");
        return;
    }
    const char* const files[3] = {kLevels[state.range(0)], "scene/demo/cube.bin", "scene/demo/rope.bin"};
    size_t bytes = 0;
    for (auto _ : state) {
        for (const char* name : files) {
            res::CUnmanagedRes resource;
            if (res::LoadRes(resFileId(name), resource)) bytes += resource.mCellCount;
        }
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_AnchorLevelFilesRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) { return vdlbench::MesaBenchmarkMain(argc, argv); }
