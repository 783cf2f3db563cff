// The engine's CPU of a frame as it runs right after the GL library drew one:
// a frame row through Mesa pays for caches that Mesa's rasteriser emptied,
// which the engine's frame on the null table alone never sees, and which is
// what a phone's CPU pays after its GL driver's frame. Times are process CPU
// (every thread's, the GL library's workers too).
#pragma once

#include <benchmark/benchmark.h>

#include <ctime>

#include "gal/OpenGL_ES/CStateManager.h"
#include "sal/display/iPhone/GLLayer.h"
#include "vdltest/GLSeam.h"

namespace vdlbench {

// The process's CPU time, seconds.
inline double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Each iteration runs `mesa()`, a frame drawn by the GL library, then
// `engine()` with every GL call answered by the null table and its present
// going nowhere, and times each. `mesa` must leave GL in the state the
// engine's frame leaves it (a steady frame of the engine's, replayed), so
// that the engine's GL state cache stays true across both; the cache forgets
// the context's state at the end. Counters: "engine_ns" and "replay_ns", each
// side's CPU per frame, and "engine_ns_per_object", engine_ns over `objects`,
// when `objects` is above 0.
template <class MesaFrame, class EngineFrame>
void RunAfterMesaFrames(benchmark::State& state, MesaFrame&& mesa, EngineFrame&& engine, int objects = 0) {
    vdl::sal::IGLLayer* const real = vdl::sal::gAEGLLayer;
    vdltest::gl::CTableLayer null(nullptr, &vdltest::gl::NullTable());
    double spent[2] = {0.0, 0.0};
    for (auto _ : state) {
        const double start = ProcessSeconds();
        mesa();
        const double drawn = ProcessSeconds();
        vdl::sal::gAEGLLayer = &null;
        engine();
        vdl::sal::gAEGLLayer = real;
        spent[1] += drawn - start;
        spent[0] += ProcessSeconds() - drawn;
    }
    vdl::gal::GLES::CStateManager::ForgetGLState();
    const double frames = double(state.iterations());
    state.counters["engine_ns"] = frames > 0 ? spent[0] * 1e9 / frames : 0.0;
    state.counters["replay_ns"] = frames > 0 ? spent[1] * 1e9 / frames : 0.0;
    if (objects > 0) state.counters["engine_ns_per_object"] = state.counters["engine_ns"] / double(objects);
}

}  // namespace vdlbench
