/*
 * Finds contacts between convex triangle meshes and spheres, boxes, half-spaces, planes and other
 * convex meshes. Tests work in a mesh's own frame and write world-space points with a normal and
 * depth to the manifold when they report contact. A box is turned into a 12-triangle mesh and sent
 * down the mesh pair path, which searches face normals and edge cross products for a separating
 * axis and then builds the manifold from the axis of least overlap. The sphere and mesh pair tests
 * keep their last separating plane or features in the pair cache and try that first on the next
 * call.
 */
#include <algorithm>
#include <cmath>

#include "phy/col/ClosestPoints.h"
#include "phy/col/ConvexMeshOps.h"
#include "phy/col/TestContact.h"

namespace vdl {
namespace phy {
namespace col {

using convex::FaceDepth;
using convex::Interval;
using convex::Vert;

namespace {

// Assigns the flags instead of adding a bit, so a cache holds either a plane (1) or features (2),
// never both. The sphere test reads only the first kind and the mesh pair test only the second. A
// null cache is allowed and means nothing is remembered.
void StorePlane(TPairCache* cache, const TVec3& n, float d) {
    if (cache == nullptr) return;
    cache->mFlags = 1;
    cache->mPlaneNormal = n;
    cache->mPlaneOffset = d;
}

// Feature codes: (face, -1) is a face of A, (-1, face) a face of B, and two values other than -1
// are an edge pair, each packed as face * 65536 + slot.
void StoreFeatures(TPairCache* cache, int32_t a, int32_t b) {
    if (cache == nullptr) return;
    cache->mFlags = 2;
    cache->mFeatureA = a;
    cache->mFeatureB = b;
}

// Face i of `p` against mesh `q` (pToQ maps p's frame into q's): separated
// or the penetration (-lo).
bool FaceAxisSeparates(const CTriMesh_Descriptor& p, unsigned face, const CTriMesh_Descriptor& q, const TMat34& pToQ,
                       float& penetration) {
    // Heights are measured from the face plane, so q's interval and p's depth behind the face
    // share one zero. With q spanning -0.2 to 1.8 and p reaching 2 behind the face, the result is
    // a penetration of 0.2.
    const TVec3 n = pToQ.TransformVector(p.mFaces[face].mNormal);
    const TVec3 corner = pToQ.TransformPoint(Vert(p, face, 0));
    float lo, hi;
    Interval(q, n, corner, lo, hi);
    const float depth = FaceDepth(p, face);
    // q is clear of p either in front of the face (lo > 0) or wholly beyond p's far side (hi <
    // -depth). Exact touching, lo == 0, is not separation and gives penetration 0. The output is
    // written only when this returns false, so callers must not read it otherwise.
    if (lo > hi || depth < 0.0f || lo > 0.0f || hi < -depth) return true;
    penetration = -lo;
    return false;
}

// An edge named by a triangle and the corner it starts from: slot 2 runs from corner 2 back to
// corner 0. The same geometric edge also has a name in the neighbouring triangle, running the
// other way.
struct TEdge {
    unsigned face, slot;
};
TVec3 EdgeStart(const CTriMesh_Descriptor& m, const TEdge& e) { return Vert(m, e.face, e.slot); }
TVec3 EdgeVector(const CTriMesh_Descriptor& m, const TEdge& e) {
    return Vert(m, e.face, (e.slot + 1) % 3) - Vert(m, e.face, e.slot);
}

// Edge pair along c (in B's frame), intervals measured from the start of B's edge.
void EdgeIntervals(const CTriMesh_Descriptor& a, const CTriMesh_Descriptor& b, const TMat34& bToA, const TVec3& c,
                   const TVec3& refB, float& loA, float& hiA, float& loB, float& hiB) {
    // The axis and reference point are taken into A's frame instead of moving all of A's vertices
    // into B's. The poses are rigid, so both intervals come out on the same scale and from the
    // same zero. They are distances only if c has unit length; for a plain gap test any length
    // will do.
    Interval(a, bToA.TransformVector(c), bToA.TransformPoint(refB), loA, hiA);
    Interval(b, c, refB, loB, hiB);
}

// Of the mesh's edges parallel to `edge`, the one reaching furthest along
// `dir` (both in the mesh's frame).
TEdge SupportingEdge(const CTriMesh_Descriptor& m, TEdge edge, const TVec3& dir) {
    const TVec3 e = EdgeVector(m, edge);
    const float ee = Dot(e, e);
    // Parallel edges are compared by their midpoints, which keeps the choice independent of the
    // direction in which each edge happens to run.
    const TVec3 mid = EdgeStart(m, edge) + e * 0.5f;
    float best = Dot(dir, mid);
    convex::ForEachUniqueEdge(m, [&](unsigned f, unsigned k) {
        const TEdge other{f, k};
        const TVec3 o = EdgeVector(m, other);
        const TVec3 c = Cross(o, e);
        // The squared cross product is the product of both squared lengths and the squared sine,
        // so this skips edges more than about 0.001 radians off parallel, whatever their size.
        // Returning true carries on the walk.
        if (Dot(c, c) > 1e-6f * ee * Dot(o, o)) return true;
        const float reach = Dot(dir, EdgeStart(m, other) + o * 0.5f);
        // A strict comparison, so the edge passed in is kept unless another reaches further.
        if (reach > best) {
            best = reach;
            edge = other;
        }
        return true;
    });
    return edge;
}

}  // namespace

// Picks the face with the least depth, r minus the centre's height over the face plane. Returns
// true only if the centre is behind or on every plane. False has two meanings, told apart by
// depth: negative means that face's plane separates the sphere, otherwise the centre is merely
// outside the mesh.
bool ComputeMinDepthFaceLocalSphereVsConvexTriMesh(const TVec3& c, float r, const CTriMesh_Descriptor& mesh,
                                                   unsigned& face, float& depth) {
    const float limit = 2.0f * mesh.mOuterRadius;
    // Stays 0xFFFF when no face's depth comes below the limit, so the index must be checked before
    // use.
    unsigned best = 0xFFFF;
    float bestOutside = limit, bestInside = limit;
    bool inside = true;
    for (uint32_t i = 0; i < mesh.mNumFaces; ++i) {
        const float s = Dot(mesh.mFaces[i].mNormal, c) + mesh.mFaces[i].mD;
        const float d = r - s;
        if (d < 0.0f) {
            face = i;
            depth = d;
            return false;
        }
        // Once the centre is in front of one face, only such faces count, and the least depth is
        // then the greatest height. While it is inside, the least depth belongs to the nearest
        // plane: with r = 1 and heights -0.3 and -0.5 the depths are 1.3 and 1.5, and the first
        // face wins.
        if (s > 0.0f) {
            inside = false;
            if (d < bestOutside) {
                bestOutside = d;
                best = i;
            }
        } else if (inside && d < bestInside) {
            bestInside = d;
            best = i;
        }
    }
    face = best;
    depth = inside ? bestInside : bestOutside;
    return inside;
}

// The reported normal points from the mesh towards the sphere.
bool ContactSphereVsConvexTriMesh(const TVec3& centre, float r, const TMat34& pose, const CTriMesh_Descriptor& mesh,
                                  TContactManifold& m, TPairCache* cache) {
    const TVec3 c = InvTransform(pose, centre);
    // The remembered plane is in the mesh's frame, so movement of either body is already accounted
    // for by the fresh local centre.
    if (cache != nullptr && (cache->mFlags & 1) != 0) {
        if (Dot(cache->mPlaneNormal, c) + cache->mPlaneOffset > r) return false;
    }
    if (mesh.mNumFaces == 0) return false;
    unsigned face;
    float depth;
    const bool inside = ComputeMinDepthFaceLocalSphereVsConvexTriMesh(c, r, mesh, face, depth);
    if (depth < 0.0f && face < mesh.mNumFaces) {
        StorePlane(cache, mesh.mFaces[face].mNormal, mesh.mFaces[face].mD);
        return false;
    }
    if (face >= mesh.mNumFaces) return false;
    const TFaceData& f = mesh.mFaces[face];
    TVec3 n = f.mNormal;
    float offset = f.mD, s;
    // Undoes depth = r - s to recover the signed height: r = 1 and depth 1.3 give s = -0.3. The
    // face plane itself then serves as the contact plane.
    if (inside) {
        s = r - depth;
    } else {
        ETriangleFeature feature = eFace;
        const TVec3 v0 = Vert(mesh, face, 0), v1 = Vert(mesh, face, 1), v2 = Vert(mesh, face, 2);
        const TVec3 q = ClosestPoint2Triangle(c, v0, v1, v2, feature);
        if (feature == eFace) {
            s = Dot(n, c) + offset;
        } else {
            // The closest point is on the triangle's border, so the direction from it to the
            // centre replaces the face normal, and s becomes a true distance instead of a height
            // over the plane.
            const TVec3 delta = c - q;
            const float len = Length(delta);
            if (len > 1e-6f) {
                n = delta * (1.0f / len);
                s = len;
                // For an edge, the direction is perpendicular to that edge, so either end gives
                // the same plane offset. For a vertex it has to be that vertex.
                const TVec3 corner = (feature == eVertexA || feature == eEdgeAB || feature == eEdgeCA)
                                         ? (feature == eEdgeCA ? v2 : v0)
                                         : (feature == eVertexB || feature == eEdgeBC ? v1 : v2);
                offset = -Dot(n, corner);
            } else {
                // Too close to the boundary to give a direction: the face plane.
                s = Dot(n, c) + offset;
            }
        }
        if (!inside && r <= s) {
            // The chosen face is one the centre lies farthest in front of, not
            // necessarily the nearest: a sphere over a neighbouring triangle of
            // the same side would be missed. Measure the whole surface before
            // answering no contact; its nearest feature plane separates.
            float best = s * s;
            for (uint32_t i = 0; i < mesh.mNumFaces; ++i) {
                // Faces with the centre on or behind their plane are passed over, as the nearest
                // surface point of a convex mesh from outside also lies on a face turned towards
                // the centre.
                if (Dot(mesh.mFaces[i].mNormal, c) + mesh.mFaces[i].mD <= 0.0f) continue;
                const TVec3 q = ClosestPoint2Triangle(c, Vert(mesh, i, 0), Vert(mesh, i, 1), Vert(mesh, i, 2), feature);
                const TVec3 delta = c - q;
                const float d2 = Dot(delta, delta);
                // The lower bound avoids dividing by a vanishing length when the centre
                // practically lies on a triangle.
                if (d2 < best && d2 > 1e-12f) {
                    best = d2;
                    s = std::sqrt(d2);
                    n = delta * (1.0f / s);
                    offset = -Dot(n, q);
                }
            }
            if (r <= s) {
                StorePlane(cache, n, offset);
                return false;
            }
        }
    }
    // Stored on contact too, so that the next call can try this plane first once the sphere moves
    // off.
    StorePlane(cache, n, offset);
    const TVec3 world = pose.TransformVector(n);
    const float d = r - s;
    m.mNormal = world;
    m.mDepth = d;
    m.mNumPoints = 0;
    // The sphere's own point is the one deepest along -normal, and the second point is that one
    // moved back by the depth onto the contact plane. With r = 1 and s = 0.7, the depth is 0.3.
    const TVec3 onA = centre - world * r;
    m.AddPoint(onA, onA + world * d, world, d);
    return true;
}

bool ContactCapsuleVsConvexTriMesh(const TVec3&, const TVec3&, float, float, const TMat34&,
                                   const CTriMesh_Descriptor&, TContactManifold&, TPairCache*) {
    return false;
}

namespace {

// A box's 12 triangles over its 8 corners (corner i has x, y, z positive for
// bits 0, 1, 2), counter-clockwise from outside, two per face, with their
// neighbours across each edge: the box as a closed convex mesh.
struct TBoxTopology {
    // Holds only what does not depend on the box's size. The plane offsets are filled in for each
    // box by DescribeBox.
    TFaceData faces[12];
    // For each corner, the lowest-numbered triangle that uses it: face 0 for corner 0, face 2 for
    // corner 1.
    uint16_t firstFace[8];

