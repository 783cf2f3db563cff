/*
 * Moves an entity along paths of the logic map, one phase per tick: find a path, walk its points,
 * and for cover settle into the area at its end. The searches put their result into mNavInfo,
 * which the walking code then reads, so the phases after the search rely on a path being set
 * there. SelectNextDstArea chooses among the paths leaving an area and serves both the first
 * search and the moment when a reached cover turns out to be taken. Ally routes span several
 * activations: mAllyRoute outlives ResetState and loses a step at the end of a leg. Movement,
 * speeds and animations leave as actions in the intention, while shooting on the run goes through
 * the targeting system.
 */
#include "ai/CAIFollowPathState.h"

#include <cmath>

#include "ai/AIData.h"
#include "ai/CTargetingSystem.h"
#include "ai/TEvalDstArea.h"
#include "entity/CEntityImpl.h"
#include "entity/IAnimator.h"
#include "logic/CLogicMap.h"
#include "utils/GameMath.h"
#include "VdlExt/util/ResReaders.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

namespace {

// Used for the "cover" type when the parameters hold no "eval_dst". The evaluators run in this
// order, and the first rejection ends the evaluation of an area.
const char* const kDefaultCoverEvaluators[] = {"area_occupied", "same_as_origin", "facing_opposite_dir",
                                               "near_target", "facing_opposite_target"};

struct TTypeName {
    const char* name;
    int32_t type;
};
const TTypeName kTypes[] = {{"patrol", eFollowPathPatrol}, {"cover", eFollowPathCover}, {"ally", eFollowPathAlly},
                            {"ally_cover", eFollowPathAllyCover}, {"vehicle", eFollowPathVehicle}};

}  // namespace

// Without "params" the state still loads, but with no follow type, so SearchPath finds nothing.
// With "params" a known "type" is required. An "eval_dst" dictionary replaces the default
// evaluators instead of adding to them, with the key naming the evaluator and the value holding
// its parameters. The evaluators are made in mBlocks, so both ways of filling the list need it.
bool CAIFollowPathState::Init(const CBehaviour* behaviour, const res::CResLock& state) {
    if (!CAIState::Init(behaviour, state)) {
        return false;
    }
    const res::CResLock params = state(TEntityName("params"));
    if (!params.IsOk()) {
        return true;
    }
    const TEntityName type = ReadStrId(params(TEntityName("type")), TEntityName());
    for (const TTypeName& entry : kTypes) {
        if (type == TEntityName(entry.name)) {
            mFollowType = entry.type;
        }
    }
    if (mFollowType == eFollowPathNone) {
        AIReport("the follow type \"%s\" is none of patrol, cover, ally, ally_cover, vehicle", type.GetText());
        return false;
    }
    mShootProbability = ReadAIReal(params(TEntityName("shoot_prob")), 1.0f, 0.0f, 1.0f, "shoot_prob");
    LoadAIRandValue(params(TEntityName("wait_time")), mWaitTime, 30, 6, true, "wait_time");
    LoadAIRandValue(params(TEntityName("shoot_time")), mShootTime, 45, 15, true, "shoot_time");
    const res::CResLock evaluators = params(TEntityName("eval_dst"));
    if (evaluators.IsOk()) {
        if (evaluators.Type() != res::eDict) {
            AIReport("\"eval_dst\" is no dictionary");
            return false;
        }
        if (mBlocks == nullptr || !mEvaluators.Reserve(*mBlocks, evaluators.Size())) {
            return false;
        }
        for (uint32_t i = 0; i < evaluators.Size(); ++i) {
            TEvalDstArea* made =
                TEvalDstArea::Create(evaluators.DictKey(i).AsStrId(TEntityName()), evaluators.DictVal(i), mBlocks);
            // A configured evaluator that cannot be made fails the whole state, whereas a default
            // one below is merely left out.
            if (made == nullptr) {
                return false;
            }
            mEvaluators.Add() = made;
        }
    } else if (mFollowType == eFollowPathCover) {
        const uint32_t count = uint32_t(sizeof(kDefaultCoverEvaluators) / sizeof(kDefaultCoverEvaluators[0]));
        if (mBlocks == nullptr || !mEvaluators.Reserve(*mBlocks, count)) {
            return false;
        }
        for (const char* name : kDefaultCoverEvaluators) {
            if (TEvalDstArea* made = TEvalDstArea::Create(TEntityName(name), res::CResLock(), mBlocks)) {
                mEvaluators.Add() = made;
            }
        }
    }
    return true;
}

