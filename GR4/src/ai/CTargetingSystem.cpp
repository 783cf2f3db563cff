#include "GR4/ai/CTargetingSystem.h"

#include <cmath>

#include "GR4/ai/AIData.h"
#include "GR4/ai/CChatterManager.h"
#include "GR4/entity/CEntityImpl.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

void ReadPair(const res::CResLock& cell, float out[2], const char* key) {
    if (cell.GetCell() == nullptr || !cell.GetCell()->IsPlainArray()) {
        return;
    }
    out[0] = ReadAIReal(cell[0u], out[0], -1.0e6f, 1.0e6f, key);
    out[1] = ReadAIReal(cell[1u], out[1], -1.0e6f, 1.0e6f, key);
}

}  // namespace

bool TAimDispersion::Create(const res::CResLock& dispersion, TAimDispersion& out) {
    out = TAimDispersion();
    const TEntityName type = ReadStrId(dispersion(TEntityName("type")), TEntityName());
    if (type == TEntityName("burst")) {
        out.mType = eBurst;
        out.mMinDistance = ReadAIReal(dispersion(TEntityName("min_distance")), 7.0f, 0.0f, 1.0e6f, "min_distance");
        out.mAngle = ReadAIReal(dispersion(TEntityName("angle")), 45.0f, 0.0f, 360.0f, "angle") * 0.017453292f;
        return true;
    }
    if (type != TEntityName("progressive")) {
        AIReport("the aim dispersion type \"%s\" is neither burst nor progressive", type.GetText());
        return false;
    }
    out.mType = eProgressive;
    ReadPair(dispersion(TEntityName("initial_dispersion")), out.mInitial, "initial_dispersion");
    ReadPair(dispersion(TEntityName("final_dispersion")), out.mFinal, "final_dispersion");
    const res::CResLock shots = dispersion(TEntityName("num_shoots"));
    if (shots.IsOk()) {
        out.mShots = int32_t(ReadAIReal(shots, -1.0f, -1.0f, float(kMaxAICount), "num_shoots"));
    } else {
        const float seconds = ReadReal(dispersion(TEntityName("time")), -1.0f);
        out.mTicks = seconds < 0.0f ? -1 : AISecondsToTicks(seconds, "time");
    }
    if (out.mShots < 1 && out.mTicks < 1) {
        AIReport("a progressive aim dispersion needs \"num_shoots\" or \"time\" of 1 or more");
        return false;
    }
    return true;
}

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
            TAimDispersion dispersion;
            if (!TAimDispersion::Create(dispersions[i], dispersion)) {
                return false;
            }
            const TEntityName name = ReadStrId(dispersions[i](TEntityName("name")), TEntityName());
            if (name.IsEmpty()) {
                continue;
            }
            bool replaced = false;
            for (auto& entry : mDispersions) {
                if (entry.first == name) {
                    entry.second = dispersion;
                    replaced = true;
                }
            }
            if (!replaced) {
                mDispersions.emplace_back(name, dispersion);
            }
        }
    }
    if (mDispersions.empty()) {
        mDispersions.emplace_back(TEntityName("default"), TAimDispersion());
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
        mTarget = TEntityName();
        mState = eNoAnswer;
        return eNoAnswer;
    }
    if (mState == eNoAnswer) {
        return eNoAnswer;
    }
    mAnnounced = mTarget;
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

void CTargetingSystem::PreShoot(const TEntityName&, CEntityAwareness&) {}

void CTargetingSystem::PostShoot(const TEntityName& dispersion, CEntityAwareness& awareness) {
    if (FindDispersion(dispersion) == nullptr) {
        return;
    }
    const IEntityLevel* level = awareness.GetLevel();
    const CEntity player = level != nullptr ? level->GetPlayer() : CEntity();
    if (player && mState == eSeen && player.GetName() == mTarget) {
        mPlayerSeenAt = player.GetState().GetPhyPosQuat().mPos;
    }
}

void CTargetingSystem::UpdateTargetPosition(const TEntityName&, CEntityAwareness&, GVec3<float>&) {}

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

const TAimDispersion* CTargetingSystem::FindDispersion(const TEntityName& name) const {
    for (const auto& entry : mDispersions) {
        if (entry.first == name) {
            return &entry.second;
        }
    }
    return nullptr;
}

}  // namespace GR4
}  // namespace vdl
