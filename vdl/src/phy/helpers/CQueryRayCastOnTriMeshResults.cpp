/*
 * Walks a ray along the surface of a triangle mesh, one face at a time, and reports each piece as
 * a current and a next feature, where a feature is a point on a face, edge or vertex. Init finds
 * the starting face with a downward ray or resumes from an earlier report; First computes the
 * first piece, and Next or Reflect continue. ComputeNextPOTF works out mNext from mCurrent
 * according to the feature type, and Advance then makes mNext current. Materials decide which
 * faces may be entered. At an open edge or a blocked face the walk ends, unless the flags ask for
 * a bounce.
 */
#include "phy/helpers/CQueryRayCastOnTriMeshResults.h"

#include <algorithm>
#include <cmath>

#include "phy/CMaterialManager.h"
#include "phy/col/TriTreeQuery.h"
#include "phy/phyAPI.h"
#include "phy/res/CTriMesh_Descriptor.h"

namespace vdl {
namespace phy {

namespace {

using TVec = GVec3<float>;
using EType = TPointOnTriangleFeature::EFeatureType;

// Repeated nudges along an edge give up after this many face steps.
constexpr int kMaxNudges = 64;

}  // namespace

void CQueryRayCastOnTriMeshResults::TInternalPOTF::To(TPointOnTriangleFeature& out) const {
    out.mType = mType;
    out.mFace = mFace;
    out.mIndex = mIndex;
    out.mPoint = mPoint;
    out.mDirection = mDirection;
    out.mDistance = mDistance;
}

void CQueryRayCastOnTriMeshResults::TInternalPOTF::From(const TPointOnTriangleFeature& in) {
    mType = in.mType;
    mFace = in.mFace;
    mIndex = in.mIndex;
    mPoint = in.mPoint;
    mDirection = in.mDirection;
    mDistance = in.mDistance;
}

bool CQueryRayCastOnTriMeshResults::Walkable(unsigned face) const {
    phy::CMaterialManager* manager = phyAPI::GetMaterialManager().IsNull() ? nullptr : gPhy_MtlManager;
    // Without a material manager or material tables every face can be walked on.
    if (manager == nullptr || mMesh->mMaterials == nullptr || mMesh->mFaceMaterials == nullptr) return true;
    const unsigned local = mMesh->mFaceMaterials[face];
    // An index outside the mesh's table or the manager's range blocks the face. Otherwise bit 0 of
    // the material flags decides: 3 is walkable, 2 is not.
    if (local >= mMesh->GetNumMaterials()) return false;
    const int id = int(mMesh->mMaterials[local]);
    if (id < 0 || id >= manager->GetNumMaterials()) return false;
    return (phyAPI::GetMaterialManager().GetMaterial(id).GetFlags() & 1) != 0;
}

TVec CQueryRayCastOnTriMeshResults::Corner(unsigned face, unsigned k) const {
    // The wrap lets callers ask for k + 1 as the end of edge k: edge 2 runs from corner 2 to
    // corner 0.
    return mMesh->VertexPos(mMesh->mFaces[face].mVertex[k % 3]);
}

TVec CQueryRayCastOnTriMeshResults::InwardNormal(unsigned face, unsigned k) const {
    // Lies in the face plane, at right angles to edge k, and points inside if the corners run
    // counterclockwise around the face normal. For (0,0), (1,0), (0,1) with normal +z, edge 0
    // gives +y. A positive distance along it therefore means inside.
    return Normalize(Cross(mMesh->mFaces[face].mNormal, Corner(face, k + 1) - Corner(face, k)));
}

TVec CQueryRayCastOnTriMeshResults::KeepInside(unsigned face, TVec p) const {
    for (unsigned k = 0; k < 3; ++k) {
        const TVec m = InwardNormal(face, k);
        const float dist = Dot(m, p - Corner(face, k));
        // A point clearly outside an edge is moved onto its line: -0.5 is pushed by 0.5. One on
        // the line, or within 0.0001 outside it, is pushed inwards by 0.0001, so rounding does not
        // leave it on the wrong side.
        if (dist <= 0.0f) p += m * (dist < -0.0001f ? -dist : 0.0001f);
    }
    return p;
}

void CQueryRayCastOnTriMeshResults::Init(const CTriMesh_Descriptor* mesh, int flags, const TVec& start,
                                         const TVec& dir, float length, const phyRayOnTriMeshHitReport* previous) {
    mMesh = mesh;
    mFlags = flags;
    mStart = start;
    mDirection = dir;
    mLength = length;
    mNext = TInternalPOTF();
    mCurrent = TInternalPOTF();
    mStats = TStats();
    if (previous != nullptr) {
        // Resumes at the next feature of the earlier report with a new direction, and the length
        // is counted from zero again.
        mCurrent.From(previous->mNext);
        mCurrent.mDirection = dir;
        mCurrent.mDistance = 0.0f;
        // A face index that does not fit this mesh ends the walk before it starts, as First
        // returns false for eNone.
        if (mCurrent.mFace >= mesh->mNumFaces) mCurrent.mType = TPointOnTriangleFeature::eNone;
        return;
    }
    if (mesh == nullptr || mesh->mNumFaces == 0) return;
    const float minZ = mesh->mAabbMin.z, maxZ = mesh->mAabbMax.z;
    // Just long enough to reach the bottom of the mesh's box from the upper half or above. With z
    // from 0 to 10 and a start at 25 it is 5 + 20 = 25.
    const float h = (maxZ - minZ) * 0.5f + std::fabs(start.z - (minZ + maxZ) * 0.5f);
    col::Ray3f ray;
    ray.mOrigin = start;
    ray.mDirection = TVec(0.0f, 0.0f, -1.0f);
    ray.mMin = 0.0f;
    ray.mMax = h;
    float t;
    const int hit = col::HitRay(mesh->mTree, ray, -1, t);
    if (hit < 0) return;
    unsigned face = unsigned(hit);
    if (!Walkable(face)) {
        const TVec p = start + dir * t;
        const TVec extent = mesh->mAabbMax - mesh->mAabbMin;
        float best = std::max(std::max(extent.x, extent.y), extent.z);
        unsigned candidate = face;
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned n = mesh->mFaces[face].mNeighbour[k];
            // Only walkable neighbours of the blocked face compete, and the smallest distance to
            // the shared edge wins: 0.2 beats 0.7. If there is none, the walk starts on the face
            // that was hit.
            if (n >= mesh->mNumFaces || !Walkable(n)) continue;
            const float dist = Dot(InwardNormal(face, k), p - Corner(face, k));
            if (dist < best) {
                best = dist;
                candidate = n;
            }
        }
        face = candidate;
    }
    mCurrent.mType = TPointOnTriangleFeature::eFace;
    mCurrent.mFace = face;
    mCurrent.mIndex = 0;
    // The walk starts where the downward ray met the surface. The face step
    // projects its start along the face normal, which from the raw start
    // point (possibly far above a tilted face) would shift it sideways by
    // height x tilt, even past the face's far edge.
    mCurrent.mPoint = start + ray.mDirection * t;
    mCurrent.mDirection = dir;
    mCurrent.mDistance = 0.0f;
}

void CQueryRayCastOnTriMeshResults::Report(phyRayOnTriMeshHitReport& report) const {
    mCurrent.To(report.mCurrent);
    mNext.To(report.mNext);
}

bool CQueryRayCastOnTriMeshResults::First(phyRayOnTriMeshHitReport& report) {
    if (mCurrent.mType == TPointOnTriangleFeature::eNone) return false;
    // The step result is not passed on: First succeeds as soon as there is a start, and the
    // reported next feature shows whether the walk can go on.
    ComputeNextPOTF();
    Report(report);
    return true;
}

bool CQueryRayCastOnTriMeshResults::Advance(phyRayOnTriMeshHitReport& report) {
    // At the end of the walk the report is left untouched.
    if (mNext.mType == TPointOnTriangleFeature::eNone || mNext.mDistance >= mLength) return false;
    mCurrent = mNext;
    const int step = ComputeNextPOTF();
    bool result = false;
    if (step == eStepOk) {
        result = true;
    } else if ((step == eStepOpen && (mFlags & eBounceOpenEdges) != 0) ||
               (step == eStepBlocked && (mFlags & eBounceBlockedFaces) != 0)) {
        // Works on mCurrent, which the edge and vertex steps leave as an edge feature when they
        // stop at an open or blocked edge. The bounce is counted even if the step after it fails.
        if (ComputeReflectedPOTF(mCurrent)) {
            ++mStats.mBounces;
            result = ComputeNextPOTF() == eStepOk;
        }
    }
    // Also filled in when the result is false, so the caller can see where the walk stopped.
    Report(report);
    return result;
}

bool CQueryRayCastOnTriMeshResults::Next(phyRayOnTriMeshHitReport& report) { return Advance(report); }

bool CQueryRayCastOnTriMeshResults::Reflect(phyRayOnTriMeshHitReport& report) {
    // Mirrors the coming edge before stepping, whatever the bounce flags say. If no direction is
    // left after that, the walk does not advance. For a next feature that is not an edge this is
    // the same as Next.
    if (mNext.mType == TPointOnTriangleFeature::eEdge && !ComputeReflectedPOTF(mNext)) {
        Report(report);
        return false;
    }
    return Advance(report);
}

int CQueryRayCastOnTriMeshResults::ComputeNextPOTF() {
    ++mStats.mSteps;
    switch (mCurrent.mType) {
        case TPointOnTriangleFeature::eFace:
            return ComputeNextPOTF_Face();
        case TPointOnTriangleFeature::eEdge:
            return ComputeNextPOTF_Edge();
        case TPointOnTriangleFeature::eVertex:
            return ComputeNextPOTF_Vertex();
        default:
            mNext = TInternalPOTF();
            return eStepOpen;
    }
}

// Returns true if the piece from p to q ends within the face. Otherwise mNext becomes the edge or
// vertex where it leaves, and travel is the distance to it along the surface.
bool CQueryRayCastOnTriMeshResults::TestRayOnFace(const TVec& p, const TVec& q, unsigned face, float& travel) {
    const TVec n = mMesh->mFaces[face].mNormal;
    const float d = mMesh->mFaces[face].mD;
    const TVec pp = p - n * (Dot(n, p) + d), qp = q - n * (Dot(n, q) + d);
    // The report's current point thus lies on the plane of the face.
    mCurrent.mPoint = pp;
    mNext.mFace = face;
    const TVec span = qp - pp;
    // Less than 0.05 of movement is left in the plane, as when the direction is nearly
    // perpendicular to the face. The walk ends here rather than normalizing a tiny vector.
    if (Dot(span, span) < 0.0025f) {
        mNext.mType = TPointOnTriangleFeature::eFace;
        mNext.mPoint = pp;
        mNext.mDirection = TVec();
        travel = 0.0f;
        return true;
    }
    const TVec u = Normalize(span);
    unsigned edges[3];
    float travels[3];
    unsigned count = 0;
    for (unsigned k = 0; k < 3; ++k) {
        const TVec m = InwardNormal(face, k), v = Corner(face, k);
        // s and e are the distances of start and end inside the edge, and r is the change of that
        // distance per unit travelled. With s = 2, e = -1 and r = -0.5 the edge is crossed after t
        // = 4. A t of -1 means not crossed.
        const float s = Dot(m, pp - v), e = Dot(m, qp - v), r = Dot(m, u);
        float t = -1.0f;
        if (r < -0.001f) {
            if (std::fabs(s) < 0.0001f) {
                t = 0.0f;
            } else if (e < 0.0f) {
                t = -s / r;
            }
        } else if (r < 0.0f) {
            // Almost parallel to the edge, where dividing by r would be unreliable. It counts as a
            // crossing only when the start is already on the edge and the end is outside.
            if (s < 0.0001f && e < 0.0f) t = 0.0f;
        }
        if (t >= 0.0f) {
            edges[count] = k;
            travels[count++] = t;
        }
    }
    mNext.mDirection = u;
    if (count == 0 || count == 3) {
        // Ends inside (three crossings only on a degenerate face).
        mNext.mType = TPointOnTriangleFeature::eFace;
        mNext.mPoint = qp;
        // ComputeNextPOTF_Face does not use travel when the result is true; it sets the distance
        // to the full length.
        travel = 1.0f;
        return true;
    }
    unsigned edge;
    float t;
    bool vertex = false;
    unsigned vertexIndex = 0;
    if (count == 1) {
        edge = edges[0];
        t = travels[0];
        const TVec a = Corner(face, edge), b = Corner(face, edge + 1);
        const TVec da = pp - a, db = pp - b;
        const bool nearA = Dot(da, da) < Dot(db, db);
        const float nearest = nearA ? Dot(da, da) : Dot(db, db);
        if (nearest < 0.0025f) {
            vertex = true;
            vertexIndex = nearA ? edge : (edge + 1) % 3;
        }
    } else if (std::fabs(travels[0] - travels[1]) > 0.05f) {
        // The nearer crossing is the real exit; the other one lies on the extension of its edge,
        // beyond the face.
        const unsigned pick = travels[0] < travels[1] ? 0u : 1u;
        edge = edges[pick];
        t = travels[pick];
    } else {
        t = std::min(travels[0], travels[1]);
        edge = edges[0];
        vertex = true;
        const unsigned a = edges[0], b = edges[1];
        // Crossings within 0.05 of each other mean the corner shared by both edges. Edges are
        // collected in ascending order, so the cases are 0 and 1 for corner 1, 0 and 2 for corner
        // 0, and 1 and 2 for corner 2.
        vertexIndex = (a == 0 && b == 1) ? 1u : ((a == 0 && b == 2) ? 0u : 2u);
    }
    mNext.mType = vertex ? TPointOnTriangleFeature::eVertex : TPointOnTriangleFeature::eEdge;
    mNext.mIndex = vertex ? vertexIndex : edge;
    mNext.mPoint = pp + u * t;
    travel = t;
    return false;
}

int CQueryRayCastOnTriMeshResults::ComputeNextPOTF_Face() {
    const unsigned face = mCurrent.mFace;
    const TVec p = KeepInside(face, mCurrent.mPoint);
    // Aims for the length that remains: with 10 in total and 4 already travelled, the target is 6
    // away.
    const TVec target = p + mCurrent.mDirection * (mLength - mCurrent.mDistance);
    mNext = TInternalPOTF();
    float travel = 0.0f;
    if (TestRayOnFace(p, target, face, travel)) {
        mNext.mDistance = mLength;
    } else {
        // Keeps the exit point from ending up slightly outside the face through rounding.
        mNext.mPoint = KeepInside(face, mNext.mPoint);
        mNext.mDistance = mCurrent.mDistance + travel;
    }
    return eStepOk;
}

int CQueryRayCastOnTriMeshResults::ComputeNextPOTF_Edge() {
    const unsigned face = mCurrent.mFace, k = mCurrent.mIndex % 3;
    const TVec m = InwardNormal(face, k);
    TVec dir = mCurrent.mDirection;
    const float r = Dot(m, dir);
    // Running along the edge, the walk stays in the current face. The part across the edge is
    // removed and, if rounding still points outwards, the direction is tilted slightly inwards.
    if (std::fabs(r) <= 0.001f) {
        dir = Normalize(dir - m * r);
        if (Dot(m, dir) < 0.0f) dir += m * 0.0001f;
        mCurrent.mType = TPointOnTriangleFeature::eFace;
        mCurrent.mDirection = dir;
        int result = ComputeNextPOTF_Face();
        // If the step ends on the same edge again, the direction is turned in by another 0.0001
        // and the step repeated, up to kMaxNudges times.
        for (int nudge = 0; nudge < kMaxNudges && mNext.mType == TPointOnTriangleFeature::eEdge && mNext.mIndex == k;
             ++nudge) {
            mCurrent.mDirection += m * 0.0001f;
            result = ComputeNextPOTF_Face();
        }
        return result;
    }
    const unsigned neighbour = mMesh->mFaces[face].mNeighbour[k];
    // A neighbour index outside the mesh marks an open edge. mCurrent keeps its edge type, which
    // Advance needs for a bounce.
    if (neighbour >= mMesh->mNumFaces) {
        mNext = TInternalPOTF();
        return eStepOpen;
    }
    if (!Walkable(neighbour)) {
        mNext = TInternalPOTF();
        return eStepBlocked;
    }
    const TVec n = mMesh->mFaces[face].mNormal;
    // The double cross product removes the part of dir along the face normal.
    const TVec projected = Normalize(Cross(n, Cross(dir, n)));
    // Goes back to the direction of the query while the two still agree, so bends from tilted
    // faces do not add up. Once the walk has been turned against it, for instance from +x to -x,
    // the projected direction is kept.
    mCurrent.mDirection = Dot(projected, mDirection) > 0.0f ? mDirection : projected;
    mCurrent.mType = TPointOnTriangleFeature::eFace;
    mCurrent.mFace = neighbour;
    return ComputeNextPOTF_Face();
}

int CQueryRayCastOnTriMeshResults::ComputeNextPOTF_Vertex() {
    const unsigned start = mCurrent.mFace, j = mCurrent.mIndex % 3;
    const TVec dir = mCurrent.mDirection;
    const TVec vertex = Corner(start, j);
    struct TSide {
        unsigned face, edge;
        int stop;  // eStepOpen, eStepBlocked, or eStepStuck when the walk came round
    } sides[2];
    for (unsigned sense = 0; sense < 2; ++sense) {
        unsigned face = start;
        // Two edges of a face touch corner j: the one ending there, (j + 2) % 3, and the one
        // starting there, j. For corner 0 these are edges 2 and 0, and each sense leaves through
        // one of them.
        unsigned edge = sense == 0 ? (j + 2) % 3 : j;
        TSide& side = sides[sense];
        side.stop = eStepStuck;
        // The bound ends the loop even if the neighbour links never lead back to the start face.
        for (uint32_t steps = 0; steps <= mMesh->mNumFaces; ++steps) {
            side.face = face;
            side.edge = edge;
            const unsigned next = mMesh->mFaces[face].mNeighbour[edge];
            if (next >= mMesh->mNumFaces) {
                side.stop = eStepOpen;
                break;
            }
            if (!Walkable(next)) {
                side.stop = eStepBlocked;
                break;
            }
            // Back at the start face: no face around the vertex takes the direction.
            if (next == start) break;
            unsigned shared = 0;
            while (shared < 3 && mMesh->mFaces[next].mNeighbour[shared] != face) ++shared;
            // The neighbour does not link back, so its other edge at the vertex cannot be found;
            // the side is treated as open.
            if (shared == 3) {
                side.stop = eStepOpen;
                break;
            }
            // The edge of the next face that also touches the vertex. In sense 0 the shared edge
            // starts at the vertex there, so with shared = 1 the other one is edge 0, which ends
            // at corner 1.
            const unsigned other = sense == 0 ? (shared + 2) % 3 : (shared + 1) % 3;
            if (Dot(InwardNormal(next, other), dir) >= 0.0f) {
                // A face whose piece comes straight back to this vertex does
                // not take the direction either: at a peak that would cycle
                // through the faces around it without ever advancing.
                const TInternalPOTF saved = mCurrent;
                mCurrent.mType = TPointOnTriangleFeature::eFace;
                mCurrent.mFace = next;
                const int result = ComputeNextPOTF_Face();
                if (mNext.mType != TPointOnTriangleFeature::eVertex || mNext.mDistance > saved.mDistance) return result;
                // The trial step has overwritten mCurrent, so it is restored before the search
                // moves on to the next face.
                mCurrent = saved;
            }
            face = next;
            edge = other;
        }
    }
    float a[2];
    for (unsigned s = 0; s < 2; ++s) {
        const TVec p0 = Corner(sides[s].face, sides[s].edge), p1 = Corner(sides[s].face, sides[s].edge + 1);
        // The end farther from the vertex is the edge's other corner, so a[s] tells how far that
        // edge leads along the direction.
        const TVec otherEnd = (Dot(p0 - vertex, p0 - vertex) < Dot(p1 - vertex, p1 - vertex)) ? p1 : p0;
        a[s] = Dot(dir, otherEnd - vertex);
    }
    const unsigned side = a[0] > a[1] ? 0u : 1u;
    if (a[side] > 0.0f && sides[side].stop != eStepStuck) {
        // No face takes the direction, so the stop is moved onto the boundary edge that leads
        // furthest along it. As an edge feature it can be reflected by Advance like any other.
        mCurrent.mType = TPointOnTriangleFeature::eEdge;
        mCurrent.mFace = sides[side].face;
        mCurrent.mIndex = sides[side].edge;
        mNext = TInternalPOTF();
        return sides[side].stop;
    }
    // Nothing leads onwards: the next feature is the same vertex at the same distance, and Advance
    // returns false.
    mNext = mCurrent;
    mNext.mType = TPointOnTriangleFeature::eVertex;
    mNext.mFace = start;
    mNext.mIndex = j;
    return eStepStuck;
}

bool CQueryRayCastOnTriMeshResults::ComputeReflectedPOTF(TInternalPOTF& feature) {
    if (feature.mType != TPointOnTriangleFeature::eEdge || feature.mFace >= mMesh->mNumFaces) return false;
    const TVec m = InwardNormal(feature.mFace, feature.mIndex % 3);
    const TVec d = feature.mDirection;
    const float a = Dot(m, d);
    // With m = (0, 1) and d = (0.6, -0.8), a is -0.8. A coefficient of 1 mirrors d to (0.6, 0.8),
    // and 0 leaves (0.6, 0), a slide along the edge.
    TVec reflected = d - m * ((1.0f + mReflectionCoeff) * a);
    // Heading straight into the edge with a coefficient of 0 leaves no direction to continue in.
    if (Dot(reflected, reflected) <= 0.000001f) return false;
    reflected = Normalize(reflected);
    if (std::fabs(a) > 0.001f && mReflectionCoeff != 0.0f) {
        feature.mType = TPointOnTriangleFeature::eFace;
        // A direction that already points into the face is kept. As a face feature, the next step
        // continues in the same face instead of crossing the edge.
        feature.mDirection = a < 0.0f ? reflected : d;
    } else {
        // The feature stays an edge here; with a coefficient of 0 its direction is now parallel,
        // so ComputeNextPOTF_Edge follows the edge within this face.
        if (Dot(m, reflected) < 0.0f) reflected += m * 0.0001f;
        feature.mDirection = reflected;
    }
    return true;
}

}  // namespace phy

phyQueryRayCastOnTriMeshResults::phyQueryRayCastOnTriMeshResults() : mObject(new phy::CQueryRayCastOnTriMeshResults()) {
    mObject->AddRef();
}
phyQueryRayCastOnTriMeshResults::phyQueryRayCastOnTriMeshResults(const phyQueryRayCastOnTriMeshResults& other)
    : mObject(other.mObject) {
    if (mObject != nullptr) mObject->AddRef();
}
phyQueryRayCastOnTriMeshResults& phyQueryRayCastOnTriMeshResults::operator=(
    const phyQueryRayCastOnTriMeshResults& other) {
    // Referenced before the old object is released, so assigning a handle to itself does not
    // destroy the object.
    if (other.mObject != nullptr) other.mObject->AddRef();
    if (mObject != nullptr) mObject->Release();
    mObject = other.mObject;
    return *this;
}
phyQueryRayCastOnTriMeshResults::~phyQueryRayCastOnTriMeshResults() {
    if (mObject != nullptr) mObject->Release();
}
bool phyQueryRayCastOnTriMeshResults::QueryStats(TStats& out) const {
    // With a null handle, out is left as it was.
    if (mObject == nullptr) return false;
    mObject->QueryStats(out);
    return true;
}

}  // namespace vdl
