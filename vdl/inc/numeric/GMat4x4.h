// 4x4 matrix of the graphics library: 16 elements, row r column c at 4r + c.
// Points transform as column vectors (M * p).
#pragma once

#include "numeric/GVec3.h"
#include "numeric/GVec4.h"

namespace vdl {

// Holds a full projective transform in one flat array and composes, transposes and applies it. In
// A * B the right-hand matrix acts first, so (A * B) * v equals A * (B * v) up to rounding. Points
// go through the GVec4 product and then the divide by w, while results are built in new objects
// and the operands stay unchanged.
template <class T>
struct GMat4x4 {
    T m[16];

    // Zero-filled; use Identity() for the unit matrix.
    GMat4x4() : m() {}

    static GMat4x4 Identity() {
        GMat4x4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = T(1);
        return r;
    }

    T& operator()(unsigned int row, unsigned int col) { return m[4 * row + col]; }
    const T& operator()(unsigned int row, unsigned int col) const { return m[4 * row + col]; }
    T& operator[](unsigned int i) { return m[i]; }
    const T& operator[](unsigned int i) const { return m[i]; }

    GMat4x4 operator*(const GMat4x4& b) const {
        GMat4x4 r;
        for (unsigned int row = 0; row < 4; ++row) {
            for (unsigned int col = 0; col < 4; ++col) {
                // Row of this times column of b: element (1, 2), stored at r.m[6], is m[4] *
                // b.m[2] + m[5] * b.m[6] + m[6] * b.m[10] + m[7] * b.m[14].
                r.m[4 * row + col] = m[4 * row] * b.m[col] + m[4 * row + 1] * b.m[4 + col] +
                                     m[4 * row + 2] * b.m[8 + col] + m[4 * row + 3] * b.m[12 + col];
            }
        }
        return r;
    }

    GVec4<T> operator*(const GVec4<T>& v) const {
        return GVec4<T>(m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w,
                        m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w,
                        m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w,
                        m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15] * v.w);
    }

    // Transforms (p, 1) and divides by the resulting w.
    GVec3<T> TransformPoint(const GVec3<T>& p) const {
        // The appended 1 makes column 3 add the translation. With a last row of (0, 0, 0, 1), h.w
        // is 1 and the divide changes nothing; otherwise h.w must not be 0.
        const GVec4<T> h = *this * GVec4<T>(p, T(1));
        return GVec3<T>(h.x / h.w, h.y / h.w, h.z / h.w);
    }

    GMat4x4 Transposed() const {
        GMat4x4 r;
        for (unsigned int row = 0; row < 4; ++row) {
            for (unsigned int col = 0; col < 4; ++col) r.m[4 * col + row] = m[4 * row + col];
        }
        return r;
    }

    bool operator==(const GMat4x4& o) const {
        for (unsigned int i = 0; i < 16; ++i) {
            if (m[i] != o.m[i]) return false;
        }
        return true;
    }
    bool operator!=(const GMat4x4& o) const { return !(*this == o); }
};

static_assert(sizeof(GMat4x4<float>) == 64, "GMat4x4<float> is sixteen packed floats");

}  // namespace vdl
