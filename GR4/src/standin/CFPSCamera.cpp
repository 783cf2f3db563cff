/*
 * Builds a camera matrix from three angles, a base orientation and a position. The setters only
 * store their value and mark the matrix dirty; the next GetTransform rebuilds it together with the
 * view direction. Columns 0, 1 and 2 are read as right, view and up, and the direction getters
 * call GetTransform first so that pending changes are applied.
 */
#include "GR4/standin/CFPSCamera.h"

#include <cmath>

namespace vdl {
namespace GR4 {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// fmod keeps the sign of its argument, so -7 becomes about -0.717 and not a positive angle.
float Wrap(float angle) { return static_cast<float>(std::fmod(static_cast<double>(angle), kTwoPi)); }

// The rotation by a about the axis `axis` (0 x, 1 y, 2 z), right-handed.
GMat3x4<float> Rot(unsigned int axis, float a) {
    // The two axes that follow in cyclic order: axis 1 gives 2 and 0, which keeps the sine signs
    // right-handed for all three.
    const unsigned int i = (axis + 1) % 3;
    const unsigned int j = (axis + 2) % 3;
    GMat3x4<float> r = GMat3x4<float>::Identity();
    const float c = std::cos(a);
    const float s = std::sin(a);
    r(i, i) = c;
    r(i, j) = -s;
    r(j, i) = s;
    r(j, j) = c;
    return r;
}

GVec3<float> Column(const GMat3x4<float>& m, unsigned int c) { return GVec3<float>(m(0, c), m(1, c), m(2, c)); }

}  // namespace

void CFPSCamera::SetPitch(float pitch) {
    mPitch = Wrap(pitch);
    mDirty = true;
}
void CFPSCamera::SetYaw(float yaw) {
    mYaw = Wrap(yaw);
    mDirty = true;
}
void CFPSCamera::SetRoll(float roll) {
    mRoll = Wrap(roll);
    mDirty = true;
}

void CFPSCamera::SetBaseOrientation(const GMat3x4<float>& base) {
    mBase = base;
    // The base adds rotation only; GetTransform sets the translation from mPosition.
    mBase.SetTranslation(GVec3<float>());
    mDirty = true;
}

const GMat3x4<float>& CFPSCamera::GetTransform() const {
    if (mDirty) {
        // Yaw is negated: with no pitch, roll or base rotation the view column is (sin yaw, cos
        // yaw, 0), so a positive yaw turns from +y towards +x.
        mTransform = Rot(2, -mYaw) * Rot(0, mPitch) * Rot(1, mRoll) * mBase;
        mTransform.SetTranslation(mPosition);
        const GVec3<float> v = Column(mTransform, 1);
        const float len = Length(v);
        // A zero or non-finite column cannot be normalised, so the view falls back to +y.
        mView = len > 0.0f && std::isfinite(len) ? v * (1.0f / len) : GVec3<float>(0.0f, 1.0f, 0.0f);
        mDirty = false;
    }
    return mTransform;
}

void CFPSCamera::GetTransform(GVec3<float>& eye, GVec3<float>& target, GVec3<float>& up) const {
    eye = mPosition;
    target = mPosition + GetViewDirection();
    up = GetUpDirection();
}

GVec3<float> CFPSCamera::GetViewDirection() const {
    GetTransform();
    return mView;
}

GVec3<float> CFPSCamera::GetRightDirection() const { return Column(GetTransform(), 0); }

GVec3<float> CFPSCamera::GetUpDirection() const { return Column(GetTransform(), 2); }

}  // namespace GR4
}  // namespace vdl
