/*
 * Tests a convex triangle mesh for overlap with other shapes, brought into the mesh's own frame so
 * that its faces and vertices can be read as stored. Round shapes use closest distances to the
 * faces plus a check for lying inside; flat ones are tried on candidate separating axes, and
 * overlap is reported only once those have failed to separate. The sphere and mesh-against-mesh
 * tests keep a deciding feature in the pair cache and try it first on a later call.
 */
#include <algorithm>
#include <cmath>

#include "phy/col/ClosestPoints.h"
#include "phy/col/ConvexMeshOps.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestOverlap.h"
#include "phy/col/TriTreeQuery.h"

namespace vdl {
namespace phy {
namespace col {

using convex::FaceDepth;
using convex::Interval;
using convex::Vert;

namespace {

// Bounds in reverse order, as for an empty range, also count as disjoint. Ranges that only touch,
// such as [-1, 0] and [0, 2], don't.
bool Disjoint(float loA, float hiA, float loB, float hiB) {
    return loA > hiA || loB > hiB || loA > hiB || loB > hiA;
}

// Needs a count of at least 1, since pts[0] seeds both bounds.
void PointsInterval(const TVec3* pts, unsigned count, const TVec3& u, const TVec3& ref, float& lo, float& hi) {
    lo = hi = Dot(u, pts[0] - ref);
    for (unsigned i = 1; i < count; ++i) {
        const float p = Dot(u, pts[i] - ref);
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
}

// Face f of mesh p against mesh q (pToQ maps p's frame into q's).
bool MeshFaceSeparatesMesh(const CTriMesh_Descriptor& p, unsigned f, const CTriMesh_Descriptor& q,
                           const TMat34& pToQ) {
    float lo, hi;
    // Measured from the face's first vertex, p fills the range from -FaceDepth to 0, as a convex
    // mesh lies behind each of its faces.
    Interval(q, pToQ.TransformVector(p.mFaces[f].mNormal), pToQ.TransformPoint(Vert(p, f, 0)), lo, hi);
    return Disjoint(-FaceDepth(p, f), 0.0f, lo, hi);
}

TVec3 EdgeVec(const CTriMesh_Descriptor& m, unsigned f, unsigned k) {
    return Vert(m, f, (k + 1) % 3) - Vert(m, f, k);
}

bool MeshVsMeshEdgesSeparate(const CTriMesh_Descriptor& a, unsigned fa, unsigned ka, const CTriMesh_Descriptor& b,
                             unsigned fb, unsigned kb, const TMat34& bToA, bool filter) {
    const TVec3 l = Cross(EdgeVec(a, fa, ka), bToA.TransformVector(EdgeVec(b, fb, kb)));
    // Near-parallel or very short edges give a tiny cross product with a poor direction. Skipping
    // such an axis errs towards reporting an overlap.
    if (filter && Dot(l, l) <= 0.01f) return false;
    TMat34 aToB;
    Mul_InvMat3x4_Mat3x4(aToB, bToA, TMat34::Identity());
    float loA, hiA, loB, hiB;
    Interval(a, l, TVec3(), loA, hiA);
    // Axis and reference point are A's, mapped into B's frame, so both ranges are measured from
    // A's origin along one line.
    Interval(b, aToB.TransformVector(l), aToB.TransformPoint(TVec3()), loB, hiB);
    return Disjoint(loA, hiA, loB, hiB);
}

}  // namespace

bool OverlapConvexTriMeshVsHalfspace(const TMat34& pose, const CTriMesh_Descriptor& mesh, const TVec3& n, float d) {
    const TVec3 nl = InvRotate(pose, n);
    // Dot(n, x) + d in the world becomes Dot(nl, x) + dl in the mesh's frame. With n = (0, 1, 0),
    // d = -1 and an unrotated pose raised by 0.5, dl is -0.5, and a vertex at local height 0.4
    // gives -0.1: overlap.
    const float dl = d + Dot(n, pose.GetTranslation());
    for (uint32_t v = 0; v < mesh.mNumVertices; ++v) {
        if (Dot(nl, mesh.VertexPos(v)) + dl < 0.0f) return true;
    }
    return false;
}

bool OverlapConvexTriMeshVsPlane(const TMat34& pose, const CTriMesh_Descriptor& mesh, const TVec3& n, float d) {
    if (mesh.mNumVertices == 0) return false;
    const TVec3 nl = InvRotate(pose, n);
    const float dl = d + Dot(n, pose.GetTranslation());
    float lo, hi;
    // For a unit n, nl * (-dl) is a point on the plane, so the plane sits at 0 in this range.
    Interval(mesh, nl, nl * (-dl), lo, hi);
    return lo <= 0.0f && 0.0f <= hi;
}

bool OverlapPointVsConvexTriMesh(const TVec3& p, const TMat34& pose, const CTriMesh_Descriptor& mesh) {
    return mesh.IsPointInside_Convex(InvTransform(pose, p));
}

bool OverlapSegmentVsConvexTriMesh(const TVec3& p0, const TVec3& p1, const TMat34& pose,
                                   const CTriMesh_Descriptor& mesh) {
    // A mesh without faces has nothing to separate it, so it counts as overlapping;
    // OverlapCapsuleVsConvexTriMesh inherits this.
    if (mesh.mNumFaces == 0) return true;
    const TVec3 a = InvTransform(pose, p0), b = InvTransform(pose, p1);
    bool aOutside = false, bOutside = false;
    for (uint32_t f = 0; f < mesh.mNumFaces; ++f) {
        const float sa = Dot(mesh.mFaces[f].mNormal, a) + mesh.mFaces[f].mD;
        const float sb = Dot(mesh.mFaces[f].mNormal, b) + mesh.mFaces[f].mD;
        if (sa > 0.0f && sb > 0.0f) return false;
        // Being in front of one face is enough to be outside a convex mesh.
        aOutside = aOutside || sa > 0.0f;
        bOutside = bOutside || sb > 0.0f;
    }
    // An end inside overlaps: a ray leaving from inside meets only back faces.
    if (!aOutside || !bOutside) return true;
    Ray3f ray;
    ray.mOrigin = a;
    ray.mDirection = b - a;
    // The direction isn't normalised, so 0 to 1 covers exactly the segment.
    ray.mMin = 0.0f;
    ray.mMax = 1.0f;
    float t;
    return HitRay(mesh.mTree, ray, -1, t) >= 0;
}

bool OverlapCapsuleVsConvexTriMesh(const TVec3& c, const TVec3& axis, float r, float len, const TMat34& pose,
                                   const CTriMesh_Descriptor& mesh, TPairCache*) {
    const TVec3 s = c - axis * (len * 0.5f), e = s + axis * len;
    // Needed because a core segment deep inside may be further than r from each face.
    if (OverlapSegmentVsConvexTriMesh(s, e, pose, mesh)) return true;
    const TVec3 ls = InvTransform(pose, s), le = InvTransform(pose, e);
    for (uint32_t f = 0; f < mesh.mNumFaces; ++f) {
        TVec3 onSeg, onTri;
        ClosestPointsSegment2Triangle(ls, le - ls, Vert(mesh, f, 0), Vert(mesh, f, 1), Vert(mesh, f, 2),
                                      mesh.mFaces[f].mNormal, onSeg, onTri);
        const TVec3 diff = onSeg - onTri;
        if (r * r >= Dot(diff, diff)) return true;
    }
    return false;
}

bool OverlapSphereVsConvexTriMesh(const TVec3& centre, float r, const TMat34& pose, const CTriMesh_Descriptor& mesh,
                                  TPairCache* cache) {
    const TVec3 c = InvTransform(pose, centre);
    // The cached face is only a hint: its index is checked against this mesh's face count, and if
    // it neither separates nor touches, the full search runs.
    if (cache != nullptr && (cache->mFlags & 2) != 0 && cache->mFeatureB >= 0 &&
        uint32_t(cache->mFeatureB) < mesh.mNumFaces) {
        const unsigned j = unsigned(cache->mFeatureB);
        const TFaceData& f = mesh.mFaces[j];
        if (Dot(f.mNormal, c) + f.mD > r) return false;
        if (OverlapSphereVsTriangle(c, r, Vert(mesh, j, 0), Vert(mesh, j, 1), Vert(mesh, j, 2), f.mNormal, f.mD)) {
            return true;
        }
    }
    if (mesh.mNumFaces == 0) return true;
    // A centre deep inside may be further than r from the surface and would find no touching face
    // below.
    if (mesh.IsPointInside_Convex(c)) return true;
    for (uint32_t i = 0; i < mesh.mNumFaces; ++i) {
        const TFaceData& f = mesh.mFaces[i];
        const bool separates = r <= Dot(f.mNormal, c) + f.mD;
        bool touches = false;
        if (!separates) {
            ETriangleFeature feature;
            const TVec3 q = ClosestPoint2Triangle(c, Vert(mesh, i, 0), Vert(mesh, i, 1), Vert(mesh, i, 2), feature);
            const TVec3 diff = q - c;
            touches = r * r >= Dot(diff, diff);
        }
        if (separates || touches) {
            if (cache != nullptr) {
                cache->mFlags = 2;
                cache->mFeatureA = -1;
                cache->mFeatureB = int32_t(i);
            }
            // touches is false when the face separates, so it is the answer in both cases.
            return touches;
        }
    }
    // Reached outside near an edge or corner: for a cube of half size 1 and r = 1, the centre
    // (1.7, 1.7, 1.7) is 0.7 from three planes but 1.21 from the corner.
    return false;
}

bool OverlapConvexTriMeshVsTriangle(const TMat34& pose, const CTriMesh_Descriptor& mesh, const TVec3& v0,
                                    const TVec3& v1, const TVec3& v2, const TVec3& n, float d) {
    // This covers the axis along the triangle's own normal; mesh faces and edge pairs follow.
    if (!OverlapConvexTriMeshVsPlane(pose, mesh, n, d)) return false;
    const TVec3 tri[3] = {InvTransform(pose, v0), InvTransform(pose, v1), InvTransform(pose, v2)};
    for (uint32_t f = 0; f < mesh.mNumFaces; ++f) {
        float lo, hi;
        PointsInterval(tri, 3, mesh.mFaces[f].mNormal, Vert(mesh, f, 0), lo, hi);
        if (Disjoint(-FaceDepth(mesh, f), 0.0f, lo, hi)) return false;
    }
    const TVec3 edges[3] = {tri[1] - tri[0], tri[2] - tri[1], tri[0] - tri[2]};
    // The callback returns false at a separating axis, which ends the walk and becomes the result;
    // a finished walk means overlap.
    return convex::ForEachUniqueEdge(mesh, [&](unsigned f, unsigned k) {
        const TVec3 e = EdgeVec(mesh, f, k);
        for (const TVec3& g : edges) {
            const TVec3 l = Cross(e, g);
            if (Dot(l, l) <= 0.01f) continue;
            float loM, hiM, loT, hiT;
            Interval(mesh, l, TVec3(), loM, hiM);
            PointsInterval(tri, 3, l, TVec3(), loT, hiT);
            if (Disjoint(loM, hiM, loT, hiT)) return false;
        }
        return true;
    });
}

// The ground's vertices and planes are taken as world coordinates; its pose plays no part.
bool OverlapConvexTriMeshVsTriMesh(const TMat34& pose, const CTriMesh_Descriptor& mesh, const TMat34&,
                                   const CTriMesh_Descriptor& ground) {
    for (uint32_t f = 0; f < ground.mNumFaces; ++f) {
        const TFaceData& face = ground.mFaces[f];
        if (OverlapConvexTriMeshVsTriangle(pose, mesh, Vert(ground, f, 0), Vert(ground, f, 1), Vert(ground, f, 2),
                                           face.mNormal, face.mD)) {
            return true;
        }
    }
    return false;
}

bool OverlapBoxVsConvexTriMesh(const TMat34& box, const TVec3& h, const TMat34& pose, const CTriMesh_Descriptor& mesh,
                               TPairCache*) {
    if (mesh.mNumVertices == 0) return false;
    // The box in the mesh's frame.
    TMat34 local;
    Mul_InvMat3x4_Mat3x4(local, pose, box);
    const TVec3 centre = local.GetTranslation();
    const TVec3 axes[3] = {Column(local, 0), Column(local, 1), Column(local, 2)};
    for (unsigned k = 0; k < 3; ++k) {
        float lo, hi;
        Interval(mesh, axes[k], centre, lo, hi);
        if (Disjoint(lo, hi, -h[k], h[k])) return false;
    }
    // Half width of the box's projection on u, which needn't be unit length: the mesh's range
    // scales with it alike.
    auto boxRadius = [&](const TVec3& u) {
        return h.x * std::fabs(Dot(u, axes[0])) + h.y * std::fabs(Dot(u, axes[1])) + h.z * std::fabs(Dot(u, axes[2]));
    };
    for (uint32_t f = 0; f < mesh.mNumFaces; ++f) {
        const TVec3& n = mesh.mFaces[f].mNormal;
        const float c = Dot(n, centre - Vert(mesh, f, 0)), r = boxRadius(n);
        if (Disjoint(-FaceDepth(mesh, f), 0.0f, c - r, c + r)) return false;
    }
    return convex::ForEachUniqueEdge(mesh, [&](unsigned f, unsigned k) {
        const TVec3 e = EdgeVec(mesh, f, k);
        for (const TVec3& axis : axes) {
            const TVec3 l = Cross(e, axis);
            if (Dot(l, l) <= 0.01f) continue;
            float lo, hi;
            Interval(mesh, l, TVec3(), lo, hi);
            const float c = Dot(l, centre), r = boxRadius(l);
            if (Disjoint(lo, hi, c - r, c + r)) return false;
        }
        return true;
    });
}

bool OverlapConvexTriMeshVsConvexTriMesh(const TMat34& poseA, const CTriMesh_Descriptor& a, const TMat34& poseB,
                                         const CTriMesh_Descriptor& b, TPairCache* cache) {
    if (a.mNumVertices == 0 || b.mNumVertices == 0) return false;
    TMat34 aToB, bToA;
    Mul_InvMat3x4_Mat3x4(aToB, poseB, poseA);
    Mul_InvMat3x4_Mat3x4(bToA, poseA, poseB);
    if (cache != nullptr && (cache->mFlags & 2) != 0) {
        const int32_t fa = cache->mFeatureA, fb = cache->mFeatureB;
        bool separates = false;
        // Both features set means an edge pair, one alone a face index, so a face must be stored
        // with -1 beside it.
        if (fa != -1 && fb != -1) {
            const unsigned faceA = unsigned(fa) >> 16, slotA = unsigned(fa) & 0xFFFFu;
            const unsigned faceB = unsigned(fb) >> 16, slotB = unsigned(fb) & 0xFFFFu;
            // An edge is packed with its face in the high 16 bits and its corner in the low: face
            // 3, corner 2 is 196610. The bounds checks keep a stale entry from reading past either
            // mesh.
            if (faceA < a.mNumFaces && faceB < b.mNumFaces && slotA < 3 && slotB < 3) {
                separates = MeshVsMeshEdgesSeparate(a, faceA, slotA, b, faceB, slotB, bToA, false);
            }
        } else if (fa != -1) {
            separates = unsigned(fa) < a.mNumFaces && MeshFaceSeparatesMesh(a, unsigned(fa), b, aToB);
        } else if (fb != -1) {
            separates = unsigned(fb) < b.mNumFaces && MeshFaceSeparatesMesh(b, unsigned(fb), a, bToA);
        }
        // Only a separating result may end the test early; if the cached axis fails, another may
        // still separate.
        if (separates) return false;
    }
    auto store = [&](int32_t fa, int32_t fb) {
        if (cache != nullptr) {
            cache->mFlags = 2;
            cache->mFeatureA = fa;
            cache->mFeatureB = fb;
        }
        return false;
    };
    for (uint32_t f = 0; f < a.mNumFaces; ++f) {
        if (MeshFaceSeparatesMesh(a, f, b, aToB)) return store(int32_t(f), -1);
    }
    for (uint32_t f = 0; f < b.mNumFaces; ++f) {
        if (MeshFaceSeparatesMesh(b, f, a, bToA)) return store(-1, int32_t(f));
    }
    int32_t sepA = -1, sepB = -1;
    const bool none = convex::ForEachUniqueEdge(a, [&](unsigned fa, unsigned ka) {
        return convex::ForEachUniqueEdge(b, [&](unsigned fb, unsigned kb) {
            // The inner false stops the walk over b and, returned by the outer callback, also the
            // one over a, leaving sepA and sepB at the pair found.
            if (!MeshVsMeshEdgesSeparate(a, fa, ka, b, fb, kb, bToA, true)) return true;
            sepA = int32_t(fa * 65536u + ka);
            sepB = int32_t(fb * 65536u + kb);
            return false;
        });
    });
    if (!none) return store(sepA, sepB);
    return true;
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
