// Helpers shared by the convex-mesh contact and overlap tests (private).
#pragma once

#include <algorithm>
#include <cstdint>

#include "phy/col/ColTypes.h"
#include "phy/res/CTriMesh_Descriptor.h"

namespace vdl {
namespace phy {
namespace col {
namespace convex {

inline const TVec3& Vert(const CTriMesh_Descriptor& m, unsigned face, unsigned corner) {
    return m.VertexPos(m.mFaces[face].mVertex[corner]);
}

inline float FaceDepth(const CTriMesh_Descriptor& m, unsigned face) {
    return m.mFaceDepths != nullptr ? m.mFaceDepths[face] : 0.0f;
}

// Least and greatest of u.(v - ref) over the mesh's vertices (the extreme-vertex
// query for more than 10 vertices, a scan otherwise; both give the same).
inline void Interval(const CTriMesh_Descriptor& m, const TVec3& u, const TVec3& ref, float& lo, float& hi) {
    if (m.mNumVertices > 10) {
        unsigned vmin = 0, vmax = 0;
        m.GetExtremeVID(u, vmin, vmax);
        const float a = Dot(u, m.VertexPos(vmin) - ref), b = Dot(u, m.VertexPos(vmax) - ref);
        lo = std::min(a, b);
        hi = std::max(a, b);
        return;
    }
    lo = 1.0f;
    hi = 0.0f;
    for (uint32_t v = 0; v < m.mNumVertices; ++v) {
        const float p = Dot(u, m.VertexPos(v) - ref);
        if (v == 0) {
            lo = hi = p;
        } else {
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
    }
}

// Visits the faces around vertex `v` from its stored face, crossing from
// corner c over edge (c + 2) mod 3, until an open edge or the start face.
// visit(face, corner of v) returns false to stop. Bounded by the face count,
// so a mesh whose neighbours do not agree cannot make it loop.
template <class TVisit>
void WalkRing(const CTriMesh_Descriptor& m, unsigned v, TVisit visit) {
    const unsigned start = m.mVertices[v].mFirstFace;
    if (start >= m.mNumFaces) return;
    unsigned face = start, corner = 0;
    while (corner < 3 && m.mFaces[face].mVertex[corner] != v) ++corner;
    if (corner == 3) return;
    for (uint32_t steps = 0; steps <= m.mNumFaces; ++steps) {
        if (!visit(face, corner)) return;
        const unsigned next = m.mFaces[face].mNeighbour[(corner + 2) % 3];
        if (next >= m.mNumFaces || next == start) return;
        unsigned k = 0;
        while (k < 3 && m.mFaces[next].mNeighbour[k] != face) ++k;
        if (k == 3) return;
        face = next;
        corner = k;
    }
}

// Each shared edge once, from its lower-numbered face: visit(face, slot)
// returns false to stop; the result is false when a visit stopped the walk.
template <class TVisit>
bool ForEachUniqueEdge(const CTriMesh_Descriptor& m, TVisit visit) {
    for (uint32_t f = 0; f < m.mNumFaces; ++f) {
        for (unsigned k = 0; k < 3; ++k) {
            if (m.mFaces[f].mNeighbour[k] > f && !visit(f, k)) return false;
        }
    }
    return true;
}

}  // namespace convex
}  // namespace col
}  // namespace phy
}  // namespace vdl
