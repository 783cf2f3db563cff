// The level's hearing as the mission scripts read it: the player's latest
// shot. The level's hearing (level/CLevelHearing) implements it. Main thread
// only.
#pragma once

#include "sense/LevelSounds.h"

namespace vdl {
namespace GR4 {

class ILevelHearing {
public:
    // The player's shot of this tick (weapon index -1: none).
    virtual const TEntityShot& GetPlayerShot() const = 0;

protected:
    ~ILevelHearing() = default;
};

}  // namespace GR4
}  // namespace vdl
