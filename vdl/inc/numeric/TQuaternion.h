// Quaternion x, y, z, w (w last); the identity is (0, 0, 0, 1).
#pragma once

#include <cmath>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numeric/GMat3x3.h"
#include "numeric/GMat3x4.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace numeric {

template <class T>
struct TQuaternion {
    T x;
    T y;
    T z;
    T w;

    TQuaternion() : x(), y(), z(), w() {}
    TQuaternion(T inX, T inY, T inZ, T inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static TQuaternion Identity() { return TQuaternion(T(0), T(0), T(0), T(1)); }

    // Rotation by angle (radians) about a unit axis.
    static TQuaternion FromAxisAngle(const GVec3<T>& axis, T angle) {
        const T s = std::sin(angle * T(0.5));
        return TQuaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * T(0.5)));
    }

    T& operator[](unsigned int i) { return (&x)[i]; }
    const T& operator[](unsigned int i) const { return (&x)[i]; }

    // Hamilton product: the rotation b followed by this one. Each component
    // sums its four products in the order written; the float form on SSE2
    // makes the same sums a lane each (a - p as a + (-p), which has the same
    // bits), so only which NaN a NaN input gives may differ.
    TQuaternion operator*(const TQuaternion& b) const {
#if defined(__SSE2__)
        if constexpr (std::is_same<T, float>::value) return ProductLanes(b);
#endif
        return TQuaternion(w * b.x + x * b.w + y * b.z - z * b.y,
                           w * b.y - x * b.z + y * b.w + z * b.x,
                           w * b.z + x * b.y - y * b.x + z * b.w,
                           w * b.w - x * b.x - y * b.y - z * b.z);
    }
    TQuaternion operator*(T s) const { return TQuaternion(x * s, y * s, z * s, w * s); }
    TQuaternion operator+(const TQuaternion& b) const { return TQuaternion(x + b.x, y + b.y, z + b.z, w + b.w); }
    TQuaternion operator-(const TQuaternion& b) const { return TQuaternion(x - b.x, y - b.y, z - b.z, w - b.w); }
    TQuaternion operator-() const { return TQuaternion(-x, -y, -z, -w); }

    TQuaternion Conjugate() const { return TQuaternion(-x, -y, -z, w); }

    // (((x² + y²) + z²) + w²)
    T LengthSquared() const { return x * x + y * y + z * z + w * w; }

    // Multiplies by 1 / sqrt(length²); the zero quaternion is returned as is.
    TQuaternion Normalized() const {
        const T len2 = LengthSquared();
        if (len2 == T(0)) return *this;
        return *this * (T(1) / std::sqrt(len2));
    }

    // Rotates v by this unit quaternion.
    GVec3<T> Rotate(const GVec3<T>& v) const {
        const GVec3<T> u(x, y, z);
        const GVec3<T> t = Cross(u, v) * T(2);
        return v + t * w + Cross(u, t);
    }

    // Rotation matrix of this unit quaternion with the given translation.
    GMat3x4<T> ToMat3x4(const GVec3<T>& translation = GVec3<T>()) const {
        const T xx = x * x, yy = y * y, zz = z * z;
        const T xy = x * y, xz = x * z, yz = y * z;
        const T wx = w * x, wy = w * y, wz = w * z;
        GMat3x4<T> r;
        r.m[0] = T(1) - T(2) * (yy + zz);
        r.m[1] = T(2) * (xy - wz);
        r.m[2] = T(2) * (xz + wy);
        r.m[4] = T(2) * (xy + wz);
        r.m[5] = T(1) - T(2) * (xx + zz);
        r.m[6] = T(2) * (yz - wx);
        r.m[8] = T(2) * (xz - wy);
        r.m[9] = T(2) * (yz + wx);
        r.m[10] = T(1) - T(2) * (xx + yy);
        r.SetTranslation(translation);
        return r;
    }

    // Unit quaternion of a rotation matrix reached through m(row, col) (GMat3x3
    // or the 3x3 part of a GMat3x4). The trace test uses 1e-6, not 0; a matrix
    // carrying scale or shear still gives a unit quaternion.
    template <class M>
    static TQuaternion FromRotation(const M& m) {
        TQuaternion q;
        const T trace = m(0, 0) + m(1, 1) + m(2, 2);
        if (trace > T(1e-6)) {
            q.w = std::sqrt(trace + T(1)) / T(2);
            const T s = T(0.25) / q.w;
            q.x = (m(2, 1) - m(1, 2)) * s;
            q.y = (m(0, 2) - m(2, 0)) * s;
            q.z = (m(1, 0) - m(0, 1)) * s;
        } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
            q.x = std::sqrt(T(1) + m(0, 0) - m(1, 1) - m(2, 2)) / T(2);
            const T s = T(0.25) / q.x;
            q.y = (m(0, 1) + m(1, 0)) * s;
            q.z = (m(0, 2) + m(2, 0)) * s;
            q.w = (m(2, 1) - m(1, 2)) * s;
        } else if (m(1, 1) > m(2, 2)) {
            q.y = std::sqrt(T(1) + m(1, 1) - m(0, 0) - m(2, 2)) / T(2);
            const T s = T(0.25) / q.y;
            q.x = (m(0, 1) + m(1, 0)) * s;
            q.z = (m(1, 2) + m(2, 1)) * s;
            q.w = (m(0, 2) - m(2, 0)) * s;
        } else {
            q.z = std::sqrt(T(1) + m(2, 2) - m(0, 0) - m(1, 1)) / T(2);
            const T s = T(0.25) / q.z;
            q.x = (m(0, 2) + m(2, 0)) * s;
            q.y = (m(1, 2) + m(2, 1)) * s;
            q.w = (m(1, 0) - m(0, 1)) * s;
        }
        const T len = std::sqrt(q.LengthSquared());
        return TQuaternion(q.x / len, q.y / len, q.z / len, q.w / len);
    }

    // Rotation matrix of this unit quaternion, by rows.
    GMat3x3<T> ToMat3x3() const {
        const GMat3x4<T> a = ToMat3x4();
        GMat3x3<T> r;
        for (unsigned int row = 0; row < 3; ++row) {
            for (unsigned int col = 0; col < 3; ++col) r(row, col) = a(row, col);
        }
        return r;
    }

