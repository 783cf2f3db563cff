/*
 * Two states that hand control on. The behaviour change posts a request at each update and leaves
 * carrying it out to the controller. The weapon change spans several ticks: it picks a slot, waits
 * until the current weapon is the one in that slot, loads it if empty and then finishes.
 */
#include "ai/CAIChangeStates.h"

#include "ai/AIData.h"
#include "ai/CBehaviour.h"
#include "entity/CEntityImpl.h"
#include "VdlExt/util/ResReaders.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

bool CAIChangeBehaviourState::Init(const CBehaviour* behaviour, const res::CResLock& state) {
    if (!CAIState::Init(behaviour, state)) {
        return false;
    }
    const res::CResLock params = state(TEntityName("params"));
    mDestination = ReadStrId(params(TEntityName("dest")), TEntityName());
    mLeaveVehicle = ReadBool(params(TEntityName("leave_vehicle")), false);
    if (mDestination.IsEmpty()) {
        AIReport("\"dest\" names no behaviour");
        return false;
    }
    return true;
}

void CAIChangeBehaviourState::Update(CEntityAwareness&, CEntityIntention& intention) {
    // The request names the slot this behaviour runs in, or slot 0 when there is no behaviour or
    // its type is negative.
    const uint32_t type = mBehaviour != nullptr && mBehaviour->GetType() >= 0 ? uint32_t(mBehaviour->GetType()) : 0u;
    intention.AddAction(eActionChangeBehaviour).mPayload = TBehaviourChange{mDestination, type, false};
    if (mLeaveVehicle) {
        intention.AddAction(eActionLeaveVehicle);
    }
}

void CAIChangeWeaponState::ResetState(const TEntityName& previous, EType previousType) {
    CAIState::ResetState(previous, previousType);
    // -1 means no slot is chosen yet, so the next update picks one afresh.
    mTargetSlot = -1;
    mTicks = 0;
}

void CAIChangeWeaponState::Update(CEntityAwareness& awareness, CEntityIntention& intention) {
    CAIState::Update(awareness, intention);
    CEntityState& state = awareness.GetState();
    if (mTargetSlot == -1) {
        const dtl::CRefPtr<CWeapon> first = SceneWeapon(state.GetWeapon(eWeaponPrimary0));
        if (!first || !state.GetWeapon(eWeaponPrimary1)) {
            mFinished = true;
            return;
        }
        mTargetSlot = state.GetCurrentWeapon() == first.Get() ? eWeaponPrimary1 : eWeaponPrimary0;
        awareness.SetSwapWeaponSlot(mTargetSlot);
        SetAnimation(intention, "swap_weapon");
        return;
    }
    const dtl::CRefPtr<CWeapon> wanted = SceneWeapon(state.GetWeapon(mTargetSlot));
    if (state.GetCurrentWeapon() != wanted.Get() || !wanted) {
        // While the wanted weapon is not in hand, the 30th waiting tick posts a swap directly and
        // restarts the count, so the request repeats every 30 ticks.
        if (++mTicks >= kForcedSwapTicks) {
            intention.AddAction(eActionSwapWeapon);
            mTicks = 0;
        }
        return;
    }
    // With no spare bullets either, the weapon first gets one cartridge's worth, so that the
    // reload has something to draw on.
    if (wanted->mLoadedBullets == 0) {
        if (wanted->mSpareBullets == 0) {
            wanted->mSpareBullets = wanted->mCartridgeCapacity;
        }
        wanted->Reload();
    }
    mFinished = true;
}

}  // namespace GR4
}  // namespace vdl
