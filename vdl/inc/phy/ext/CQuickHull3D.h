// Convex hull of a point set by incremental QuickHull: a starting tetrahedron
// from the extreme points, outside points kept per face, and face after face
// the furthest outside point becomes an apex whose visible faces are replaced
// by a fan from the horizon. The result is a closed triangle mesh wound
// counter-clockwise seen from outside, with neighbour links and, on request,
// a numbering of the hull vertices. One thread; `Compute` once per object.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "numeric/GVec3.h"

namespace vdl {
namespace phy {

struct TFace {
    uint32_t mPrevOpen;
    uint32_t mNextOpen;
    GVec3<float> mNormal;  // unit, pointing out of the hull
    float mOffset;         // height of p: normal . p + offset
    int32_t mFurthest;     // index in the assigned range; -1 marks a freed slot
    uint32_t mVisit;
    uint32_t mCount;  // assigned outside points
    uint32_t mStart;  // first of them in the assigned buffer
    uint32_t mVertex[3];
    uint32_t mNeighbour[3];  // neighbour k shares the edge vertex k -> k + 1
};

// A horizon edge: a visible face and the edge index within it.
struct TEdge {
    uint32_t mFace;
    uint32_t mEdge;
};

class CQuickHull3D {
public:
    using TVec = GVec3<float>;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    CQuickHull3D();
    ~CQuickHull3D();
    CQuickHull3D(const CQuickHull3D&) = delete;
    CQuickHull3D& operator=(const CQuickHull3D&) = delete;

    // False when fewer than four points are given, the extreme points span no
    // tetrahedron, a horizon is not one cycle, or the faces would exceed their
    // capacity of 2n + 6; the hull built so far stays readable except in the
    // first two cases. maxIterations caps the apex steps (0: the tetrahedron
    // only, negative: no cap); an apex whose smallest visible height is below
    // `tolerance` is dropped. Without `copyPoints` the caller keeps the points.
    bool Compute(const TVec* points, unsigned n, bool copyPoints, bool numberVertices, int maxIterations,
                 float tolerance);

    // Queries do not check their arguments.
    unsigned GetNumAllocFaces() const { return unsigned(mFaces.size()); }
    bool IsValidFace(unsigned face) const { return mFaces[face].mFurthest != -1; }
    unsigned GetNumHullFaces() const;
    void GetFacePID(unsigned face, unsigned& a, unsigned& b, unsigned& c) const;
    void GetFace(unsigned face, TVec& p0, TVec& p1, TVec& p2, TVec& normal) const;
    void GetFaceNeighbours(unsigned face, unsigned& n0, unsigned& n1, unsigned& n2) const;
    unsigned GetNumHullVertices() const { return mNumHullVertices; }
    unsigned GetVertexPID(unsigned vertex) const { return mVertexToPoint[vertex]; }
    unsigned GetPointVID(unsigned point) const { return mPointToVertex[point]; }
    const TVec* GetPoint(unsigned point) const { return &mPoints[point]; }
    unsigned GetNumInteriorPoints() const;
    const TVec* GetInteriorPoint(unsigned i) const;
    const TVec* GetFurthestPoint(unsigned face) const;
    unsigned GetFaceNumAssignedPoints(unsigned face) const { return mFaces[face].mCount; }
    const TVec* GetFaceAssignedPoint(unsigned face, unsigned i) const;
    const TVec* GetLastApex() const { return &mPoints[mLastApex]; }
    unsigned GetMemoryUsage() const { return 16u * mNumPoints + 64u * mFaceCapacity; }
    unsigned SelectOpenFace() const { return mOpenHead; }
    void PrintTopology() const {}

private:
    using THorizon = std::vector<std::pair<uint32_t, TEdge>>;  // sorted by start point

    float Height(uint32_t face, uint32_t point) const {
        return Dot(mFaces[face].mNormal, mPoints[point]) + mFaces[face].mOffset;
    }
    void SetPlane(TFace& f) const;
    bool BuildInitialSimplex();
    void AssignPointsToSimplexFaces();
    float ComputeVisibleRegion(uint32_t apex, uint32_t face);
    bool AddPyramid(uint32_t apex);
    void ReassignPointsToPyramidFaces();
    void AssignCandidates(uint32_t face);
    uint32_t AllocFID();
    void DeallocFID(uint32_t face);
    void AllocBFAPID(uint32_t needed);
    void AddOpenFID(uint32_t face);
    void RemoveOpenFID(uint32_t face);
    void TakeApex(uint32_t face);
    void ComputeHullVertices();

    bool mOwnsPoints = false;
    bool mVerticesNumbered = false;
    uint32_t mNumPoints = 0;
    uint32_t mFaceCapacity = 0;
    const TVec* mPoints = nullptr;
    std::unique_ptr<TVec[]> mOwnedPoints;
    uint32_t mSettled = 0;
    uint32_t mCandidateEnd = 0;
    std::vector<uint32_t> mPointList;     // becomes the vertex-to-point map
    std::vector<uint32_t> mPointToFace;   // becomes the point-to-vertex map
    uint32_t mOutside = 0;
    uint32_t mBufferUsed = 0;
    std::vector<uint32_t> mAssigned;
    std::vector<uint32_t> mBack;
    std::vector<TFace> mFaces;
    uint32_t mVisit = 0;
    uint32_t mOpenHead = kNone;
    std::vector<uint32_t> mFreeFaces;
    uint32_t mNumHullVertices = 0;
    std::vector<uint32_t>& mPointToVertex = mPointToFace;
    std::vector<uint32_t>& mVertexToPoint = mPointList;
    uint32_t mExtreme[6] = {};
    uint32_t mLastApex = 0;
    uint32_t mIterations = 0;
    // Work lists of one apex step.
    std::vector<uint32_t> mVisible;
    std::vector<uint32_t> mNewFaces;
    std::vector<uint32_t> mStack;
    THorizon mHorizon;
};

}  // namespace phy
}  // namespace vdl
