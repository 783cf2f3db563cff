/*
 * Turns a tick phase into a printable name by using the phase's numeric value as an index into a
 * constant table.
 */
#include "level/tests/support/TickPhaseNames.h"

#include <cstddef>
#include <cstdint>

namespace vdl {
namespace GR4 {

namespace {

// Kept in the order of ETickPhase's values. The assert below compares the count alone, so two
// swapped names would still build.
const char* const kPhaseNames[] = {
    "cutscene check", "vulnerability", "elapsed ticks", "sounds", "logic map", "start frame",
    "awareness", "script", "spawns", "chatter", "intention", "frame rotator",
    "physics", "collisions", "visuals", "clear damage", "shot records", "requests and events",
    "stages", "objectives", "camera", "HUD", "destroy entities", "multiplayer",
};
static_assert(sizeof(kPhaseNames) / sizeof(kPhaseNames[0]) == size_t(ETickPhase::Count), "one name a phase");

}  // namespace

const char* TickPhaseName(ETickPhase phase) {
    return phase < ETickPhase::Count ? kPhaseNames[uint32_t(phase)] : "";
}

}  // namespace GR4
}  // namespace vdl
