// The level's hearing as its scene systems see it: what the entities'
// shots and impacts record, and the player's latest shot, which the mission
// scripts read. The level's hearing (level/CLevelHearing) implements it.
// Main thread only.
#pragma once

#include "entity/IEntityHearing.h"
#include "sense/LevelSounds.h"

namespace vdl {
namespace GR4 {

class ILevelHearing : public IEntityHearing {
public:
    // The player's shot of this tick (weapon index -1: none).
    virtual const TEntityShot& GetPlayerShot() const = 0;

protected:
    ~ILevelHearing() = default;
};

}  // namespace GR4
}  // namespace vdl
