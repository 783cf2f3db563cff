// The engine object's frame (GUI update and render, BeginRender, the
// depth-and-stencil clear, every GUI layer, EndRender) on Mesa, in process CPU
// time, against the anchor: the same frame's GL calls recorded once and
// replayed through the bare entry points. Two menus at 10, 50 and 200
// controls: picture buttons, and a mix of the game widgets (tickers,
// backdrops, rotating icons, bars, noise, step marks, choosers, slider menus,
// tables and stats views). The counter engine_allocs_per_frame counts
// engine-pool allocations of steady frames. Beside them, GUI input dispatch in
// ns per event on a screen of 10 and 200 focusable controls, and the
// generation of a 100 x 4 table view (every cell's text rendered into a
// sprite) in the engine's GUI system. Mesa draws on one core (LP_NUM_THREADS=0
// unless set).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AfterMesaFrame.h"
#include "MesaLibrary.h"
#include "MesaOneCore.h"
#include "NullTableFrames.h"
#include "TestPaths.h"
#include "VdlExt/gui/CTableView.h"
#include "VdlExt/gui/GameWidgets.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gui/CFontManager.h"
#include "gui/CGuiSystem.h"
#include "krt/input/TInputEvent.h"
#include "krt/io/CFileId.h"
#include "krt/mem/Mem.h"
#include "krt/strings/StaticHashString.h"
#include "krt/time/Clock.h"
#include "vdltest/ContentPackage.h"

using namespace vdl;

namespace {

uint64_t gEngineClockMs = 5000;
uint64_t EngineClock() { return gEngineClockMs * 1000000u; }

int GridColumns(int count) { return count <= 10 ? 5 : count <= 50 ? 10 : 20; }

// A main menu of `count` picture buttons on a grid over the 480 x 320 screen.
std::string MenuText(int count, bool focusable) {
    std::string text = "{ .layout [\n";
    const int columns = GridColumns(count);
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

// The game widgets of the menus, each at the size it has in a real menu.
struct TWidgetKind {
    const char* type;
    int width, height;
    const char* properties;
};
const TWidgetKind kWidgetKinds[] = {
    {"TextMarquee", 200, 20, ".text 'LATEST NEWS FROM THE FRONT' .font 0"},
    {"StaticRect", 100, 40, ""},
    {"RotatingIcon", 48, 48, ".file 'gui/tex/logo.bin'"},
    {"SliderBar", 200, 30, ".value 0.5 .onchange volume"},
    {"WhiteNoise", 100, 50, ""},
    {"StepsCounter", 100, 10, ".optionscount 3 .selectedoption 1.5 .file 'gui/tex/button.bin'"},
    {"SliderChooser", 300, 40, ".optionwidth 100 .options [ \"EASY\" \"NORMAL\" \"HARD\" ] .onchange level"},
    {"SliderMenu", 320, 40, ".translate 0 .options [ \"PLAY\" \"STATS\" \"SCORES\" ] .onselect go"},
    {"TableView", 240, 100, ".tableprovider benchscores .translate 0 .scrollarrows false"},
    {"StatsView", 240, 100, ".translate 0 .drawarrow 0 .stats [ [ \"KILLS\" \"12\" ] [ \"SCORE\" \"3400\" ] ]"},
};

// A menu of `count` game widgets, the kinds in turn, each at the origin of
// its place on the same grid as the buttons' and moved back onto the screen
// where its size would reach past it.
std::string WidgetMenuText(int count) {
    std::string text = "{ .layout [\n";
    const int columns = GridColumns(count);
    const int rows = (count + columns - 1) / columns;
    const float width = 480.0f / float(columns), height = 320.0f / float(rows);
    char line[512];
    const int kinds = int(sizeof kWidgetKinds / sizeof kWidgetKinds[0]);
    for (int i = 0; i < count; ++i) {
        const TWidgetKind& kind = kWidgetKinds[i % kinds];
        const float x = std::min(float(i % columns) * width, float(480 - kind.width));
        const float y = std::min(float(i / columns) * height, float(320 - kind.height));
        std::snprintf(line, sizeof line, "{ .type %s .name w%d .x %.1f .y %.1f .width %d .height %d %s }\n",
                      kind.type, i, x, y, kind.width, kind.height, kind.properties);
        text += line;
    }
    return text + "] .clear_color [ 24 40 20 ] }";
}

// A score board: a title row, then rows of rank, name, kills and score.
class TScoreTable : public gui::ITableProvider {
public:
    explicit TScoreTable(uint32_t rows) : mRows(rows) {
        mTexts.reserve(size_t(rows) * 4);
        const char* titles[] = {"RANK", "PLAYER", "KILLS", "SCORE"};
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < 4; ++c) {
                char text[32];
                if (r == 0) std::snprintf(text, sizeof text, "%s", titles[c]);
                else if (c == 0) std::snprintf(text, sizeof text, "%u", r);
                else if (c == 1) std::snprintf(text, sizeof text, "SOLDIER %03u", (r * 37u) % 1000u);
                else if (c == 2) std::snprintf(text, sizeof text, "%u", (r * 13u) % 97u);
                else std::snprintf(text, sizeof text, "%u", 100000u - r * 731u);
                mTexts.emplace_back(text);
            }
        }
    }
    uint32_t GetColumnCount() override { return 4; }
    uint32_t GetRowCount() override { return mRows; }
    int32_t GetTimeStamp() override { return 1; }
    uint32_t GetTitleRows() override { return 1; }
    const char* GetCellText(uint32_t r, uint32_t c) override { return mTexts[size_t(r) * 4 + c].c_str(); }

private:
    uint32_t mRows;
    std::vector<std::string> mTexts;
};