void CAIFollowPathState::ResetState(const TEntityName& previous, EType previousType) {
    CAIState::ResetState(previous, previousType);
    if (mNavInfo != nullptr) {
        mNavInfo->ResetState(mFollowType);
    }
    mPhase = eSearching;
    // A probability of exactly 1 shoots without using up a random draw. With 0.25, a draw of 0.2
    // shoots on the way and one of 0.25 does not, because the test is strict.
    mShootWhileMoving = mShootProbability == 1.0f || RandomProbability(Random()) < mShootProbability;
    mWaitTicks = mWaitTime.GetRandValue(Random());
}

// The test is the search itself, so it has side effects: on success a path is normally in mNavInfo
// already, the destination has been marked as occupied, and for allies a pending order may have
// been consumed.
bool CAIFollowPathState::IsReadyToActivate(CEntityAwareness& awareness, CEntityIntention& intention) {
    return SearchPath(awareness, intention);
}

// The area claimed is the one being headed for, not the one being left, so others can see it as
// taken before the entity arrives.
TArea* CAIFollowPathState::GetOccupiedArea(const CEntityAwareness&) const {
    return mNavInfo != nullptr ? mNavInfo->GetCurrentDestinationArea() : nullptr;
}

// An entity already standing in a suitable area continues along that area's outgoing paths; one
// standing elsewhere first has to get onto the network, by the nearest path or by a direct path
// made up to an area.
bool CAIFollowPathState::SearchPath(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mNavInfo == nullptr || mLogicMap == nullptr) {
        return false;
    }
    const GVec3<float> position = awareness.GetState().GetPhyPosQuat().mPos;
    const TEntityName name = awareness.GetEntityName();
    bool found = false;
    switch (mFollowType) {
        case eFollowPathCover:
            if (TArea* cover = awareness.GetCurrentArea(AREA_COVER)) {
                found = SelectNextDstArea(awareness, cover, AREA_COVER) != nullptr;
            } else {
                TFindPathResult path;
                TArea* pathCover = nullptr;
                const bool hasPath = mLogicMap->FindNearestPathToCover(name, position, path, &pathCover);
                float enemyDistance = -1.0f;
                const TArea* enemyCover = mLogicMap->FindNearestEnemyCoverArea(name, position, &enemyDistance);
                // Own cover wins only when its path has the strictly smaller distance value; on a
                // tie the enemy cover is taken. Without any enemy cover the distance is not looked
                // at and any path found will do.
                if (hasPath && (enemyCover == nullptr || path.distanceSq < enemyDistance)) {
                    // The clamp comes before the cast, as an index of -1 would otherwise turn into
                    // 4294967295.
                    mNavInfo->SetCurrentPath(path.path, mFollowType, uint32_t(std::max(0, path.pointIndex)));
                    found = true;
                } else if (enemyCover != nullptr) {
                    mNavInfo->CreateDirectPath(const_cast<TArea*>(enemyCover), mFollowType);
                    found = true;
                }
            }
            break;
        case eFollowPathPatrol:
        case eFollowPathVehicle: {
            const uint32_t type = mFollowType == eFollowPathPatrol ? AREA_PATROL : AREA_MOTOR;
            if (TArea* area = awareness.GetCurrentArea(type)) {
                found = SelectNextDstArea(awareness, area, type) != nullptr;
            } else if (const TArea* nearest = mLogicMap->FindNearestArea(position, EAreaType(type), 0)) {
                mNavInfo->CreateDirectPath(const_cast<TArea*>(nearest), mFollowType);
                found = true;
            }
            break;
        }
        case eFollowPathAlly:
        case eFollowPathAllyCover:
            found = SearchAllyPath(awareness, intention);
            break;
        default:
            break;
    }
    // Marking comes after the switch so that it claims the destination just chosen. It does not
    // depend on `found`: a destination left from an earlier path is marked again.
    if (TArea* occupied = GetOccupiedArea(awareness)) {
        mLogicMap->MarkOccupiedArea(occupied, 10, name);
    }
    return found;
}

