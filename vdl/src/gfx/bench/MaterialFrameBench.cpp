// A frame of 1,000 materials (10 parameter sets over 200 meshes, the built-in
// texture shader, two passes through the batcher) drawn with a camera into a
// 64 x 64 target on Mesa, in process CPU time, against the anchor: the same
// frame's GL calls recorded once and replayed through the bare entry points.
//
// Mesa allocates and frees a buffer inside every glDrawElements on client
// arrays. Where that block sits at the top of the heap, glibc gives the pages
// back at each free and faults them in again at the next draw, which made the
// engine's frame ten times slower than the replay of the same calls, whose
// recorded data happens to sit above it. Both sides run with heap trimming
// off, so the pair compares the engine's work, not the heap's layout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AfterMesaFrame.h"
#include "MesaLibrary.h"
#include "MesaOneCore.h"
#include "NullTableFrames.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShaderInstance.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CMaterial.h"
#include "gfx/CScnCam.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnFrame.h"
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
#include "sal/display/GVec2.h"
#include "sal/display/iPhone/CDisplay.h"
#include "vdltest/GLSeam.h"
#include "vdltest/MesaDisplay.h"
#include "vdltest/TempDir.h"

using namespace vdl;

namespace {

constexpr int kMaterials = 1000;
constexpr int kMeshes = 200;
constexpr int kSets = 10;
constexpr int kSide = 64;

struct TMaterialScene : gfxbench::TMesaLibrary {
    explicit TMaterialScene(const std::string& folder) : mFolder(folder) {
        if (!mStarted) return;
        gfx::CManager* manager = mAPI.Get()->GetManager();
        gal::CRenderManager* render = mRender->GetRenderManager();

        // Two textures, five blend choices: ten parameter dictionaries.
        const char* const texels[2] = {"ffffffff", "80c0ffff"};
        const char* const modes[5] = {"None", "Modulate", "Additive", "None", "Modulate"};
        const char* const types[5] = {"Modulate", "Modulate", "Modulate", "Additive", "Additive"};
        std::vector<std::string> dicts;
        for (int t = 0; t < 2; ++t) {
            const std::string file = mFolder + "tex" + std::to_string(t) + ".qnt";
            Save(file, std::string("{ .Type Texture2D .SizeX 1 .SizeY 1 .Format R8G8B8A8 .MinFilter Nearest ") +
                           ".MagFilter Nearest .Mips [ [! 4 " + texels[t] + " ] ] }");
            for (int m = 0; m < 5; ++m) {
                dicts.push_back("{ .Diffuse @\"" + file + "\" .BlendMode " + modes[m] + " .BlendType " + types[m] +
                                " }");
            }
        }
        for (const std::string& dict : dicts) {
            mParams.push_back(Parse(dict));
            if (mParams.back() == nullptr) return;
        }

        // One quad of two triangles, a mesh per slot of a 20 x 10 grid.
        static const uint16_t lIndices[6] = {0, 1, 2, 0, 2, 3};
        static const GVec3<float> lPositions[4] = {{-0.4f, -0.4f, 0}, {0.4f, -0.4f, 0}, {0.4f, 0.4f, 0}, {-0.4f, 0.4f, 0}};
        static const GVec2<float> lUVs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const gal::Geometry::TComponent list[] = {
            {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), lIndices, lIndices + 6, 2},
            {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float> >(), lPositions, lPositions + 4, 12},
            {gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float> >(), lUVs, lUVs + 4, 8},
            {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0}};
        for (int i = 0; i < kMeshes; ++i) {
            dtl::CRefPtr<gal::CGeometry> mesh(render->CreateGeometry("quad", gal::TReloadFn(), dtl::any(), false));
            mesh->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list, gal::Geometry::FORMAT_FLOAT);
            gal::CGeometryInfo* info = mesh->mInfo.Get();
            info->mSubsets.resize(1);
            info->mSubsets[0].mIndexBegin = 0;
            info->mSubsets[0].mIndexEnd = 6;
            info->mSubsets[0].mVertexEnd = 4;
            mMeshes.push_back(mesh);
            GMat3x4<float> world = GMat3x4<float>::Identity();
            world(0, 3) = float(i % 20) - 9.5f;
            world(1, 3) = float(i / 20) - 4.5f;
            mWorlds.push_back(world);
        }
        const dtl::CRefPtrConst<gal::CShader>& shader = render->GetShader("Texture");
        for (int i = 0; i < kMaterials; ++i) {
            res::CRes* values = mParams[i % kSets].get();
            const res::CResRef ref(values, values->GetOffset(res::CResLock(values).GetCell()));
            mMaterials.push_back(manager->CreateMaterial(shader, ref, mMeshes[i % kMeshes].Get()));
            if (mMaterials.back().IsEmpty()) return;
        }

