// Affine matrix of the graphics library: rows 0 to 2 of a GMat4x4 (element
// 4r + c), translation in column 3, an implied fourth row (0, 0, 0, 1).
// Points transform as column vectors (M * p).
#pragma once

#include "numeric/GMat4x4.h"
#include "numeric/GVec3.h"

namespace vdl {

// One row of L x W for a row `l` of four and an affine W (rows of four, the
// implied fourth row (0, 0, 0, 1)). `out` must not overlap `l` or `w`.
template <class T>
inline void MulAffineRow(const T* l, const T* w, T* out) {
    const T l0 = l[0], l1 = l[1], l2 = l[2], l3 = l[3];
    out[0] = l0 * w[0] + l1 * w[4] + l2 * w[8];
    out[1] = l0 * w[1] + l1 * w[5] + l2 * w[9];
    out[2] = l0 * w[2] + l1 * w[6] + l2 * w[10];
    out[3] = l0 * w[3] + l1 * w[7] + l2 * w[11] + l3;
}

template <class T>
struct GMat3x4 {
    T m[12];

    // Zero-filled; use Identity() for the unit matrix.
    GMat3x4() : m() {}

    static GMat3x4 Identity() {
        GMat3x4 r;
        r.m[0] = r.m[5] = r.m[10] = T(1);
        return r;
    }

    T& operator()(unsigned int row, unsigned int col) { return m[4 * row + col]; }
    const T& operator()(unsigned int row, unsigned int col) const { return m[4 * row + col]; }
    T& operator[](unsigned int i) { return m[i]; }
    const T& operator[](unsigned int i) const { return m[i]; }

    GVec3<T> GetTranslation() const { return GVec3<T>(m[3], m[7], m[11]); }
    void SetTranslation(const GVec3<T>& t) { m[3] = t.x; m[7] = t.y; m[11] = t.z; }

    // Affine product: (*this) applied after b.
    GMat3x4 operator*(const GMat3x4& b) const {
        GMat3x4 r;
        for (unsigned int row = 0; row < 3; ++row) MulAffineRow(m + 4 * row, b.m, r.m + 4 * row);
        return r;
    }

    GVec3<T> TransformPoint(const GVec3<T>& p) const {
        return GVec3<T>(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                        m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                        m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    }

    GVec3<T> TransformVector(const GVec3<T>& v) const {
        return GVec3<T>(m[0] * v.x + m[1] * v.y + m[2] * v.z,
                        m[4] * v.x + m[5] * v.y + m[6] * v.z,
                        m[8] * v.x + m[9] * v.y + m[10] * v.z);
    }

    // Inverse of the affine map; false (and *out untouched) when the 3x3 part
    // is singular.
    bool Inverse(GMat3x4* out) const {
        const T c00 = m[5] * m[10] - m[6] * m[9];
        const T c01 = m[6] * m[8] - m[4] * m[10];
        const T c02 = m[4] * m[9] - m[5] * m[8];
        const T det = m[0] * c00 + m[1] * c01 + m[2] * c02;
        if (det == T(0)) return false;
        const T inv = T(1) / det;
        GMat3x4 r;
        r.m[0] = c00 * inv;
        r.m[1] = (m[2] * m[9] - m[1] * m[10]) * inv;
        r.m[2] = (m[1] * m[6] - m[2] * m[5]) * inv;
        r.m[4] = c01 * inv;
        r.m[5] = (m[0] * m[10] - m[2] * m[8]) * inv;
        r.m[6] = (m[2] * m[4] - m[0] * m[6]) * inv;
        r.m[8] = c02 * inv;
        r.m[9] = (m[1] * m[8] - m[0] * m[9]) * inv;
        r.m[10] = (m[0] * m[5] - m[1] * m[4]) * inv;
        for (unsigned int row = 0; row < 3; ++row) {
            r.m[4 * row + 3] = -(r.m[4 * row] * m[3] + r.m[4 * row + 1] * m[7] + r.m[4 * row + 2] * m[11]);
        }
        *out = r;
        return true;
    }

    GMat4x4<T> ToMat4x4() const {
        GMat4x4<T> r;
        for (unsigned int i = 0; i < 12; ++i) r.m[i] = m[i];
        r.m[15] = T(1);
        return r;
    }

    static GMat3x4 FromMat4x4(const GMat4x4<T>& a) {
        GMat3x4 r;
        for (unsigned int i = 0; i < 12; ++i) r.m[i] = a.m[i];
        return r;
    }

    bool operator==(const GMat3x4& o) const {
        for (unsigned int i = 0; i < 12; ++i) {
            if (m[i] != o.m[i]) return false;
        }
        return true;
    }
    bool operator!=(const GMat3x4& o) const { return !(*this == o); }
};

static_assert(sizeof(GMat3x4<float>) == 48, "GMat3x4<float> is twelve packed floats");

}  // namespace vdl
