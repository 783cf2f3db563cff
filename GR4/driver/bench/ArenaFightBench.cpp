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
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "GR4/app/CGameManager.h"
#include "GR4/core/CSingleton.h"
#include "GR4/frontend/CEngine.h"
#include "GR4/game/CFPSGame.h"
#include "GR4/level/CLevelImpl.h"
#include "GR4/scene/CFXManager.h"
#include "gui/CSettings.h"
#include "ScriptedRun.h"
#include "TestPaths.h"
#include "vdltest/TempDir.h"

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

// The wall-clock milliseconds of each frame of the fight of the campaign's
// level `level` (its index) played by `script`, their thread CPU
// milliseconds and the particles' fill of each; false with the reason in
// `error`.
bool PlayFight(const char* script_name, int level, std::vector<double>& fight, std::vector<double>& cpu,
               std::vector<double>& fills, std::string& error) {
    const vdltest::TempDir write("vdl-mission-fight-bench");
    host::TScriptedRun run;
    run.mScript = std::string(VDL_GAME_FIXTURES) + "/" + script_name;
    run.mContent = VDL_CONTENT_DIR;
    run.mWrite = write.Path();
    run.mFrameBound = kFrameBound;
    bool placed = level == 0;
    bool won = false;
    const bool ran = host::RunScripted(run, [&](const host::TScriptedFrame& frame) {
        if (!placed && SameName(frame.mState, "mainmenu")) {
            if (vdl::gui::CSettings* settings =
                    vdl::GR4::CSingleton<vdl::GR4::CGameManager>::Get().GetEngine().mSettings) {
                settings->SetTReal(vdl::gui::CSettings::TStr("max_level_played"), float(level));
                settings->SetTReal(vdl::gui::CSettings::TStr("current_level"), float(level));
                placed = true;
            }
        }
        const vdl::GR4::CFPSGame* game = SameName(frame.mState, "ingame") ? FpsGame() : nullptr;
        if (game != nullptr && !game->GetLevel().IsNull() && !game->GetLevel()->IsCutsceneHolding()) {
            fight.push_back(frame.mWallMs);
            cpu.push_back(frame.mCpuMs);
            const vdl::GR4::CFXManager* effects = vdl::GR4::CFXManager::gInstance;
            fills.push_back(effects != nullptr ? double(effects->GetFrameFill()) : 0.0);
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
        std::vector<double> fight, cpu, fills;
        std::string error;
        if (!PlayFight(script, level, fight, cpu, fills, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        all.insert(all.end(), fight.begin(), fight.end());
        allCpu.insert(allCpu.end(), cpu.begin(), cpu.end());
        allFills.insert(allFills.end(), fills.begin(), fills.end());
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

}  // namespace

BENCHMARK_MAIN();
