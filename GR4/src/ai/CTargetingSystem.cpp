/*
 * Finds a target for a soldier by examining one candidate at a time over several ticks. Update
 * takes in a focus order and can ask for a new list; UpdateTargeting then rebuilds the list if
 * asked, pops a candidate from its back and puts the question through VisibilityCheck until an
 * answer comes. A seen candidate becomes the awareness's target and stays engaged until it is
 * cleared or the list is rebuilt; an unseen one is dropped and the next call tries another. The
 * aim dispersions, loaded per behaviour, are told of each target taken or lost and are called
 * around each shot by name.
 */
#include "ai/CTargetingSystem.h"

#include <algorithm>
#include <cmath>

#include "ai/AIData.h"
#include "ai/CChatterManager.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "scene/ISceneEntityLevel.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/CVehicle.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

namespace {

float DistanceSq(const GVec3<float>& a, const GVec3<float>& b) {
    const GVec3<float> d = a - b;
    return Dot(d, d);
}

const GVec3<float>& PositionOf(const CEntity& entity) { return entity.GetState().GetPhyPosQuat().mPos; }

// Empty when there is no level or player, and also when the awareness belongs to the player
// itself, so an entity never picks itself here.
CEntity PlayerOf(const CEntityAwareness& awareness) {
    const IEntityLevel* level = awareness.GetLevel();
    const CEntity player = level != nullptr ? level->GetPlayer() : CEntity();
    return player && player.GetImpl() != awareness.GetState().GetEntity() ? player : CEntity();
}

bool IsPlayerName(const CEntityAwareness& awareness, const TEntityName& name) {
    const CEntity player = PlayerOf(awareness);
    return player && !name.IsEmpty() && player.GetName() == name;
}

}  // namespace

// The focus order, the dispersions, the last acquired target, the player's last position and the
// missed shots all survive a reset.
void CTargetingSystem::Reset() {
    mCheckResult = eNoAnswer;
    mCheckReason = eReasonAsked;
    mRefreshList = true;
    mTargets.clear();
    mCandidate = TEntityName();
    mPendingCheck = TEntityName();
}

