// Values the game application sets at start-up and the game's fixed tick rate.
#pragma once

namespace vdl {

// True on the tablet edition; set by the application from its parameters.
extern bool gIpadVersion;
// True in the lite edition; set by the application from its parameters.
extern bool gLiteVersion;

namespace GR4 {

// The game's fixed tick rate.
constexpr int TICKS_PER_SECOND = 30;

}  // namespace GR4
}  // namespace vdl
