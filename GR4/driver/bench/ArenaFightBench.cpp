// Each campaign mission's fight through the driver on Mesa: the driver's
// application on the headless layer plays the mission's touch-only script
// (fixtures/mission_<level>_touch.txt: title, menus, the intro, the fight,
// the exit) on the frame clock with seed 57, as `vdl-game --input` does,
// and times every frame of the fight (InGame, the level's cutscenes not
// holding it, up to the Victory state) on the wall clock, present included.
// A mission after the first starts from a campaign whose progress stands at
// it, set in the game's settings once the main menu is up (as the driver
// tests do through settings.dat). Mesa rasterises on the calling thread
// (LP_NUM_THREADS=0): one core. One iteration is one whole run; the
// counters give the fight's frames, their median, 99th percentile and
// longest in milliseconds, the 99th percentile over the median, the 99th
// percentile of the frames' CPU time on the calling thread (which a loaded
// machine moves less than the wall clock), and the
// particles' fill of the fight's frames (views covered, the effects
// manager's count): its 99th percentile and its peak, figures of the
// engine's own that the machine's load does not move.
// The cold runs (BM_MissionColdFrames) play each mission as a first launch
// does: Mesa's shader cache off (MESA_SHADER_CACHE_DISABLE, read when the
// driver's screen is made, so a row of them runs in a process of its own),
// and every frame from the end of the level's loading state to the victory
// timed, cutscenes included, the loading screen's frames apart: whatever the
// level first meets in play is paid in one of those frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "game/CGameManager.h"
#include "core/CSingleton.h"
#include "frontend/CEngine.h"
#include "game/CFPSGame.h"
#include "level/CLevelImpl.h"
#include "scene/CFXManager.h"
#include "gui/CSettings.h"
#include "ScriptedRun.h"
#include "TestPaths.h"
#include "vdltest/GLSeam.h"
#include "vdltest/TempDir.h"
#include "tests/TestProbes.h"

using namespace vdl;

namespace {

// Ends the run should the victory never come.
constexpr unsigned kFrameBound = 60 * 60 * 3;

bool SameName(const std::string& a, const char* b) {
    std::string lower = a;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower == b;
}

vdl::GR4::CFPSGame* FpsGame() {
    return static_cast<vdl::GR4::CFPSGame*>(vdl::GR4::CSingleton<vdl::GR4::CGameManager>::Get().FindGameMode(
        vdl::GR4::CGameManager::TName("CFPSGame")));
}

// What a run measured: the fight's frames (wall-clock and thread CPU
// milliseconds, the particles' fill of each), every frame in play after the
// level's loading state and the loading state's own (wall-clock and thread
// CPU milliseconds). A frame belongs to the state it ends in.
struct TFightFrames {
    std::vector<double> fight, cpu, fills;
    std::vector<double> play, playCpu, loadingCpu;
};

// Plays the campaign's level `level` (its index) with `script`; false with
// the reason in `error`. `nullGL`: every GL call answered at once by the null
// table (the context is Mesa's still), so a frame's CPU is the game's alone.
bool PlayFight(const char* script_name, int level, TFightFrames& frames, std::string& error, bool nullGL = false) {
    std::vector<double>& fight = frames.fight;
    std::vector<double>& cpu = frames.cpu;
    std::vector<double>& fills = frames.fills;
    const vdltest::TempDir write("vdl-mission-fight-bench");
    driver::TScriptedRun run;
    run.mScript = std::string(VDL_GAME_FIXTURES) + "/" + script_name;
    run.mContent = VDL_CONTENT_DIR;
    run.mWrite = write.Path();
    run.mFrameBound = kFrameBound;
    std::unique_ptr<vdltest::gl::CTableLayer> nullTable;
    if (nullGL) {
        run.mLayerOver = [&nullTable](sal::IGLLayer& headless) {
            nullTable.reset(new vdltest::gl::CTableLayer(&headless, &vdltest::gl::NullTable()));
            return static_cast<sal::IGLLayer*>(nullTable.get());
        };
    }
    bool placed = level == 0;
    bool levelStarted = false;
    bool won = false;
    const bool ran = driver::RunScripted(run, [&](const driver::TScriptedFrame& frame) {
        if (!placed && SameName(frame.mState, "mainmenu")) {
            if (vdl::gui::CSettings* settings =
                    vdl::GR4::CSingleton<vdl::GR4::CGameManager>::Get().GetEngine().mSettings) {
                settings->SetTReal(vdl::gui::CSettings::TStr("max_level_played"), float(level));
                settings->SetTReal(vdl::gui::CSettings::TStr("current_level"), float(level));
                placed = true;
            }
        }
        const bool loading = SameName(frame.mState, "loading") || SameName(frame.mState, "levelloading");
        levelStarted = levelStarted || loading;
        if (loading) {
            frames.loadingCpu.push_back(frame.mCpuMs);
        } else if (levelStarted) {
            frames.play.push_back(frame.mWallMs);
            frames.playCpu.push_back(frame.mCpuMs);
        }
        const vdl::GR4::CFPSGame* game = SameName(frame.mState, "ingame") ? FpsGame() : nullptr;
        if (game != nullptr && !game->GetLevel().IsNull() && !game->GetLevel()->GetCutscenes().IsHolding()) {
            fight.push_back(frame.mWallMs);
            cpu.push_back(frame.mCpuMs);
            const vdl::GR4::CFXManager* effects = game->GetLevel()->GetFX();
            fills.push_back(effects != nullptr ? double(vdl::GR4::CFXManagerProbe(*effects).GetFrameFill()) : 0.0);
        }
        won = SameName(frame.mState, "victory");
        return !won;
    }, error);
    if (!ran) return false;
    if (!won) error = "no victory within the frame bound";
    if (error.empty() && fight.empty()) error = "no frame of the fight";
    return error.empty();
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(share * double(values.size() - 1) + 0.5));
    return values[index];
}

