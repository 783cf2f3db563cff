#include "GR4/ai/CAIController.h"

#include "GR4/ai/AIData.h"
#include "GR4/ai/CAILibrary.h"
#include "GR4/app/CSingleton.h"
#include "GR4/entity/CEntityImpl.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

CAIController::~CAIController() {
    for (CBehaviour*& behaviour : mBehaviours) {
        CBehaviour::Delete(behaviour);
        behaviour = nullptr;
    }
}

bool CAIController::Load(const res::CResLock& definition) {
    const char* const keys[2] = {"behaviour", "behaviour_2"};
    for (int32_t type = eBehaviourMain; type <= eBehaviourSecond; ++type) {
        const res::CResLock cell = definition(TEntityName(keys[type]));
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
    if (type != eBehaviourMain && type != eBehaviourSecond) {
        CBehaviour::Delete(behaviour);
        return;
    }
    CBehaviour* old = mBehaviours[type];
    if (old != nullptr && awareness != nullptr && intention != nullptr) {
        old->Finish(*awareness, *intention);
    }
    CBehaviour::Delete(old);
    mBehaviours[type] = behaviour;
}

void CAIController::TakeBehaviourChange(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (const TBehaviourChange* change = intention.GetAction(eActionChangeBehaviour).Get<TBehaviourChange>()) {
        mPendingChange = *change;
        mChangePending = true;
    }
    intention.Done(eActionChangeBehaviour);
    if (!mChangePending) {
        return;
    }
    const int32_t type = int32_t(mPendingChange.mValue);
    CBehaviour* current = GetBehaviour(type);
    // A request with its flag set waits for the current state to finish; the
    // behaviour follows no link meanwhile.
    if (current != nullptr && mPendingChange.mFlag) {
        current->SetChanging(true);
        if (!current->IsReadyToFinish()) {
            return;
        }
    }
    mChangePending = false;
    CBehaviour* made = type == eBehaviourMain || type == eBehaviourSecond
                           ? CSingleton<CAILibrary>::Get().CreateBehaviour(mPendingChange.mBehaviour, mEntity, type,
                                                                          &mTargeting, &mNavInfo)
                           : nullptr;
    if (made == nullptr) {
        // The behaviour named cannot be made: the current one goes on.
        if (current != nullptr) {
            current->SetChanging(false);
        }
        return;
    }
    SetBehaviour(type, made, &awareness, &intention);
}

void CAIController::UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) {
    // A living soldier on foot walks (physics mode 1) until its animations
    // say otherwise.
    const CEntityState& state = awareness.GetState();
    if (state.GetLife() > 0.0f && state.GetPhysicsMode() == 0 && !state.IsInVehicle()) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
    }
    TakeBehaviourChange(awareness, intention);
    if (intention.HasAction(eActionShowAIDebug)) {
        mShowDebug = !mShowDebug;
        intention.Done(eActionShowAIDebug);
    }
    if (CBehaviour* behaviour = mBehaviours[eBehaviourMain]) {
        behaviour->Update(awareness, intention);
        if (mShowDebug) {
            behaviour->DrawDebug(awareness);
        }
    }
    // The turret turns at once; driving waits for the vehicles.
    if (CVehicle* vehicle = awareness.GetState().IsInVehicle() ? awareness.GetState().GetVehicle() : nullptr) {
        if (const GVec3<float>* point = intention.GetAction(eActionVehicleLookAt).Get<GVec3<float>>()) {
            vehicle->LookAt(*point);
        }
    }
    intention.Done(eActionVehicleLookAt);
    intention.Done(eActionVehicleMoveTo);
}

}  // namespace GR4
}  // namespace vdl
