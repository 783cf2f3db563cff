// The read-only view of the world an entity's controller is given: its own
// state, its target, the logic-map areas it stands in, what it could pick up
// this tick, the answer to its last line-of-sight question and a few
// animation facts. Puppeteers and the level fill it in the awareness phase;
// the controller reads it in the intention phase.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntity.h"
#include "entity/CEntityIntention.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CEntityState;
struct TArea;

// Ticks of focus a heard shot gives: 5 s and 1 s of ticks.
extern const int32_t DEFAULT_TICKS_FOCUSED_ON_PLAYER;
extern const int32_t DEFAULT_TICKS_FOCUSED_ON_ALLY;

// A collectible an item's puppeteer offers: kind 1 dog tag, 2 document, 4
// none; the distance in the vehicle candidate's measure.
struct TPickupCollectibleInfo {
    int32_t mKind = 4;
    int32_t mIndex = -1;
    float mDistance = 0.0f;
    CEntity mEntity;
};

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
    // The owner's level, name and type; none without an entity.
    IEntityLevel* GetLevel() const;
    TEntityName GetEntityName() const;
    EEntityType GetEntityType() const;
    // True when any of the nine weapon slots holds a weapon.
    bool HasWeapons() const;

    const TEntityName& GetTargetName() const { return mTargetName; }
    void SetTargetName(const TEntityName& name) { mTargetName = name; }
    CEntity GetTarget() const { return mTarget; }
    void SetTarget(CEntity target) { mTarget = target; }
    // Makes the level's player entity the target.
    void FindPlayerEntity();

    // The entity in contact and the one the weapon laser points at (kept in
    // the state, which forgets them when they leave the level).
    CEntity GetContactEntity() const;
    void SetInContactEntity(CEntity entity);
    void ClearContactEntity();
    CEntity GetLaserTarget() const;

    // 0 no shot this tick, 1 a shot that hit nothing, 2 a hit.
    int32_t GetLastShotResult() const { return mLastShotResult; }
    void SetLastShotResult(int32_t result) { mLastShotResult = result; }

    // Animation facts the animator writes each tick.
    const TEntityName& GetWatchedAnimation() const { return mWatchedAnimation; }
    void SetWatchedAnimationCurrent(bool current) { mWatchedAnimationCurrent = current; }
    bool HasAnimationChanged() const { return mAnimationChanged; }
    void SetAnimationChanged(bool changed) { mAnimationChanged = changed; }
    // Written every tick of every character, nearly always with the name it
    // holds: the reference counting of a change stays out of line.
    void SetCurrentAnimation(const TEntityName& name) {
        if (name != mCurrentAnimation) {
            ReplaceCurrentAnimation(name);
        }
    }
    // The animator's answers; false and empty without an animator.
    bool GetCurrentAnimationHasMark(const TEntityName& mark) const;
    TEntityName GetCurrentAnimationName() const;

    // The C4 area the weapon marks when this entity plants a charge.
    const TEntityName& GetC4AreaName() const { return mC4AreaName; }
    void SetC4AreaName(const TEntityName& name) { mC4AreaName = name; }

    int32_t GetPickupSourceId() const { return mPickupSourceId; }
    void SetPickupSourceId(int32_t id) { mPickupSourceId = id; }
    int32_t GetPickupWeaponId() const { return mPickupWeaponId; }
    void SetPickupWeaponId(int32_t id) { mPickupWeaponId = id; }
    // Within a tick the nearest vehicle offered is kept.
    void SetPickupVehicle(const TPickupVehicleInfo& info);
    const TPickupVehicleInfo& GetPickupVehicle() const { return mPickupVehicle; }
    bool HasPickupVehicle() const { return mHasPickupVehicle; }
    // Kept unless a vehicle candidate is at least as near.
    void SetPickupCollectible(const TPickupCollectibleInfo& info);
    int32_t GetSwapWeaponSlot() const { return mSwapWeaponSlot; }
    void SetSwapWeaponSlot(int32_t slot) { mSwapWeaponSlot = slot; }

    // The logic-map areas the entity stands in, rebuilt by the level's
    // logic-world collision check every tick.
    std::vector<TArea*>& GetCurrentAreas() { return mCurrentAreas; }
    const std::vector<TArea*>& GetCurrentAreas() const { return mCurrentAreas; }
    // The first current area of the type or the name; null when none.
    TArea* GetCurrentArea(uint32_t type) const;
    TArea* GetCurrentArea(const TEntityName& name) const;
    bool IsInsideArea(const TEntityName& name) const { return GetCurrentArea(name) != nullptr; }
    // True when a current area is a cover; GetCoverArea copies out the first
    // one's pose and half extents (nothing is written without one).
    bool GetInsideCoverArea() const;
    void GetCoverArea(GPosQuat<float>& pose, GVec3<float>& halfExtents) const;

    bool GetInputReset() const { return mInputReset; }
    void SetInputReset(bool reset) { mInputReset = reset; }

    // Ticks left of the focus a heard player (150) or ally (30) shot gives; 0
    // when none was heard or it was heard this tick.
    int32_t GetTicksFocusedOnPlayer() const;
    int32_t GetTicksFocusedOnAlly() const;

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
    friend struct CEntityAwarenessProbe;

    [[gnu::noinline]] void ReplaceCurrentAnimation(const TEntityName& name);

    // Without holes: the names last (below) and the intention's action mask
    // and list after them share one line of a line-aligned entity.
    CEntityState* mState;
    CEntity mTarget;
    TEntityName mTargetName;
    int32_t mLastShotResult = 0;
    int32_t mVisibilityStatus = eVisibilityNotVisible;
    int32_t mVisibilityReason = 0;
    uint32_t mVisibilityWaitTicks = 0;
    TVisibilityCheck mVisibility;
    TEntityName mC4AreaName;
    int32_t mPickupSourceId = -1;
    int32_t mPickupWeaponId = -1;
    TPickupVehicleInfo mPickupVehicle;
    TPickupCollectibleInfo mPickupCollectible;
    std::vector<TArea*> mCurrentAreas;
    int32_t mSwapWeaponSlot = eWeaponNone;
    bool mHasPickupVehicle = false;
    bool mInputReset = false;
    // What the animator writes every tick, last: next to the intention's
    // action mask, which the same tick reads.
    bool mWatchedAnimationCurrent = false;
    bool mAnimationChanged = false;
    TEntityName mWatchedAnimation;
    TEntityName mCurrentAnimation;
};

}  // namespace GR4
}  // namespace vdl
