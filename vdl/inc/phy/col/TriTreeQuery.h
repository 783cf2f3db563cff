// Read-only queries of a triangle tree in the mesh's own coordinates: the
// faces whose leaves a volume touches (a superset of the faces it touches),
// and the face a ray meets first from its front side. The pending-node
// stacks live on the caller's stack and grow past 32 entries as needed.
#pragma once

#include <cstdint>
#include <vector>

#include "numeric/GMat3x4.h"
#include "numeric/GVec3.h"
#include "phy/col/FixedDir.h"
#include "phy/col/TriTree.h"

namespace vdl {
namespace phy {
namespace col {

// origin + t direction for t in [mMin, mMax]; parameters in units of the
// direction's length.
struct Ray3f {
    GVec3<float> mOrigin;
    GVec3<float> mDirection;
    float mMin = 0.0f;
    float mMax = 0.0f;
};

// True when a leaf's bounds overlap the query; with `out`, the faces of every
// such leaf are appended (each at most once per call); without, the walk
// stops at the first such leaf.
bool HitVol(const TriTree& tree, const FixedVol<float>& query, std::vector<uint16_t>* out);
bool HitSph(const TriTree& tree, const GVec3<float>& centre, float radius, std::vector<uint16_t>* out);
bool HitCap(const TriTree& tree, const GVec3<float>& centre, const GVec3<float>& axis, float radius, float length,
            std::vector<uint16_t>* out);
bool HitBox(const TriTree& tree, const GMat3x4<float>& pose, const GVec3<float>& halfExtents,
            std::vector<uint16_t>* out);
// The face the ray meets first (one-sided: faces seen from behind are never
// hit), or -1. `hint` (a face index, -1 for none) is tested first; on a tree
// with face arrays its hit may stand without the walk (when no other face
// near the ray's way to it is met by then), giving what the walk would.
// `tHit` receives the hit parameter, or the ray's maximum on a miss.
int HitRay(const TriTree& tree, const Ray3f& ray, int hint, float& tHit);
// The one-sided triangle test of HitRay: the parameter in [tlo, thi] or false.
bool HitTriangleOneSided(const GVec3<float>& origin, const GVec3<float>& dir, const GVec3<float>& a,
                         const GVec3<float>& b, const GVec3<float>& c, float tlo, float thi, float& t);

}  // namespace col
}  // namespace phy
}  // namespace vdl
