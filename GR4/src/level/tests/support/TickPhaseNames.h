// The names of a level tick's phases, as the phase observers of the tests
// and benchmarks print them.
#pragma once

#include "level/LevelTypes.h"

namespace vdl {
namespace GR4 {

// The phase's name; "" past the last phase.
const char* TickPhaseName(ETickPhase phase);

}  // namespace GR4
}  // namespace vdl
