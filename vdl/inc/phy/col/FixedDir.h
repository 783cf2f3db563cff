// Fixed-direction volumes: one slab (a range of projections) along each of
// nine fixed directions, and the split rule shared by the collision trees.
// Stateless; allocates nothing.
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"

namespace vdl {
namespace phy {
namespace col {

template <class T>
struct Range {
    T min = T(1);
    T max = T(0);  // empty exactly when max < min

    bool IsEmpty() const { return max < min; }
    void Grow(T v) {
        if (IsEmpty()) {
            min = max = v;
        } else {
            if (min > v) min = v;
            if (max < v) max = v;
        }
    }
    void Grow(const Range& r) {
        if (r.IsEmpty()) return;
        Grow(r.min);
        Grow(r.max);
    }
};

template <class T>
struct FixedVol {
    Range<T> mRanges[9];
    Range<T>& operator[](unsigned i) { return mRanges[i]; }
    const Range<T>& operator[](unsigned i) const { return mRanges[i]; }
};

struct FixedDir {
    static constexpr unsigned kNumDirs = 9;
    // The axes, then the six face diagonals (0.70710677: nearest float to 1/sqrt 2).
    static const GVec3<float> kDirs[kNumDirs];

    static float Project(const GVec3<float>& p, unsigned dir) {
        return p.x * kDirs[dir].x + p.y * kDirs[dir].y + p.z * kDirs[dir].z;
    }
    static void AddToRanges(const GVec3<float>& p, Range<float>* ranges);
    static void AddToRanges(const GVec3<float>& p, Range<float>* ranges, float* sums);
    static void AddToRanges(const GVec3<float>& centre, float radius, Range<float>* ranges, float* sums);
    // Union: an empty out[i] becomes a copy of in[i].
    static void AddToRanges(const Range<float>* in, Range<float>* out);
    // Centres: grows out[i] by the midpoint of in[i] and adds it to sums[i],
    // for the first `numDirs` directions (at most kNumDirs).
    static void AddToRanges(const Range<float>* in, Range<float>* out, float* sums, unsigned numDirs = kNumDirs);
    // Among the first `numDirs` directions, the one whose mean (sums / count)
    // lies furthest from the nearer end of its range (lowest index on ties);
    // `value` receives that mean.
    static unsigned FindSplit(unsigned numDirs, const Range<float>* ranges, const float* sums, unsigned count,
                              float& value);
};

}  // namespace col
}  // namespace phy
}  // namespace vdl
