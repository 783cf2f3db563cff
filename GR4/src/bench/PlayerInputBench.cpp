// The player input with five fingers down on the phone's method-A controls: the
// stick circling, a look drag, fire held, aim held and a fifth finger on the
// free screen, each moving every frame, then the tick's Update and Consumed.
// Time per frame of five moves and one tick.
#include <benchmark/benchmark.h>

#include <cmath>

#include "scene/input/CPlayerInput.h"

namespace {

using vdl::GVec2;
using vdl::GR4::CPlayerInput;

void BM_PlayerInputFiveFingers(benchmark::State& state) {
    // Method A's right-handed phone boxes: the stick, the aim button, and the
    // look stick and fire tap area over the right half.
    vdl::GR4::CHandedControls controls;
    controls.mAim.mStartMin = controls.mAim.mEndMin = GVec2<int>(344, 176);
    controls.mAim.mStartMax = controls.mAim.mEndMax = GVec2<int>(400, 232);
    controls.mLookStick.Rebuild(GVec2<int>(240, 0), GVec2<int>(480, 320), 20.0f, 20.0f);
    controls.mFire.Rebuild(GVec2<int>(240, 0), GVec2<int>(480, 320), 170.0f, 20.0f);
    controls.mMovementStick.mCentre = GVec2<int>(64, 256);
    controls.mMovementStick.mMin = GVec2<int>(8, 200);
    controls.mMovementStick.mMax = GVec2<int>(120, 312);
    CPlayerInput input;
    input.SetHandedControls(controls, 0);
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
        benchmark::DoNotOptimize(input.mCommand.stick);
        input.Consumed();
        ++frame;
    }
}
BENCHMARK(BM_PlayerInputFiveFingers);

}  // namespace

BENCHMARK_MAIN();
