/*
 * Finds when two moving geoms first touch within one step, with time running from 0 at its start
 * to 1 at its end. The work has two stages: an interval function uses bounding volumes to narrow
 * the span and, against a mesh, gathers candidate triangles; a TOI function then runs exact
 * overlap tests inside that span and closes in by bisection. The caller carries the interval, and
 * for meshes the triangle list, from the first stage to the second.
 */
#include "phy/CCD.h"

#include <algorithm>
#include <cmath>

#include "phy/col/TriTreeQuery.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "phy/shapes/PairDispatch.h"

namespace vdl {
namespace phy {

namespace {

using TVec = GVec3<float>;

bool GeomOverlapAt(CGeom* a, CGeom* b, float t, col::TPairCache* cache) {
    const SPairwiseTestDispatcher::TEntry* e = SPairwiseTestDispatcher::Lookup(a->mShape->GetType(), b->mShape->GetType());
    return e->mOverlap(a->mShape, a->GetTransformS2W(t), b->mShape, b->GetTransformS2W(t), cache);
}

bool MeshOverlapAt(CGeom* a, CGeom* mesh, float t, const std::vector<uint16_t>& triangles) {
    // An empty list would mean every face to the mesh tests.
    if (triangles.empty()) return false;
    return a->mShape->TestVsTriMesh(a->GetTransformS2W(t), static_cast<const TShapeGroundTriMesh*>(mesh->mShape),
                                    mesh->GetTransformS2W(t), triangles.data(), unsigned(triangles.size()), nullptr,
                                    nullptr, nullptr);
}

// The sweep of a moving volume against a still one grown by `grow`.
bool SweepAgainst(const col::TSimpleBV3& still, float grow, const col::TSweptSphere3& moving,
                  col::TIntervalMinMax& out) {
    // Growing the still volume by the moving radius lets the moving sphere be treated as a point,
    // so one ray test covers the sweep. The direction is the whole path, so ray parameters are
    // already fractions of the step.
    col::TSimpleBV3 grown = still;
    grown.Extend(grow);
    return grown.TestRay(moving.mP0, moving.mP1 - moving.mP0, 1.0f, out);
}

}  // namespace

bool CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(CGeom* a, CGeom* b, col::TIntervalMinMax& out) {
    out.mMin = 0.0f;
    out.mMax = 1.0f;
    const col::TSimpleBV3& va = a->GetBV();
    const col::TSimpleBV3& vb = b->GetBV();
    const uint32_t ka = va.GetKind(), kb = vb.GetKind();
    if (ka == col::TSimpleBV3::eInfinite || kb == col::TSimpleBV3::eInfinite) return true;
    const bool sweptA = ka == col::TSimpleBV3::eSwept, sweptB = kb == col::TSimpleBV3::eSwept;
    // With no swept volume there is no path to clip against, so the full 0 to 1 span stands and
    // the exact tests decide.
    if (!sweptA && !sweptB) return true;
    if (sweptA && sweptB) {
        const col::TSweptSphere3& sa = va.get<col::TSweptSphere3>();
        const col::TSweptSphere3& sb = vb.get<col::TSweptSphere3>();
        col::GSphere<3u> target;
        target.mCenter = sb.mP0;
        target.mRadius = a->mShape->mBoundingRadius + b->mShape->mBoundingRadius;
        // Subtracting b's motion leaves b at rest. If a goes from x = 0 to 10 and b from 6 to 2,
        // the relative path is 14 long; with radii summing to 2 the ray is inside the sphere from
        // 4/14 to 8/14.
        const TVec dir = (sa.mP1 - sa.mP0) - (sb.mP1 - sb.mP0);
        if (!(Dot(dir, dir) > 0.0f)) {
            // Moving together: they touch throughout when they touch at the start.
            const TVec d = sa.mP0 - sb.mP0;
            return Dot(d, d) <= target.mRadius * target.mRadius;
        }
        return col::TSimpleBV3(target).TestRay(sa.mP0, dir, 1.0f, out);
    }
    if (sweptA) return SweepAgainst(vb, a->mShape->mBoundingRadius, va.get<col::TSweptSphere3>(), out);
    return SweepAgainst(va, b->mShape->mBoundingRadius, vb.get<col::TSweptSphere3>(), out);
}

// Bisects for the first contact, counting overlap tests in `count`. A false return means that the
// start, middle and end were all clear, and it leaves the interval as it came in.
bool CCD_ComputeOverlapTOI_GeomVsGeom(CGeom* a, CGeom* b, col::TIntervalMinMax& interval, float tolerance,
                                      unsigned& count, col::TPairCache* cache) {
    if (GeomOverlapAt(a, b, interval.mMin, cache)) {
        interval.mMax = interval.mMin;
        count = 1;
        return true;
    }
    float m = (interval.mMin + interval.mMax) * 0.5f;
    if (GeomOverlapAt(a, b, m, cache)) {
        interval.mMax = m;
        count = 2;
    } else {
        count = 3;
        // The end is tested only when the middle is clear, because a hit in the middle already
        // bounds the contact from above.
        if (!GeomOverlapAt(a, b, interval.mMax, cache)) return false;
        interval.mMin = m;
    }
    // From here mMin is clear and mMax overlaps, and both halves of the loop keep that. With a
    // span of 1, a hit in the middle and a tolerance of 0.1, the width goes 0.5, 0.25, 0.125,
    // 0.0625 and count ends at 5. The tolerance must exceed the float spacing, or the width stops
    // shrinking.
    while (interval.mMax - interval.mMin > tolerance) {
        m = (interval.mMin + interval.mMax) * 0.5f;
        if (GeomOverlapAt(a, b, m, cache)) {
            interval.mMax = m;
        } else {
            interval.mMin = m;
        }
        ++count;
    }
    return true;
}

bool CCD_ComputeOverlapTimeIntervalBV_GeomVsTriMesh(CGeom* a, CGeom* mesh, col::TIntervalMinMax& out,
                                                    std::vector<uint16_t>& triangles) {
    triangles.clear();
    out.mMin = 0.0f;
    out.mMax = 1.0f;
    const CTriMesh_Descriptor* desc = static_cast<const TShapeGroundTriMesh*>(mesh->mShape)->mMesh;
    if (desc == nullptr) return false;
    const col::TriTree& tree = desc->mTree;
    const col::TSimpleBV3& v = a->GetBV();
    switch (v.GetKind()) {
        case col::TSimpleBV3::eSphere: {
            const col::GSphere<3u>& s = v.get<col::GSphere<3u>>();
            return col::HitSph(tree, s.mCenter, s.mRadius, &triangles);
        }
        case col::TSimpleBV3::eAABB: {
            const col::GAABB<3u>& box = v.get<col::GAABB<3u>>();
            GMat3x4<float> pose = GMat3x4<float>::Identity();
            pose.SetTranslation((box.mMin + box.mMax) * 0.5f);
            return col::HitBox(tree, pose, (box.mMax - box.mMin) * 0.5f, &triangles);
        }
        case col::TSimpleBV3::eSwept: {
            const col::TSweptSphere3& s = v.get<col::TSweptSphere3>();
            const TVec path = s.mP1 - s.mP0;
            const float len = Length(path);
            if (!(len > 0.0f)) return col::HitSph(tree, s.mP0, s.mRadius, &triangles);
            const TVec u = path / len;
            // The capsule is given by its midpoint, unit axis, radius and the full path length.
            if (!col::HitCap(tree, (s.mP0 + s.mP1) * 0.5f, u, s.mRadius, len, &triangles)) return false;
            float smin = 0.0f, smax = 0.0f;
            bool first = true;
            for (uint16_t f : triangles) {
                for (int k = 0; k < 3; ++k) {
                    const float proj = Dot(desc->VertexPos(desc->mFaces[f].mVertex[k]) - s.mP0, u);
                    // The first vertex seeds both bounds; starting from 0 would drag the interval
                    // back to the start of the path.
                    if (first || proj < smin) smin = proj;
                    if (first || proj > smax) smax = proj;
                    first = false;
                }
            }
            // The sphere can touch a radius before and after its centre passes a vertex. With a
            // path of 10, a radius of 1 and vertices projecting to 4 through 6, the interval
            // becomes 0.3 to 0.7.
            smin -= s.mRadius;
            smax += s.mRadius;
            out.mMin = std::min(1.0f, std::max(0.0f, smin / len));
            out.mMax = std::min(1.0f, std::max(0.0f, smax / len));
            return true;
        }
        default:
            return false;
    }
}

bool CCD_ComputeOverlapTOI_GeomVsTriMesh(CGeom* a, CGeom* mesh, col::TIntervalMinMax& interval,
                                         const std::vector<uint16_t>& triangles, float tolerance, unsigned& count) {
    count = 1;
    if (MeshOverlapAt(a, mesh, interval.mMin, triangles)) {
        interval.mMax = interval.mMin;
        return true;
    }
    const CTriMesh_Descriptor* desc = static_cast<const TShapeGroundTriMesh*>(mesh->mShape)->mMesh;
    // The centre is taken to move in a straight line between the interval's ends; the face it
    // crosses first gives the bisection its upper bound.
    const TVec c0 = a->GetCenterCCD(interval.mMin);
    const TVec d = a->GetCenterCCD(interval.mMax) - c0;
    bool found = false;
    float best = 1.0f;
    for (uint16_t f : triangles) {
        const uint16_t* vi = desc->mFaces[f].mVertex;
        const TVec v0 = desc->VertexPos(vi[0]);
        const TVec e1 = desc->VertexPos(vi[1]) - v0, e2 = desc->VertexPos(vi[2]) - v0;
        const TVec p = Cross(d, e2);
        const float det = Dot(e1, p);
        // Only faces whose e1 x e2 normal points against the motion pass; faces seen from behind
        // or nearly edge-on drop out here.
        if (det < 0.0001f) continue;
        const TVec s = c0 - v0;
        const float w = Dot(s, p);
        // w and z are barycentric coordinates still multiplied by det, so they are compared with
        // det and the division waits until a face is known to be hit.
        if (w < 0.0f || w > det) continue;
        const TVec q = Cross(s, e1);
        const float z = Dot(d, q);
        if (z < 0.0f || w + z > det) continue;
        const float t = Dot(e2, q) / det;
        if (t < 0.0f || t >= 1.0f) continue;
        // The earliest crossing over all candidates, not the first in list order.
        if (!found || t < best) best = t;
        found = true;
    }
    if (!found) return false;
    // best is a fraction of the current interval, not of the step: with 0.2 to 0.8 and best 0.5,
    // mMax becomes 0.5. There the centre lies on a face, while mMin is known to be clear.
    interval.mMax = interval.mMin + best * (interval.mMax - interval.mMin);
    while (interval.mMax - interval.mMin > tolerance) {
        const float m = (interval.mMin + interval.mMax) * 0.5f;
        if (MeshOverlapAt(a, mesh, m, triangles)) {
            interval.mMax = m;
        } else {
            interval.mMin = m;
        }
        ++count;
    }
    return true;
}

}  // namespace phy
}  // namespace vdl
