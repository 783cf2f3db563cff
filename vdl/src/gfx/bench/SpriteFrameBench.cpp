// A frame of 2,000 sprites in one batch (four textures in runs of 500), half
// of them moved every frame, drawn into a 64 x 64 target on Mesa, in process
// CPU time, against the anchor: the same frame's GL calls recorded once and
// replayed through the bare entry points.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "MesaLibrary.h"
#include "NullTableFrames.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CManager.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "res/ResFile.h"
#include "sal/display/ReferenceResolution.h"
#include "vdltest/TempDir.h"

using namespace vdl;

namespace {

constexpr int kSprites = 2000;
constexpr int kTextures = 4;
constexpr int kSide = 64;

struct TSpriteScene : gfxbench::TMesaLibrary {
    explicit TSpriteScene(const std::string& folder) {
        if (!mStarted) return;
        sal::ReferenceResolution::mEnabled = true;
        sal::ReferenceResolution::mReferenceWidth = kSide;
        sal::ReferenceResolution::mReferenceHeight = kSide;
        const char* const texels[kTextures] = {"ff0000ff", "00ff00ff", "0000ff80", "ffffffff"};
        mGui = gfxGui(mAPI.Get()->GetGui());
        mLayerHandle = mGui.CreateLayer("Hud", false);
        mBatch = mGui.CreateSpriteBatchObj("sprites");
        mLayerHandle.AddObj(mBatch);
        for (int t = 0; t < kTextures; ++t) {
            const std::string file = folder + "tex" + std::to_string(t) + ".qnt";
            if (!gfxbench::SaveTextRes(file, std::string("{ .Type Texture2D .SizeX 1 .SizeY 1 .Format R8G8B8A8 ") +
                                                 ".MinFilter Nearest .MagFilter Nearest .Mips [ [! 4 " + texels[t] +
                                                 " ] ] }")) {
                return;
            }
            mTextures.push_back(mAPI.Get()->GetManager()->GetTexture(resFileId(file.c_str())));
            if (mTextures.back().Get() == nullptr) return;
        }
        for (int i = 0; i < kSprites; ++i) {
            mSprites.push_back(mBatch.CreateSprite());
            const gfxGuiSpriteDesc desc(galTexture(mTextures[i * kTextures / kSprites].Get()), 4, 4);
            if (!mSprites.back().Init(GVec2<float>(float(i % 60), float(i / 60 % 60)), desc, 0.0f,
                                      GVec4<float>(1, 1, 1, 1), GVec2<float>(1, 1))) {
                return;
            }
        }
        mBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
        for (const gfxGuiSprite& sprite : mSprites) mBatch.Add(sprite, false);
        mTarget = mRender->GetRenderManager()->GetTarget(kSide, kSide, "R8G8B8A8", gal::FILTER_NEAREST,
                                                         gal::FILTER_NEAREST, gal::WRAP_CLAMP, gal::WRAP_CLAMP);
        mReady = mTarget != nullptr;
        for (int i = 0; i < 5; ++i) Frame();
    }
    // Moves every other sprite, then draws the GUI.
    void Frame() {
        ++mFrame;
        for (int i = mFrame & 1; i < kSprites; i += 2) {
            mSprites[i].SetPosition(float((i + mFrame) % 60), float(i / 60 % 60));
        }
        gal::CRenderTargetBase* target = mRender->GetMainTarget();
        target->BeginRender();
        target->PushViewport();
        target->SetColorTarget(mTarget);
        target->Validate();
        target->Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0,
                      gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH);
        mGui.Render();
        target->PopViewport();
        target->EndRender(nullptr);
    }
    uint64_t Record(std::vector<vdltest::gl::CRecorder::TStep>* frame) {
        return gfxbench::RecordFrame(*this, [this] { Frame(); }, frame);
    }

    gfxGui mGui;
    gfxGuiLayer mLayerHandle;
    gfxGuiSpriteBatchObj mBatch;
    std::vector<dtl::CRefPtr<gal::CTextureBase>> mTextures;
    std::vector<gfxGuiSprite> mSprites;
    gal::CTextureBase* mTarget = nullptr;
    int mFrame = 0;
    bool mReady = false;
};

TSpriteScene* Scene() {
    // The scene is never destroyed; its textures' folder goes at exit.
    static const vdltest::TempDir sFolder("vdlgfxsprites");
    static TSpriteScene* sScene = new TSpriteScene(sFolder.Path());
    return sScene->mReady ? sScene : nullptr;
}

void BM_SpriteFrame(benchmark::State& state) {
    TSpriteScene* scene = Scene();
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context or the sprites did not build");
        return;
    }
    for (auto _ : state) scene->Frame();
    state.counters["gl_calls_per_frame"] = double(scene->Record(nullptr));
}
BENCHMARK(BM_SpriteFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same frames on the null GL table: the engine's CPU alone.
void BM_SpriteFrameNullGL(benchmark::State& state) {
    TSpriteScene* scene = Scene();
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context or the sprites did not build");
        return;
    }
    vdlbench::CNullTableFrames null;
    for (auto _ : state) scene->Frame();
}
BENCHMARK(BM_SpriteFrameNullGL)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_AnchorSpriteFrameBareGLReplay(benchmark::State& state) {
    TSpriteScene* scene = Scene();
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context or the sprites did not build");
        return;
    }
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    scene->Record(&frame);
    for (auto _ : state) gfxbench::ReplayFrame(*scene, frame);
    state.counters["gl_calls_per_frame"] = double(frame.size());
}
BENCHMARK(BM_AnchorSpriteFrameBareGLReplay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
