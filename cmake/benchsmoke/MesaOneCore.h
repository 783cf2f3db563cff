// Mesa's rasteriser on one core, and the heap kept, for the benchmarks that
// draw through it.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>

namespace vdlbench {

// LP_NUM_THREADS=0 unless it is set: llvmpipe rasterises on the calling
// thread, so a row's process CPU time is its frame's work, not the wake-ups
// of one rasteriser thread per core, and a Mesa frame is drawn when its
// present returns, not finished by rasteriser threads while the next frame
// (the engine's, after a Mesa frame) is timed. Called before the GL library
// opens its display.
inline void MesaOnOneCore() { setenv("LP_NUM_THREADS", "0", 0); }

// Heap trimming off for both sides of a comparison: Mesa's per-draw buffer
// at the top of the heap would otherwise be given back and faulted in again
// at every draw, and a frame right after Mesa's would pay for the pages
// Mesa's frees gave back, by where the heap's top happens to sit.
inline void KeepHeapPages() {
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
}

// The main of a benchmark executable that draws through Mesa: Mesa on one
// core, then the benchmarks.
inline int MesaBenchmarkMain(int argc, char** argv) {
    MesaOnOneCore();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vdlbench
