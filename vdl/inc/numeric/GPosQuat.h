// A pose: position (three values) then unit quaternion (x, y, z, w), seven
// values of T in that order.
#pragma once

#include <type_traits>

#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"

namespace vdl {

template <class T>
struct GPosQuat {
    GVec3<T> mPos;
    numeric::TQuaternion<T> mQuat;

    // The rest pose: position zero, identity rotation (also for fixed-point T).
    GPosQuat() : mPos(), mQuat(T(), T(), T(), One()) {}
    GPosQuat(const GVec3<T>& pos, const numeric::TQuaternion<T>& quat) : mPos(pos), mQuat(quat) {}
    static GPosQuat Identity() { return GPosQuat(); }

private:
    static T One() {
        if constexpr (std::is_arithmetic<T>::value) {
            return T(1);
        } else {
            return T::FromFloat(1.0f);
        }
    }
};

static_assert(sizeof(GPosQuat<float>) == 28, "GPosQuat<float> is seven packed floats");

// Coordinate-system kinds passed through the matrix builders; every builder
// gives the same result for every kind (view space right-handed, looking along
// -z, OpenGL clip space).
enum ECoordSystemType : int {
    COORD_SYSTEM_DEFAULT = 1,
};

}  // namespace vdl
