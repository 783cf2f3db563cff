// The first-person camera: a position and pitch, yaw and roll in radians over
// a base orientation. Yaw 0 looks along +y and a yaw turns the view towards
// +x (a direction (x, y) has the yaw atan2(x, y)); a positive pitch looks up;
// the roll turns about the view axis. The camera's own axes are x right,
// y forward (the view axis) and z up; the transform maps them into the world:
//   T = translate(position) * Rz(-yaw) * Rx(pitch) * Ry(roll) * base.
// Each angle is stored modulo 2 pi with the C library's fmod, so it keeps
// its sign and lies in (-2 pi, 2 pi).
#pragma once

#include "numeric/GMat3x4.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CFPSCamera {
public:
    void SetPitch(float pitch);
    void SetYaw(float yaw);
    void SetRoll(float roll);
    void SetPosition(const GVec3<float>& position) {
        mPosition = position;
        mTransform.SetTranslation(position);
    }
    // The rotation part is used; a translation in it is ignored.
    void SetBaseOrientation(const GMat3x4<float>& base);

    float GetPitch() const { return mPitch; }
    float GetYaw() const { return mYaw; }
    float GetRoll() const { return mRoll; }
    const GVec3<float>& GetPosition() const { return mPosition; }
    const GMat3x4<float>& GetBaseOrientation() const { return mBase; }

    // Kept until an angle or the base changes.
    const GMat3x4<float>& GetTransform() const;
    // eye = the position, target = eye + the view axis, up = the up axis.
    void GetTransform(GVec3<float>& eye, GVec3<float>& target, GVec3<float>& up) const;
    // The unit view axis; (0, 1, 0) when it is undefined (a zero or
    // non-finite axis).
    GVec3<float> GetViewDirection() const;
    GVec3<float> GetRightDirection() const;
    GVec3<float> GetUpDirection() const;

private:
    GVec3<float> mPosition;
    float mPitch = 0.0f;
    float mYaw = 0.0f;
    float mRoll = 0.0f;
    GMat3x4<float> mBase = GMat3x4<float>::Identity();
    mutable GMat3x4<float> mTransform = GMat3x4<float>::Identity();
    mutable GVec3<float> mView{0.0f, 1.0f, 0.0f};
    mutable bool mDirty = false;
};

}  // namespace GR4
}  // namespace vdl
