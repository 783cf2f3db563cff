// The local player's first-person view: a position and pitch, yaw and roll in
// radians over a base orientation, turned into a transform each time one is
// asked for. The view direction alone is kept once worked out, until a setter
// runs (the auto-aim cone reads it once per offered entity); the cache makes
// a const camera unsafe to read from two threads at once. The camera's own
// axes are x right, y the
// view and z up. Yaw turns about world z by -yaw (a positive yaw turns the
// view from +y towards +x), pitch about the camera's x (up), roll about its
// view axis; the base is applied first, in the camera's own frame.
// Each angle is stored as its remainder modulo 2 pi (the float 2 pi),
// truncated towards zero in double precision, so it keeps its sign; no angle
// is clamped. A plain value type.
#pragma once

#include "numeric/GMat3x4.h"
#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"

namespace vdl {
namespace GR4 {

class CFPSCamera {
public:
    // Pitch 0, yaw -2.2, roll 0, base identity. The position is left for the
    // owner to set before reading a transform.
    CFPSCamera() = default;

    void SetPosition(const GVec3<float>& position) {
        mPosition = position;
        mViewValid = false;
    }
    void SetPitch(float pitch);
    void SetYaw(float yaw);
    void SetRoll(float roll);

    const GVec3<float>& GetPosition() const { return mPosition; }
    float GetPitch() const { return mPitch; }
    float GetYaw() const { return mYaw; }
    float GetRoll() const { return mRoll; }

    // The rotation ((yaw * pitch) * roll) * base in the first three columns
    // (from the unnormalised quaternion), the position in the fourth.
    GMat3x4<float> GetTransform() const;
    // position = the fourth column, target = position + the second column,
    // up = the third column.
    void GetTransform(GVec3<float>& position, GVec3<float>& target, GVec3<float>& up) const;
    // target - position at length 1; (0, 1, 0) when they are equal.
    GVec3<float> GetViewDirection() const {
        if (!mViewValid) KeepViewDirection();
        return mView;
    }
    // (target - position) x up at length 1: the camera's +x axis.
    GVec3<float> GetRightDirection() const;

private:
    friend struct CFPSCameraProbe;

    void KeepViewDirection() const;

    GVec3<float> mPosition;
    float mPitch = 0.0f;
    float mYaw = -2.2f;
    float mRoll = 0.0f;
    numeric::TQuaternion<float> mBase = numeric::TQuaternion<float>::Identity();
    mutable GVec3<float> mView;
    mutable bool mViewValid = false;
};

}  // namespace GR4
}  // namespace vdl
