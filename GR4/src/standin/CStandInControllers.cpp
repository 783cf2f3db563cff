#include "GR4/standin/CStandInControllers.h"

#include <algorithm>
#include <cmath>

#include "GR4/entity/CEntityImpl.h"
#include "GR4/utils/GameMath.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

namespace {

// The feet's pose: a body stands its distance to the floor above them.
GPosQuat<float> FeetPose(const CEntityState& state) {
    GPosQuat<float> pose = state.GetPhyPosQuat();
    if (const phy::CGeom* geom = state.GetPhyGeom()) {
        pose.mPos = geom->mPose.mPos - GVec3<float>(0.0f, 0.0f, state.GetPhy2Floor());
        pose.mQuat = geom->mPose.mQuat;
    }
    return pose;
}

// Puts the feet at the pose. A body is moved and the visual step records its
// place; without one the state's pose is the place.
void PlaceEntity(CEntityState& state, const GPosQuat<float>& pose) {
    if (phy::CGeom* geom = state.GetPhyGeom()) {
        const GVec3<float> lift(0.0f, 0.0f, state.GetPhy2Floor());
        phyGeom(geom->mWeak).SetPQ(GPosQuat<float>(pose.mPos + lift, pose.mQuat));
    } else {
        state.SetPhyPosQuat(pose);
    }
    state.SetVisualPosQuat(eMeshCharacter, pose);
}

}  // namespace

void CStandInCharacterPuppeteer::UpdatePhysics(CEntityIntention& intention, CEntityState& state) {
    if (const float* speed = intention.GetAction(eActionSetSpeed).Get<float>()) {
        if (std::isfinite(*speed) && *speed >= 0.0f) {
            mSpeed = *speed;
        }
    }
    GPosQuat<float> pose = FeetPose(state);
    bool moved = false;
    if (const GVec3<float>* to = intention.GetAction(eActionTeleport).Get<GVec3<float>>()) {
        pose.mPos = *to;
        intention.Done(eActionTeleport);
        moved = true;
    } else if (const GVec3<float>* target = intention.GetAction(eActionMoveTo).Get<GVec3<float>>()) {
        // On the level: the feet keep their height, the ground check its floor.
        const GVec3<float> way(target->x - pose.mPos.x, target->y - pose.mPos.y, 0.0f);
        const float distance = Length(way);
        if (!std::isfinite(distance)) {
            intention.Done(eActionMoveTo);
        } else if (distance <= mSpeed) {
            pose.mPos += way;
            intention.Done(eActionMoveTo);
        } else {
            pose.mPos += way * (mSpeed / distance);
        }
        moved = true;
    }
    // The body turns at once to face the point it is to look at.
    if (const GVec3<float>* look = intention.GetAction(eActionLookAt).Get<GVec3<float>>()) {
        const GVec3<float> way(look->x - pose.mPos.x, look->y - pose.mPos.y, 0.0f);
        if (std::isfinite(way.x) && std::isfinite(way.y) && Dot(way, way) > 1e-8f) {
            pose.mQuat = Direction2Quat(Normalize(way));
            moved = true;
        }
        intention.Done(eActionLookAt);
    }
    if (moved) {
        PlaceEntity(state, pose);
    }
}

bool CStandInCharacterPuppeteer::AddCollision(const TCollisionInfo& info) {
    mCollisions.push_back(info);
    return true;
}

bool CStandInCharacterPuppeteer::HandleCollisions(CEntityState& state) {
    if (mCollisions.empty()) {
        return true;
    }
    GVec3<float> low(0.0f, 0.0f, 0.0f);
    GVec3<float> high(0.0f, 0.0f, 0.0f);
    for (const TCollisionInfo& info : mCollisions) {
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], info.mPenetration[i]);
            high[i] = std::max(high[i], info.mPenetration[i]);
        }
    }
    mCollisions.clear();
    GPosQuat<float> pose = FeetPose(state);
    pose.mPos += low + high;
    PlaceEntity(state, pose);
    return true;
}

void CStandInItemPuppeteer::UpdateAwareness(CEntityState& state, CEntityAwareness& awareness) {
    CVehicle* vehicle = state.GetVehicle();
    IEntityLevel* level = awareness.GetLevel();
    if (vehicle != nullptr && level != nullptr && !(state.GetLife() > 0.0f) && vehicle->mObstacleOnDeath &&
        !vehicle->IsObstacle()) {
        level->ConvertVehicleToObstacle(awareness.GetEntityName(), *vehicle);
    }
}

void CStandInAnimator::UpdateAwareness(CEntityState&, CEntityAwareness& awareness) {
    awareness.SetCurrentAnimation(mAnimation);
}

void CStandInAnimator::UpdatePhysics(CEntityIntention& intention, CEntityState& state) {
    // A fall ends with its animation: the dead lie still.
    if (!(state.GetLife() > 0.0f) && state.GetPhysicsMode() != 0 && HasAnimationEnded()) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 0u;
    }
    const uint32_t count = intention.GetActionCount(eActionSetAnimationMode);
    for (uint32_t i = 0; i < count; ++i) {
        const TAnimationMode* mode = intention.GetAction(eActionSetAnimationMode, i).Get<TAnimationMode>();
        if (mode != nullptr) {
            SetMode(mode->mMode, mode->mOn);
        }
    }
    intention.Done(eActionSetAnimationMode);
    if (const GVec3<float>* speeds = intention.GetAction(eActionSetAnimationSpeeds).Get<GVec3<float>>()) {
        if (std::isfinite(speeds->x) && std::isfinite(speeds->y)) {
            mRunSpeed = speeds->x;
            mStopSpeed = speeds->y;
        }
    }
    intention.Done(eActionSetAnimationSpeeds);
    for (EActionType type : {eActionSetAnimation, eActionPlayAnimation}) {
        const TAction& action = intention.GetAction(type);
        if (const TEntityName* name = action.Get<TEntityName>()) {
            mAnimation = *name;
        } else if (const TAnimationTag* tag = action.Get<TAnimationTag>()) {
            mAnimation = tag->mTag;
        }
        intention.Done(type);
    }
}

bool CStandInAnimator::CurrentAnimationHasMark(const TEntityName& mark) const {
    return std::find(mMarks.begin(), mMarks.end(), mark) != mMarks.end();
}

bool CStandInAnimator::IsModeSet(const TEntityName& mode) const {
    return std::find(mModesOn.begin(), mModesOn.end(), mode) != mModesOn.end();
}

void CStandInAnimator::SetMode(const TEntityName& mode, bool on) {
    const auto found = std::find(mModesOn.begin(), mModesOn.end(), mode);
    if (found == mModesOn.end() && on) {
        mModesOn.push_back(mode);
    } else if (found != mModesOn.end() && !on) {
        mModesOn.erase(found);
    }
}

void CStandInCamera::Update(const CEntity& entity) {
    if (!entity) {
        return;
    }
    const CEntityState& state = entity.GetState();
    mEye = state.GetEye();
    // Without eye data the camera looks level along the facing.
    mTarget = state.IsEyeDataValid() ? state.GetLookAt(false) : mEye + state.GetForward();
}

}  // namespace GR4
}  // namespace vdl
