// Three-component vector: x, y, z in that order, nothing else (the layout is
// shared with stored data and with vdl::gla::TVector<T, 3>).
#pragma once

#include <cmath>

namespace vdl {

// Supplies the component-wise arithmetic that the matrix types use for points and directions.
// Binary operators return new vectors, and the compound ones change this vector and return it for
// chaining. Among the free functions, Normalize relies on Length, which relies on Dot.
template <class T>
struct GVec3 {
    T x;
    T y;
    T z;

    GVec3() : x(), y(), z() {}
    GVec3(T inX, T inY, T inZ) : x(inX), y(inY), z(inZ) {}

    // Counts from x, so 0, 1 and 2 give x, y and z; this depends on the member order, and i must
    // stay below 3.
    T& operator[](unsigned int i) { return (&x)[i]; }
    const T& operator[](unsigned int i) const { return (&x)[i]; }

    GVec3 operator+(const GVec3& o) const { return GVec3(x + o.x, y + o.y, z + o.z); }
    GVec3 operator-(const GVec3& o) const { return GVec3(x - o.x, y - o.y, z - o.z); }
    GVec3 operator-() const { return GVec3(-x, -y, -z); }
    GVec3 operator*(T s) const { return GVec3(x * s, y * s, z * s); }
    GVec3 operator/(T s) const { return GVec3(x / s, y / s, z / s); }
    GVec3& operator+=(const GVec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    GVec3& operator-=(const GVec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    GVec3& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }

    bool operator==(const GVec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const GVec3& o) const { return !(*this == o); }
};

template <class T>
inline GVec3<T> operator*(T s, const GVec3<T>& v) { return v * s; }

// ((a.x b.x + a.y b.y) + a.z b.z), summed in that order.
template <class T>
inline T Dot(const GVec3<T>& a, const GVec3<T>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

template <class T>
inline GVec3<T> Cross(const GVec3<T>& a, const GVec3<T>& b) {
    // Right-handed order: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping the arguments
    // flips the sign.
    return GVec3<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

template <class T>
inline T Length(const GVec3<T>& v) { return std::sqrt(Dot(v, v)); }

// The zero vector stays zero.
template <class T>
inline GVec3<T> Normalize(const GVec3<T>& v) {
    const T len = Length(v);
    // For (3, 0, 4) the length is 5 and the result about (0.6, 0, 0.8). The test avoids dividing
    // by zero, and it also returns v unchanged when the length is NaN.
    return len > T(0) ? v * (T(1) / len) : v;
}

static_assert(sizeof(GVec3<float>) == 12, "GVec3<float> is three packed floats");
static_assert(sizeof(GVec3<unsigned char>) == 3, "GVec3<unsigned char> is three bytes");

}  // namespace vdl