// Sums the evaluators' results for each path that starts here and ends in an area of the wanted
// type, then makes the heaviest one current. With no evaluators every weight is 0, so the first
// fitting path in the area's list wins. On failure it returns null and leaves the current path as
// it was, which callers use to decide whether to finish.
TArea* CAIFollowPathState::SelectNextDstArea(CEntityAwareness& awareness, TArea* area, uint32_t areaType) {
    if (area == nullptr || mLogicMap == nullptr || mNavInfo == nullptr) {
        return nullptr;
    }
    mCandidates.clear();
    // Read before SetCurrentPath replaces the path, so the evaluators can compare a candidate with
    // the area the entity came from.
    const TArea* origin = mNavInfo->GetCurrentOriginArea();
    for (TPath* path : area->outgoingPaths) {
        if (path->startArea != area || path->endArea == nullptr || path->endArea->type != areaType) {
            continue;
        }
        int32_t weight = 0;
        bool rejected = false;
        for (TEvalDstArea* evaluator : mEvaluators) {
            const int32_t result = evaluator->Eval(path->endArea, origin, area, *mLogicMap, awareness);
            if (result == TEvalDstArea::kReject) {
                rejected = true;
                break;
            }
            weight += result;
        }
        if (!rejected) {
            mCandidates.push_back(TPathCandidate{path, weight});
        }
    }
    if (mCandidates.empty()) {
        return nullptr;
    }
    // The greatest weight; the first in the area's list among equals.
    const TPathCandidate* best = &mCandidates.front();
    for (const TPathCandidate& candidate : mCandidates) {
        if (SortByWeight(*best, candidate)) {
            best = &candidate;
        }
    }
    mNavInfo->SetCurrentPath(best->path, mFollowType, 0);
    return best->path->endArea;
}

// Picks a target area in one of three ways, then looks for an ally path leading to it. An order
// comes first, whatever the follow type; otherwise "ally_cover" takes the last route entry or the
// nearest ally area, and "ally" routes towards the player's area. The next step of mAllyRoute is
// at its back. An order succeeds only if a path to the target is found, while the other two report
// success once they have a target.
bool CAIFollowPathState::SearchAllyPath(CEntityAwareness& awareness, CEntityIntention& intention) {
    const GVec3<float> position = awareness.GetState().GetPhyPosQuat().mPos;
    auto startRecord = [&]() -> const CLogicMap::TAllyArea* {
        if (const CLogicMap::TAllyArea* record = mLogicMap->FindAllyArea(awareness.GetCurrentArea(AREA_COVER))) {
            return record;
        }
        return mLogicMap->FindNearestAllyArea(position);
    };
    const TArea* target = nullptr;
    bool result = false;
    if (intention.HasAction(eActionAllyOrder)) {
        const TEntityName* name = intention.GetAction(eActionAllyOrder).Get<TEntityName>();
        mDestinationName = name != nullptr ? *name : TEntityName();
        if (TArea* area = mDestinationName.IsEmpty() ? nullptr : mLogicMap->FindArea(mDestinationName)) {
            mAllyRoute.clear();
            // The ordered area itself is the fallback target when no route over the ally areas can
            // be found.
            target = area;
            const CLogicMap::TAllyArea* start = startRecord();
            const CLogicMap::TAllyArea* goal = mLogicMap->FindAllyArea(area);
            if (start != nullptr && goal != nullptr && mLogicMap->FindPathAllyAStar(start, goal, &mAllyRoute) &&
                !mAllyRoute.empty()) {
                target = mAllyRoute.back();
            }
        }
        // The order is consumed even when its name matches no area, so it is not tried again on
        // the next search.
        intention.Done(eActionAllyOrder);
    } else if (mFollowType == eFollowPathAllyCover) {
        if (mAllyRoute.empty()) {
            const CLogicMap::TAllyArea* record = startRecord();
            if (record == nullptr) {
                return false;
            }
            target = record->area;
        } else {
            target = mAllyRoute.back();
        }
        result = true;
    } else {
        if (mAllyRoute.empty()) {
            const CLogicMap::TAllyArea* start = startRecord();
            const CLogicMap::TAllyArea* goal = mLogicMap->GetPlayerAllyArea();
            if (start == nullptr || goal == nullptr || !mLogicMap->FindPathAllyAStar(start, goal, &mAllyRoute) ||
                mAllyRoute.empty()) {
                // A failed search must not leave entries behind: a route that is not empty would
                // skip the search next time and its last entry would be taken as the target.
                mAllyRoute.clear();
                return false;
            }
        }
        StartRunning(intention);
        target = mAllyRoute.back();
        result = true;
    }
    if (target != nullptr) {
        TFindPathResult found;
        if (mLogicMap->FindNearestAllyPathToArea(target, position, found) && found.path != nullptr) {
            // When the search returns the path already being walked, the current point is kept;
            // starting again from the found index could send the ally back to a point it has
            // passed. The comparison has to come before SetCurrentPath overwrites the path.
            const uint32_t start = found.path == mNavInfo->mCurrentPath ? mNavInfo->mPointIndex
                                                                        : uint32_t(std::max(0, found.pointIndex));
            mNavInfo->SetCurrentPath(found.path, mFollowType, start);
            result = true;
        }
    }
    return result;
}

