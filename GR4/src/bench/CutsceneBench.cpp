// A cutscene frame of the packaged arena's intro on the null GL table: the
// level's frame while the sequence holds it (the scene's animations, the
// sequence's shot and subtitle, the sound track's drift check, the HUD),
// kept inside the first subtitle's time: past 1.6 s the shot is put back to
// 0.4 s outside the timing.
#include <benchmark/benchmark.h>

#include "level/CLevel.h"
#include "level/CLevelImpl.h"
#include "scene/cutscenes/CCutScenesMgr.h"
#include "scene/cutscenes/CSequence.h"
#include "LevelBenchSupport.h"
#include "vdltest/RecordingSpriteBatch.h"
#include "tests/TestProbes.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

constexpr int kFrameMs = 16;

void BM_ArenaIntroFrameWithSubtitle(benchmark::State& state) {
    CLevelBench bench;
    CLevel level = LoadArenaOrSkip(state, bench);
    if (level.IsNull()) {
        return;
    }
    // The script launches the intro on its second tick.
    for (int tick = 0; tick < 10 && !level->GetCutscenes().IsHolding(); ++tick) {
        level->OnTick();
        level.OnFrame(kFrameMs, 0.0f);
    }
    CCutScenesMgr& cutscenes = level->GetCutSceneManager();
    if (!level->GetCutscenes().IsHolding() || CCutScenesMgrProbe(cutscenes).GetSequences().empty()) {
        state.SkipWithError("the arena's intro does not play");
        level.End();
        return;
    }
    CSequence& intro = *CCutScenesMgrProbe(cutscenes).GetSequences().front();
    const auto shotTime = [&intro] { return intro.GetShotAbsoluteTime(CSequenceProbe(intro).GetCurrentShot()); };
    for (int frame = 0; frame < 600 && shotTime() < 0.5f; ++frame) {
        level.OnFrame(kFrameMs, 0.0f);
    }
    size_t sprites = 0;
    for (auto _ : state) {
        level.OnFrame(kFrameMs, 0.0f);
        if (shotTime() > 1.6f) {
            state.PauseTiming();
            sprites = vdltest::CRecordingSpriteBatch(CCutScenesMgrProbe(cutscenes).GetTextBatch()).Draws().size();
            intro.PlayShot(0, 0.4f);
            state.ResumeTiming();
        }
    }
    state.counters["subtitle_sprites"] = double(sprites);
    level.End();
}
BENCHMARK(BM_ArenaIntroFrameWithSubtitle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
