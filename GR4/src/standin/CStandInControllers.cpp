#include "GR4/standin/CStandInControllers.h"

#include <algorithm>
#include <cmath>

#include "GR4/entity/CEntityImpl.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

namespace {

// The feet's pose: a body stands its distance to the floor above them.
GPosQuat<float> FeetPose(const CEntityState& state) {
    GPosQuat<float> pose = state.GetPhyPosQuat();
    if (const phy::CGeom* geom = state.GetPhyGeom()) {
        pose.mPos = geom->mPose.mPos - GVec3<float>(0.0f, 0.0f, state.GetPhy2Floor());
    }
    return pose;
}

// Puts the feet at the pose. A body is moved and the visual step records its
// place; without one the state's pose is the place.
void PlaceEntity(CEntityState& state, const GPosQuat<float>& pose) {
    if (phy::CGeom* geom = state.GetPhyGeom()) {
        const GVec3<float> lift(0.0f, 0.0f, state.GetPhy2Floor());
        phyGeom(geom->mWeak).SetPQ(GPosQuat<float>(pose.mPos + lift, geom->mPose.mQuat));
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
    if (const GVec3<float>* to = intention.GetAction(eActionTeleport).Get<GVec3<float>>()) {
        pose.mPos = *to;
        intention.Done(eActionTeleport);
    } else if (const GVec3<float>* target = intention.GetAction(eActionMoveTo).Get<GVec3<float>>()) {
        const GVec3<float> way = *target - pose.mPos;
        const float distance = Length(way);
        if (distance <= mSpeed) {
            pose.mPos = *target;
            intention.Done(eActionMoveTo);
        } else {
            pose.mPos += way * (mSpeed / distance);
        }
    } else {
        return;
    }
    PlaceEntity(state, pose);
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

void CStandInAnimator::UpdatePhysics(CEntityIntention& intention, CEntityState&) {
    const uint32_t count = intention.GetActionCount(eActionSetAnimationMode);
    for (uint32_t i = 0; i < count; ++i) {
        const TAnimationMode* mode = intention.GetAction(eActionSetAnimationMode, i).Get<TAnimationMode>();
        if (mode == nullptr) {
            continue;
        }
        bool found = false;
        for (size_t j = 0; j < mModesOn.size(); ++j) {
            if (mModesOn[j] == mode->mMode) {
                found = true;
                if (!mode->mOn) {
                    mModesOn.erase(mModesOn.begin() + static_cast<std::ptrdiff_t>(j));
                }
                break;
            }
        }
        if (!found && mode->mOn) {
            mModesOn.push_back(mode->mMode);
        }
    }
    intention.Done(eActionSetAnimationMode);
}

bool CStandInAnimator::CurrentAnimationHasMark(const TEntityName& mark) const {
    return std::find(mMarks.begin(), mMarks.end(), mark) != mMarks.end();
}

bool CStandInAnimator::GetMode(const TEntityName& mode) const {
    for (const TEntityName& on : mModesOn) {
        if (on == mode) {
            return true;
        }
    }
    return false;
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
