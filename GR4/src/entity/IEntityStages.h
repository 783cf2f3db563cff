// The level's stages as an entity sees them: an enemy's order to alert the
// stage after its own. The level's stages (level/CLevelStages) implement it,
// through the scene's fuller view of them (stages/ILevelStages.h). Main
// thread only.
#pragma once

#include <cstdint>

namespace vdl {
namespace GR4 {

class IEntityStages {
public:
    // The stage is alerted (its spawns and the next stage hear of it); a
    // stage the map does not hold is left alone.
    virtual void Alert(int32_t stage) = 0;

protected:
    ~IEntityStages() = default;
};

}  // namespace GR4
}  // namespace vdl
