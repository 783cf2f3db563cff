// Four-component vector: x, y, z, w in that order, nothing else.
#pragma once

#include <cmath>

#include "numeric/GVec3.h"

namespace vdl {

// Componentwise arithmetic, exact comparison and a dot product on four values of T, whose members
// also serve as an indexable array.
template <class T>
struct GVec4 {
    T x;
    T y;
    T z;
    T w;

    GVec4() : x(), y(), z(), w() {}
    GVec4(T inX, T inY, T inZ, T inW) : x(inX), y(inY), z(inZ), w(inW) {}
    GVec4(const GVec3<T>& v, T inW) : x(v.x), y(v.y), z(v.z), w(inW) {}

    // Steps from x through the adjacent members, so i must be 0 to 3 (2 gives z) and is unchecked.
    T& operator[](unsigned int i) { return (&x)[i]; }
    const T& operator[](unsigned int i) const { return (&x)[i]; }

    GVec3<T> xyz() const { return GVec3<T>(x, y, z); }

    // For T narrower than int, sums are made in int, then narrowed: unsigned char 200 + 100 gives
    // 44.
    GVec4 operator+(const GVec4& o) const { return GVec4(x + o.x, y + o.y, z + o.z, w + o.w); }
    GVec4 operator-(const GVec4& o) const { return GVec4(x - o.x, y - o.y, z - o.z, w - o.w); }
    GVec4 operator-() const { return GVec4(-x, -y, -z, -w); }
    GVec4 operator*(T s) const { return GVec4(x * s, y * s, z * s, w * s); }
    GVec4& operator+=(const GVec4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    // s is a copy, so v *= v.x scales all four by the old x.
    GVec4& operator*=(T s) { x *= s; y *= s; z *= s; w *= s; return *this; }

    bool operator==(const GVec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const GVec4& o) const { return !(*this == o); }
};

// T is deduced from both arguments: with a float vector, 2.0f * v compiles but 2.0 * v does not.
template <class T>
inline GVec4<T> operator*(T s, const GVec4<T>& v) { return v * s; }

// (((a.x b.x + a.y b.y) + a.z b.z) + a.w b.w), summed in that order.
template <class T>
inline T Dot(const GVec4<T>& a, const GVec4<T>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

static_assert(sizeof(GVec4<float>) == 16, "GVec4<float> is four packed floats");
static_assert(sizeof(GVec4<unsigned char>) == 4, "GVec4<unsigned char> is four bytes");

}  // namespace vdl
