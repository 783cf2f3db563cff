// What the scene systems ask of the level's entity factory: entities from
// templates and from level-file nodes, weapon pick-ups of an entity's
// weapons, weapons and their meshes, the rider's character mesh and the
// flight of a launched projectile. The
// level hands out its maker (IEntityLevel::GetEntityMaker); a level without
// one makes nothing (MakerOf gives the maker that makes nothing). Main
// thread only; the maker lives as long as its level.
#pragma once

#include "entity/CEntity.h"
#include "entity/EntityTypes.h"
#include "scene/ProjectileFlight.h"
#include "dtl/CRefPtr.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace GR4 {

class CEntityImpl;
class CWeapon;
class IEntityPuppeteer;

class IEntityMaker {
public:
    virtual ~IEntityMaker() = default;

    // Null when no table holds the template. The caller adds the entity to
    // its level.
    virtual CEntity CreateEntity(const TEntityName& name, const TEntityName& templateName,
                                 const GPosQuat<float>& pose, const GVec3<float>* size) = 0;
    // From a level-file node or a template's entity cell; null when it is no
    // dictionary or names an unknown template.
    virtual CEntity CreateEntity(const res::CResLock& node) = 0;
    // A weapon pick-up of the dropper's weapons (on death its last primary),
    // handed to the level; none when nothing is dropped.
    virtual CEntity DropWeapons(CEntity dropper, bool onDeath, int32_t id) = 0;
    virtual bool LoadCharacterMesh(CEntity entity, const TEntityName& name, const GVec3<float>& position,
                                   const numeric::TQuaternion<float>& rotation, const GVec3<float>& scale,
                                   const resFileId& file, gfxScnObj* out) = 0;
    // Rebuilds the entity's weapon meshes.
    virtual void LoadWeaponMeshes(CEntity entity) = 0;
    // A weapon of the weapons table's template of that name; null: none.
    virtual dtl::CRefPtr<CWeapon> CreateWeapon(const TEntityName& name) const = 0;
    // An object of the weapon's third-person mesh in the objects group.
    virtual gfxScnObj CreateWeaponObject(CWeapon& weapon, const TEntityName& name) = 0;
    virtual const gfxScnGrp& GetObjectsGroup() const = 0;
    // Gives a projectile just made its controller for the launch and
    // returns its flight's puppeteer (an IProjectileFlight too, not yet
    // added: the caller adds it); null when nothing is made.
    virtual IEntityPuppeteer* LaunchProjectile(CEntityImpl& projectile, const TProjectileLaunch& launch) = 0;
};

// The level's maker, or the one that makes nothing (no entity, weapon or
// mesh; an empty objects group) when there is no level or it has none.
IEntityMaker& MakerOf(const IEntityLevel* level);

}  // namespace GR4
}  // namespace vdl
