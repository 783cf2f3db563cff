/*
 * Builds, merges and transforms the volumes used for spatial tests: boxes, spheres, frusta and
 * sets of slabs. A slab bounds space between two parallel planes, and a slab volume is the
 * intersection of its slabs, so adding two volumes intersects them. CSlabVolUnion keeps the last
 * such sum for callers that repeat the same pair. The slab code relies on unit normals and on the
 * fixed limit kMaxSlabs.
 */
#include "gfx/BoundingVolumes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "gfx/bvutils.h"

namespace vdl {
namespace gfx {

namespace {

GVec3<float> MinOf(const GVec3<float>& a, const GVec3<float>& b) {
    return GVec3<float>(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
GVec3<float> MaxOf(const GVec3<float>& a, const GVec3<float>& b) {
    return GVec3<float>(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// A corner exactly on a bound counts as inside. No corners gives false, so callers must handle a
// count of 0 themselves.
bool AnyCornerOutside(const TSlab& slab, const GVec3<float>* corners, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const float s = Dot(slab.mNormal, corners[i]);
        if (s < slab.mMin || s > slab.mMax) return true;
    }
    return false;
}

}  // namespace

void TAABB::Add(const GVec3<float>& p) { Init(MinOf(mMin, p), MaxOf(mMax, p)); }

void TAABB::Add(const TAABB& b) { Init(MinOf(mMin, b.mMin), MaxOf(mMax, b.mMax)); }

// Fits a sphere to the points by repeated averaging; it does not enclose them. For x = 0, 0, 3 the
// mean is 1 and the mean distance 4/3, so one iteration gives centre 1.44 and radius 1.33, leaving
// 3 outside. The count must not be 0, since the mean divides by it.
template <>
TBoundingSphere<float>::TBoundingSphere(const GVec3<float>* points, unsigned count, unsigned iterations)
    : mCenter(), mRadius() {
    GVec3<float> mean;
    for (unsigned i = 0; i < count; ++i) mean += points[i];
    mean = mean / static_cast<float>(count);
    GVec3<float> center = mean;
    for (unsigned it = 0; it < iterations; ++it) {
        float sumLength = 0.0f;
        GVec3<float> sumUnit;
        for (unsigned i = 0; i < count; ++i) {
            const GVec3<float> d = points[i] - center;
            const float length = Length(d);
            // A point on the centre has no direction and would divide by zero; it still counts in
            // the averages below.
            if (length > 1e-6f) {
                sumLength += length;
                sumUnit += (center - points[i]) / length;
            }
        }
        const float radius = sumLength / static_cast<float>(count);
        const GVec3<float> next = mean + sumUnit * (radius / static_cast<float>(count));
        mCenter = next;
        mRadius = radius;
        // Tested after the result is stored, so the last step is kept whether the loop converges
        // or runs out of iterations.
        if (numeric::approx_eq(next, center)) break;
        center = next;
    }
}

// Grows this sphere to hold both, using the outermost points on the line through the centres.
// Centres 0 and 4 with radius 1 span -1 to 5, giving centre 2 and radius 3. If one sphere contains
// the other, both end points come from the larger.
template <>
void TBoundingSphere<float>::Add(const TBoundingSphere<float>& other) {
    const GVec3<float> delta = mCenter - other.mCenter;
    // Centres within about 0.001 give no reliable direction to divide out, so this centre stays
    // and the larger radius wins.
    if (Dot(delta, delta) <= 1e-6f) {
        mRadius = std::max(mRadius, other.mRadius);
        return;
    }
    const GVec3<float> u = delta / Length(delta);
    const GVec3<float> lowThis = mCenter - u * mRadius, lowOther = other.mCenter - u * other.mRadius;
    const GVec3<float> highThis = mCenter + u * mRadius, highOther = other.mCenter + u * other.mRadius;
    const GVec3<float> low = Dot(lowThis, u) < Dot(lowOther, u) ? lowThis : lowOther;
    const GVec3<float> high = Dot(highThis, u) > Dot(highOther, u) ? highThis : highOther;
    mCenter = (low + high) * 0.5f;
    mRadius = Length(high - mCenter);
}

// Takes the planes from sums and differences of the matrix rows, normals pointing inward. Planes 0
// and 1, 2 and 3, 4 and 5 are opposite pairs, an order that the corner computation in
// CFrustumRanges relies on.
TFrustum::TFrustum(const GMat4x4<float>& m) {
#if defined(__SSE2__)
    // The planes below four lanes at a time: the rows' sums and differences,
    // then per plane 1 / sqrt((a a + b b) + c c) times each coefficient, every
    // lane running the scalar operations in their order.
    const __m128 r0 = _mm_loadu_ps(&m(0, 0)), r1 = _mm_loadu_ps(&m(1, 0));
    const __m128 r2 = _mm_loadu_ps(&m(2, 0)), r3 = _mm_loadu_ps(&m(3, 0));
    const __m128 planes[6] = {_mm_add_ps(r3, r0), _mm_sub_ps(r3, r0), _mm_add_ps(r3, r1),
                              _mm_sub_ps(r3, r1), _mm_add_ps(r3, r2), _mm_sub_ps(r3, r2)};
    // Squares of planes 0 to 3, then of 4 and 5 (twice), turned so that a
    // register holds one coefficient's squares, a plane to a lane.
    __m128 a = _mm_mul_ps(planes[0], planes[0]), b = _mm_mul_ps(planes[1], planes[1]);
    __m128 c = _mm_mul_ps(planes[2], planes[2]), d = _mm_mul_ps(planes[3], planes[3]);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    __m128 e = _mm_mul_ps(planes[4], planes[4]), f = _mm_mul_ps(planes[5], planes[5]), g = e, h = f;
    _MM_TRANSPOSE4_PS(e, f, g, h);
    const __m128 one = _mm_set1_ps(1.0f);
    alignas(16) float scale[8];
    // The fourth register, d, holds the squared offsets and is left out: only the normal sets the
    // length.
    _mm_store_ps(scale, _mm_div_ps(one, _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(a, b), c))));
    _mm_store_ps(scale + 4, _mm_div_ps(one, _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(e, f), g))));
    for (unsigned k = 0; k < 6; ++k) {
        alignas(16) float plane[4];
        _mm_store_ps(plane, _mm_mul_ps(planes[k], _mm_set1_ps(scale[k])));
        mPlanes[k] = GVec4<float>(plane[0], plane[1], plane[2], plane[3]);
    }
#else
    const GVec4<float> r0(m(0, 0), m(0, 1), m(0, 2), m(0, 3));
    const GVec4<float> r1(m(1, 0), m(1, 1), m(1, 2), m(1, 3));
    const GVec4<float> r2(m(2, 0), m(2, 1), m(2, 2), m(2, 3));
    const GVec4<float> r3(m(3, 0), m(3, 1), m(3, 2), m(3, 3));
    mPlanes[0] = r3 + r0;
    mPlanes[1] = r3 - r0;
    mPlanes[2] = r3 + r1;
    mPlanes[3] = r3 - r1;
    mPlanes[4] = r3 + r2;
    mPlanes[5] = r3 - r2;
    // The offset is scaled along with the normal, so the plane stays in place: (0, 0, 2, 4)
    // becomes (0, 0, 1, 2), and both are zero at z = -2.
    for (GVec4<float>& p : mPlanes) p = p * (1.0f / Length(p.xyz()));
#endif
}

// Slabs beyond kMaxSlabs are dropped, which can only leave the volume larger.
CSlabVol::CSlabVol(const TSlab* first, const TSlab* last) : mSlabs(), mNumSlabs(0) {
    for (; first != last && mNumSlabs < kMaxSlabs; ++first) mSlabs[mNumSlabs++] = *first;
}

// Compares bit for bit and in order, so equal volumes with reordered slabs, or with 0 against -0,
// count as different. For the cache that only costs a recomputation.
bool SameSlabs(const CSlabVol& x, const CSlabVol& y) {
    return x.mNumSlabs == y.mNumSlabs && x.mNumSlabs <= CSlabVol::kMaxSlabs &&
           std::memcmp(x.mSlabs, y.mSlabs, sizeof(TSlab) * x.mNumSlabs) == 0;
}

// The reference points at the cached sum and changes with the next miss. Neither argument may be
// that sum itself, because mSum is written before the arguments are copied.
const CSlabVol& CSlabVolUnion::Get(const CSlabVol& a, const CSlabVol& b) {
    if (!mValid || !SameSlabs(a, mA) || !SameSlabs(b, mB)) {
        mSum = a + b;
        mA = a;
        mB = b;
        mValid = true;
    }
    return mSum;
}

bool CSlabVol::Append(const TSlab& slab) {
    if (mNumSlabs >= kMaxSlabs) return false;
    mSlabs[mNumSlabs++] = slab;
    return true;
}

// Merges parallel slabs into their overlap, then adds each unmatched slab unless the other
// volume's corners already lie within it. Slabs that do not overlap leave min above max, an empty
// range. The marks hold one bit per slab, so kMaxSlabs must not exceed 32.
CSlabVol CSlabVol::operator+(const CSlabVol& other) const {
    CSlabVol result;
    uint32_t markedThis = 0, markedOther = 0;
    for (uint32_t i = 0; i < mNumSlabs; ++i) {
        const TSlab& a = mSlabs[i];
        for (uint32_t j = 0; j < other.mNumSlabs; ++j) {
            const TSlab& b = other.mSlabs[j];
            const float cosine = Dot(a.mNormal, b.mNormal);
            if (std::fabs(cosine - 1.0f) <= 1e-6f) {
                result.Append(TSlab(a.mNormal, std::max(a.mMin, b.mMin), std::min(a.mMax, b.mMax)));
            } else if (std::fabs(cosine + 1.0f) <= 1e-6f) {
                // With opposite normals the other range is negated and its ends swap: [0, 5] with
                // an opposite [-3, 1] becomes [0, 5] with [-1, 3], giving [0, 3].
                result.Append(TSlab(a.mNormal, std::max(a.mMin, -b.mMax), std::min(a.mMax, -b.mMin)));
            } else {
                continue;
            }
            markedThis |= 1u << i;
            markedOther |= 1u << j;
        }
    }
    // The corners are only needed to test an unmatched slab: found lazily.
    GVec3<float> corners[256];
    unsigned count = 0;
    bool found = false;
    for (uint32_t i = 0; i < mNumSlabs; ++i) {
        if ((markedThis & (1u << i)) != 0) continue;
        if (!found) {
            count = math::GetVertexs(other, corners, 256);
            found = true;
        }
        // Without corners nothing shows the slab to be redundant, so it is kept.
        if (count == 0 || AnyCornerOutside(mSlabs[i], corners, count)) {
            result.Append(mSlabs[i]);
        }
    }
    // The second pass needs the corners of this volume, so those held from the first must not be
    // reused.
    found = false;
    for (uint32_t j = 0; j < other.mNumSlabs; ++j) {
        if ((markedOther & (1u << j)) != 0) continue;
        if (!found) {
            count = math::GetVertexs(*this, corners, 256);
            found = true;
        }
        if (count == 0 || AnyCornerOutside(other.mSlabs[j], corners, count)) {
            result.Append(other.mSlabs[j]);
        }
    }
    return result;
}

// Turns only the normals and keeps the bounds, which holds for a rotation about the origin; a
// scaling matrix would break the unit normals that operator+ compares.
CSlabVol operator*(const GMat3x3<float>& m, const CSlabVol& v) {
    CSlabVol r = v;
    for (uint32_t i = 0; i < r.mNumSlabs; ++i) r.mSlabs[i].mNormal = m * r.mSlabs[i].mNormal;
    return r;
}

}  // namespace gfx
}  // namespace vdl
