// A rigid transform as a position followed by a rotation quaternion.
#pragma once

#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"

namespace vdl {

template <class T>
struct GPosQuat {
    GVec3<T> pos;
    numeric::TQuaternion<T> rot;

    GPosQuat() : pos(), rot(numeric::TQuaternion<T>::Identity()) {}
    GPosQuat(const GVec3<T>& inPos, const numeric::TQuaternion<T>& inRot) : pos(inPos), rot(inRot) {}
};

static_assert(sizeof(GPosQuat<float>) == 28, "GPosQuat<float> is seven packed floats");

// Coordinate-system kinds passed through the matrix builders; every builder
// gives the same result for every kind (view space right-handed, looking along
// -z, OpenGL clip space).
enum ECoordSystemType : int {
    COORD_SYSTEM_DEFAULT = 1,
};

}  // namespace vdl