// Speeds are written per second and posted per tick, at 30 ticks a second: 5.4 becomes 0.18 a
// tick, and the animation speeds 5.1 and 0.75 become 0.17 and 0.025. The vector is only a carrier
// for two numbers; its third component is unused here.
void CAIFollowPathState::StartRunning(CEntityIntention& intention) {
    PostPoint(intention, eActionSetAnimationSpeeds, GVec3<float>(5.1f / 30.0f, 0.75f / 30.0f, 0.0f));
    PostFloat(intention, eActionSetSpeed, 5.4f / 30.0f);
}

void CAIFollowPathState::Update(CEntityAwareness& awareness, CEntityIntention& intention) {
    CAIState::Update(awareness, intention);
    if (mFollowType == eFollowPathPatrol && mTargeting != nullptr) {
        mTargeting->VisibilityCheck(TEntityName("player"), awareness, intention, mVisibilityCheck);
    }
    // A teleported ally drops its route, whose steps were planned from the place it stood in
    // before.
    if (awareness.GetEntityType() == eEntityAlly && intention.HasAction(eActionTeleport)) {
        mPhase = eSearching;
        mAllyRoute.clear();
    }
    switch (mPhase) {
        case eFollowing:
            UpdateFollowingPath(awareness, intention);
            break;
        case eEnteringCover:
            UpdateEnteringCover(awareness, intention);
            break;
        default:
            // A path set by IsReadyToActivate is used as it is; the search runs only when there is
            // none. This tick posts no move, since following starts with the next one.
            if (mNavInfo == nullptr || mNavInfo->mCurrentPath == nullptr) {
                SearchPath(awareness, intention);
            }
            if (mNavInfo == nullptr || mNavInfo->mCurrentPath == nullptr) {
                mFinished = true;
                return;
            }
            mPhase = eFollowing;
            if (mFollowType == eFollowPathCover) {
                StartRunning(intention);
            }
            break;
    }
}

bool CAIFollowPathState::IsRunning(const CEntityAwareness& awareness) const {
    const IAnimator* animator = Animator(awareness);
    return animator != nullptr && awareness.GetState().GetMovedDistance() > animator->GetRunSpeed();
}

// How near counts as having reached a point. The radius is wider at a run because a step is
// longer: at 0.18 a tick, 0.5 is nearly three steps. The 0 of the default is never met, as the
// caller asks for a distance strictly below it.
float CAIFollowPathState::GetMinDistanceToDst(const CEntityAwareness& awareness) const {
    switch (mFollowType) {
        case eFollowPathCover:
        case eFollowPathPatrol:
            return IsRunning(awareness) ? 0.5f : 0.25f;
        case eFollowPathVehicle:
            return 2.5f;
        case eFollowPathAlly:
        case eFollowPathAllyCover:
            return 0.75f;
        default:
            return 0.0f;
    }
}