// The old models are dropped first, so a failed load leaves none; FindDispersion then returns null
// and the shooting calls do nothing. After a successful load there is at least one model.
bool CTargetingSystem::LoadFromBehaviour(const res::CResLock& targeting) {
    mDispersions.clear();
    if (targeting.IsOk()) {
        const res::CResLock dispersions = targeting(TEntityName("aim_dispersion"));
        if (targeting.Type() != res::eDict || dispersions.GetCell() == nullptr ||
            !dispersions.GetCell()->IsPlainArray()) {
            AIReport("\"targeting\" has no \"aim_dispersion\" array");
            return false;
        }
        mDispersions.reserve(dispersions.Size());
        for (uint32_t i = 0; i < dispersions.Size(); ++i) {
            std::unique_ptr<TAimDispersion> dispersion = TAimDispersion::Create(dispersions[i]);
            if (!dispersion) {
                mDispersions.clear();
                return false;
            }
            const TEntityName name = ReadStrId(dispersions[i](TEntityName("name")), TEntityName());
            if (name.IsEmpty()) {
                AIReport("\"aim_dispersion\" element %u has no \"name\"", i);
                mDispersions.clear();
                return false;
            }
            // When a name occurs twice, the later element wins but keeps the place of the earlier
            // one.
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
    mTargets.clear();
    const IEntityLevel* level = awareness.GetLevel();
    const GVec3<float> self = awareness.GetState().GetPhyPosQuat().mPos;
    // An active focus order narrows the list to one entry. With mTime 100, a player within a
    // distance of 10 takes precedence over the ordered target, since both sides of the comparison
    // are squared.
    if (FocusActive()) {
        const CEntity player = PlayerOf(awareness);
        if (mFocus.mTime != -1.0f && player && DistanceSq(PositionOf(player), self) <= mFocus.mTime) {
            mTargets.push_back(TTarget{player.GetName(), std::sqrt(DistanceSq(PositionOf(player), self))});
            return;
        }
        const CEntity focus = level != nullptr ? level->GetEntities().Find(mFocus.mTarget) : CEntity();
        if (!focus || !(focus.GetState().GetLife() > 0.0f)) {
            // The ordered target is missing or dead: the order is cancelled, and the normal choice
            // below fills the list in this same call.
            mFocus.mValue = 0;
        } else {
            mTargets.push_back(TTarget{focus.GetName(), std::sqrt(DistanceSq(PositionOf(focus), self))});
            return;
        }
    }
    if (awareness.GetEntityType() != eEntityAlly) {
        RefreshAITargets(awareness);
        return;
    }
    std::vector<const CEntityImpl*> alerted;
    if (level == nullptr || !level->GetEntities().GetAlertedAIEntities(&alerted)) {
        return;
    }
    for (const CEntityImpl* enemy : alerted) {
        // Enemies riding in a vehicle that is not static are left out of an ally's list.
        const CVehicle* vehicle = SceneVehicle(enemy->mState.IsInVehicle() ? enemy->mState.GetVehicle() : nullptr);
        if (vehicle != nullptr && !vehicle->mStatic) {
            continue;
        }
        GVec3<float> position = enemy->mState.GetPhyPosQuat().mPos;
        if (std::fabs(position.z - self.z) > 3.0f) {
            position.z *= 5.0f;
        }
        mTargets.push_back(TTarget{CEntity(const_cast<CEntityImpl*>(enemy)).GetName(), std::sqrt(DistanceSq(position, self))});
    }
    // The list is consumed from the back, so farthest first makes the nearest enemy the first one
    // examined.
    if (mTargets.size() >= 2) {
        std::stable_sort(mTargets.begin(), mTargets.end(), SortTargetByDistance);
    }
}

void CTargetingSystem::RefreshAITargets(CEntityAwareness& awareness) {
    mTargets.clear();
    const IEntityLevel* level = awareness.GetLevel();
    const CEntity player = PlayerOf(awareness);
    const CEntity ally = level != nullptr ? level->GetAlly() : CEntity();
    // A dead or sleeping ally is no candidate, nor is the soldier itself.
    const bool allyCounts = ally && ally.GetState().GetLife() > 0.0f &&
                            ally.GetState().GetAlertness() != eAlertnessSleeping &&
                            ally.GetImpl() != awareness.GetState().GetEntity();
    const GVec3<float> self = awareness.GetState().GetPhyPosQuat().mPos;
    if (!player) {
        mForcePlayer = false;
        if (allyCounts) {
            mTargets.push_back(TTarget{ally.GetName(), std::sqrt(DistanceSq(PositionOf(ally), self))});
        }
        return;
    }
    const TTarget p{player.GetName(), std::sqrt(DistanceSq(PositionOf(player), self))};
    // Any remaining focus on the player, or a forced player, leaves the ally out altogether. The
    // force flag is used up by this one rebuild.
    if (mForcePlayer || !allyCounts || awareness.GetTicksFocusedOnPlayer() > 0) {
        mForcePlayer = false;
        mTargets.push_back(p);
        return;
    }
    const TTarget a{ally.GetName(), std::sqrt(DistanceSq(PositionOf(ally), self))};
    if (awareness.GetTicksFocusedOnAlly() > 0) {
        // The last element is examined first, so here the ally comes before the player.
        mTargets = {p, a};
        return;
    }
    const float u = RandomProbability(LogicRandom(awareness.GetLevel()));
    // The player normally goes first for draws up to 0.95. The limit falls to 0.75 when the two
    // are more than 15 apart (225 squared) and the ally is nearer. With the player at 30, the ally
    // at 10 and 20 between them, a draw of 0.8 puts the ally first.
    const bool apart = DistanceSq(PositionOf(player), PositionOf(ally)) > 225.0f;
    const float threshold = apart && a.mDistance < p.mDistance ? 0.75f : 0.95f;
    if (u <= threshold) {
        mTargets = {a, p};
    } else {
        mTargets = {p, a};
    }
}

// The first call for a name only posts the question to the awareness and returns pending; later
// calls with the same name collect the answer. Callers therefore have to repeat the call until it
// stops being pending.
int32_t CTargetingSystem::VisibilityCheck(const TEntityName& name, CEntityAwareness& awareness,
                                          CEntityIntention& intention, const TVisibilityCheck& check) {
    int32_t result = eVisibilityPending;
    if (!mPendingCheck.IsEmpty() && mPendingCheck == name) {
        if (awareness.GetVisibilityRequest().name != name) {
            // Another question took the awareness's place: ask again.
            awareness.VisibilityCheck(name, check);
        } else {
            result = awareness.GetVisibilityStatus();
            if (result != eVisibilityPending) {
                mCheckReason = awareness.GetVisibilityReason();
                mPendingCheck = TEntityName();
            }
        }
    } else if (check.maxDistance <= 0.0f && check.nearDistance < 0.0f) {
        result = eVisibilityNotVisible;
        mCheckReason = eReasonBlind;
        mPendingCheck = TEntityName();
    } else {
        awareness.VisibilityCheck(name, check);
        mPendingCheck = name;
        mCheckReason = eReasonAsked;
    }
    if (name == TEntityName("player")) {
        const CEntity player = PlayerOf(awareness);
        if (result == eVisibilityNotVisible) {
            const IEntityLevel* level = awareness.GetLevel();
            // A hidden player still counts as seen while close to the stored position. That
            // position starts at 1.0e8 on each axis, far from any ordinary place, so the rule has
            // no effect until the player has really been seen. Being seen this way does not move
            // the position, so the tolerated area does not follow the player.
            if (!player || level == nullptr ||
                DistanceSq(PositionOf(player), mLastPlayerPos) > level->GetGameParams().mMaxTargetingDistFromLastPlayerPosSq) {
                return eVisibilityNotVisible;
            }
            mCheckReason = eReasonLastSeen;
            const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
            // A soldier with a shotgun gets this allowance only while the player is in cover.
            if (weapon != nullptr && weapon->mClass == eWeaponClassShotgun &&
                !CPlayerController::IsPlayerInCover(player.GetAwareness())) {
                return eVisibilityNotVisible;
            }
        } else if (result == eVisibilityVisible) {
            if (player) {
                mLastPlayerPos = PositionOf(player);
            }
        } else {
            return eVisibilityPending;
        }
    } else if (result != eVisibilityVisible) {
        return result;
    }
    // Reached only with a positive answer. The action is added just for a soldier not yet alerted,
    // so repeated sightings do not request the same change again.
    if (awareness.GetState().GetAlertness() != eAlertnessAlerted) {
        intention.AddAction(eActionSetAlertness).mPayload =
            TAlertnessChange{eAlertnessAlerted, eAlertCauseTargetVisible, -1};
    }
    return eVisibilityVisible;
}

// The visibility answers are stored directly in mCheckResult, so their values 0, 1 and 2 must stay
// equal to those of EState.
int32_t CTargetingSystem::UpdateTargeting(CEntityAwareness& awareness, CEntityIntention& intention,
                                          const TVisibilityCheck& check) {
    if (mRefreshList) {
        RefreshTargetsList(awareness);
        mRefreshList = false;
        mCandidate = TEntityName();
    }
    if (mCandidate.IsEmpty()) {
        // An exhausted list is not refilled here: further calls keep returning eNotSeen until
        // Reset or a new focus order sets mRefreshList.
        if (mTargets.empty()) {
            return eNotSeen;
        }
        mCandidate = mTargets.back().mName;
        mTargets.pop_back();
        mCheckResult = eNoAnswer;
        mCheckReason = eReasonAsked;
        if (mCandidate.IsEmpty()) {
            return eNoAnswer;
        }
    }
    // Only an open question is asked. Once the candidate is seen, the answer is kept and later
    // calls go straight to the acquisition below, without checking visibility again.
    if (mCheckResult == eNoAnswer) {
        // Focus of 120 ticks or more (150 less 30) makes the player seen at once; this path skips
        // VisibilityCheck, so it neither alerts the soldier nor stores the player's position.
        if (IsPlayerName(awareness, mCandidate) &&
            awareness.GetTicksFocusedOnPlayer() >= TargetingPlayerThresholdTime()) {
            mCheckResult = eSeen;
            mCheckReason = eReasonHeard;
        } else {
            mCheckResult = VisibilityCheck(mCandidate, awareness, intention, check);
        }
    }
    if (mCheckResult == eNotSeen) {
        TargetLost(mCandidate);
        // The radio call needs a target acquired earlier, and clearing mTarget afterwards makes
        // one loss announce itself once, however many further candidates fail.
        if (!mTarget.IsEmpty() && !awareness.GetState().IsInVehicle()) {
            const IEntityLevel* level = awareness.GetLevel();
            if (CChatterManager* chatter = level != nullptr ? SceneLevelOf(level)->GetChatterManager() : nullptr) {
                chatter->AddComm(eCommTargetLost, CEntity(const_cast<CEntityImpl*>(awareness.GetState().GetEntity())));
            }
            mTarget = TEntityName();
        }
        mCandidate = TEntityName();
        // Losing one candidate is not the end of the search: the caller is told to wait, and the
        // next call pops the next one.
        return eNoAnswer;
    }
    if (mCheckResult != eSeen) {
        return eNoAnswer;
    }
    TargetAcquired(mCandidate);
    mTarget = mCandidate;
    awareness.SetTargetName(mTarget);
    const IEntityLevel* level = awareness.GetLevel();
    awareness.SetTarget(level != nullptr ? level->GetEntities().Find(mTarget) : CEntity());
    return eSeen;
}

bool CTargetingSystem::Update(CEntityAwareness&, CEntityIntention& intention) {
    if (const TFocusOnTarget* focus = intention.GetAction(eActionFocusOnTarget).Get<TFocusOnTarget>()) {
        // The order is copied before its action is marked done, so the countdown no longer depends
        // on the intention.
        mFocus = *focus;
        mRefreshList = true;
        intention.Done(eActionFocusOnTarget);
    }
    if (mFocus.mTarget.IsEmpty()) {
        return false;
    }
    // The state is taken before the countdown, so an order of 2 ticks returns true twice and then
    // false. The value -1 is never decremented and stays active.
    const bool active = mFocus.mValue == -1 || mFocus.mValue > 0;
    if (mFocus.mValue > 0) {
        --mFocus.mValue;
    }
    return active;
}

bool CTargetingSystem::ChangeToTargetPlayer(CEntityAwareness& awareness) const {
    const CEntity player = PlayerOf(awareness);
    // No switch is needed when the player is already the candidate.
    if (!player || player.GetName() == mCandidate) {
        return false;
    }
    // While a focus order with a distance is active, that distance alone decides; an order without
    // one falls through to the hearing test.
    if (FocusActive() && mFocus.mTime != -1.0f) {
        return DistanceSq(PositionOf(player), awareness.GetState().GetPhyPosQuat().mPos) <= mFocus.mTime;
    }
    return awareness.GetTicksFocusedOnPlayer() > 0;
}

void CTargetingSystem::PreShoot(const TEntityName& dispersion, CEntityAwareness& awareness) {
    if (TAimDispersion* model = FindDispersion(dispersion)) {
        model->PreShoot(awareness);
    }
}

void CTargetingSystem::PostShoot(const TEntityName& dispersion, CEntityAwareness& awareness) {
    if (TAimDispersion* model = FindDispersion(dispersion)) {
        model->PostShoot(awareness);
    }
    const CEntity target = awareness.GetTarget();
    // Each shot at a seen player moves the remembered position along, which keeps the
    // last-position rule of VisibilityCheck centred on where the player was last fired at.
    if (IsPlayerName(awareness, mCandidate) && target && target.GetName() == mCandidate && mCheckResult == eSeen) {
        mLastPlayerPos = PositionOf(target);
    }
}

void CTargetingSystem::UpdateTargetPosition(const TEntityName& dispersion, CEntityAwareness& awareness,
                                            GVec3<float>& point) {
    if (TAimDispersion* model = FindDispersion(dispersion)) {
        model->UpdateTargetPosition(awareness, point);
    }
}

// UpdateTargeting calls this on every pass while the target stays seen, so a model hears of the
// same target repeatedly.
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

void CTargetingSystem::SetShootResult(int32_t result, const TArea* area) {
    // Areas are told apart by pointer only, and a change starts a new series. Two misses from one
    // area give 2, a miss from another gives 1, and a hit gives 0. Other results leave the count
    // of an unchanged area as it is.
    if (area != mShootArea) {
        mShootArea = area;
        mMissedShots = result == 1 ? 1 : 0;
        return;
    }
    if (result == 1) {
        ++mMissedShots;
    } else if (result == 2) {
        mMissedShots = 0;
    }
}

// The rest of the list is kept, so the next UpdateTargeting goes on with the remaining candidates
// instead of rebuilding.
void CTargetingSystem::ClearTarget() {
    mCandidate = TEntityName();
    mCheckResult = eNoAnswer;
}

// Null for an unknown name. The model stays owned by the list, so the pointer must not be kept
// across LoadFromBehaviour.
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