// Interned again whenever a scene's engine starts the shared-string manager.
krt::StaticHashString<krt::CHStrMgrNS> gid_benchscores("benchscores");

// The engine started on Mesa with the game widgets registered, the package's
// font, a score table of `tableRows` rows registered and `screenText` loaded,
// run past its entry transitions.
struct TEngineScene {
    TEngineScene(const std::string& screenText, uint32_t tableRows) : mScores(tableRows) {
        if (!mLibrary.mStarted) return;
        krt::time::SetClockSource(&EngineClock);
        mPackage = vdltest::MountContentPackage(VDL_CONTENT_DIR);
        if (mPackage == nullptr) return;
        sal::gAEGLLayer = mLibrary.mLayer;
        if (!mEngine.Init(GVec2<int>(480, 320)) || mEngine.mGuiSystem == nullptr) return;
        gui::RegisterGameWidgets(*mEngine.mGuiSystem);
        if (!mEngine.mGuiSystem->GetFontManager()->AddFont(0, resFileId("fonts/euro14.font"))) return;
        gui::CTableView::RegisterProvider(gid_benchscores, &mScores);
        mRegistered = true;
        mFolder = "/tmp/vdlext-bench-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(mFolder);
        const std::string screen = mFolder + "menu.bin";
        if (!gfxbench::SaveTextRes(screen, screenText)) return;
        if (!mEngine.mGuiSystem->LoadUI(krt::io::CFileId(screen.c_str()))) return;
        // Past the entry transitions: the menu at rest.
        for (int i = 0; i < 120; ++i) Frame();
        mReady = true;
    }
    ~TEngineScene() {
        mEngine.End();
        if (mRegistered) gui::CTableView::UnregisterProvider(gid_benchscores);
        vdltest::UnmountContentPackage(mPackage);
        std::error_code ignored;
        if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
    }
    void Frame() {
        gEngineClockMs += 16;
        mEngine.Update(1.0 / 60.0);
        gfxbench::TMesaLibrary::Finish();
    }

    gfxbench::TMesaLibrary mLibrary;
    GR4::vdlEngine mEngine;
    TScoreTable mScores;
    krt::io::IFileSystem* mPackage = nullptr;
    std::string mFolder;
    bool mRegistered = false;
    bool mReady = false;
};

// One scene at a time: the engine owns process-wide services. It ends in
// main, before the process's static objects that the engine still uses go.
std::unique_ptr<TEngineScene> sScene;
std::string sKey;

// The scene of the screen that `text` makes, named `key`.
TEngineScene* Scene(const std::string& key, const std::function<std::string()>& text, uint32_t tableRows = 8) {
    if (sKey != key || !sScene) {
        sScene.reset();
        sScene = std::make_unique<TEngineScene>(text(), tableRows);
        sKey = key;
    }
    return sScene->mReady ? sScene.get() : nullptr;
}