void CAIFollowPathState::UpdateFollowingPath(CEntityAwareness& awareness, CEntityIntention& intention) {
    CEntityState& state = awareness.GetState();
    const bool inVehicle = state.IsInVehicle();
    const GVec3<float> position = state.GetPhyPosQuat().mPos;
    GVec3<float> destination = mNavInfo->GetCurrentDestinationPoint();
    if (!inVehicle) {
        // On foot the height is ignored, so a point above or below the ground cannot tilt the move
        // or the look. A vehicle keeps the point's own height.
        destination.z = position.z;
    }
    const float dx = destination.x - position.x;
    const float dy = destination.y - position.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    GVec3<float> move = destination;
    GVec3<float> look = destination;
    // Aims past the point by one step, and looks past it by two, so there is still a direction to
    // move and face when the point is almost reached. For a point at (3, 4) from the entity and a
    // last step of 0.18, the direction is (0.6, 0.8) and the move goes (0.108, 0.144) beyond it.
    // The test for a distance above 0 prevents a division by zero.
    if (distance > 0.0f && !inVehicle) {
        const GVec3<float> u(dx / distance, dy / distance, 0.0f);
        const float speed = state.GetMovedDistance();
        move = destination + u * speed;
        look = destination + u * (2.0f * speed);
    }
    if (distance < GetMinDistanceToDst(awareness)) {
        if (!mNavInfo->IsLastPointInPath()) {
            // The move and look worked out above still aim at the old point in this tick; the new
            // one counts from the next.
            mNavInfo->NextPoint();
        } else {
            TArea* end = mNavInfo->GetCurrentDestinationArea();
            switch (mFollowType) {
                case eFollowPathCover:
                    // The cover may have been taken during the run, so it is checked again on
                    // arrival. If it is taken, a path onward from it is chosen and the phase stays
                    // eFollowing; the state finishes only when there is none.
                    if (end != nullptr && mLogicMap->IsCoverAreaAvailable(end, awareness.GetEntityName())) {
                        move = mLogicMap->GetCoverShootPosition(end, SHOOT_POS_CROUCH_CENTER);
                        move.z = position.z;
                        look = move;
                        mPhase = eEnteringCover;
                    } else if (SelectNextDstArea(awareness, end, AREA_COVER) == nullptr) {
                        mFinished = true;
                    }
                    break;
                case eFollowPathAlly:
                    // Each leg ends the state, and the next activation goes on with the new back
                    // of the route, so three steps take three activations. After the last step of
                    // an ordered route the result is posted: arrived if the path ended in the
                    // named area, missed otherwise.
                    mFinished = true;
                    if (!mAllyRoute.empty()) {
                        mAllyRoute.pop_back();
                    }
                    if (mAllyRoute.empty() && !mDestinationName.IsEmpty()) {
                        const bool arrived = end != nullptr && end->name == mDestinationName;
                        intention.AddAction(arrived ? eActionAllyArrived : eActionAllyMissed).mPayload =
                            mDestinationName;
                    }
                    break;
                default:
                    mFinished = true;
                    break;
            }
        }
    }
    // Animations placed along the path: at most one a tick.
    const TPath* path = mNavInfo->mCurrentPath;
    if (path != nullptr && !path->animations.empty()) {
        const float progress = mFinished ? 1.0f : mNavInfo->GetDelta(position);
        // Each tick covers the stretch from the last progress up to, but not including, the
        // present one, so an animation on the border falls into one tick only. On a new path the
        // stretch starts at 0.
        const float from = mNavInfo->mPrevAnimationPath == path ? mNavInfo->mPrevAnimationProgress
                                                                : std::min(progress, 0.0f);
        if (from < progress) {
            // One draw is shared by the entries in the stretch. With chances 0.3 and 0.5, a draw
            // of 0.6 misses the first, becomes 0.3 and plays the second; a draw of 0.9 becomes 0.6
            // and plays neither.
            float r = RandomReal(Random(), 0.0f, 1.0f);
            for (const TPathAnimation& entry : path->animations) {
                if (entry.delta < from || entry.delta >= progress) {
                    continue;
                }
                if (entry.chance == 1.0f || r <= entry.chance) {
                    PlayAnimation(intention, entry.animation);
                    break;
                }
                r -= entry.chance;
            }
        }
        mNavInfo->SetPrevAnimationPath(path, progress);
    } else {
        mNavInfo->SetPrevAnimationPath(path, 0.0f);
    }
    AddActionMoveTo(move, awareness, intention);
    if (!inVehicle) {
        AddActionLookAt(look, awareness, intention);
    }
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (mFollowType != eFollowPathCover || mPhase != eFollowing || weapon == nullptr || !weapon->mShootWhileRunning) {
        return;
    }
    // A soldier who drew not to shoot changes his mind once he is focused on the player, and skips
    // the wait. This holds until ResetState draws again.
    if (!mShootWhileMoving && awareness.GetTicksFocusedOnPlayer() != 0) {
        mShootWhileMoving = true;
        mWaitTicks = 0;
    }
    if (!mShootWhileMoving) {
        return;
    }
    // A wait of 2 goes to 1, then to 0, and the second tick already checks. From then on every
    // tick checks, until the end of a burst sets a new wait.
    if (mWaitTicks >= 1) {
        if (--mWaitTicks == 0) {
            CheckShooting(awareness, intention);
        }
    } else {
        CheckShooting(awareness, intention);
    }
}

