// Values the game application sets at start-up and the game's fixed tick rate.
#pragma once

#include <cstdint>

namespace vdl {

// True on the tablet edition; set by the application from its parameters.
extern bool gIpadVersion;
// True in the lite edition (lite package, level list and state file); set by
// the application from its parameters.
extern bool gLiteVersion;

namespace GR4 {

// The game's fixed logic rate in ticks per second (30); a variable read at
// every use.
extern int32_t TICKS_PER_SECOND;

}  // namespace GR4
}  // namespace vdl
