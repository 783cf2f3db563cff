// Mesa's rasteriser on one core for the benchmarks that draw through it.
#pragma once

#include <cstdlib>

namespace vdlbench {

// LP_NUM_THREADS=0 unless it is set: llvmpipe rasterises on the calling
// thread, so a row's process CPU time is its frame's work, not the wake-ups
// of one rasteriser thread per core, and a Mesa frame is drawn when its
// present returns, not finished by rasteriser threads while the next frame
// (the engine's, after a Mesa frame) is timed. Called before the GL library
// opens its display.
inline void MesaOnOneCore() { setenv("LP_NUM_THREADS", "0", 0); }

}  // namespace vdlbench
