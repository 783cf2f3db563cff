/*
 * Runs one entity's AI step: it reads the requests posted to the intention, replaces behaviours,
 * updates them and passes vehicle commands on. The order matters. Teleports and behaviour changes
 * come before the updates, so the behaviours start from the dropped path and the new slot
 * contents; vehicle commands come after, so those posted by this tick's behaviours take effect on
 * the same tick. A change that has to wait is kept in mPendingChange from one call to the next.
 */
#include "ai/CAIController.h"

#include "ai/AIData.h"
#include "ai/CAILibrary.h"
#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "scene/CVehicle.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

bool gDrawDebugAI = false;

CAIController::~CAIController() {
    // This body runs before the members are destroyed, so the targeting and navigation records
    // that the behaviours were given still exist while they are deleted. Finish is not called
    // here.
    for (CBehaviour*& behaviour : mBehaviours) {
        CBehaviour::Delete(behaviour);
        behaviour = nullptr;
    }
}

bool CAIController::Load(const res::CResLock& definition) {
    const char* const keys[2] = {"behaviour", "behaviour_2"};
    for (int32_t type = eBehaviourMain; type <= eBehaviourSecond; ++type) {
        const res::CResLock cell = definition(TEntityName(keys[type]));
        // Only an absent second behaviour is skipped. One that is present but cannot be made fails
        // the load, and the main behaviour made before it stays in its slot.
        if (!cell.IsOk() && type == eBehaviourSecond) {
            continue;
        }
        const TEntityName name = ReadStrId(cell, TEntityName());
        CBehaviour* made = name.IsEmpty() ? nullptr
                                          : CSingleton<CAILibrary>::Get().CreateBehaviour(name, mEntity, type,
                                                                                         &mTargeting, &mNavInfo);
        if (made == nullptr) {
            AIReport("entity %s: \"%s\" \"%s\" cannot be made", mEntity ? mEntity.GetName().GetText() : "",
                     keys[type], name.GetText());
            return false;
        }
        SetBehaviour(type, made, nullptr, nullptr);
    }
    return true;
}

CBehaviour* CAIController::GetBehaviour(int32_t type) const {
    return type == eBehaviourMain || type == eBehaviourSecond ? mBehaviours[type] : nullptr;
}

void CAIController::SetBehaviour(int32_t type, CBehaviour* behaviour, CEntityAwareness* awareness,
                                 CEntityIntention* intention) {
    // Ownership passes in with the call even for an unknown slot, so the caller must not use the
    // behaviour afterwards.
    if (type != eBehaviourMain && type != eBehaviourSecond) {
        CBehaviour::Delete(behaviour);
        return;
    }
    CBehaviour* old = mBehaviours[type];
    // Finishing needs both arguments; with either one null, as in Load, the old behaviour is
    // deleted without it. The behaviour passed in must not be the one already in the slot, since
    // that one is deleted before the pointer is stored.
    if (old != nullptr && awareness != nullptr && intention != nullptr) {
        old->Finish(*awareness, *intention);
    }
    CBehaviour::Delete(old);
    mBehaviours[type] = behaviour;
}

void CAIController::TakeBehaviourChange(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (const TBehaviourChange* change = intention.GetAction(eActionChangeBehaviour).Get<TBehaviourChange>()) {
        // Only the two slots take a change; a later request replaces one
        // still waiting.
        if (change->mValue == uint32_t(eBehaviourMain) || change->mValue == uint32_t(eBehaviourSecond)) {
            mPendingChange = *change;
            mChangePending = true;
            // The running behaviour learns the flag now and is asked below whether it is ready, so
            // a change can be carried out within the same call.
            if (CBehaviour* current = GetBehaviour(int32_t(change->mValue))) {
                current->SetChanging(change->mFlag);
            }
        }
    }
    // Clears the request even when its slot was refused; an accepted one lives on in
    // mPendingChange.
    intention.Done(eActionChangeBehaviour);
    if (!mChangePending) {
        return;
    }
    const int32_t type = int32_t(mPendingChange.mValue);
    CBehaviour* current = GetBehaviour(type);
    // An empty slot has nothing to wait for, so its change goes ahead at once.
    if (current != nullptr && !current->IsReadyToFinish()) {
        return;
    }
    mChangePending = false;
    // The old behaviour goes first; one that cannot be made leaves the slot empty.
    SetBehaviour(type, nullptr, &awareness, &intention);
    CBehaviour* made = CSingleton<CAILibrary>::Get().CreateBehaviour(mPendingChange.mBehaviour, mEntity, type,
                                                                    &mTargeting, &mNavInfo);
    if (made == nullptr) {
        AIReport("entity %s: the behaviour \"%s\" cannot be made, the %s slot stays empty",
                 mEntity ? mEntity.GetName().GetText() : "", mPendingChange.mBehaviour.GetText(),
                 GetBehaviourTypeName(type));
    }
    mBehaviours[type] = made;
    mPendingChange = TBehaviourChange();
}