    TBoxTopology() {
        static const uint16_t kTris[12][3] = {{0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}, {0, 1, 5}, {0, 5, 4},
                                              {2, 6, 7}, {2, 7, 3}, {0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}};
        for (unsigned f = 0; f < 12; ++f) {
            faces[f] = TFaceData();
            for (unsigned k = 0; k < 3; ++k) faces[f].mVertex[k] = kTris[f][k];
            // Relies on the order of the table: four triangles per axis, the negative side first.
            // Face 6 gives axis 1 and sign +1, and its corners 2, 6 and 7 all have the y bit set.
            // Reordering the table breaks this and the h[f / 4] lookups in DescribeBox.
            const unsigned axis = f / 4;
            const float sign = (f / 2) % 2 == 0 ? -1.0f : 1.0f;
            faces[f].mNormal = TVec3();
            faces[f].mNormal[axis] = sign;
            faces[f].mEdgeClasses = 0;
        }
        for (unsigned f = 0; f < 12; ++f) {
            for (unsigned k = 0; k < 3; ++k) {
                // With consistent winding, two triangles traverse their shared edge in opposite
                // directions, so the neighbour is the one holding to -> from. Face 0 ends with 6
                // -> 0 and face 1 starts with 0 -> 6, which makes them neighbours.
                const uint16_t from = kTris[f][k], to = kTris[f][(k + 1) % 3];
                faces[f].mNeighbour[k] = kNoIndex;
                for (unsigned g = 0; g < 12 && faces[f].mNeighbour[k] == kNoIndex; ++g) {
                    for (unsigned j = 0; j < 3; ++j) {
                        if (kTris[g][j] == to && kTris[g][(j + 1) % 3] == from) faces[f].mNeighbour[k] = uint16_t(g);
                    }
                }
            }
        }
        for (unsigned v = 0; v < 8; ++v) {
            firstFace[v] = kNoIndex;
            for (unsigned f = 0; f < 12 && firstFace[v] == kNoIndex; ++f) {
                for (unsigned k = 0; k < 3; ++k) {
                    if (kTris[f][k] == v) firstFace[v] = uint16_t(f);
                }
            }
        }
    }
};

// The box of half sizes h as a convex mesh in its own frame; points into
// the caller's arrays.
void DescribeBox(const TVec3& h, TVertexData (&vertices)[8], TFaceData (&faces)[12], float (&depths)[12],
                 CTriMesh_Descriptor& out) {
    // Built on the first call and shared afterwards. Each call copies the faces before setting
    // their offsets, so the shared table is never altered.
    static const TBoxTopology topology;
    for (unsigned v = 0; v < 8; ++v) {
        vertices[v] = TVertexData();
        vertices[v].mFirstFace = topology.firstFace[v];
        vertices[v].mEdgeClasses = 0;
        vertices[v].mPos = TVec3((v & 1u) != 0 ? h.x : -h.x, (v & 2u) != 0 ? h.y : -h.y, (v & 4u) != 0 ? h.z : -h.z);
    }
    for (unsigned f = 0; f < 12; ++f) {
        faces[f] = topology.faces[f];
        // Normals point outwards, so both sides of an axis have the offset -h. For h.x = 0.5 the
        // planes are x - 0.5 = 0 and -x - 0.5 = 0, and the depth behind each is 1.
        faces[f].mD = -h[f / 4];
        depths[f] = 2.0f * h[f / 4];  // the box's extent behind the face
    }
    out.mNumVertices = 8;
    out.mNumFaces = 12;
    out.mVertices = vertices;
    out.mFaces = faces;
    out.mFaceDepths = depths;
    out.mAabbMin = -h;
    out.mAabbMax = h;
    out.mIsClosed = out.mIsConnected = out.mIsConvex = true;
    out.mVolume = 8.0f * h.x * h.y * h.z;
    out.mOuterRadius = Length(h);
    out.mInnerRadius = std::min(h.x, std::min(h.y, h.z));
}

}  // namespace

bool ContactBoxVsConvexTriMesh(const TMat34& box, const TVec3& h, const TMat34& pose, const CTriMesh_Descriptor& mesh,
                               TContactManifold& m, TPairCache* cache) {
    // The descriptor only points at these arrays, so they must live until the mesh test returns.
    // The box's face numbering is the same on every call, which keeps features cached from an
    // earlier call meaningful.
    TVertexData vertices[8];
    TFaceData faces[12];
    float depths[12];
    CTriMesh_Descriptor described;
    DescribeBox(h, vertices, faces, depths, described);
    return ContactConvexTriMeshVsConvexTriMesh(box, described, pose, mesh, m, cache);
}

bool ContactConvexTriMeshVsGlobalSubMesh(const TMat34&, const CTriMesh_Descriptor&, const CTriMesh_Descriptor&,
                                         const TVec3&, const uint16_t*, unsigned, TContactManifold&, TPairCache*) {
    return false;
}

// The solid side is where Dot(n, x) + d is negative. Contact needs a vertex strictly below the
// plane; one exactly on it does not count. n must have unit length for the depths to be distances.
bool ContactConvexTriMeshVsHalfspace(const TMat34& pose, const CTriMesh_Descriptor& mesh, const TVec3& n, float d,
                                     TContactManifold& m, TPairCache*) {
    const TVec3 nl = InvRotate(pose, n);
    // Moves the plane into the mesh's frame so that vertices need no transform. With n along y, d
    // = 0 and the mesh raised by 2, the local offset is 2, and a vertex at y = -2.1 has height
    // -0.1.
    const float dl = d + Dot(n, pose.GetTranslation());
    int deepest = -1;
    float least = 0.0f;
    for (uint32_t v = 0; v < mesh.mNumVertices; ++v) {
        const float s = Dot(nl, mesh.VertexPos(v)) + dl;
        if (s < 0.0f && (deepest < 0 || s < least)) {
            deepest = int(v);
            least = s;
        }
    }
    if (deepest < 0) return false;
    m.mNumPoints = 0;
    auto add = [&](const TVec3& local, float s) {
        const TVec3 onA = pose.TransformPoint(local);
        m.AddPoint(onA, onA + n * (-s), n, -s);
    };
    add(mesh.VertexPos(unsigned(deepest)), least);
    // Adds the sunken neighbours of the deepest vertex, which gives a resting edge or face more
    // than one support point. Each face around the vertex contributes just its next corner, so a
    // neighbour is not added twice. The walk ends once ten points are held.
    convex::WalkRing(mesh, unsigned(deepest), [&](unsigned face, unsigned corner) {
        if (m.mNumPoints > 9) return false;
        const TVec3& v = Vert(mesh, face, (corner + 1) % 3);
        const float s = Dot(nl, v) + dl;
        if (s < 0.0f) add(v, s);
        return true;
    });
    m.AverageHeader();
    return true;
}

// Treats the plane as two-sided by making the side opposite the centre of mass solid. The contact
// normal therefore points to the side the centre of mass is on, and a centre exactly on the plane
// counts as in front.
bool ContactConvexTriMeshVsPlane(const TMat34& pose, const CTriMesh_Descriptor& mesh, const TVec3& n, float d,
                                 TContactManifold& m, TPairCache* cache) {
    const TVec3 com = pose.TransformPoint(mesh.mCenterOfMass);
    if (Dot(n, com) + d >= 0.0f) return ContactConvexTriMeshVsHalfspace(pose, mesh, n, d, m, cache);
    return ContactConvexTriMeshVsHalfspace(pose, mesh, -n, -d, m, cache);
}

// Finds the part of o + u * t that lies on the negative side of the plane. An empty result is
// tStart = 0 with tEnd = -1, so callers must compare the two. For example, starting at height 2
// with slope -1 and tmax = 5 gives the range 2 to 5.
void ClipRayVsHalfspace(const TVec3& o, const TVec3& u, float tmax, const TVec3& n, float d, float& tStart,
                        float& tEnd) {
    const float e = Dot(n, u), s = Dot(n, o) + d;
    tStart = 0.0f;
    tEnd = -1.0f;
    if (std::fabs(e) <= 1e-6f) {
        if (s < 0.0f) tEnd = tmax;
        return;
    }
    const float t = -s / e;
    if (s < 0.0f) {
        tEnd = t < 0.0f ? tmax : t;
    } else if (!(t < 0.0f || t > tmax)) {
        tStart = t;
        tEnd = tmax;
    }
}

// Clips the edges of triangle a to the region below the plane (n, d) and within the sides of
// triangle b extended along n. b must wind counter-clockwise about n, or the side planes face
// inwards. Up to two points are written per edge, so out needs room for six.
unsigned ClipTriangleAgainstTriangleInfiniteNegativePrism(const TVec3* a, const TVec3* b, const TVec3& n, float d,
                                                          TVec3* out) {
    TVec3 planeN[4];
    float planeD[4];
    planeN[0] = n;
    planeD[0] = d;
    for (unsigned j = 0; j < 3; ++j) {
        // The side normals are not unit length. That is harmless to the crossing parameter, where
        // the length cancels out in -s / den.
        planeN[j + 1] = Cross(b[(j + 1) % 3] - b[j], n);
        planeD[j + 1] = -Dot(planeN[j + 1], b[j]);
    }
    unsigned count = 0;
    for (unsigned i = 0; i < 3; ++i) {
        const TVec3 p = a[i], dir = a[(i + 1) % 3] - a[i];
        float t0 = 0.0f, t1 = 1.0f;
        bool keep = true;
        for (unsigned k = 0; k < 4 && keep; ++k) {
            const float den = Dot(planeN[k], dir), s = Dot(planeN[k], p) + planeD[k];
            if (std::fabs(den) <= 1e-6f) {
                keep = s <= 0.0f;
                continue;
            }
            const float t = -s / den;
            // Moving towards the positive side leaves the region and lowers the end; moving the
            // other way enters it and raises the start. The edge is dropped as soon as the start
            // passes the end.
            if (den > 0.0f) {
                t1 = std::min(t1, t);
            } else {
                t0 = std::max(t0, t);
            }
            keep = t0 <= t1;
        }
        if (!keep) continue;
        out[count++] = p + dir * t0;
        // An unclipped end is the next edge's start, which that edge writes itself. Writing it
        // here as well would duplicate the corner.
        if (t1 != 1.0f) out[count++] = p + dir * t1;
    }
    return count;
}

// Builds the manifold for a reference face against the incident mesh. The first point of each
// contact is on the incident mesh, and the normal points from the reference towards it, so a
// caller whose first body is the reference has to mirror the result. Leaves zero points if no
// incident vertex is behind the face plane.
void ContactFaceVsCTM(const TMat34& refPose, const CTriMesh_Descriptor& ref, unsigned refFace, const TMat34& incPose,
                      const CTriMesh_Descriptor& inc, const TMat34& refToInc, const TMat34& incToRef,
                      TContactManifold& m) {
    m.mNumPoints = 0;
    const TVec3 n = ref.mFaces[refFace].mNormal;
    const float d = ref.mFaces[refFace].mD;
    const TVec3 worldN = refPose.TransformVector(n);
    const TVec3 nI = refToInc.TransformVector(n);
    // n * (-d) is a point on the face plane, given a unit normal. Carrying it across yields the
    // plane offset in the incident frame, where all vertices can be tested untransformed.
    const TVec3 pI = refToInc.TransformPoint(n * (-d));
    const float dI = -Dot(nI, pI);
    int deepest = -1;
    float least = 0.0f;
    for (uint32_t v = 0; v < inc.mNumVertices; ++v) {
        const float s = Dot(nI, inc.VertexPos(v)) + dI;
        if (s < 0.0f && (deepest < 0 || s < least)) {
            deepest = int(v);
            least = s;
        }
    }
    if (deepest < 0) return;
    const TVec3 vd = inc.VertexPos(unsigned(deepest));
    int faceMin = -1, cornerMin = 0;
    float faceDot = 0.0f, edgeDot = 1.0f;
    TVec3 edgeEnd;
    bool haveEdge = false;
    // Around the deepest vertex, looks for the face most opposed to the reference normal and for
    // the edge most nearly parallel to the reference plane.
    convex::WalkRing(inc, unsigned(deepest), [&](unsigned face, unsigned corner) {
        const float fd = Dot(nI, inc.mFaces[face].mNormal);
        if (fd < 0.0f && fd < faceDot) {
            faceDot = fd;
            faceMin = int(face);
            cornerMin = int(corner);
        }
        const TVec3 other = Vert(inc, face, (corner + 1) % 3);
        const TVec3 dir = Normalize(other - vd);
        const float ed = std::fabs(Dot(nI, dir));
        if (ed < edgeDot) {
            edgeDot = ed;
            edgeEnd = other;
            haveEdge = true;
        }
        return true;
    });
    TVec3 list[3];
    unsigned listSize = 1;
    list[0] = vd;
    // Compares squared cosines of the tilt from the reference plane. A cube resting on an edge at
    // 45 degrees has faceDot near -0.71 and edgeDot 0, so about 0.5 against 1 picks the edge. When
    // a face lies flat both measures are 1, and sEpsilonDirection settles the tie.
    const float e = sEpsilonDirection - faceDot;
    if (haveEdge && (faceMin < 0 || e * e < 1.0f - edgeDot * edgeDot)) {
        list[listSize++] = edgeEnd;
    } else if (faceMin >= 0) {
        const TVec3 c0 = Vert(inc, unsigned(faceMin), 0), c1 = Vert(inc, unsigned(faceMin), 1),
                    c2 = Vert(inc, unsigned(faceMin), 2);
        // The deepest vertex is already first in the list, so only the face's other two corners
        // are added.
        if (cornerMin == 1) {
            list[1] = c0;
            list[2] = c2;
        } else if (cornerMin == 2) {
            list[1] = c1;
            list[2] = c0;
        } else {
            list[1] = c1;
            list[2] = c2;
        }
        listSize = 3;
    }
    const float firstDepth = -least;
    {
        const TVec3 onA = incPose.TransformPoint(vd);
        m.AddPoint(onA, onA + worldN * firstDepth, worldN, firstDepth);
    }
    for (unsigned i = 1; i < listSize; ++i) {
        const TVec3 vR = incToRef.TransformPoint(list[i]);
        const float delta = -(Dot(n, vR) + d);
        // An extra point must be nearly as deep as the first, within 1% of the incident outer
        // radius, and inside the reference mesh. With radius 1 and a first depth of 0.05, it must
        // lie more than 0.04 behind the plane.
        if (delta > firstDepth - 0.01f * inc.mOuterRadius && ref.IsPointInside_Convex(vR)) {
            const float depth = ref.ComputeInternalPointDepth_Convex(vR, n);
            const TVec3 onA = incPose.TransformPoint(list[i]);
            m.AddPoint(onA, onA + worldN * depth, worldN, depth);
        }
    }
    // Also tests the reference face's corners against the incident mesh. This supplies support
    // when a small face sits on a large one, whose own corners fall outside the reference. Here
    // the known point is on the reference, so the other is found by stepping back along the
    // normal.
    for (unsigned k = 0; k < 3; ++k) {
        const TVec3 w = Vert(ref, refFace, k);
        const TVec3 wI = refToInc.TransformPoint(w);
        if (inc.IsPointInside_Convex(wI)) {
            const float depth = inc.ComputeInternalPointDepth_Convex(wI, -nI);
            const TVec3 onB = refPose.TransformPoint(w);
            m.AddPoint(onB - worldN * depth, onB, worldN, depth);
        }
    }
    m.AverageHeader();
}

// Separating axis test over the faces of A, the faces of B, then edge pairs, stopping at the first
// gap. The contact normal points from B towards A in both the edge and face cases. A contact
// leaves the cache as it was.
bool ContactConvexTriMeshVsConvexTriMesh(const TMat34& poseA, const CTriMesh_Descriptor& a, const TMat34& poseB,
                                         const CTriMesh_Descriptor& b, TContactManifold& m, TPairCache* cache) {
    if (a.mNumFaces == 0 || b.mNumFaces == 0) return false;
    TMat34 aToB, bToA;
    Mul_InvMat3x4_Mat3x4(aToB, poseB, poseA);
    Mul_InvMat3x4_Mat3x4(bToA, poseA, poseB);
    const float limit = 2.0f * std::max(a.mOuterRadius, b.mOuterRadius);
    float pen;
    // Only a gap on the remembered axis gives an early answer; otherwise the full search runs.
    if (cache != nullptr && (cache->mFlags & 2) != 0) {
        const int32_t fa = cache->mFeatureA, fb = cache->mFeatureB;
        bool separates = false;
        if (fa != -1 && fb != -1) {
            const TEdge ea{unsigned(fa) >> 16, unsigned(fa) & 0xFFFFu}, eb{unsigned(fb) >> 16, unsigned(fb) & 0xFFFFu};
            // The indices may be left over from other meshes, so they are checked before being
            // used to read faces.
            if (ea.face < a.mNumFaces && eb.face < b.mNumFaces && ea.slot < 3 && eb.slot < 3) {
                const TVec3 c = Cross(aToB.TransformVector(EdgeVector(a, ea)), EdgeVector(b, eb));
                float loA, hiA, loB, hiB;
                EdgeIntervals(a, b, bToA, c, EdgeStart(b, eb), loA, hiA, loB, hiB);
                // The axis is not normalised here, as only the order of the interval ends matters.
                separates = loA > hiA || loB > hiB || loA > hiB || hiA < loB;
            }
        } else if (fa != -1) {
            separates = unsigned(fa) < a.mNumFaces && FaceAxisSeparates(a, unsigned(fa), b, aToB, pen);
        } else if (fb != -1) {
            separates = unsigned(fb) < b.mNumFaces && FaceAxisSeparates(b, unsigned(fb), a, bToA, pen);
        }
        if (separates) return false;
    }
    float bestA = limit, bestB = limit, bestEdge = limit;
    unsigned faceA = 0, faceB = 0;
    for (uint32_t f = 0; f < a.mNumFaces; ++f) {
        if (FaceAxisSeparates(a, f, b, aToB, pen)) {
            StoreFeatures(cache, int32_t(f), -1);
            return false;
        }
        // Face penetrations and edge overlaps are tracked separately, because the winner decides
        // how the manifold is built.
        if (pen < bestA) {
            bestA = pen;
            faceA = f;
        }
    }
    for (uint32_t f = 0; f < b.mNumFaces; ++f) {
        if (FaceAxisSeparates(b, f, a, bToA, pen)) {
            StoreFeatures(cache, -1, int32_t(f));
            return false;
        }
        if (pen < bestB) {
            bestB = pen;
            faceB = f;
        }
    }
    TEdge edgeA{0, 0}, edgeB{0, 0};
    bool separated = false;
    convex::ForEachUniqueEdge(a, [&](unsigned fa, unsigned ka) {
        const TEdge ea{fa, ka};
        const TVec3 eA = aToB.TransformVector(EdgeVector(a, ea));
        return convex::ForEachUniqueEdge(b, [&](unsigned fb, unsigned kb) {
            const TEdge eb{fb, kb};
            TVec3 c = Cross(eA, EdgeVector(b, eb));
            const float len2 = Dot(c, c);
            // Nearly parallel edges give no reliable axis. The cross product also scales with the
            // edge lengths; for two unit edges the cut is at a sine of 0.1, about 5.7 degrees.
            if (len2 <= 0.01f) return true;
            // Unit length makes the overlap a distance that can be compared with the face
            // penetrations.
            c = c * (1.0f / std::sqrt(len2));
            float loA, hiA, loB, hiB;
            EdgeIntervals(a, b, bToA, c, EdgeStart(b, eb), loA, hiA, loB, hiB);
            // The shorter push out of overlap in either direction. A over 0 to 2 and B over 1.8 to
            // 4 give min(0.2, 4) = 0.2. A negative value is a gap.
            const float overlap = std::min(hiA - loB, hiB - loA);
            if (overlap < 0.0f) {
                // The slot is at most 2, so a packed edge can never equal -1, the marker for an
                // absent feature.
                StoreFeatures(cache, int32_t(fa * 65536u + ka), int32_t(fb * 65536u + kb));
                separated = true;
                // Ends the inner walk, whose result is in turn the outer callback's answer, so
                // both walks stop.
                return false;
            }
            if (overlap < bestEdge) {
                bestEdge = overlap;
                edgeA = ea;
                edgeB = eb;
            }
            return true;
        });
    });
    if (separated) return false;
    const float faceBest = bestA < bestB ? bestA : bestB;
    // Ties go to the faces, which can give several contact points where an edge pair gives one.
    // Since faceBest never exceeds the limit, getting here means that some edge pair was recorded
    // and the axis can be rebuilt from it.
    if (faceBest > bestEdge) {
        // The axis points from B towards A: A's interval lies on its low side
        // when A's top end overlaps B's bottom end the least.
        TVec3 axis = Normalize(Cross(aToB.TransformVector(EdgeVector(a, edgeA)), EdgeVector(b, edgeB)));
        float loA, hiA, loB, hiB;
        EdgeIntervals(a, b, bToA, axis, EdgeStart(b, edgeB), loA, hiA, loB, hiB);
        if (hiA - loB < hiB - loA) axis = -axis;
        // Parallel edges share the axis: the pair that meets is A's edge
        // deepest along -axis and B's deepest along +axis.
        edgeA = SupportingEdge(a, edgeA, bToA.TransformVector(-axis));
        edgeB = SupportingEdge(b, edgeB, axis);
        const TVec3 p0 = poseA.TransformPoint(EdgeStart(a, edgeA)), d1 = poseA.TransformVector(EdgeVector(a, edgeA));
        const TVec3 q0 = poseB.TransformPoint(EdgeStart(b, edgeB)), d2 = poseB.TransformVector(EdgeVector(b, edgeB));
        float s, t;
        ClosestPointsSegment2Segment(p0, d1, q0, d2, s, t);
        const TVec3 onA = p0 + d1 * s, onB = q0 + d2 * t;
        const TVec3 n = poseB.TransformVector(axis);
        m.mNormal = n;
        m.mDepth = bestEdge;
        m.mNumPoints = 0;
        // The depth is the overlap along the axis, not the distance between the two closest
        // points.
        m.AddPoint(onA, onB, n, bestEdge);
        return true;
    }
    // The reference is the mesh whose face has the smaller penetration, B on a tie. With A as
    // reference the points come out with B first, so Mirror restores the A, B order and the
    // normal's direction.
    if (bestA < bestB) {
        ContactFaceVsCTM(poseA, a, faceA, poseB, b, aToB, bToA, m);
        m.Mirror();
    } else {
        ContactFaceVsCTM(poseB, b, faceB, poseA, a, bToA, aToB, m);
    }
    // A touching face axis finds no vertex behind its plane: no contact.
    return m.mNumPoints > 0;
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