void FightFrames(benchmark::State& state, const char* script, int level) {
    std::vector<double> all, allCpu, allFills;
    for (auto _ : state) {
        TFightFrames frames;
        std::string error;
        if (!PlayFight(script, level, frames, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        all.insert(all.end(), frames.fight.begin(), frames.fight.end());
        allCpu.insert(allCpu.end(), frames.cpu.begin(), frames.cpu.end());
        allFills.insert(allFills.end(), frames.fills.begin(), frames.fills.end());
    }
    const double median = Percentile(all, 0.5);
    const double p99 = Percentile(all, 0.99);
    state.counters["frames"] = double(all.size());
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = *std::max_element(all.begin(), all.end());
    state.counters["p99_over_median"] = p99 / median;
    state.counters["p99_cpu_ms"] = Percentile(allCpu, 0.99);
    state.counters["fill_p99_views"] = Percentile(allFills, 0.99);
    state.counters["fill_max_views"] = *std::max_element(allFills.begin(), allFills.end());
}

void BM_ArenaFightFrames(benchmark::State& state) { FightFrames(state, "mission_arena_touch.txt", 0); }
BENCHMARK(BM_ArenaFightFrames)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MissionFightFrames(benchmark::State& state, const char* script, int level) {
    FightFrames(state, script, level);
}
BENCHMARK_CAPTURE(BM_MissionFightFrames, village, "mission_village_touch.txt", 1)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MissionFightFrames, convoy, "mission_convoy_touch.txt", 2)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MissionFightFrames, fortress, "mission_fortress_touch.txt", 3)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Plays the mission once per iteration and gathers its frames in play and
// its loading screen's; false (the benchmark failed) when a run failed or
// gave no frame of either.
bool PlayFrames(benchmark::State& state, const char* script, int level, bool nullGL, TFightFrames& all) {
    for (auto _ : state) {
        TFightFrames frames;
        std::string error;
        if (!PlayFight(script, level, frames, error, nullGL)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        all.play.insert(all.play.end(), frames.play.begin(), frames.play.end());
        all.playCpu.insert(all.playCpu.end(), frames.playCpu.begin(), frames.playCpu.end());
        all.loadingCpu.insert(all.loadingCpu.end(), frames.loadingCpu.begin(), frames.loadingCpu.end());
    }
    if (all.play.empty() || all.loadingCpu.empty()) {
        state.SkipWithError("no frame of the loading state or of play");
        return false;
    }
    state.counters["frames"] = double(all.play.size());
    state.counters["cpu_median_ms"] = Percentile(all.playCpu, 0.5);
    state.counters["cpu_p99_ms"] = Percentile(all.playCpu, 0.99);
    state.counters["cpu_max_ms"] = *std::max_element(all.playCpu.begin(), all.playCpu.end());
    return true;
}

// A first launch of the mission: the counters give every frame in play,
// from the end of the loading state to the victory: their count, median,
// 99th percentile and longest, on the wall clock (ms) and in thread CPU
// (cpu_*_ms), how many took longer than 33 ms of CPU (over_33ms_cpu), and
// the loading screen's longest frame in CPU (loading_cpu_max_ms), where the
// level's warm-up is paid.
void BM_MissionColdFrames(benchmark::State& state, const char* script, int level) {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    TFightFrames all;
    if (!PlayFrames(state, script, level, false, all)) return;
    state.counters["median_ms"] = Percentile(all.play, 0.5);
    state.counters["p99_ms"] = Percentile(all.play, 0.99);
    state.counters["max_ms"] = *std::max_element(all.play.begin(), all.play.end());
    state.counters["over_33ms_cpu"] =
        double(std::count_if(all.playCpu.begin(), all.playCpu.end(), [](double ms) { return ms > 33.0; }));
    state.counters["loading_cpu_max_ms"] = *std::max_element(all.loadingCpu.begin(), all.loadingCpu.end());
}

// The game's CPU of each mission frame in play: the same run with GL on the
// null table (the fight's script plays the same: the game reads nothing back
// from GL that steers it), counters in thread CPU milliseconds: median,
// 99th percentile and longest of the frames in play.
void BM_MissionGameCpu(benchmark::State& state, const char* script, int level) {
    TFightFrames all;
    PlayFrames(state, script, level, true, all);
}

BENCHMARK_CAPTURE(BM_MissionColdFrames, arena, "mission_arena_touch.txt", 0)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MissionColdFrames, village, "mission_village_touch.txt", 1)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MissionColdFrames, convoy, "mission_convoy_touch.txt", 2)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MissionColdFrames, fortress, "mission_fortress_touch.txt", 3)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_MissionGameCpu, arena, "mission_arena_touch.txt", 0)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MissionGameCpu, village, "mission_village_touch.txt", 1)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MissionGameCpu, convoy, "mission_convoy_touch.txt", 2)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MissionGameCpu, fortress, "mission_fortress_touch.txt", 3)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