const char* CAIController::GetBehaviourTypeName(int32_t type) {
    return type == eBehaviourMain ? "primary" : type == eBehaviourSecond ? "secondary" : "unknown";
}

void CAIController::UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) {
    const CEntityState& state = awareness.GetState();
    // A switched-off soldier reads nothing, not even its requests.
    if (state.GetAlertness() == eAlertnessSleeping) {
        return;
    }
    // Only the path is dropped here; the teleport action itself is not marked done.
    if (intention.HasAction(eActionTeleport)) {
        mNavInfo.ResetCurrentPath();
    }
    if (intention.HasAction(eActionShowAIDebug)) {
        const float* on = intention.GetAction(eActionShowAIDebug).Get<float>();
        // A request that carries no float, or any value other than 1, switches the drawing off.
        mShowDebug = on != nullptr && *on == 1.0f;
        intention.Done(eActionShowAIDebug);
    }
    // A hit alerts, unless it is the one that killed a soldier at full life.
    const TDamageReceived& damage = state.GetDamageReceived();
    // With a full life of 100, a hit of 100 that leaves 0 raises no alarm, while a hit of 40 that
    // kills a wounded soldier still does.
    if (damage.mValid && damage.mDamage > 0.0f && state.GetAlertness() != eAlertnessAlerted &&
        (state.GetLife() != 0.0f || damage.mDamage < state.GetMaxLife())) {
        const IEntityLevel* level = awareness.GetLevel();
        const int32_t notify = level != nullptr ? level->GetGameParams().mAlertnessNotifyOnHit : -1;
        intention.AddAction(eActionSetAlertness).mPayload =
            TAlertnessChange{eAlertnessAlerted, eAlertCauseHitReceived, notify};
    }
    // A living soldier walks (physics mode 1) until its animations say
    // otherwise.
    if (state.GetLife() > 0.0f && state.GetPhysicsMode() == 0) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
    }
    // Taken before the updates, so a new behaviour already runs on this tick, while a change
    // requested by a behaviour below is not looked at until the next call.
    TakeBehaviourChange(awareness, intention);
    for (CBehaviour* behaviour : mBehaviours) {
        if (behaviour != nullptr) {
            behaviour->Update(awareness, intention);
        }
    }
    // A driver or gunner hands its moves to the vehicle, which posts its own.
    if (CVehicle* vehicle =
            SceneVehicle(awareness.GetState().IsInVehicle() ? awareness.GetState().GetVehicle() : nullptr)) {
        // The vehicle reads the awareness first and posts its own intentions last, once the move
        // and look commands have reached it.
        vehicle->ReadAwareness(awareness);
        if (intention.HasAction(eActionVehicleMoveTo)) {
            if (const GVec3<float>* point = intention.GetAction(eActionVehicleMoveTo).Get<GVec3<float>>()) {
                vehicle->MoveTo(*point, CVehicle::eMoveForward);
            }
            // Done with or without a point, so a command lacking one is dropped too.
            intention.Done(eActionVehicleMoveTo);
        }
        if (intention.HasAction(eActionVehicleLookAt)) {
            if (const GVec3<float>* point = intention.GetAction(eActionVehicleLookAt).Get<GVec3<float>>()) {
                vehicle->LookAt(*point);
            }
            intention.Done(eActionVehicleLookAt);
        }
        vehicle->UpdateIntention(intention);
    } else {
        // Nothing takes them on foot.
        intention.Done(eActionVehicleMoveTo);
        intention.Done(eActionVehicleLookAt);
    }
    // A sleeping soldier has returned long before this, so it draws nothing even with the global
    // switch set.
    if (mShowDebug || gDrawDebugAI) {
        for (CBehaviour* behaviour : mBehaviours) {
            if (behaviour != nullptr) {
                behaviour->DrawDebug(awareness);
            }
        }
    }
}

}  // namespace GR4
}  // namespace vdl
