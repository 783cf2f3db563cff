#include "GR4/standin/CStandInControllers.h"

#include <algorithm>
#include <cmath>

#include "GR4/entity/CEntityImpl.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

namespace {

void PlaceEntity(CEntityState& state, const GPosQuat<float>& pose) {
    state.SetPhyPosQuat(pose);
    state.SetVisualPosQuat(eMeshCharacter, pose);
    if (phy::CGeom* geom = state.GetPhyGeom()) {
        phyGeom(geom->mWeak).SetPQ(pose);
    }
}

}  // namespace

void CStandInCharacterPuppeteer::UpdatePhysics(CEntityIntention& intention, CEntityState& state) {
    if (const float* speed = intention.GetAction(eActionSetSpeed).Get<float>()) {
        if (std::isfinite(*speed) && *speed >= 0.0f) {
            mSpeed = *speed;
        }
    }
    GPosQuat<float> pose = state.GetPhyPosQuat();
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
    GPosQuat<float> pose = state.GetPhyPosQuat();
    if (const phy::CGeom* geom = state.GetPhyGeom()) {
        pose = GPosQuat<float>(geom->mPose.mPos, geom->mPose.mQuat);
    }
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
    mEye = entity.GetState().GetEye();
    mTarget = entity.GetState().GetLookAt(false);
}

}  // namespace GR4
}  // namespace vdl
