// The multiplayer game mode: the single-player mode's level handling under
// its own name, so the game manager and the corpse controller find it.
#pragma once

#include "GR4/game/CFPSGame.h"

namespace vdl {
namespace GR4 {

class CMultiplayer : public CFPSGame {
public:
    explicit CMultiplayer(IGameManager& manager) : CFPSGame(manager) {}
    const char* GetName() override { return "CMultiplayer"; }
};

}  // namespace GR4
}  // namespace vdl
