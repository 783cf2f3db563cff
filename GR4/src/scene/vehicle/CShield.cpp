#include "scene/CShield.h"

#include <cmath>

#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

bool CShield::CheckImpact(float yaw, float height) {
    mLastImpactYaw = yaw;
    const float d = DiffAngles(yaw, mFacingYaw);
    // Written so that a NaN yaw or height is stopped rather than let through.
    if (d < -mArcHalfAngle || d > mArcHalfAngle) {
        return false;
    }
    const bool inSlitArc = d >= -mSlitHalfAngle && d <= mSlitHalfAngle;
    if (inSlitArc && std::fabs(height - mSlitCentre) < 0.5f * mSlitHeight) {
        return false;
    }
    return true;
}

GVec3<float> CShield::GetHitPos(float yaw, float height) const {
    GVec3<float> p = Yaw2Direction(yaw) * kRadius;
    p.z = height;
    return p;
}

}  // namespace GR4
}  // namespace vdl
