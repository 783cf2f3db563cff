// The engine's CPU of a frame as it runs right after the GL library drew one:
// a frame row through Mesa pays for caches that Mesa's rasteriser emptied,
// which the engine's frame on the null table alone never sees, and which is
// what a phone's CPU pays after its GL driver's frame. Times are process CPU
// (every thread's, the GL library's workers too).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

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

// What one reading of ProcessSeconds() adds to an interval between two, in
// seconds: the process clock is a system call, about half a microsecond,
// which would otherwise count as a few-microsecond frame's own work. The
// least of a run of back-to-back readings, the clock's cost unloaded.
inline double ProcessClockSeconds() {
    double least = 1.0;
    double last = ProcessSeconds();
    for (int reading = 0; reading < 200; ++reading) {
        const double now = ProcessSeconds();
        if (now - last < least) least = now - last;
        last = now;
    }
    return least;
}

// Each iteration runs `mesa()`, a frame drawn by the GL library, then
// `engine()` with every GL call answered by the null table and its present
// going nowhere, and times each. `mesa` must leave GL in the state the
// engine's frame leaves it (a steady frame of the engine's, replayed), so
// that the engine's GL state cache stays true across both; the cache forgets
// the context's state at the end. Counters: "engine_ns" and "replay_ns", each
// side's CPU per frame less the clock's own cost ("clock_ns", one reading),
// and "engine_ns_per_object", engine_ns over `objects`, when `objects` is
// above 0.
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
    const double clock = ProcessClockSeconds();
    const auto perFrame = [&](double seconds) {
        return frames > 0 && seconds > clock * frames ? (seconds / frames - clock) * 1e9 : 0.0;
    };
    state.counters["engine_ns"] = perFrame(spent[0]);
    state.counters["replay_ns"] = perFrame(spent[1]);
    state.counters["clock_ns"] = clock * 1e9;
    if (objects > 0) state.counters["engine_ns_per_object"] = state.counters["engine_ns"] / double(objects);
}

// GL calls of a frame's second run that set a state to the value it already
// had, by the recorder's model of GL state carried over from the first:
// `record(two)` runs `two` in a recording that keeps each call's text, and
// `two` runs `frame` twice, the recorder cleared between them. Counters:
// "redundant_gl_calls" (their text on stderr) and `callsCounter`, the GL
// calls of the second run.
template <class Record, class Frame>
void CountRedundantGLCalls(benchmark::State& state, Record&& record, Frame&& frame,
                           const char* callsCounter = "gl_calls_per_frame") {
    vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
    uint64_t calls = 0;
    for (auto _ : state) {
        record([&] {
            frame();
            recorder.Clear();
            frame();
        });
        calls = recorder.Count();
    }
    for (const std::string& call : recorder.RedundantCalls()) std::fprintf(stderr, "redundant: %s\n", call.c_str());
    state.counters[callsCounter] = double(calls);
    state.counters["redundant_gl_calls"] = double(recorder.Redundant());
}

}  // namespace vdlbench