// Gets a target first, then spends the burst time on it. The burst length is drawn when a target
// is newly seen, and a target still engaged carries on with the ticks left.
void CAIFollowPathState::CheckShooting(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mTargeting == nullptr) {
        return;
    }
    if (!mTargeting->IsTargetEngaged()) {
        const int32_t result = mTargeting->UpdateTargeting(awareness, intention, mVisibilityCheck);
        if (result == CTargetingSystem::eNotSeen) {
            mTargeting->RefreshTargetsList(awareness);
        } else if (result == CTargetingSystem::eSeen) {
            mBurstTicks = mShootTime.GetRandValue(Random());
        }
        if (!mTargeting->IsTargetEngaged()) {
            return;
        }
    }
    const CEntity target = awareness.GetTarget();
    if (!target) {
        return;
    }
    const CEntityState& state = awareness.GetState();
    const GVec3<float> position = state.GetPhyPosQuat().mPos;
    const GVec3<float> facing = state.GetLookAt(false) - position;
    const GVec3<float> toTarget = target.GetState().GetPhyPosQuat().mPos - position;
    // Zero-length vectors have no direction and are turned away before Normalize. The limit is 60
    // degrees. Returning here leaves mBurstTicks alone, so time spent facing elsewhere does not
    // shorten the burst.
    if (!(Dot(facing, facing) > 0.0f) || !(Dot(toTarget, toTarget) > 0.0f) ||
        !SameDirection(Normalize(facing), Normalize(toTarget), sMaxShootAngle)) {
        return;
    }
    // A burst of 3 leaves 2, 1 and 0 on three shooting ticks; the fourth gives -1, drops the
    // target and starts a new wait. The count also runs down with an empty weapon, which only
    // keeps the shot from being posted.
    if (--mBurstTicks < 0) {
        mTargeting->ClearTarget();
        mWaitTicks = mWaitTime.GetRandValue(Random());
        return;
    }
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (weapon != nullptr && weapon->mLoadedBullets > 0) {
        PostPoint(intention, eActionAimAt, target.GetState().GetPhyPosQuat().mPos);
        SetAnimation(intention, "shootburst");
    }
}

// Waits until the entity has practically stopped, then finishes if it is within 1 unit of the
// area's position or reported inside cover. Otherwise the phase goes on. It posts no move of its
// own: the one to the crouching position was posted when the phase began.
void CAIFollowPathState::UpdateEnteringCover(CEntityAwareness& awareness, CEntityIntention&) {
    const CEntityState& state = awareness.GetState();
    if (!(state.GetMovedDistance() < 0.001f)) {
        return;
    }
    const TArea* area = mNavInfo->GetCurrentDestinationArea();
    const GVec3<float> d = area != nullptr ? state.GetPhyPosQuat().mPos - area->pose.mPos : GVec3<float>(2.0f, 0.0f, 0.0f);
    if (Dot(d, d) < 1.0f || awareness.GetInsideCoverArea()) {
        mFinished = true;
    }
}

}  // namespace GR4
}  // namespace vdl
