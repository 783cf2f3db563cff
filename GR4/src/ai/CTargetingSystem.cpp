#include "GR4/ai/CTargetingSystem.h"

#include <cmath>

#include "GR4/ai/AIData.h"
#include "GR4/ai/CChatterManager.h"
#include "GR4/entity/CEntityImpl.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

void CTargetingSystem::Reset() {
    mTarget = TEntityName();
    mCandidates.clear();
    mState = eNoAnswer;
    mRebuild = true;
}

bool CTargetingSystem::LoadFromBehaviour(const res::CResLock& targeting) {
    mDispersions.clear();
    if (targeting.IsOk()) {
        const res::CResLock dispersions = targeting(TEntityName("aim_dispersion"));
        if (targeting.Type() != res::eDict || dispersions.GetCell() == nullptr ||
            !dispersions.GetCell()->IsPlainArray()) {
            AIReport("\"targeting\" has no \"aim_dispersion\" array");
            return false;
        }
        for (uint32_t i = 0; i < dispersions.Size(); ++i) {
            std::unique_ptr<TAimDispersion> dispersion = TAimDispersion::Create(dispersions[i]);
            if (!dispersion) {
                mDispersions.clear();
                return false;
            }
            const TEntityName name = ReadStrId(dispersions[i](TEntityName("name")), TEntityName());
            if (name.IsEmpty()) {
                continue;
            }
            bool replaced = false;
            for (auto& entry : mDispersions) {
                if (entry.first == name) {
                    // The earlier model of the name goes through its own destructor.
                    entry.second = std::move(dispersion);
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                mDispersions.emplace_back(name, std::move(dispersion));
            }
        }
    }
    if (mDispersions.empty()) {
        mDispersions.emplace_back(TEntityName("default"), TAimDispersion::CreateDefault(eAimDispersionBurst));
    }
    return true;
}

void CTargetingSystem::RefreshTargetsList(CEntityAwareness& awareness) {
    mCandidates.clear();
    const IEntityLevel* level = awareness.GetLevel();
    const CEntity player = level != nullptr ? level->GetPlayer() : CEntity();
    if (player && (awareness.GetEntityType() == eEntityEnemy || mPlayerNext) &&
        player.GetImpl() != awareness.GetState().GetEntity()) {
        mCandidates.push_back(player.GetName());
    }
    mPlayerNext = false;
}

int32_t CTargetingSystem::VisibilityCheck(const TEntityName& name, CEntityAwareness& awareness, CEntityIntention&,
                                          const TVisibilityCheck& check) {
    const bool asked = awareness.GetVisibilityRequest().name == name && !name.IsEmpty();
    const int32_t status = awareness.GetVisibilityStatus();
    if (asked && status != eVisibilityPending) {
        // Answered: the answer is taken and the question asked again.
        awareness.VisibilityCheck(name, check);
        return status;
    }
    if (!asked) {
        awareness.VisibilityCheck(name, check);
    }
    return eVisibilityPending;
}

int32_t CTargetingSystem::UpdateTargeting(CEntityAwareness& awareness, CEntityIntention& intention,
                                          const TVisibilityCheck& check) {
    if (mRebuild) {
        RefreshTargetsList(awareness);
        mRebuild = false;
        mTarget = TEntityName();
        mState = eNoAnswer;
    }
    if (mTarget.IsEmpty()) {
        if (mCandidates.empty()) {
            return eNotSeen;
        }
        mTarget = mCandidates.back();
        mCandidates.pop_back();
        mState = eNoAnswer;
    }
    if (mState == eNoAnswer) {
        const IEntityLevel* level = awareness.GetLevel();
        const CEntity player = level != nullptr ? level->GetPlayer() : CEntity();
        if (player && player.GetName() == mTarget &&
            awareness.GetTicksFocusedOnPlayer() >= TargetingPlayerThresholdTime()) {
            mState = eSeen;
        } else {
            const int32_t answer = VisibilityCheck(mTarget, awareness, intention, check);
            mState = answer == eVisibilityVisible ? eSeen
                     : answer == eVisibilityNotVisible ? eNotSeen
                                                       : eNoAnswer;
        }
    }
    if (mState == eNotSeen) {
        if (!mAnnounced.IsEmpty() && !awareness.GetState().IsInVehicle()) {
            const IEntityLevel* level = awareness.GetLevel();
            if (CChatterManager* chatter = level != nullptr ? level->GetChatterManager() : nullptr) {
                chatter->AddComm(eCommTargetLost, CEntity(const_cast<CEntityImpl*>(awareness.GetState().GetEntity())));
            }
            mAnnounced = TEntityName();
        }
        TargetLost(mTarget);
        mTarget = TEntityName();
        mState = eNoAnswer;
        return eNoAnswer;
    }
    if (mState == eNoAnswer) {
        return eNoAnswer;
    }
    mAnnounced = mTarget;
    TargetAcquired(mTarget);
    awareness.SetTargetName(mTarget);
    const IEntityLevel* level = awareness.GetLevel();
    awareness.SetTarget(level != nullptr ? level->FindEntity(mTarget) : CEntity());
    return eSeen;
}

void CTargetingSystem::Update(CEntityAwareness&, CEntityIntention& intention) {
    if (const TFocusOnTarget* focus = intention.GetAction(eActionFocusOnTarget).Get<TFocusOnTarget>()) {
        mFocus = *focus;
        mFocusActive = !focus->mTarget.IsEmpty();
    }
    intention.Done(eActionFocusOnTarget);
}

bool CTargetingSystem::ChangeToTargetPlayer(CEntityAwareness& awareness) {
    const IEntityLevel* level = awareness.GetLevel();
    const CEntity player = level != nullptr ? level->GetPlayer() : CEntity();
    if (!player || player.GetName() == mTarget || player.GetImpl() == awareness.GetState().GetEntity()) {
        return false;
    }
    bool change = false;
    if (mFocusActive && mFocus.mTime > 0.0f) {
        const GVec3<float> d = player.GetState().GetPhyPosQuat().mPos - awareness.GetState().GetPhyPosQuat().mPos;
        change = Dot(d, d) <= mFocus.mTime * mFocus.mTime;
    } else {
        change = awareness.GetTicksFocusedOnPlayer() > 0;
    }
    if (change) {
        mTarget = player.GetName();
        mState = eNoAnswer;
    }
    return change;
}

void CTargetingSystem::PreShoot(const TEntityName& dispersion, CEntityAwareness& awareness) {
    if (TAimDispersion* model = FindDispersion(dispersion)) {
        model->PreShoot(awareness);
    }
}

void CTargetingSystem::PostShoot(const TEntityName& dispersion, CEntityAwareness& awareness) {
    TAimDispersion* model = FindDispersion(dispersion);
    if (model == nullptr) {
        return;
    }
    model->PostShoot(awareness);
    const IEntityLevel* level = awareness.GetLevel();
    const CEntity player = level != nullptr ? level->GetPlayer() : CEntity();
    if (player && mState == eSeen && player.GetName() == mTarget) {
        mPlayerSeenAt = player.GetState().GetPhyPosQuat().mPos;
    }
}

void CTargetingSystem::UpdateTargetPosition(const TEntityName& dispersion, CEntityAwareness& awareness,
                                            GVec3<float>& point) {
    if (TAimDispersion* model = FindDispersion(dispersion)) {
        model->UpdateTargetPosition(awareness, point);
    }
}

void CTargetingSystem::TargetAcquired(const TEntityName& name) {
    for (auto& entry : mDispersions) {
        entry.second->TargetAcquired(name);
    }
}

void CTargetingSystem::TargetLost(const TEntityName& name) {
    for (auto& entry : mDispersions) {
        entry.second->TargetLost(name);
    }
}

void CTargetingSystem::SetShootResult(int32_t result, const TArea* cover) {
    if (cover != mMissArea) {
        mMissArea = cover;
        mMisses = result == 1 ? 1 : 0;
        return;
    }
    if (result == 1) {
        ++mMisses;
    } else if (result == 2) {
        mMisses = 0;
    }
}

void CTargetingSystem::ClearTarget() {
    mTarget = TEntityName();
    mState = eNoAnswer;
}

TAimDispersion* CTargetingSystem::FindDispersion(const TEntityName& name) const {
    for (const auto& entry : mDispersions) {
        if (entry.first == name) {
            return entry.second.get();
        }
    }
    return nullptr;
}

}  // namespace GR4
}  // namespace vdl
