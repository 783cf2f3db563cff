#include "GR4/standin/CStandInControllers.h"

#include <cmath>

#include "GR4/entity/CEntityImpl.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

void CStandInCharacterPuppeteer::UpdatePhysics(CEntityIntention& intention, CEntityState& state) {
    if (const float* speed = intention.GetAction(eActionSetSpeed).Get<float>()) {
        if (std::isfinite(*speed) && *speed >= 0.0f) {
            mSpeed = *speed;
        }
    }
    // Feet positions; a body stands its distance to the floor above them.
    phy::CGeom* geom = state.GetPhyGeom();
    const GVec3<float> lift(0.0f, 0.0f, geom != nullptr ? state.GetPhy2Floor() : 0.0f);
    GPosQuat<float> pose = state.GetPhyPosQuat();
    if (geom != nullptr) {
        pose.mPos = geom->mPose.mPos - lift;
    }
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
    // A body is moved and the visual step records its place; without one
    // the state's pose is the place.
    if (geom != nullptr) {
        phyGeom(geom->mWeak).SetPQ(GPosQuat<float>(pose.mPos + lift, geom->mPose.mQuat));
    } else {
        state.SetPhyPosQuat(pose);
    }
    state.SetVisualPosQuat(eMeshCharacter, pose);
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
