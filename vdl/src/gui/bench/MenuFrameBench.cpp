// A frame of a menu from the content package (the GUI system's update,
// canvas redraw and the graphics GUI's layers into a 480 x 320 target on
// Mesa), in process CPU time, against the anchor: the same frame's GL calls
// recorded once and replayed through the bare entry points. The title menu
// is measured at rest and with the play button gliding between two places;
// the main menu (button pictures, each with a translated caption in the
// package's fonts) at rest. Every frame row counts its frame's GL calls and
// draws. A language switch is measured alone: the time
// for the main menu and the options pop-up over it to rebuild every label
// sprite in the other language.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AfterMesaFrame.h"
#include "MesaLibrary.h"
#include "MesaOneCore.h"
#include "NullTableFrames.h"
#include "TestPaths.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/gfxGui.h"
#include "gui/CControl.h"
#include "gui/CFontManager.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CTextLabel.h"
#include "gui/CTranslate.h"
#include "krt/strings/HashString.h"
#include "krt/time/Clock.h"
#include "sal/display/ReferenceResolution.h"
#include "vdltest/ContentPackage.h"

using namespace vdl;

namespace {

uint64_t gMenuClockMs = 5000;
uint64_t MenuClock() { return gMenuClockMs * 1000000u; }

struct TMenuScene : gfxbench::TMesaLibrary {
    // The translations and the package's font 0 as the demo application
    // has them; no screen yet (Show).
    TMenuScene() {
        if (!mStarted) return;
        sal::ReferenceResolution::mEnabled = true;
        sal::ReferenceResolution::mReferenceWidth = 480;
        sal::ReferenceResolution::mReferenceHeight = 320;
        krt::time::SetClockSource(&MenuClock);
        mPackage = vdltest::MountContentPackage(VDL_CONTENT_DIR);
        if (mPackage == nullptr) return;
        mGameData = std::make_unique<gui::CGameDataManager>();
        mGameData->SetResManager(&mResManager);
        mTranslations = std::make_unique<gui::CTranslate>(mGameData.get());
        mGameData->AddProvider(mTranslations.get());
        mTranslations->AddLanguageTable(0, krt::io::CFileId("gui/lang/english.bin"));
        mTranslations->AddLanguageTable(1, krt::io::CFileId("gui/lang/french.bin"));
        mSystem = std::make_unique<gui::CGuiSystem>();
        if (!mSystem->Init(mAPI, mRender.get(), &mResManager, mGameData.get())) return;
        if (!mSystem->GetFontManager()->AddFont(0, resFileId("fonts/euro14.font"))) return;
        mTarget = mRender->GetRenderManager()->GetTarget(480, 320, "R8G8B8A8", gal::FILTER_NEAREST,
                                                         gal::FILTER_NEAREST, gal::WRAP_CLAMP, gal::WRAP_CLAMP);
        mReady = mTarget != nullptr;
    }
    // The screen `file` alone, past its entry transitions and animations:
    // the menu at rest. False when it does not load.
    bool Show(const char* file) {
        if (mShown == file) return true;
        if (!mSystem->LoadUI(krt::io::CFileId(file))) return false;
        for (int i = 0; i < 120; ++i) Frame();
        mSystem->KillLeaving();
        mShown = file;
        return true;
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
    uint64_t Record(std::vector<vdltest::gl::CRecorder::TStep>* frame, bool animating, bool text = false) {
        return gfxbench::RecordFrame(*this, [this, animating] { animating ? AnimatingFrame() : Frame(); }, frame,
                                     text);
    }
    // One more frame through Mesa, recorded: its GL calls and draws. The
    // draws say what the frame is made of (a screen of more controls costs
    // more per frame for the same engine), so a change of the screen shows.
    // A frame first, unrecorded: after frames on the null table it sets
    // again the GL state those left in the state cache.
    void CountCalls(benchmark::State& state, bool animating) {
        Frame();
        state.counters["gl_calls_per_frame"] = double(Record(nullptr, animating, true));
        const vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
        state.counters["draw_calls_per_frame"] =
            double(recorder.CountOf("DrawElements") + recorder.CountOf("DrawArrays"));
    }

    // The options pop-up over the main menu, past its entry.
    bool OpenOptions() {
        if (!mSystem->LoadUI(std::vector<krt::io::CFileId>{krt::io::CFileId("gui/ui/options.bin")}, true)) {
            return false;
        }
        for (int i = 0; i < 60; ++i) Frame();
        return true;
    }
    // The other language, and the GUI ticked and redrawn until every label
    // has its sprites in it (a tick, then the redraw).
    void SwitchLanguage() {
        mTranslations->SetLanguage(mTranslations->GetCurrentLanguage() == 0 ? 1 : 0);
        for (int i = 0; i < 3; ++i) {
            gMenuClockMs += 34;
            mSystem->Update();
            mSystem->OnRender();
        }
    }

    vdl::krt::io::IFileSystem* mPackage = nullptr;
    std::unique_ptr<gui::CGameDataManager> mGameData;
    std::unique_ptr<gui::CTranslate> mTranslations;
    std::unique_ptr<gui::CGuiSystem> mSystem;
    gal::CTextureBase* mTarget = nullptr;
    int mFrame = 0;
    bool mReady = false;
    const char* mShown = nullptr;
};

// The scene showing `file`; null when it cannot.
TMenuScene* Scene(const char* file) {
    static TMenuScene* sScene = new TMenuScene();
    return sScene->mReady && sScene->Show(file) ? sScene : nullptr;
}

constexpr const char* kTitle = "gui/ui/title.bin";
constexpr const char* kMain = "gui/ui/main.bin";

// The scene showing `file`, or null with the row skipped.
TMenuScene* Scene(benchmark::State& state, const char* file) {
    TMenuScene* scene = Scene(file);
    if (scene == nullptr) state.SkipWithError("no surfaceless OpenGL ES context or the menu did not load");
    return scene;
}

void MenuFrame(benchmark::State& state, bool animating, const char* file = kTitle) {
    TMenuScene* scene = Scene(state, file);
    if (scene == nullptr) return;
    for (auto _ : state) animating ? scene->AnimatingFrame() : scene->Frame();
    scene->CountCalls(state, animating);
}

// The same frames on the null GL table: the engine's CPU alone.
void MenuFrameNullGL(benchmark::State& state, bool animating, const char* file = kTitle) {
    TMenuScene* scene = Scene(state, file);
    if (scene == nullptr) return;
    {
        vdlbench::CNullTableFrames null;
        for (auto _ : state) animating ? scene->AnimatingFrame() : scene->Frame();
    }
    scene->CountCalls(state, animating);
}

// The anchor replays one recorded frame; while animating, the frame recorded
// is one in which the button moves.
void BareReplay(benchmark::State& state, bool animating, const char* file = kTitle) {
    TMenuScene* scene = Scene(state, file);
    if (scene == nullptr) return;
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    scene->Record(&frame, animating);
    for (auto _ : state) gfxbench::ReplayFrame(*scene, frame);
    state.counters["gl_calls_per_frame"] = double(frame.size());
}

// The engine's frame on the null table right after Mesa drew one (a frame
// of the menu recorded once and replayed; while animating, one in which the
// button moves): counters engine_ns and replay_ns. engine_ns against the
// NullGL row of the same frame is what the engine pays for caches that
// Mesa's frame emptied.
void MenuFrameNullGLAfterReplay(benchmark::State& state, bool animating, const char* file = kTitle) {
    TMenuScene* scene = Scene(state, file);
    if (scene == nullptr) return;
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    scene->Record(&frame, animating);
    vdlbench::RunAfterMesaFrames(
        state, [&] { gfxbench::ReplayFrame(*scene, frame); },
        [&] { animating ? scene->AnimatingFrame() : scene->Frame(); });
    scene->CountCalls(state, animating);
}

// GL calls of the menu's second frame that set a state to the value it
// already had (their text on stderr).
void MenuFrameRedundantGLCalls(benchmark::State& state, bool animating, const char* file = kTitle) {
    TMenuScene* scene = Scene(state, file);
    if (scene == nullptr) return;
    vdlbench::CountRedundantGLCalls(
        state, [&](auto&& frames) { gfxbench::RecordFrame(*scene, frames, nullptr, true); },
        [&] { animating ? scene->AnimatingFrame() : scene->Frame(); });
}

void BM_MenuFrameAtRest(benchmark::State& state) { MenuFrame(state, false); }
BENCHMARK(BM_MenuFrameAtRest)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void BM_AnchorMenuFrameAtRestBareGLReplay(benchmark::State& state) { BareReplay(state, false); }
BENCHMARK(BM_AnchorMenuFrameAtRestBareGLReplay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void BM_MenuFrameAnimating(benchmark::State& state) { MenuFrame(state, true); }
BENCHMARK(BM_MenuFrameAnimating)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void BM_AnchorMenuFrameAnimatingBareGLReplay(benchmark::State& state) { BareReplay(state, true); }
BENCHMARK(BM_AnchorMenuFrameAnimatingBareGLReplay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_MenuFrameAtRestNullGL(benchmark::State& state) { MenuFrameNullGL(state, false); }
BENCHMARK(BM_MenuFrameAtRestNullGL)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void BM_MenuFrameAnimatingNullGL(benchmark::State& state) { MenuFrameNullGL(state, true); }
BENCHMARK(BM_MenuFrameAnimatingNullGL)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void BM_MainMenuFrameAtRestNullGL(benchmark::State& state) { MenuFrameNullGL(state, false, kMain); }
BENCHMARK(BM_MainMenuFrameAtRestNullGL)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_MenuFrameAtRestNullGLAfterReplay(benchmark::State& state) { MenuFrameNullGLAfterReplay(state, false); }
BENCHMARK(BM_MenuFrameAtRestNullGLAfterReplay)->Unit(benchmark::kMicrosecond);
void BM_MenuFrameAnimatingNullGLAfterReplay(benchmark::State& state) { MenuFrameNullGLAfterReplay(state, true); }
BENCHMARK(BM_MenuFrameAnimatingNullGLAfterReplay)->Unit(benchmark::kMicrosecond);
void BM_MenuFrameAtRestRedundantGLCalls(benchmark::State& state) { MenuFrameRedundantGLCalls(state, false); }
BENCHMARK(BM_MenuFrameAtRestRedundantGLCalls)->Iterations(1);
void BM_MenuFrameAnimatingRedundantGLCalls(benchmark::State& state) { MenuFrameRedundantGLCalls(state, true); }
BENCHMARK(BM_MenuFrameAnimatingRedundantGLCalls)->Iterations(1);

void BM_MainMenuFrameAtRest(benchmark::State& state) { MenuFrame(state, false, kMain); }
BENCHMARK(BM_MainMenuFrameAtRest)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void BM_AnchorMainMenuFrameAtRestBareGLReplay(benchmark::State& state) { BareReplay(state, false, kMain); }
BENCHMARK(BM_AnchorMainMenuFrameAtRestBareGLReplay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
void BM_MainMenuFrameAtRestNullGLAfterReplay(benchmark::State& state) {
    MenuFrameNullGLAfterReplay(state, false, kMain);
}
BENCHMARK(BM_MainMenuFrameAtRestNullGLAfterReplay)->Unit(benchmark::kMicrosecond);
void BM_MainMenuFrameAtRestRedundantGLCalls(benchmark::State& state) { MenuFrameRedundantGLCalls(state, false, kMain); }
BENCHMARK(BM_MainMenuFrameAtRestRedundantGLCalls)->Iterations(1);

// Runs after the main-menu pair, which it leaves with the pop-up open.
void BM_LanguageSwitchRebuildsMenuLabels(benchmark::State& state) {
    TMenuScene* scene = Scene(kMain);
    if (scene == nullptr || !scene->OpenOptions()) {
        state.SkipWithError("no surfaceless OpenGL ES context or the demo menus did not load");
        return;
    }
    // The text labels' generations per switch: 3, every label whose text
    // differs between the languages ("Options" reads the same in both).
    const char* labels[] = {"heading", "options", "quit", "language_caption"};
    auto generations = [&] {
        uint32_t sum = 0;
        for (const char* name : labels) {
            auto* label = dynamic_cast<gui::CTextLabel*>(scene->mSystem->FindControl(gui::CGuiSystem::TStr(name)));
            if (label != nullptr) sum += label->GetGenerationCount();
        }
        return sum;
    };
    const uint32_t before = generations();
    for (auto _ : state) scene->SwitchLanguage();
    state.counters["label_generations_per_switch"] =
        double(generations() - before) / double(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(BM_LanguageSwitchRebuildsMenuLabels)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) { return vdlbench::MesaBenchmarkMain(argc, argv); }
