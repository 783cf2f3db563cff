// Intersection tests and constructions over the bounding volumes.
#pragma once

#include <vector>

#include "dtl/TBaseStrideIterator.h"
#include "gfx/BoundingVolumes.h"

namespace vdl {
namespace numeric {

// Every component of a - b within 1e-6.
inline bool approx_eq(const GVec3<float>& a, const GVec3<float>& b) {
    const GVec3<float> d = a - b;
    return std::fabs(d.x) <= 1e-6f && std::fabs(d.y) <= 1e-6f && std::fabs(d.z) <= 1e-6f;
}

}  // namespace numeric

namespace gfx {
namespace math {

// n! for n <= 12.
unsigned Fac(unsigned n);

bool TestIntersection(const TAABB& box, const TBoundingSphere<float>& sphere);
bool TestIntersection(const TBoundingSphere<float>& sphere, const TAABB& box);
bool TestIntersection(const TBoundingSphere<float>& a, const TBoundingSphere<float>& b);
bool TestIntersection(const TAABB& a, const TAABB& b);
// Box against the planes of [first, last) whose bit is set in mask (bit 0 the
// first plane); conservative near edges and corners.
bool TestIntersection(const TAABB& box, const GVec4<float>* first, const GVec4<float>* last, unsigned mask);
bool TestIntersection(const TAABB& box, const TFrustum& frustum);
bool TestIntersection(const TFrustum& frustum, const TAABB& box);
bool TestIntersection(const TBoundingSphere<float>& sphere, const TFrustum& frustum);
bool TestIntersection(const TFrustum& frustum, const TBoundingSphere<float>& sphere);
// Ray (unit dir) against a sphere: t is the entry distance, or the exit
// distance when the origin is inside.
bool TestIntersection(const GVec3<float>& origin, const GVec3<float>& dir, const TBoundingSphere<float>& sphere,
                      float& t);
// Ray against the front face of a triangle; t in units of dir.
bool TestIntersection(const GVec3<float>& origin, const GVec3<float>& dir, const GVec3<float>& v0,
                      const GVec3<float>& v1, const GVec3<float>& v2, float& t);
// Infinite line against the slab volume of [first, last).
bool TestIntersection(const TSlab* first, const TSlab* last, const GVec3<float>& point, const GVec3<float>& dir);
bool IsInside(const TSlab* first, const TSlab* last, const GVec3<float>& p, unsigned mask);
// The point with n_i . x = w_i for the three planes (n_i, w_i); false (out
// untouched) for a degenerate triple.
bool GetIntersection(const GVec4<float>& p1, const GVec4<float>& p2, const GVec4<float>& p3, GVec3<float>& out);
// Eight corners of the parallelepiped of three slabs; corner k is on the
// maximum side of a, b, c by bits 2, 1, 0 of k.
bool GetIntersection(const TSlab& a, const TSlab& b, const TSlab& c, GVec3<float>* out);
// Corners of the volume (repeated where more than three planes meet); writes
// at most capacity and returns the number written.
unsigned GetVertexs(const CSlabVol& vol, GVec3<float>* out, unsigned capacity);
// The corners GetVertexs finds for the last volume asked (at most
// kCapacity), searched again for another volume (by SameSlabs).
class CSlabVolCorners {
public:
    static constexpr unsigned kCapacity = 256;
    // The number of corners; `corners` points at them until the next call.
    unsigned Get(const CSlabVol& vol, const GVec3<float>*& corners);
    // Searches made so far: the kept corners are the same as long as it is.
    uint32_t GetSearches() const { return mSearches; }

private:
    CSlabVol mVol;
    GVec3<float> mCorners[kCapacity];
    unsigned mCount = 0;
    uint32_t mSearches = 0;
    bool mValid = false;
};
// Appends the volume's edges as (start, end) pairs.
void GetEdges(const CSlabVol& vol, std::vector<GVec3<float> >& out);
// Five slabs enclosing the frustum of a world-to-clip matrix.
CSlabVol ComputeBoundingVolume(const GMat4x4<float>& worldToClip);
// ComputeBoundingVolume of the last matrix asked, kept with the matrix
// (compared bit for bit): a still camera asks for the same volume each frame.
class CKeptFrustumVolume {
public:
    // Valid until the next call.
    const CSlabVol& Get(const GMat4x4<float>& worldToClip);

private:
    GMat4x4<float> mMatrix;
    CSlabVol mVol;
    bool mValid = false;
};
// Three axis slabs enclosing the spheres of a range of TBoundingSphere<float>;
// another element type or an empty range leaves them inverted.
CSlabVol ComputeBoundingVolume(const dtl::TBaseStrideIterator& spheres);

}  // namespace math
}  // namespace gfx
}  // namespace vdl
