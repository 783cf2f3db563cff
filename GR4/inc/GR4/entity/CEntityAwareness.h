// The read-only view of the world an entity's controller is given. This holds
// the fields the entity's own phases use; the rest comes with the AI.
#pragma once

#include <cstdint>

#include "GR4/entity/CEntity.h"

namespace vdl {
namespace GR4 {

class CEntityState;

class CEntityAwareness {
public:
    explicit CEntityAwareness(CEntityState& state) : mState(&state) {}

    CEntityState& GetState() { return *mState; }
    const CEntityState& GetState() const { return *mState; }

    const TEntityName& GetTargetName() const { return mTargetName; }
    void SetTargetName(const TEntityName& name) { mTargetName = name; }
    CEntity GetTarget() const { return mTarget; }
    void SetTarget(CEntity target) { mTarget = target; }

    int32_t GetPickupWeaponId() const { return mPickupWeaponId; }
    void SetPickupWeaponId(int32_t id) { mPickupWeaponId = id; }
    CEntity GetPickupVehicle() const { return mPickupVehicle; }
    void SetPickupVehicle(CEntity vehicle) { mPickupVehicle = vehicle; }
    CEntity GetPickupCollectible() const { return mPickupCollectible; }
    void SetPickupCollectible(CEntity item) { mPickupCollectible = item; }
    int32_t GetSwapWeaponSlot() const { return mSwapWeaponSlot; }
    void SetSwapWeaponSlot(int32_t slot) { mSwapWeaponSlot = slot; }

    // Clears the per-tick pick-up inputs.
    void ResetTickInputs();
    // Forgets every handle to `gone`; the number of handles cleared.
    uint32_t ForgetEntity(const CEntity& gone);

private:
    CEntityState* mState;
    TEntityName mTargetName;
    CEntity mTarget;
    int32_t mPickupWeaponId = -1;
    CEntity mPickupVehicle;
    CEntity mPickupCollectible;
    int32_t mSwapWeaponSlot = eWeaponNone;
};

}  // namespace GR4
}  // namespace vdl
