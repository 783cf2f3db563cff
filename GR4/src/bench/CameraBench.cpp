// The game camera's work for one logic tick and one rendered frame on a level
// on the null GL table: the player looks round (a new view each tick) in
// first person, and in third person with its one wall ray a tick.
#include <benchmark/benchmark.h>

#include <string>

#include "entity/CEntityImpl.h"
#include "frontend/CEngine.h"
#include "level/CLevelImpl.h"
#include "scene/CGameCamera.h"
#include "LevelBenchSupport.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

void BM_GameCameraTickAndFrame(benchmark::State& state) {
    const bool thirdPerson = state.range(0) != 0;
    CLevelBench bench;
    if (!bench.Ok()) {
        state.SkipWithError("no content package");
        return;
    }
    const std::string text =
        "{ .entities [ { .name me .type player .position <0. 0. 0.> .geometry { .radius 0.3 .height 1.8 } } ] }";
    res::CUnmanagedRes res;
    {
        CLevelImpl level(CLevel::TStr("bench"));
        if (!bench.LoadLevel(state, text, res, level)) {
            return;
        }
        CEntityImpl* player = level.GetPlayerEntity();
        if (player == nullptr) {
            state.SkipWithError("no player");
            level.End();
            return;
        }
        CGameCamera camera(&level, bench.mEngine.mSettings);
        camera.Begin();
        float yaw = 0.0f;
        TCameraParameters view;
        for (auto _ : state) {
            yaw += 0.01f;
            player->mIntention.AddAction(eActionSetViewAngles).mPayload = GVec3<float>(0.1f, yaw, 0.0f);
            if (thirdPerson) {
                player->mIntention.AddAction(eActionSetThirdPerson).mPayload = 4.0f;
            }
            camera.OnTick();
            camera.OnFrame(&view, 0.5f);
            benchmark::DoNotOptimize(view);
        }
        level.End();
    }
}
BENCHMARK(BM_GameCameraTickAndFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
