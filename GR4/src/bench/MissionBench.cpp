// The campaign's demo mission (the arena) through the whole front end on the
// frame clock: its frame in game (the logic tick with the entities, the AI
// and the mission script, the level's and the HUD's rendering, the GUI's
// layers and the present) through GL on Mesa, in process CPU time, against
// the bare replay of the same frames' recorded GL calls; and the mission's load
// from the main menu (OK) to the first frame in the InGame state, GL on the
// null table. God mode keeps the player alive however long a run lasts.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/CGameManager.h"
#include "core/CSingleton.h"
#include "frontend/CEngine.h"
#include "AfterMesaFrame.h"
#include "LevelFilesAnchor.h"
#include "MesaLibrary.h"
#include "MesaOneCore.h"
#include "NullTableFrames.h"
#include "TestPaths.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "krt/time/Clock.h"
#include "sal/display/iPhone/CDisplay.h"
#include "tests/PackagedEngine.h"

namespace {

using namespace vdl;
using TName = gui::CStateManager::TStr;

uint64_t gNowNs = 1000000000u;
uint64_t BenchClock() { return gNowNs; }
// One logic tick a frame.
constexpr uint64_t kFrameNs = 33333333u;
// At most 30 s of the frame clock to reach a state.
constexpr int kMaxFrames = 900;

// The front end over the content package on the frame clock, on the given GL
// layer (the null table when none).
class CMissionBench {
public:
    explicit CMissionBench(sal::IGLLayer* gl = nullptr) : mClock(), mEngine(VDL_CONTENT_DIR, gl) {
        if (!mEngine.Ok()) return;
        mEngine.mEngine.mSettings->SetTReal(gui::CSettings::TStr("god_mode"), 1.0f);
        // As the application does: the game modes run as the states' "Game".
        mEngine.mEngine.mStateManager->AddModule(&GR4::CSingleton<GR4::CGameManager>::Get());
        Frame();  // loads the states and enters "Start"
    }
    bool Ok() const { return mEngine.Ok(); }
    GR4::CEngine& Engine() { return mEngine.mEngine; }
    krt::io::IFileSystem* Package() const { return mEngine.mPackage; }
    void Frame() {
        gNowNs += kFrameNs;
        Engine().Update(double(gNowNs) * 1e-9);
    }
    std::string State() {
        std::string name = Engine().mStateManager->GetCurrentStateName().GetText();
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }
    bool FramesUntil(const char* state) {
        for (int frame = 0; frame < kMaxFrames && State() != state; ++frame) Frame();
        return State() == state;
    }
    // The main menu, settled.
    bool ToMainMenu() {
        Engine().mStateManager->SetState(TName("MainMenu"));
        for (int frame = 0; frame < 30; ++frame) Frame();
        return State() == "mainmenu";
    }
    // From the main menu into the mission: OK, OK again on a new campaign's
    // briefing, then frames until the first frame in game has run.
    bool StartMission() {
        Engine().mStateManager->RaiseAction(TName("OK"));
        bool briefed = false;
        for (int frame = 0; frame < kMaxFrames && State() != "ingame"; ++frame) {
            if (!briefed && State() == "briefing") {
                Engine().mStateManager->RaiseAction(TName("OK"));
                briefed = true;
            }
            Frame();
        }
        if (State() != "ingame") return false;
        Frame();
        return true;
    }

private:
    struct TClock {
        TClock() { krt::time::SetClockSource(&BenchClock); }
        ~TClock() { krt::time::SetClockSource(nullptr); }
    } mClock;
    gr4test::PackagedEngine mEngine;
};

void BM_MissionLoadFromMainMenu(benchmark::State& state) {
    CMissionBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!bench.ToMainMenu()) {
            state.SkipWithError("the main menu does not come");
            break;
        }
        const uint64_t start = gNowNs;
        state.ResumeTiming();
        if (!bench.StartMission()) {
            state.SkipWithError("the mission does not reach the game");
            break;
        }
        state.PauseTiming();
        frames = int((gNowNs - start) / kFrameNs);
        // The level ends as ESC pauses the game and ESC again leaves it.
        bench.Engine().mStateManager->RaiseAction(TName("ESC"));
        bench.Engine().mStateManager->RaiseAction(TName("ESC"));
        bench.FramesUntil("mainmenu");
        state.ResumeTiming();
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_MissionLoadFromMainMenu)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The natural anchor of the mission's load: the files a start of the mission
// from the main menu opens (after a first start, as the measured loop's come
// after others), read and inflated again through the package.
void BM_AnchorMissionFilesRead(benchmark::State& state) {
    CMissionBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    bool started = true;
    const auto startMission = [&bench, &started] {
        started = started && bench.ToMainMenu() && bench.StartMission();
        bench.Engine().mStateManager->RaiseAction(TName("ESC"));
        bench.FramesUntil("mainmenu");
    };
    const size_t firstFiles = GR4::CLevelFilesRecorder::FilesOf(bench.Package(), startMission).size();
    const std::vector<krt::io::CFileId> files = GR4::CLevelFilesRecorder::FilesOf(bench.Package(), startMission);
    if (!started || files.empty()) {
        state.SkipWithError("the mission does not reach the game");
        return;
    }
    size_t amount = 0;
    for (auto _ : state) {
        amount += GR4::CLevelFilesRecorder::ReadFiles(bench.Package(), files);
    }
    benchmark::DoNotOptimize(amount);
    state.counters["files"] = double(files.size());
    state.counters["files_first_load"] = double(firstFiles);
}
BENCHMARK(BM_AnchorMissionFilesRead)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The mission in game over Mesa, with a recording layer for the anchor.
struct TMesaMission {
    // The level's logic seeds its own generator at its start; the particle
    // visuals draw from the C library's rand(), seeded alike for every run of
    // the mission, so that each repetition of either benchmark plays the same
    // frames.
    struct TSeed {
        TSeed() { std::srand(1); }
    } seed;
    // Heap trimming off, as in the scene library's benchmarks.
    struct THeap {
        THeap() { vdlbench::KeepHeapPages(); }
    } heap;
    vdltest::gl::CTableLayer recording;
    CMissionBench bench;
    sal::CDisplay* display = nullptr;
    bool ready = false;

