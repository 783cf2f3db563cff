// The read-only view of the world an entity's controller is given. This holds
// the fields the entity's own phases use; the rest comes with the AI.
#pragma once

#include <cstdint>

#include "GR4/entity/CEntity.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CEntityState;

// A visibility request: whom to look at and how.
struct TVisibilityCheck {
    TEntityName name;
    float nearDistance = 2.5f;
    float maxDistance = 30.0f;
    bool checkFieldOfView = false;
    bool useEyePosition = false;
    GVec3<float> eyePosition{0.0f, 0.0f, 0.0f};
};

enum EVisibilityStatus : int32_t {
    eVisibilityPending = 0,
    eVisibilityVisible = 1,
    eVisibilityNotVisible = 2,
};

enum EVisibilityReason : int32_t {
    eVisibilityNoTarget = 1,
    eVisibilityNear = 2,
    eVisibilityOutOfView = 3,
    eVisibilityTooFar = 4,
    eVisibilityBlocked = 5,
    eVisibilityClear = 6,
};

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

    // Posts a request for the level to answer; a request already pending
    // takes the new parameters and keeps its waiting time.
    void VisibilityCheck(const TEntityName& target, TVisibilityCheck check);
    int32_t GetVisibilityStatus() const { return mVisibilityStatus; }
    int32_t GetVisibilityReason() const { return mVisibilityReason; }
    void SetVisibilityResult(int32_t status, int32_t reason) {
        mVisibilityStatus = status;
        mVisibilityReason = reason;
    }
    const TVisibilityCheck& GetVisibilityRequest() const { return mVisibility; }
    uint32_t GetVisibilityWaitTicks() const { return mVisibilityWaitTicks; }
    // One more tick waited; the new count.
    uint32_t WaitVisibility() { return ++mVisibilityWaitTicks; }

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
    int32_t mVisibilityStatus = eVisibilityNotVisible;
    int32_t mVisibilityReason = 0;
    TVisibilityCheck mVisibility;
    uint32_t mVisibilityWaitTicks = 0;
};

}  // namespace GR4
}  // namespace vdl
