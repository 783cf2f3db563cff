// Why a level is loaded (the GUI trigger that asked for it): the level loads
// by it, the statistics count and report by it.
#pragma once

#include <cstdint>

namespace vdl {
namespace GR4 {

enum ELevelLoadType : int32_t {
    eLoadNone = -1,
    eLoadNewGame = 0,
    eLoadContinue = 1,
    eLoadSelectLevel = 2,
    eLoadNextLevel = 3,
    eLoadNextSubLevel = 4,
    eLoadGameOver = 5,
    eLoadJumpToCheckPoint = 6,
    eRestartLevel = 7,
    eRestartFromCheckPoint = 8,
    eLoadMultiplayer = 9,
};

}  // namespace GR4
}  // namespace vdl
