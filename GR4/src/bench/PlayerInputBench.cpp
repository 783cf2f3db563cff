// The player input with five fingers down on the phone's touch controls: the
// stick circling, a look drag, fire held, aim held and a fifth finger on the
// free screen, each moving every frame, then the tick's Update and Consumed.
// Time per frame of five moves and one tick.
#include <benchmark/benchmark.h>

#include <cmath>

#include "GR4/game/CPlayerInput.h"

namespace {

using vdl::GVec2;
using vdl::GR4::CPlayerInput;

void BM_PlayerInputFiveFingers(benchmark::State& state) {
    CPlayerInput input;
    input.SetTouchControl(CPlayerInput::eTouchStick, GVec2<float>(64, 256), 48);
    input.SetTouchControl(CPlayerInput::eTouchFire, GVec2<float>(420, 260), 32);
    input.SetTouchControl(CPlayerInput::eTouchAim, GVec2<float>(344, 176), 24);
    const float starts[5][2] = {{64, 256}, {300, 100}, {420, 260}, {344, 176}, {200, 40}};
    for (uintptr_t finger = 0; finger < 5; ++finger) input.TouchEvent(1, starts[finger][0], starts[finger][1], finger);
    float now = 0.0f;
    int frame = 0;
    for (auto _ : state) {
        const float angle = float(frame % 64) * 0.098f;
        const float dx = 20.0f * std::cos(angle), dy = 20.0f * std::sin(angle);
        for (uintptr_t finger = 0; finger < 5; ++finger) {
            input.TouchEvent(3, starts[finger][0] + dx, starts[finger][1] + dy, finger);
        }
        now += 1000.0f / 30.0f;
        input.Update(now);
        benchmark::DoNotOptimize(input.mStick);
        input.Consumed();
        ++frame;
    }
}
BENCHMARK(BM_PlayerInputFiveFingers);

}  // namespace

BENCHMARK_MAIN();
