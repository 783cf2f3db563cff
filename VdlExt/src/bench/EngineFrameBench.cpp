// The engine object's frame (GUI update and render, BeginRender, the
// depth-and-stencil clear, every GUI layer, EndRender) showing a main menu of
// 10, 50 and 200 picture buttons on Mesa, in process CPU time, against the
// anchor: the same frame's GL calls recorded once and replayed through the
// bare entry points. The counter engine_allocs_per_frame counts engine-pool
// allocations of steady frames. Beside it, GUI input dispatch in ns per event
// on a screen of 10 and 200 focusable controls.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MesaLibrary.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gui/CGuiSystem.h"
#include "krt/input/TInputEvent.h"
#include "krt/io/CFileId.h"
#include "krt/mem/Mem.h"
#include "krt/time/Clock.h"
#include "vdltest/ContentPackage.h"

using namespace vdl;

namespace {

uint64_t gEngineClockMs = 5000;
uint64_t EngineClock() { return gEngineClockMs * 1000000u; }

// A main menu of `count` picture buttons on a grid over the 480 x 320 screen.
std::string MenuText(int count, bool focusable) {
    std::string text = "{ .layout [\n";
    const int columns = count <= 10 ? 5 : count <= 50 ? 10 : 20;
    const int rows = (count + columns - 1) / columns;
    const float width = 480.0f / float(columns), height = 320.0f / float(rows);
    char line[320];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line,
                      "{ .type picture .name b%d .x %.1f .y %.1f .width %.1f .height %.1f "
                      ".file 'gui/tex/button.bin' .onclick b%d%s }\n",
                      i, float(i % columns) * width, float(i / columns) * height, width - 2.0f, height - 2.0f, i,
                      focusable ? " .focusable true" : "");
        text += line;
    }
    return text + "] .clear_color [ 24 40 20 ] }";
}

struct TEngineScene {
    explicit TEngineScene(int count) {
        if (!mLibrary.mStarted) return;
        krt::time::SetClockSource(&EngineClock);
        mPackage = vdltest::MountContentPackage(VDL_CONTENT_DIR);
        if (mPackage == nullptr) return;
        sal::gAEGLLayer = mLibrary.mLayer;
        if (!mEngine.Init(GVec2<int>(480, 320)) || mEngine.mGuiSystem == nullptr) return;
        mFolder = "/tmp/vdlext-bench-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(mFolder);
        const std::string screen = mFolder + "menu" + std::to_string(count) + ".bin";
        if (!gfxbench::SaveTextRes(screen, MenuText(count, true))) return;
        if (!mEngine.mGuiSystem->LoadUI(krt::io::CFileId(screen.c_str()))) return;
        // Past the entry transitions: the menu at rest.
        for (int i = 0; i < 120; ++i) Frame();
        mReady = true;
    }
    ~TEngineScene() {
        mEngine.End();
        vdltest::UnmountContentPackage(mPackage);
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    void Frame() {
        gEngineClockMs += 16;
        mEngine.Update(1.0 / 60.0);
        gfxbench::TMesaLibrary::Finish();
    }

    gfxbench::TMesaLibrary mLibrary;
    GR4::vdlEngine mEngine;
    krt::io::IFileSystem* mPackage = nullptr;
    std::string mFolder;
    bool mReady = false;
};

// One scene at a time: the engine owns process-wide services.
TEngineScene* Scene(int count) {
    static std::unique_ptr<TEngineScene> sScene;
    static int sCount = 0;
    if (sCount != count) {
        sScene.reset();
        sScene = std::make_unique<TEngineScene>(count);
        sCount = count;
    }
    return sScene->mReady ? sScene.get() : nullptr;
}

uint32_t EngineAllocations() {
    return krt::mem::GetMemoryStatistics(krt::mem::GLOBAL_STATS).mAllocCount;
}

void BM_EngineMenuFrame(benchmark::State& state) {
    TEngineScene* scene = Scene(int(state.range(0)));
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context, or the engine or the menu did not start");
        return;
    }
    const uint32_t before = EngineAllocations();
    for (auto _ : state) scene->Frame();
    state.counters["engine_allocs_per_frame"] =
        double(EngineAllocations() - before) / double(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["gl_calls_per_frame"] =
        double(gfxbench::RecordFrame(scene->mLibrary, [scene] { scene->Frame(); }, nullptr));
}
BENCHMARK(BM_EngineMenuFrame)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_AnchorEngineMenuFrameBareGLReplay(benchmark::State& state) {
    TEngineScene* scene = Scene(int(state.range(0)));
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context, or the engine or the menu did not start");
        return;
    }
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    gfxbench::RecordFrame(scene->mLibrary, [scene] { scene->Frame(); }, &frame);
    for (auto _ : state) gfxbench::ReplayFrame(scene->mLibrary, frame);
    state.counters["gl_calls_per_frame"] = double(frame.size());
}
BENCHMARK(BM_AnchorEngineMenuFrameBareGLReplay)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// A touch pressed and released on the last control of the screen: the
// layout's hit search walks every control before it.
void BM_GuiInputDispatch(benchmark::State& state) {
    const int count = int(state.range(0));
    TEngineScene* scene = Scene(count);
    if (scene == nullptr) {
        state.SkipWithError("no surfaceless OpenGL ES context, or the engine or the menu did not start");
        return;
    }
    gui::CGuiSystem& gui = *scene->mEngine.mGuiSystem;
    const int columns = count <= 10 ? 5 : count <= 50 ? 10 : 20;
    const int rows = (count + columns - 1) / columns;
    const int x = int(480.0f / float(columns) * (float((count - 1) % columns) + 0.5f));
    const int y = int(320.0f / float(rows) * (float((count - 1) / columns) + 0.5f));
    krt::input::TMouseEvent press = krt::input::MakeMouseEvent(krt::input::MOUSE_EVENT_DOWN, x, y, 1, 1, 1);
    krt::input::TMouseEvent release = krt::input::MakeMouseEvent(krt::input::MOUSE_EVENT_UP, x, y, 1, 0, 1);
    press.mFX = release.mFX = float(x);
    press.mFY = release.mFY = float(y);
    uint64_t handled = 0;
    for (auto _ : state) {
        krt::input::TInputEvent down(press);
        handled += gui.OnInputEvent(down) ? 1u : 0u;
        krt::input::TInputEvent up(release);
        handled += gui.OnInputEvent(up) ? 1u : 0u;
    }
    state.counters["handled_share"] = double(handled) / double(state.iterations() * 2);
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["ns_per_event"] =
        benchmark::Counter(double(state.iterations() * 2), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The actions raised go to the state machine, which has no state: drop them.
    scene->Frame();
}
BENCHMARK(BM_GuiInputDispatch)->Arg(10)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
