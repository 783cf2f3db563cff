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

    // The rest pose: position zero, identity rotation.
    GPosQuat() : mPos(), mQuat(numeric::TQuaternion<T>::Identity()) {}
    GPosQuat(const GVec3<T>& pos, const numeric::TQuaternion<T>& quat) : mPos(pos), mQuat(quat) {}
    static GPosQuat Identity() { return GPosQuat(); }
};

static_assert(sizeof(GPosQuat<float>) == 28, "GPosQuat<float> is seven packed floats");

// Coordinate-system kinds passed through the matrix builders; every builder
// gives the same result for every kind (view space right-handed, looking along
// -z, OpenGL clip space).
enum ECoordSystemType : int {
    COORD_SYSTEM_DEFAULT = 1,
};

}  // namespace vdl
