// The level's stages as its scene systems see them (the spawns, the mission
// scripts, the level file's parser): the stage map, and an entity joining a
// stage. The level's stages (level/CLevelStages) implement it. Main thread
// only.
#pragma once

#include <cstdint>

#include "entity/IEntityStages.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;
class CStageMap;

class ILevelStages : public IEntityStages {
public:
    virtual CStageMap& Map() = 0;
    // Stage -1: the stage whose box holds the entity (none: it stays out).
    // Players, allies and pick-ups have no stage.
    virtual void AddEntity(CEntityImpl* entity, int32_t stage) = 0;

protected:
    ~ILevelStages() = default;
};

}  // namespace GR4
}  // namespace vdl