        mCamera = gfxScnFrame(mAPI.Get()->GetWorld()->CreateCamera("Camera", res::CResLock(), nullptr, false));
        gfx::CScnCam* camera = static_cast<gfx::CScnCam*>(mCamera.Get());
        if (camera == nullptr) return;
        camera->SetProjectionFOV(1.0f, 1.0f, 0.5f, 100.0f, true);
        camera->SetView(GVec3<float>(0, -4, 18), GVec3<float>(0, 0, 0), GVec3<float>(0, 1, 0));
        mTarget = render->GetTarget(kSide, kSide, "R8G8B8A8", gal::FILTER_NEAREST, gal::FILTER_NEAREST,
                                    gal::WRAP_CLAMP, gal::WRAP_CLAMP);
        mOpaque = render->FindPass("DiffuseOpaque");
        mBlend = render->FindPass("DiffuseBlend");
        // Mesa compiles its pipeline variants on first use: keep that out of the timings.
        for (int i = 0; i < 5; ++i) Frame();
        mReady = true;
    }
    void Save(const std::string& path, const std::string& text) {
        std::unique_ptr<res::CUnmanagedRes> resource = Parse(text);
        if (resource != nullptr) res::SaveRes(resFileId(path.c_str()), *resource, res::eCompressionNone, true);
    }
    static std::unique_ptr<res::CUnmanagedRes> Parse(const std::string& text) {
        krt::CMemInputStream stream(text.data(), unsigned(text.size()));
        auto resource = std::make_unique<res::CUnmanagedRes>();
        if (!res::CTextParser::Load(&stream, *resource, nullptr)) return nullptr;
        return resource;
    }

    // The camera's matrices, then every material's shader instance queued in
    // both passes with its mesh's place.
    void Frame() {
        const gfx::CScnCam* camera = static_cast<const gfx::CScnCam*>(mCamera.Get());
        gal::CRenderTargetBase* target = mRender->GetMainTarget();
        target->BeginRender();
        target->PushViewport();
        target->SetColorTarget(mTarget);
        target->Validate();
        GMat3x4<float> world2Cam;
        camera->GetWorld2Cam(world2Cam);
        target->SetCam2View(camera->GetProj());
        target->SetWorld2Cam(world2Cam);
        target->Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0,
                      gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH);
        for (const galPass& pass : {mOpaque, mBlend}) {
            target->BeginBlock(pass);
            for (int i = 0; i < kMaterials; ++i) {
                const gal::CShaderInstance* instance = mMaterials[i].Get()->GetInstance();
                if (instance->mDirty) const_cast<gal::CShaderInstance*>(instance)->_Update(false);
                target->Commit(*instance, 0, &mWorlds[i % kMeshes], dtl::TBaseStrideIterator(), nullptr, 0);
            }
            target->EndBlock();
        }
        target->PopViewport();
        target->EndRender(nullptr);
    }
    // The GL calls of one frame, counted and kept for replay.
    uint64_t Record(std::vector<vdltest::gl::CRecorder::TStep>* frame) {
        return gfxbench::RecordFrame(*this, [this] { Frame(); }, frame);
    }

    std::string mFolder;
    std::vector<std::unique_ptr<res::CUnmanagedRes> > mParams;
    std::vector<dtl::CRefPtr<gal::CGeometry> > mMeshes;
    std::vector<GMat3x4<float> > mWorlds;
    std::vector<gfxMaterial> mMaterials;
    gfxScnFrame mCamera;
    gal::CTextureBase* mTarget = nullptr;
    galPass mOpaque;
    galPass mBlend;
    bool mReady = false;
};

TMaterialScene* Scene() {
    // The scene is never destroyed; its files' folder goes at exit.
    static const vdltest::TempDir sFolder("vdlgfxframe");
    static TMaterialScene* sScene = new TMaterialScene(sFolder.Path());
    return sScene->mReady ? sScene : nullptr;
}

// The scene, or null with the row skipped.
TMaterialScene* Scene(benchmark::State& state) {
    TMaterialScene* scene = Scene();
    if (scene == nullptr) state.SkipWithError("no surfaceless OpenGL ES context or the scene did not build");
    return scene;
}

void BM_MaterialFrame(benchmark::State& state) {
    TMaterialScene* scene = Scene(state);
    if (scene == nullptr) return;
    for (auto _ : state) scene->Frame();
    state.counters["gl_calls_per_frame"] = double(scene->Record(nullptr));
    state.counters["instances"] = double(scene->mRender->GetRenderManager()->GetShader("Texture")->GetInstanceCount());
}
BENCHMARK(BM_MaterialFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same frames on the null GL table: the engine's CPU alone.
void BM_MaterialFrameNullGL(benchmark::State& state) {
    TMaterialScene* scene = Scene(state);
    if (scene == nullptr) return;
    vdlbench::CNullTableFrames null;
    for (auto _ : state) scene->Frame();
}
BENCHMARK(BM_MaterialFrameNullGL)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_AnchorMaterialFrameBareGLReplay(benchmark::State& state) {
    TMaterialScene* scene = Scene(state);
    if (scene == nullptr) return;
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    scene->Record(&frame);
    for (auto _ : state) gfxbench::ReplayFrame(*scene, frame);
    state.counters["gl_calls_per_frame"] = double(frame.size());
}
BENCHMARK(BM_AnchorMaterialFrameBareGLReplay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The engine's frame on the null table right after Mesa drew the same frame
// (its calls replayed): counters engine_ns, replay_ns and engine_ns_per_object
// (per material). engine_ns against BM_MaterialFrameNullGL is what the engine
// pays for caches that Mesa's frame emptied.
void BM_MaterialFrameNullGLAfterReplay(benchmark::State& state) {
    TMaterialScene* scene = Scene(state);
    if (scene == nullptr) return;
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    scene->Record(&frame);
    vdlbench::RunAfterMesaFrames(
        state, [&] { gfxbench::ReplayFrame(*scene, frame); }, [&] { scene->Frame(); }, kMaterials);
}
BENCHMARK(BM_MaterialFrameNullGLAfterReplay)->Unit(benchmark::kMicrosecond);

// GL calls of the scene's second frame that set a state to the value it
// already had (their text on stderr).
void BM_MaterialFrameRedundantGLCalls(benchmark::State& state) {
    TMaterialScene* scene = Scene(state);
    if (scene == nullptr) return;
    vdlbench::CountRedundantGLCalls(
        state, [&](auto&& frames) { gfxbench::RecordFrame(*scene, frames, nullptr, true); }, [&] { scene->Frame(); });
}
BENCHMARK(BM_MaterialFrameRedundantGLCalls)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return vdlbench::MesaBenchmarkMain(argc, argv); }
