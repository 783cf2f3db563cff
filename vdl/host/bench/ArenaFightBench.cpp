// The arena's fight through the driver on Mesa: the driver's application on
// the headless layer plays the touch-only mission script (title, menus, the
// intro skipped, the fight, the exit) on the frame clock with seed 57, as
// `vdl-game --input` does, and times every frame of the fight (from the
// InGame state after the intro to the Victory state) on the wall clock,
// present included. One iteration is one whole run; the counters give the
// fight's frames, their median, 99th percentile and longest in
// milliseconds, and the 99th percentile over the median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "CEglHeadlessLayer.h"
#include "CGameDriverApplication.h"
#include "FrameClock.h"
#include "HostOptions.h"
#include "InputScript.h"
#include "TestPaths.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/init.h"
#include "sal/platform/info.h"
#include "vdltest/TempDir.h"

using namespace vdl;

namespace {

// Ends the run should the victory never come.
constexpr unsigned kFrameBound = 3000;

bool SameName(const std::string& a, const char* b) {
    std::string lower = a;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower == b;
}

// The wall-clock milliseconds of each frame of the fight; false with the
// reason in `error`.
bool PlayFight(std::vector<double>& fight, std::string& error) {
    sal::app::iPhone::TDeviceProfile profile;
    sal::app::iPhone::GetDeviceProfile("phone", profile);
    sal::app::iPhone::host::ResetDevice(profile);
    sal::host::SetLogRedirection(false);
    const vdltest::TempDir write("vdl-arena-fight-bench");
    sal::host::SetAppFolders(VDL_CONTENT_DIR, write.Path().c_str());
    host::CInputScript script;
    int screenWidth = 0, screenHeight = 0;
    host::CGameDriverApplication::GetScreenSize(screenWidth, screenHeight);
    if (!script.Load(std::string(VDL_HOST_FIXTURES) + "/mission_arena_touch.txt", float(screenWidth),
                     float(screenHeight), error)) {
        return false;
    }
    script.SetStateQuery(&host::CGameDriverApplication::GetCurrentStateName);
    host::CEglHeadlessLayer layer;
    if (!layer.Open(error)) return false;
    int width = 0, height = 0;
    host::GetDrawableSize(profile, width, height);
    layer.SetDrawableSize(width, height);
    sal::gAEGLLayer = &layer;
    std::srand(57);
    bool won = false;
    {
        host::CFrameClock clock;
        sal::app::CAppShell shell(&host::CreateGameDriverApplication, &krt::app::IApplication::GetParams);
        shell.Launch();
        if (!shell.Activate()) {
            error = "the application did not start";
        }
        unsigned inGameEntries = 0;
        std::string last;
        for (unsigned frame = 0; error.empty() && frame < kFrameBound && !won; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            clock.Advance(shell.FrameInterval());
            if (!shell.DrawFrame()) {
                error = "a frame failed";
                break;
            }
            const double milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const std::string state = host::CGameDriverApplication::GetCurrentStateName();
            if (state != last && SameName(state, "ingame")) ++inGameEntries;
            last = state;
            // The first InGame holds the intro; the fight is the second.
            if (inGameEntries >= 2 && SameName(state, "ingame")) fight.push_back(milliseconds);
            won = SameName(state, "victory");
            script.Play(shell, (frame + 1) * shell.FrameInterval() * 1000.0, &layer, error);
        }
        shell.Terminate();
    }
    sal::gAEGLLayer = nullptr;
    if (error.empty() && !won) error = "no victory within the frame bound";
    if (error.empty() && fight.empty()) error = "no frame of the fight";
    return error.empty();
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(share * double(values.size() - 1) + 0.5));
    return values[index];
}

void BM_ArenaFightFrames(benchmark::State& state) {
    std::vector<double> all;
    for (auto _ : state) {
        std::vector<double> fight;
        std::string error;
        if (!PlayFight(fight, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        all.insert(all.end(), fight.begin(), fight.end());
    }
    const double median = Percentile(all, 0.5);
    const double p99 = Percentile(all, 0.99);
    state.counters["frames"] = double(all.size());
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = *std::max_element(all.begin(), all.end());
    state.counters["p99_over_median"] = p99 / median;
}
BENCHMARK(BM_ArenaFightFrames)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