TEngineScene* ButtonScene(int count) {
    return Scene("buttons" + std::to_string(count), [count] { return MenuText(count, true); });
}

// The widget menu, when every widget was made from its description and the
// tables loaded their rows.
TEngineScene* WidgetScene(int count) {
    TEngineScene* scene = Scene("widgets" + std::to_string(count), [count] { return WidgetMenuText(count); });
    if (scene == nullptr) return nullptr;
    const int kinds = int(sizeof kWidgetKinds / sizeof kWidgetKinds[0]);
    for (int i = 0; i < count; ++i) {
        gui::CControl* control =
            scene->mEngine.mGuiSystem->FindControl(gui::CGuiSystem::TStr(("w" + std::to_string(i)).c_str()));
        const std::string type = kWidgetKinds[i % kinds].type;
        if (control == nullptr || control->GetClassName() != "C" + type) return nullptr;
        if (type == "TableView") {
            auto* table = dynamic_cast<gui::CTableView*>(control);
            if (table == nullptr || table->GetCells().empty()) return nullptr;
        }
    }
    return scene;
}

uint32_t EngineAllocations() {
    return krt::mem::GetMemoryStatistics(krt::mem::GLOBAL_STATS).mAllocCount;
}

const char kNoScene[] = "no surfaceless OpenGL ES context, or the engine or the menu did not start";

