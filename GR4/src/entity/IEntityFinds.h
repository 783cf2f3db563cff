// The level's entities as its entities find them: by name, by id, and the
// alerted enemies; an entity's new name or id is told here, so the finds
// follow it. The level's entity registry (level/CEntityRegistry)
// implements it, through the scene's fuller view of the list
// (scene/ILevelEntities.h). None of it owns an entity. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntity.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;

class IEntityFinds {
public:
    // The first listed entity of that name (names ignore case) or none.
    virtual CEntity Find(const TEntityName& name) const = 0;
    // The first listed entity of that id (null when none).
    virtual CEntityImpl* Find(uint32_t id) const = 0;
    // Appends the living, alerted enemies; true when `out` is not empty
    // afterwards (false for a null one).
    virtual bool GetAlertedAIEntities(std::vector<const CEntityImpl*>* out) const = 0;
    // The entity was named anew (CEntity::SetName; `before` its old name) or
    // took another id (CEntity::SetId; `before` its old one); an unlisted
    // entity is left alone.
    virtual void OnRenamed(CEntityImpl* entity, const TEntityName& before) = 0;
    virtual void OnIdChanged(CEntityImpl* entity, uint32_t before) = 0;

protected:
    ~IEntityFinds() = default;
};

}  // namespace GR4
}  // namespace vdl
