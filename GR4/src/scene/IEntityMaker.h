// What taking pick-ups and boarding vehicles ask of the level's entity
// factory: the pick-up an entity leaves in exchange, weapons and their
// meshes, and the rider's character mesh. The factory (a level piece) is the
// one maker; each call reaches the factory singleton as it is then.
#pragma once

#include "GR4/entity/CEntity.h"
#include "GR4/entity/EntityTypes.h"
#include "dtl/CRefPtr.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

class CWeapon;

class IEntityMaker {
public:
    virtual ~IEntityMaker() = default;

    // Null when no table holds the template.
    virtual CEntity CreateEntity(const TEntityName& name, const TEntityName& templateName,
                                 const GPosQuat<float>& pose, const GVec3<float>* size) = 0;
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

    // The maker: the level's entity factory (defined beside it).
    static IEntityMaker& Get();
};

}  // namespace GR4
}  // namespace vdl