void EngineFrames(benchmark::State& state, TEngineScene* scene) {
    if (scene == nullptr) return state.SkipWithError(kNoScene);
    const uint32_t before = EngineAllocations();
    for (auto _ : state) scene->Frame();
    state.counters["engine_allocs_per_frame"] =
        double(EngineAllocations() - before) / double(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["gl_calls_per_frame"] =
        double(gfxbench::RecordFrame(scene->mLibrary, [scene] { scene->Frame(); }, nullptr));
}

// The same frames on the null GL table: the engine's CPU alone.
void EngineFramesNullGL(benchmark::State& state, TEngineScene* scene) {
    if (scene == nullptr) return state.SkipWithError(kNoScene);
    vdlbench::CNullTableFrames null;
    for (auto _ : state) scene->Frame();
}

void BareGLReplayFrames(benchmark::State& state, TEngineScene* scene) {
    if (scene == nullptr) return state.SkipWithError(kNoScene);
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    gfxbench::RecordFrame(scene->mLibrary, [scene] { scene->Frame(); }, &frame);
    for (auto _ : state) gfxbench::ReplayFrame(scene->mLibrary, frame);
    state.counters["gl_calls_per_frame"] = double(frame.size());
}

// The engine's frame on the null table right after Mesa drew one (a frame
// recorded once and replayed): counters engine_ns, replay_ns and
// engine_ns_per_object (per control). engine_ns against the NullGL row of
// the same menu is what the engine pays for caches that Mesa's frame emptied.
void EngineFramesNullGLAfterReplay(benchmark::State& state, TEngineScene* scene, int controls) {
    if (scene == nullptr) return state.SkipWithError(kNoScene);
    std::vector<vdltest::gl::CRecorder::TStep> frame;
    gfxbench::RecordFrame(scene->mLibrary, [scene] { scene->Frame(); }, &frame);
    vdlbench::RunAfterMesaFrames(
        state, [&] { gfxbench::ReplayFrame(scene->mLibrary, frame); }, [scene] { scene->Frame(); }, controls);
}

// GL calls of the menu's second frame that set a state to the value it
// already had (their text on stderr).
void EngineFrameRedundantGLCalls(benchmark::State& state, TEngineScene* scene) {
    if (scene == nullptr) return state.SkipWithError(kNoScene);
    vdlbench::CountRedundantGLCalls(
        state, [&](auto&& frames) { gfxbench::RecordFrame(scene->mLibrary, frames, nullptr, true); },
        [scene] { scene->Frame(); });
}

void BM_EngineMenuFrame(benchmark::State& state) { EngineFrames(state, ButtonScene(int(state.range(0)))); }
BENCHMARK(BM_EngineMenuFrame)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_AnchorEngineMenuFrameBareGLReplay(benchmark::State& state) {
    BareGLReplayFrames(state, ButtonScene(int(state.range(0))));
}
BENCHMARK(BM_AnchorEngineMenuFrameBareGLReplay)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

void BM_EngineMenuFrameNullGL(benchmark::State& state) { EngineFramesNullGL(state, ButtonScene(int(state.range(0)))); }
BENCHMARK(BM_EngineMenuFrameNullGL)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_EngineWidgetMenuFrameNullGL(benchmark::State& state) {
    EngineFramesNullGL(state, WidgetScene(int(state.range(0))));
}
BENCHMARK(BM_EngineWidgetMenuFrameNullGL)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

void BM_EngineWidgetMenuFrame(benchmark::State& state) { EngineFrames(state, WidgetScene(int(state.range(0)))); }
BENCHMARK(BM_EngineWidgetMenuFrame)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

void BM_AnchorEngineWidgetMenuFrameBareGLReplay(benchmark::State& state) {
    BareGLReplayFrames(state, WidgetScene(int(state.range(0))));
}
BENCHMARK(BM_AnchorEngineWidgetMenuFrameBareGLReplay)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

void BM_EngineMenuFrameNullGLAfterReplay(benchmark::State& state) {
    EngineFramesNullGLAfterReplay(state, ButtonScene(int(state.range(0))), int(state.range(0)));
}
BENCHMARK(BM_EngineMenuFrameNullGLAfterReplay)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_EngineWidgetMenuFrameNullGLAfterReplay(benchmark::State& state) {
    EngineFramesNullGLAfterReplay(state, WidgetScene(int(state.range(0))), int(state.range(0)));
}
BENCHMARK(BM_EngineWidgetMenuFrameNullGLAfterReplay)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_EngineMenuFrameRedundantGLCalls(benchmark::State& state) {
    EngineFrameRedundantGLCalls(state, ButtonScene(int(state.range(0))));
}
BENCHMARK(BM_EngineMenuFrameRedundantGLCalls)->Arg(10)->Arg(200)->Iterations(1);

void BM_EngineWidgetMenuFrameRedundantGLCalls(benchmark::State& state) {
    EngineFrameRedundantGLCalls(state, WidgetScene(int(state.range(0))));
}
BENCHMARK(BM_EngineWidgetMenuFrameRedundantGLCalls)->Arg(10)->Arg(200)->Iterations(1);

// One generation of a 100-row, 4-column table view (a title row, then rank,
// name, kills and score): the column widths measured and every cell's text
// rendered into a sprite, as after a reload or a change of language.
void BM_TableViewGeneration(benchmark::State& state) {
    const uint32_t rows = uint32_t(state.range(0));
    TEngineScene* scene = Scene("table" + std::to_string(rows), [] {
        return std::string("{ .layout [ { .type TableView .name scores .x 20 .y 20 .width 440 .height 280 "
                           ".tableprovider benchscores .translate 0 .scrollarrows false } ] }");
    }, rows);
    if (scene == nullptr) return state.SkipWithError(kNoScene);
    gui::CControl* control = scene->mEngine.mGuiSystem->FindControl(gui::CGuiSystem::TStr("scores"));
    auto* view = dynamic_cast<gui::CTableView*>(control);
    if (view == nullptr || view->GetCells().size() != size_t(rows) * 4) {
        return state.SkipWithError("the table view did not load its cells");
    }
    for (auto _ : state) view->GenerateSprites();
    state.counters["cells"] = double(view->GetCells().size());
    state.counters["us_per_cell"] = benchmark::Counter(double(state.iterations()) * double(view->GetCells().size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["virtual_height"] = view->GetPropertyTReal(gui::CTableView::PROP_VIRTUALHEIGHT);
}
BENCHMARK(BM_TableViewGeneration)->Arg(100)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// A touch pressed and released on the last control of the screen: the
// layout's hit search walks every control before it.
void BM_GuiInputDispatch(benchmark::State& state) {
    const int count = int(state.range(0));
    TEngineScene* scene = ButtonScene(count);
    if (scene == nullptr) return state.SkipWithError(kNoScene);
    gui::CGuiSystem& gui = *scene->mEngine.mGuiSystem;
    const int columns = GridColumns(count);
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

int main(int argc, char** argv) {
    vdlbench::MesaOnOneCore();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    sScene.reset();
    sKey.clear();
    benchmark::Shutdown();
    return 0;
}
