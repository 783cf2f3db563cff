// A frame of the title menu from the content package (the GUI system's
// update, canvas redraw and the graphics GUI's layers into a 480 x 320
// target on Mesa), at rest and with the play button gliding between two
// places, in process CPU time, against the anchor: the
// same frame's GL calls recorded once and replayed through the bare entry
// points.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "MesaLibrary.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/gfxGui.h"
#include "gui/CControl.h"
#include "gui/CGuiSystem.h"
#include "krt/strings/HashString.h"
#include "krt/time/Clock.h"
#include "sal/display/ReferenceResolution.h"
#include "vdltest/ContentPackage.h"

using namespace vdl;

namespace {

uint64_t gMenuClockMs = 5000;
uint64_t MenuClock() { return gMenuClockMs * 1000000u; }

struct TMenuScene : gfxbench::TMesaLibrary {
    TMenuScene() {
        if (!mStarted) return;
        sal::ReferenceResolution::mEnabled = true;
        sal::ReferenceResolution::mReferenceWidth = 480;
        sal::ReferenceResolution::mReferenceHeight = 320;
        krt::time::SetClockSource(&MenuClock);
        mPackage = vdltest::MountContentPackage(VDL_CONTENT_DIR);
        if (mPackage == nullptr) return;
        mSystem = std::make_unique<gui::CGuiSystem>();
        if (!mSystem->Init(mAPI, mRender.get(), &mResManager, nullptr)) return;
        if (!mSystem->LoadUI(krt::io::CFileId("gui/ui/title.bin"))) return;
        mTarget = mRender->GetRenderManager()->GetTarget(480, 320, "R8G8B8A8", gal::FILTER_NEAREST,
                                                         gal::FILTER_NEAREST, gal::WRAP_CLAMP, gal::WRAP_CLAMP);
        mReady = mTarget != nullptr;
        // Past the entry transitions and animations: the menu at rest.
        for (int i = 0; i < 120; ++i) Frame();
    }
    // Every 16 frames the play button is sent, not placed, to the other of
    // two places, so it moves on every frame.
    void AnimatingFrame() {
        if (mFrame++ % 16 == 0) {
            gui::CControl* play = mSystem->FindControl(gui::CGuiSystem::TStr("play"));
            if (play != nullptr) play->SetPosition(GVec2<float>(mFrame % 32 < 16 ? 40.0f : 200.0f, 180.0f), false);
        }
        Frame();
    }
    void Frame() {
        gMenuClockMs += 16;
        mSystem->Update();
        mSystem->OnRender();
        gal::CRenderTargetBase* target = mRender->GetMainTarget();
        target->BeginRender();
        target->PushViewport();
        target->SetColorTarget(mTarget);
        target->Validate();
        target->Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0,
                      gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH);
        mSystem->PreRender();
        mSystem->GetGfxGui()->Render();
        target->PopViewport();
        target->EndRender(nullptr);
        Finish();
    }
    uint64_t Record(std::vector<vdltest::gl::CRecorder::TStep>* frame, bool animating) {
        return gfxbench::RecordFrame(*this, [this, animating] { animating ? AnimatingFrame() : Frame(); }, frame);
    }

    vdl::krt::io::IFileSystem* mPackage = nullptr;
    std::unique_ptr<gui::CGuiSystem> mSystem;
    gal::CTextureBase* mTarget = nullptr;
    int mFrame = 0;
    bool mReady = false;
};

TMenuScene* Scene() {
    static TMenuScene* sScene = new TMenuScene();
    return sScene->mReady ? sScene : nullptr;
}

void MenuFrame(benchmark::State& state, bool animating) {
    TMenuScene* scene = Scene();
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context or the title menu did not load");
        return;
    }
    for (auto _ : state) animating ? scene->AnimatingFrame() : scene->Frame();
    state.counters["gl_calls_per_frame"] = double(scene->Record(nullptr, animating));
}

// The anchor replays one recorded frame; while animating, the frame recorded
// is one in which the button moves.
void BareReplay(benchmark::State& state, bool animating) {
    TMenuScene* scene = Scene();
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context or the title menu did not load");
        return;
    }
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    scene->Record(&frame, animating);
    for (auto _ : state) gfxbench::ReplayFrame(*scene, frame);
    state.counters["gl_calls_per_frame"] = double(frame.size());
}

void BM_MenuFrameAtRest(benchmark::State& state) { MenuFrame(state, false); }
BENCHMARK(BM_MenuFrameAtRest)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void BM_AnchorMenuFrameAtRestBareGLReplay(benchmark::State& state) { BareReplay(state, false); }
BENCHMARK(BM_AnchorMenuFrameAtRestBareGLReplay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void BM_MenuFrameAnimating(benchmark::State& state) { MenuFrame(state, true); }
BENCHMARK(BM_MenuFrameAnimating)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void BM_AnchorMenuFrameAnimatingBareGLReplay(benchmark::State& state) { BareReplay(state, true); }
BENCHMARK(BM_AnchorMenuFrameAnimatingBareGLReplay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
