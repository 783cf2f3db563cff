// Blocking sleep of the calling thread.
#pragma once

#include <cstdint>

namespace vdl {
namespace sal {
namespace sys {

// Blocks for `seconds` whole seconds (not milliseconds); 0 returns at once.
// Signals do not shorten the wait.
void Sleep(uint32_t seconds);

}  // namespace sys
}  // namespace sal
}  // namespace vdl
