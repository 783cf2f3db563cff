/*
 * Builds contact manifolds for a sphere, a capsule or a box against a caller-chosen list of mesh
 * faces. The sphere and capsule paths treat a face that the shape overlaps as a halfspace and
 * append the resulting contact. The box path first gathers the overlapped faces, then tries the
 * box corners against them, and falls back to a few averaged planes if that yields no point.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "phy/col/TestContact.h"
#include "phy/col/TestOverlap.h"
#include "phy/res/CTriMesh_Descriptor.h"

namespace vdl {
namespace phy {
namespace col {

namespace {

// The box test's scratch list of overlapped faces; storage kept between calls.
std::vector<uint16_t> sTmpVecOverlappedTriangleIdx;

struct TFaceGeom {
    TVec3 v0, v1, v2, n;
    float d;
};
TFaceGeom FaceOf(const CTriMesh_Descriptor& mesh, unsigned f) {
    const TFaceData& face = mesh.mFaces[f];
    return TFaceGeom{mesh.VertexPos(face.mVertex[0]), mesh.VertexPos(face.mVertex[1]), mesh.VertexPos(face.mVertex[2]),
                     face.mNormal, face.mD};
}

struct TBucket {
    TVec3 dir;
    TVec3 sum;
    unsigned count = 0;
    unsigned stored = 0;
    uint16_t faces[32];
};

}  // namespace

// The bits of k choose the signs: 4 flips x, 2 flips y and 1 flips z, so k = 5 gives (-h.x, h.y,
// -h.z).
void ComputeBoxVertices(const TMat34& box, const TVec3& h, TVec3* out) {
    for (unsigned k = 0; k < 8; ++k) {
        const TVec3 local((k >= 4) ? -h.x : h.x, (k & 2) ? -h.y : h.y, (k & 1) ? -h.z : h.z);
        out[k] = box.TransformPoint(local);
    }
}

bool ContactSphereVsGlobalSubMesh(const TVec3& c, float r, const CTriMesh_Descriptor& mesh, const TVec3&,
                                  const uint16_t* faces, unsigned count, TContactManifold& m, TPairCache*) {
    m.mNumPoints = 0;
    for (unsigned i = 0; i < count && m.mNumPoints < TContactManifold::kMaxPoints; ++i) {
        const TFaceGeom f = FaceOf(mesh, faces[i]);
        // The halfspace below is unbounded, so without this test a sphere beside the triangle but
        // under its plane would get a contact.
        if (!OverlapSphereVsTriangle(c, r, f.v0, f.v1, f.v2, f.n, f.d)) continue;
        TContactManifold one;
        if (ContactSphereVsHalfspace(c, r, f.n, f.d, one)) m.Append(one);
    }
    return m.AverageHeader();
}

bool ContactCapsuleVsGlobalSubMesh(const TVec3& c, const TVec3& a, float r, float h, const CTriMesh_Descriptor& mesh,
                                   const TVec3&, const uint16_t* faces, unsigned count, TContactManifold& m,
                                   TPairCache*) {
    m.mNumPoints = 0;
    for (unsigned i = 0; i < count && m.mNumPoints < TContactManifold::kMaxPoints; ++i) {
        const TFaceGeom f = FaceOf(mesh, faces[i]);
        if (!OverlapCapsuleVsTriangle(c, a, r, h, f.v0, f.v1, f.v2, f.n, f.d)) continue;
        TContactManifold one;
        if (ContactCapsuleVsHalfspace(c, a, r, h, f.n, f.d, one)) m.Append(one);
    }
    return m.AverageHeader();
}

bool ContactBoxVsGlobalSubMesh(const TMat34& box, const TVec3& e, const CTriMesh_Descriptor& mesh, const TVec3&,
                               const uint16_t* faces, unsigned count, TContactManifold& m, TPairCache*) {
    m.mNumPoints = 0;
    std::vector<uint16_t>& hit = sTmpVecOverlappedTriangleIdx;
    // The list outlives the call, so faces from the previous box must go first.
    hit.clear();
    if (count == 0) return false;
    for (unsigned i = 0; i < count; ++i) {
        const TFaceGeom f = FaceOf(mesh, faces[i]);
        if (OverlapBoxVsTriangle(box, e, f.v0, f.v1, f.v2, f.n, f.d)) hit.push_back(faces[i]);
    }
    if (hit.empty()) return false;
    if (hit.size() == 1) {
        const TFaceData& face = mesh.mFaces[hit[0]];
        return ContactBoxVsHalfspace(box, e, face.mNormal, face.mD, m);
    }
    TVec3 corners[8];
    ComputeBoxVertices(box, e, corners);
    const TVec3 extent = mesh.mAabbMax - mesh.mAabbMin;
    const float largest = std::max(std::max(extent.x, extent.y), extent.z);
    for (const TVec3& p : corners) {
        for (uint16_t index : hit) {
            const TFaceGeom f = FaceOf(mesh, index);
            // Finds t with p + f.n * t on the triangle. u and v are the weights of e2 and e1 still
            // scaled by det, which saves the division for corners that miss. A t of zero or more
            // puts the corner on or behind the face.
            const TVec3 e1 = f.v1 - f.v0, e2 = f.v2 - f.v0, w = p - f.v0;
            const TVec3 ne1 = Cross(f.n, e1);
            const float det = Dot(e2, ne1);
            // Negated so that a NaN is skipped along with tiny faces and those whose normal
            // opposes their winding.
            if (!(det >= 1e-4f)) continue;
            const float u = Dot(w, ne1);
            if (u < 0.0f || u > det) continue;
            const float v = Dot(f.n, Cross(w, e2));
            if (v < 0.0f || u + v > det) continue;
            const float t = Dot(e1, Cross(w, e2)) / det;
            if (t < 0.0f || !(t < largest)) continue;
            const float depth = -(Dot(f.n, p) + f.d);
            m.AddPoint(p, p + f.n * depth, f.n, depth);
            break;
        }
    }
    // Reached, for example, when a ridge of the mesh pokes into a box side between the corners.
    if (m.mNumPoints == 0) {
        TBucket buckets[6];
        const TVec3 dirs[6] = {TVec3(0, 0, 1), TVec3(1, 0, 0), TVec3(-1, 0, 0),
                               TVec3(0, 1, 0), TVec3(0, -1, 0), TVec3(0, 0, -1)};
        for (unsigned b = 0; b < 6; ++b) buckets[b].dir = dirs[b];
        for (uint16_t index : hit) {
            const TVec3& n = mesh.mFaces[index].mNormal;
            for (TBucket& b : buckets) {
                // A unit normal has some component of at least 0.577 in size, so it passes 0.57
                // for at least one direction. The first match wins: (0.6, 0, 0.8) goes to the +z
                // bucket, not +x.
                if (Dot(b.dir, n) > 0.57f) {
                    b.sum += n;
                    ++b.count;
                    // Faces past the bucket's storage still count in its normal.
                    if (b.stored < 32) b.faces[b.stored++] = index;
                    break;
                }
            }
        }
        for (const TBucket& b : buckets) {
            if (b.count == 0) continue;
            // Each summed normal has more than 0.57 along b.dir, so the sum can't cancel to zero.
            const TVec3 avg = Normalize(b.sum * (1.0f / float(b.count)));
            float offset = 1000.0f;
            for (unsigned i = 0; i < b.stored; ++i) {
                const TFaceGeom f = FaceOf(mesh, b.faces[i]);
                // The smallest offset puts the plane through the stored vertex furthest along avg:
                // heights 0, 0.5 and 2 give -2.
                offset = std::min(offset, std::min(std::min(-Dot(avg, f.v0), -Dot(avg, f.v1)), -Dot(avg, f.v2)));
            }
            TContactManifold one;
            if (ContactBoxVsHalfspace(box, e, avg, offset, one)) m.Append(one);
        }
    }
    return m.AverageHeader();
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