#if defined(__SSE2__)
    // Lane by lane: ((w * b + x * bx) + y * by) + z * bz, where bx, by and bz
    // are b's components in the order and with the signs operator* gives the
    // products of x, y and z.
    TQuaternion ProductLanes(const TQuaternion& b) const {
        const __m128 v = _mm_loadu_ps(&b.x);
        const __m128 signX = _mm_castsi128_ps(_mm_setr_epi32(0, int(0x80000000u), 0, int(0x80000000u)));
        const __m128 signY = _mm_castsi128_ps(_mm_setr_epi32(0, 0, int(0x80000000u), int(0x80000000u)));
        const __m128 signZ = _mm_castsi128_ps(_mm_setr_epi32(int(0x80000000u), 0, 0, int(0x80000000u)));
        const __m128 forX = _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)), signX);  // bw, -bz, by, -bx
        const __m128 forY = _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)), signY);  // bz, bw, -bx, -by
        const __m128 forZ = _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)), signZ);  // -by, bx, bw, -bz
        __m128 r = _mm_mul_ps(_mm_set1_ps(w), v);
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(x), forX));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(y), forY));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(z), forZ));
        TQuaternion q;
        _mm_storeu_ps(&q.x, r);
        return q;
    }
#endif

    bool operator==(const TQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const TQuaternion& o) const { return !(*this == o); }
};

// (((a.x b.x + a.y b.y) + a.z b.z) + a.w b.w), summed in that order.
template <class T>
inline T Dot(const TQuaternion<T>& a, const TQuaternion<T>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

static_assert(sizeof(TQuaternion<float>) == 16, "TQuaternion<float> is four packed floats");

}  // namespace numeric
}  // namespace vdl
