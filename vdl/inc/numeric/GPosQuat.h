// A pose: position (three values) then unit quaternion (x, y, z, w), seven
// values of T in that order.
#pragma once

#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"

namespace vdl {

template <class T>
struct GPosQuat {
    GVec3<T> mPos;
    numeric::TQuaternion<T> mQuat;

    // Zero-filled (the quaternion too): use Identity() for the rest pose.
    GPosQuat() : mPos(), mQuat() {}
    GPosQuat(const GVec3<T>& pos, const numeric::TQuaternion<T>& quat) : mPos(pos), mQuat(quat) {}
    static GPosQuat Identity() { return GPosQuat(GVec3<T>(), numeric::TQuaternion<T>::Identity()); }
};

static_assert(sizeof(GPosQuat<float>) == 28, "GPosQuat<float> is seven packed floats");

}  // namespace vdl
