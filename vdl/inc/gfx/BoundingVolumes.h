// Value types describing space: axis-aligned box, sphere, six-plane frustum,
// slab and convex slab volume. Plain values, no heap storage.
#pragma once

#include <cstdint>

#include "numeric/GMat3x3.h"
#include "numeric/GMat4x4.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace gfx {

constexpr float kBigFloat = 3.4028235e38f;

struct TAABB {
    GVec3<float> mMin;
    GVec3<float> mMax;
    GVec3<float> mCenter;  // (mMin + mMax) / 2

    // The empty box: the first point or box added replaces both corners.
    TAABB() { Reset(); }
    TAABB(float minX, float maxX, float minY, float maxY, float minZ, float maxZ) {
        Init(GVec3<float>(minX, minY, minZ), GVec3<float>(maxX, maxY, maxZ));
    }
    TAABB(const GVec3<float>& inMin, const GVec3<float>& inMax) { Init(inMin, inMax); }
    // Two consecutive vectors, minimum first.
    explicit TAABB(const GVec3<float>* corners) { Init(corners); }

    void Init(const GVec3<float>& inMin, const GVec3<float>& inMax) {
        mMin = inMin;
        mMax = inMax;
        mCenter = (mMin + mMax) * 0.5f;
    }
    void Init(const GVec3<float>* corners) { Init(corners[0], corners[1]); }
    void Reset() {
        mMin = GVec3<float>(kBigFloat, kBigFloat, kBigFloat);
        mMax = -mMin;
        mCenter = GVec3<float>();
    }
    void SetMin(const GVec3<float>& v) { Init(v, mMax); }
    void SetMax(const GVec3<float>& v) { Init(mMin, v); }
    // Moves the box, keeping its half size.
    void SetCenter(const GVec3<float>& c) {
        const GVec3<float> half = mMax - mCenter;
        mMin = c - half;
        mMax = c + half;
        mCenter = c;
    }
    GVec3<float> GetSize() const { return mMax - mMin; }
    void GetSize(GVec3<float>& out) const { out = GetSize(); }
    GVec3<float> GetHalfSize() const { return mMax - mCenter; }
    void GetHalfSize(GVec3<float>& out) const { out = GetHalfSize(); }
    void Add(const GVec3<float>& p);
    void Add(const TAABB& b);
    void Add(const GVec3<float>* corners) { Add(TAABB(corners)); }
};

template <class T>
struct TBoundingSphere {
    GVec3<T> mCenter;
    T mRadius;

    TBoundingSphere() : mCenter(), mRadius() {}
    TBoundingSphere(const GVec3<T>& center, T radius) : mCenter(center), mRadius(radius) {}
    // Least-squares fit of a sphere to points on its surface; count and
    // iterations at least 1. Need not contain every point.
    TBoundingSphere(const GVec3<T>* points, unsigned count, unsigned iterations);
    // Grows to enclose `other` as well.
    void Add(const TBoundingSphere& other);
};

// Planes (a, b, c, d) left, right, bottom, top, near, far; p is inside a plane
// when a px + b py + c pz + d >= 0.
struct TFrustum {
    GVec4<float> mPlanes[6];

    TFrustum() : mPlanes() {}
    // Planes of a world-to-clip matrix, each with a unit normal.
    explicit TFrustum(const GMat4x4<float>& worldToClip);
};

// Points p with mMin <= mNormal . p <= mMax.
struct TSlab {
    GVec3<float> mNormal;
    float mMin;
    float mMax;

    TSlab() : mNormal(), mMin(), mMax() {}
    TSlab(const GVec3<float>& normal, float inMin, float inMax) : mNormal(normal), mMin(inMin), mMax(inMax) {}
};

// Intersection of at most 32 slabs; no slab is all of space.
class CSlabVol {
public:
    static constexpr unsigned kMaxSlabs = 32;

    CSlabVol() : mSlabs(), mNumSlabs(0) {}
    // Copies at most 32 slabs of [first, last).
    CSlabVol(const TSlab* first, const TSlab* last);

    // Intersection with parallel slabs merged and slabs that do not cut the
    // other volume dropped; slabs beyond 32 are left out (the result then
    // still encloses the intersection).
    CSlabVol operator+(const CSlabVol& other) const;
    // Appends a slab unless full; false when full.
    bool Append(const TSlab& slab);

    TSlab mSlabs[kMaxSlabs];
    uint32_t mNumSlabs;
};

// True when both hold the same number of slabs (at most kMaxSlabs) with the
// same bits: all that the union and the corner search read of a volume.
bool SameSlabs(const CSlabVol& x, const CSlabVol& y);

// The last union a + b, kept with the slabs it was made of: a caller that
// unites the same volumes frame after frame (the shadow fit of a still view)
// finds it again; another pair (by SameSlabs) is united again.
class CSlabVolUnion {
public:
    const CSlabVol& Get(const CSlabVol& a, const CSlabVol& b);

private:
    CSlabVol mA, mB, mSum;
    bool mValid = false;
};

// The volume rotated by m about the origin.
CSlabVol operator*(const GMat3x3<float>& m, const CSlabVol& v);

}  // namespace gfx
}  // namespace vdl
