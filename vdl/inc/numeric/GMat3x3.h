// 3x3 matrix of the engine math: nine elements stored by rows (row r, column
// c at 3r + c). Vectors transform as columns (M * v).
#pragma once

#include "numeric/GVec3.h"

namespace vdl {

template <class T>
struct GMat3x3 {
    T m[9];

    // Zero-filled; use Identity() for the unit matrix.
    GMat3x3() : m() {}

    static GMat3x3 Identity() {
        GMat3x3 r;
        r.m[0] = r.m[4] = r.m[8] = T(1);
        return r;
    }

    T& operator()(unsigned int row, unsigned int col) { return m[3 * row + col]; }
    const T& operator()(unsigned int row, unsigned int col) const { return m[3 * row + col]; }

    GMat3x3 operator*(const GMat3x3& b) const {
        GMat3x3 r;
        for (unsigned int row = 0; row < 3; ++row) {
            for (unsigned int col = 0; col < 3; ++col) {
                r.m[3 * row + col] = m[3 * row] * b.m[col] + m[3 * row + 1] * b.m[3 + col] +
                                     m[3 * row + 2] * b.m[6 + col];
            }
        }
        return r;
    }
    GVec3<T> operator*(const GVec3<T>& v) const {
        return GVec3<T>(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                        m[6] * v.x + m[7] * v.y + m[8] * v.z);
    }
    // Transposed(M) * v without forming the transpose.
    GVec3<T> TransposeTimes(const GVec3<T>& v) const {
        return GVec3<T>(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                        m[2] * v.x + m[5] * v.y + m[8] * v.z);
    }
    GMat3x3 Transposed() const {
        GMat3x3 r;
        for (unsigned int row = 0; row < 3; ++row) {
            for (unsigned int col = 0; col < 3; ++col) r.m[3 * col + row] = m[3 * row + col];
        }
        return r;
    }

    bool operator==(const GMat3x3& o) const {
        for (unsigned int i = 0; i < 9; ++i) {
            if (m[i] != o.m[i]) return false;
        }
        return true;
    }
    bool operator!=(const GMat3x3& o) const { return !(*this == o); }
};

static_assert(sizeof(GMat3x3<float>) == 36, "GMat3x3<float> is nine packed floats");

}  // namespace vdl
