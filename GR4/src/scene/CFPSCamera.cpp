/*
 * Turns pitch, yaw and roll into half-angle quaternions, multiplies them over the base orientation
 * and reads position, target, up and unit directions off the resulting matrix. The setters drop
 * the kept view direction, so the next request works it out again.
 */
#include "scene/CFPSCamera.h"

#include <cmath>

namespace vdl {
namespace GR4 {

namespace {

// 2 pi as a float (6.2831854820251465), the divisor in double precision.
constexpr double kCameraTwoPi = double(6.2831854820251465f);

// fmod keeps the dividend's sign: 7.0 becomes about 0.717 and -7.0 about -0.717, so callers can't
// count on a range that starts at zero.
float WrapAngle(float angle) { return static_cast<float>(std::fmod(static_cast<double>(angle), kCameraTwoPi)); }

GVec3<float> UnitOr(const GVec3<float>& v, const GVec3<float>& fallback) {
    // Without this test a zero vector would be divided by its zero length and give NaN components.
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return fallback;
    return v * (1.0f / Length(v));
}

}  // namespace

void CFPSCamera::SetPitch(float pitch) {
    mPitch = WrapAngle(pitch);
    mViewValid = false;
}
void CFPSCamera::SetYaw(float yaw) {
    mYaw = WrapAngle(yaw);
    mViewValid = false;
}
void CFPSCamera::SetRoll(float roll) {
    mRoll = WrapAngle(roll);
    mViewValid = false;
}

GMat3x4<float> CFPSCamera::GetTransform() const {
    using TQuat = numeric::TQuaternion<float>;
    const float sp = std::sin(mPitch * 0.5f), cp = std::cos(mPitch * 0.5f);
    const float sy = std::sin(mYaw * 0.5f), cy = std::cos(mYaw * 0.5f);
    const float sr = std::sin(mRoll * 0.5f), cr = std::cos(mRoll * 0.5f);
    const TQuat yaw(0.0f, 0.0f, -sy, cy);
    const TQuat pitch(sp, 0.0f, 0.0f, cp);
    const TQuat roll(0.0f, sr, 0.0f, cr);
    return (((yaw * pitch) * roll) * mBase).ToMat3x4(mPosition);
}

void CFPSCamera::GetTransform(GVec3<float>& position, GVec3<float>& target, GVec3<float>& up) const {
    const GMat3x4<float> m = GetTransform();
    position = m.GetTranslation();
    target = position + GVec3<float>(m(0, 1), m(1, 1), m(2, 1));
    up = GVec3<float>(m(0, 2), m(1, 2), m(2, 2));
}

void CFPSCamera::KeepViewDirection() const {
    GVec3<float> position, target, up;
    GetTransform(position, target, up);
    mView = UnitOr(target - position, GVec3<float>(0.0f, 1.0f, 0.0f));
    mViewValid = true;
}

GVec3<float> CFPSCamera::GetRightDirection() const {
    GVec3<float> position, target, up;
    GetTransform(position, target, up);
    // The operand order matters: view +y crossed with up +z gives +x, while the swapped product
    // would point left.
    return UnitOr(Cross(target - position, up), GVec3<float>(1.0f, 0.0f, 0.0f));
}

}  // namespace GR4
}  // namespace vdl
