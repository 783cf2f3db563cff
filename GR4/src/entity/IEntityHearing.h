// What the level's enemies hear of its entities: the shots fired and the
// projectiles' impacts of a tick, heard at the start of the next. The
// level's hearing (level/CLevelHearing) implements it, through the scene's
// fuller view of it (scene/ILevelHearing.h). Main thread only.
#pragma once

#include "entity/EntityTypes.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class IEntityHearing {
public:
    // A shot from `from` towards `to` with the weapon of that name; kept for
    // the player (and his projectiles) and the ally, other shooters and
    // weapons the level's table lacks are not heard.
    virtual void RecordShot(EEntityType shooter, const GVec3<float>& from, const GVec3<float>& to,
                            const TEntityName& weapon) = 0;
    // A projectile's contact sound, heard within `radius` of its position.
    virtual void RecordProjectileSound(const TEntityName& name, const GVec3<float>& position, float radius) = 0;

protected:
    ~IEntityHearing() = default;
};

}  // namespace GR4
}  // namespace vdl