    TMesaMission()
        : recording(vdltest::MesaLayer(), &vdltest::gl::CRecorder::Get().Table()), bench(vdltest::MesaLayer()) {
        if (vdltest::MesaLayer() == nullptr || !bench.Ok()) return;
        display = dynamic_cast<sal::CDisplay*>(bench.Engine().mDisplay);
        ready = display != nullptr && display->GetSurface() != nullptr && bench.ToMainMenu() &&
                bench.StartMission();
        // Two seconds into the mission: the soldier on his path, the HUD
        // shown, and every picture and program of the frame on Mesa.
        for (int frame = 0; ready && frame < 60; ++frame) Frame();
    }
    void Frame() {
        bench.Frame();
        gfxbench::TMesaLibrary::Finish();
    }
    uint64_t Record(std::vector<vdltest::gl::CRecorder::TStep>* steps, bool text = false) {
        return gfxbench::RecordFrameThrough(recording, vdltest::MesaLayer()->Functions(), sal::gAEGLLayer,
                                            [this] { Frame(); }, steps, text);
    }
};

void BM_MissionFrameThroughGL(benchmark::State& state) {
    TMesaMission mission;
    if (!mission.ready) {
        state.SkipWithError("no surfaceless OpenGL ES context, no content package or the mission does not start");
        return;
    }
    for (auto _ : state) {
        mission.Frame();
    }
    if (mission.bench.State() != "ingame") state.SkipWithError("the mission left the game while measured");
    state.counters["gl_calls_per_frame"] = double(mission.Record(nullptr, true));
    state.counters["draws_per_frame"] = double(vdltest::gl::CRecorder::Get().CountOf("Draw"));
}
BENCHMARK(BM_MissionFrameThroughGL)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The same frames on the null GL table: the engine's CPU alone.
void BM_MissionFrameNullGL(benchmark::State& state) {
    TMesaMission mission;
    if (!mission.ready) {
        state.SkipWithError("no surfaceless OpenGL ES context, no content package or the mission does not start");
        return;
    }
    {
        vdlbench::CNullTableFrames null;
        for (auto _ : state) {
            mission.Frame();
        }
    }
    if (mission.bench.State() != "ingame") state.SkipWithError("the mission left the game while measured");
}
BENCHMARK(BM_MissionFrameNullGL)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The bare replay of the very frames the measured loop draws: each iteration
// records the game's next frame (untimed; the game advances one tick as in
// BM_MissionFrameThroughGL), then replays its calls. Mesa's cost moves with
// the mission (a frame ten seconds in costs about half as much again as one
// two seconds in), so one frame replayed throughout would not stand for the
// frames measured. The client arrays the calls point to stay as the game left
// them until its next frame.
void BM_AnchorMissionFrameBareGLReplay(benchmark::State& state) {
    TMesaMission mission;
    if (!mission.ready) {
        state.SkipWithError("no surfaceless OpenGL ES context, no content package or the mission does not start");
        return;
    }
    std::vector<vdltest::gl::CRecorder::TStep> steps;
    void* context = mission.display->GetSurface()->mContext;
    for (auto _ : state) {
        state.PauseTiming();
        mission.Record(&steps);
        state.ResumeTiming();
        gfxbench::ReplayFrameOn(*vdltest::MesaLayer(), context, steps);
    }
    if (mission.bench.State() != "ingame") state.SkipWithError("the mission left the game while measured");
    state.counters["gl_calls_per_frame"] = double(steps.size());
}
BENCHMARK(BM_AnchorMissionFrameBareGLReplay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The engine's frame on the null table right after Mesa drew one: each
// iteration runs the game's frame through GL on Mesa (counter replay_ns,
// the engine's frame in it), then its next frame on the null table (counter
// engine_ns). Mesa's frame is the game's own rather than a recorded one
// replayed: the client arrays recorded calls point to live only until the
// game's next frame. engine_ns against BM_MissionFrameNullGL is what the
// engine pays for caches that Mesa's frame emptied.
void BM_MissionFrameNullGLAfterMesaFrame(benchmark::State& state) {
    TMesaMission mission;
    if (!mission.ready) {
        state.SkipWithError("no surfaceless OpenGL ES context, no content package or the mission does not start");
        return;
    }
    vdlbench::RunAfterMesaFrames(state, [&] { mission.Frame(); }, [&] { mission.Frame(); });
    if (mission.bench.State() != "ingame") state.SkipWithError("the mission left the game while measured");
}
BENCHMARK(BM_MissionFrameNullGLAfterMesaFrame)->Unit(benchmark::kMicrosecond);

// GL calls of the game's second frame that set a state to the value it
// already had (their text on stderr).
void BM_MissionFrameRedundantGLCalls(benchmark::State& state) {
    TMesaMission mission;
    if (!mission.ready) {
        state.SkipWithError("no surfaceless OpenGL ES context, no content package or the mission does not start");
        return;
    }
    vdlbench::CountRedundantGLCalls(
        state,
        [&](auto&& frames) {
            gfxbench::RecordFrameThrough(mission.recording, vdltest::MesaLayer()->Functions(), sal::gAEGLLayer,
                                         frames, nullptr, true);
        },
        [&] { mission.Frame(); });
}
BENCHMARK(BM_MissionFrameRedundantGLCalls)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return vdlbench::MesaBenchmarkMain(argc, argv); }
