// The level's entity list as its scene systems read it (the check points,
// the spawns, the match's world, the mission scripts): the list in play,
// newest first, and the queries over it, the entities' finds among them. None of it owns an entity. The
// level's entity registry (level/CEntityRegistry) implements it. Main thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntity.h"
#include "entity/IEntityFinds.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;

class ILevelEntities : public IEntityFinds {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    // The newest listed entity (null when none); each names the next by
    // mNext.
    virtual CEntityImpl* First() const = 0;
    // The queries append to the vector (false for a null one) and answer
    // whether it is not empty afterwards. Living, awake enemies:
    virtual bool GetAliveEnemies(std::vector<CEntity>* out) const = 0;
    // Living enemies of the stage, awake or not:
    virtual bool GetAliveEnemiesFromStage(int32_t stage, std::vector<CEntity>* out) const = 0;
    // Living, alerted enemies:
    using IEntityFinds::GetAlertedAIEntities;
    virtual bool GetAlertedAIEntities(std::vector<CEntityImpl*>* out) const = 0;
    // The first living, awake enemy standing in an area of that name.
    virtual CEntity FindEnemyInArea(const TStr& area) const = 0;

protected:
    ~ILevelEntities() = default;
};

}  // namespace GR4
}  // namespace vdl
