// What an entity's state asks of the vehicle it is or rides: whether a
// weapon hurts it, the effects of a hit, the binding to the state's meshes,
// how it shows its rider, and the handles it keeps. The scene's CVehicle
// implements it. Vehicles are counted: the state holds the one it is or
// rides by a TVehicleRef.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CEntity;
class CEntityState;
class CEntityWeapon;

class IEntityVehicle : public dtl::CRefCount {
public:
    // A vehicle takes only the weapons it lists; nothing without a weapon.
    virtual bool IsVulnerableToWeapon(const CEntityWeapon* weapon) const = 0;
    // After a hit on the carrying entity (its life after the hit, the
    // damage, the unit direction from the source).
    virtual void SetDamageFX(float life, float damage, const GVec3<float>& direction) = 0;
    // Binds the vehicle to the state's vehicle scene objects.
    virtual void AttachGfxObjects(CEntityState* state) = 0;
    // A static vehicle (a manned gun) does not move.
    virtual bool IsStaticVehicle() const = 0;
    // Whether the rider's own mesh is hidden while the vehicle mesh shows,
    // and whether the rider hangs under a gunner node of it.
    virtual bool HidesRiderMesh() const = 0;
    virtual bool HasGunnerNode() const = 0;
    // Clears the owner and driver handles to `gone`; how many were.
    virtual uint32_t ForgetEntity(const CEntity& gone) = 0;

protected:
    IEntityVehicle() = default;
    IEntityVehicle(const IEntityVehicle&) = default;
    IEntityVehicle& operator=(const IEntityVehicle&) = default;
    ~IEntityVehicle() override = default;
};

using TVehicleRef = dtl::CRefPtr<IEntityVehicle>;

}  // namespace GR4
}  // namespace vdl
