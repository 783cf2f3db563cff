/*
 * Builds the convex hull of a point set by growing a tetrahedron. Each face owns a slice of
 * mAssigned with the points in front of it, and between passes the faces with a non-empty slice
 * form the open ring. Compute takes a point from the head face, finds the faces visible from it,
 * replaces them with a fan along the horizon and hands their points to that fan. Finished points
 * fill the first mSettled entries of mPointList. The query methods read this state after Compute.
 */
#include "phy/ext/CQuickHull3D.h"

#include <algorithm>
#include <cmath>

namespace vdl {
namespace phy {

CQuickHull3D::CQuickHull3D() = default;
CQuickHull3D::~CQuickHull3D() = default;

void CQuickHull3D::SetPlane(TFace& f) const {
    const TVec& a = mPoints[f.mVertex[0]];
    f.mNormal = Normalize(Cross(mPoints[f.mVertex[1]] - a, mPoints[f.mVertex[2]] - a));
    f.mOffset = -Dot(f.mNormal, a);
}

// Reuses the last freed slot before growing mFaces. Compute reserves the capacity and checks it
// before each pyramid, so face references stay valid. A furthest index of -1 marks the slot as not
// live until the caller sets it, and mVisit - 1 makes it unvisited in the current pass.
uint32_t CQuickHull3D::AllocFID() {
    uint32_t id;
    if (!mFreeFaces.empty()) {
        id = mFreeFaces.back();
        mFreeFaces.pop_back();
    } else {
        id = uint32_t(mFaces.size());
        mFaces.emplace_back();
    }
    TFace& f = mFaces[id];
    f.mPrevOpen = f.mNextOpen = kNone;
    f.mNormal = TVec();
    f.mOffset = 0.0f;
    f.mFurthest = -1;
    f.mVisit = mVisit - 1;
    f.mCount = f.mStart = 0;
    for (int k = 0; k < 3; ++k) f.mVertex[k] = f.mNeighbour[k] = kNone;
    return id;
}

void CQuickHull3D::DeallocFID(uint32_t face) {
    mFaces[face].mFurthest = -1;
    mFreeFaces.push_back(face);
}

void CQuickHull3D::AddOpenFID(uint32_t face) {
    TFace& f = mFaces[face];
    if (mOpenHead == kNone) {
        mOpenHead = f.mPrevOpen = f.mNextOpen = face;
        return;
    }
    TFace& head = mFaces[mOpenHead];
    f.mPrevOpen = mOpenHead;
    f.mNextOpen = head.mNextOpen;
    mFaces[head.mNextOpen].mPrevOpen = face;
    head.mNextOpen = face;
}

// The face must be in the ring. One that is its own successor is the last, and removing it empties
// the ring.
void CQuickHull3D::RemoveOpenFID(uint32_t face) {
    TFace& f = mFaces[face];
    if (f.mNextOpen == face) {
        mOpenHead = kNone;
    } else {
        mFaces[f.mPrevOpen].mNextOpen = f.mNextOpen;
        mFaces[f.mNextOpen].mPrevOpen = f.mPrevOpen;
        if (mOpenHead == face) mOpenHead = f.mNextOpen;
    }
    f.mPrevOpen = f.mNextOpen = kNone;
}

bool CQuickHull3D::BuildInitialSimplex() {
    for (uint32_t& e : mExtreme) e = 0;
    for (uint32_t i = 1; i < mNumPoints; ++i) {
        const TVec& p = mPoints[i];
        for (unsigned axis = 0; axis < 3; ++axis) {
            if (p[axis] < mPoints[mExtreme[axis]][axis]) mExtreme[axis] = i;
            if (mPoints[mExtreme[axis + 3]][axis] < p[axis]) mExtreme[axis + 3] = i;
        }
    }
    // Tries the 15 ways to pick four of the six extreme points and keeps the largest volume. A
    // point that is extreme twice gives zero volume when paired with itself.
    unsigned best[4] = {0, 1, 2, 3};
    float bestVolume = 0.0f;
    for (unsigned a = 0; a < 6; ++a)
        for (unsigned b = a + 1; b < 6; ++b)
            for (unsigned c = b + 1; c < 6; ++c)
                for (unsigned d = c + 1; d < 6; ++d) {
                    const TVec& p0 = mPoints[mExtreme[a]];
                    const float volume = std::fabs(Dot(mPoints[mExtreme[b]] - p0,
                                                       Cross(mPoints[mExtreme[c]] - p0, mPoints[mExtreme[d]] - p0))) /
                                         6.0f;
                    if (volume > bestVolume) {
                        bestVolume = volume;
                        best[0] = a, best[1] = b, best[2] = c, best[3] = d;
                    }
                }
    if (!(bestVolume > 0.0f)) return false;  // flat, linear or coincident input
    uint32_t A = mExtreme[best[0]], B = mExtreme[best[1]], C = mExtreme[best[2]];
    const uint32_t D = mExtreme[best[3]];
    for (int i = 0; i < 4; ++i) AllocFID();
    TFace& f0 = mFaces[0];
    f0.mVertex[0] = A, f0.mVertex[1] = B, f0.mVertex[2] = C;
    SetPlane(f0);
    // D must lie behind face 0, so if it is in front, normal and winding are flipped together. A
    // and B are swapped as well because the corner table below depends on that order.
    if (Height(0, D) > 0.0f) {
        f0.mNormal = -f0.mNormal;
        f0.mOffset = -f0.mOffset;
        std::swap(f0.mVertex[0], f0.mVertex[1]);
        std::swap(mExtreme[best[0]], mExtreme[best[1]]);
        std::swap(A, B);
    }
    const uint32_t corners[3][3] = {{B, D, C}, {C, D, A}, {A, D, B}};
    for (int i = 0; i < 3; ++i) {
        TFace& f = mFaces[i + 1];
        for (int k = 0; k < 3; ++k) f.mVertex[k] = corners[i][k];
        SetPlane(f);
    }
    // Neighbour k lies across the edge from vertex k to the next vertex. For face 0 (A, B, C),
    // edge A-B is shared with face 3 (A, D, B).
    const uint32_t neighbours[4][3] = {{3, 1, 2}, {3, 2, 0}, {1, 3, 0}, {2, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        mFaces[i].mFurthest = 0;
        for (int k = 0; k < 3; ++k) mFaces[i].mNeighbour[k] = neighbours[i][k];
    }
    mPointList[0] = A, mPointList[1] = B, mPointList[2] = C, mPointList[3] = D;
    uint32_t next = 4;
    for (uint32_t i = 0; i < mNumPoints; ++i) {
        if (i != A && i != B && i != C && i != D) mPointList[next++] = i;
    }
    mSettled = 4;
    return true;
}

// Claims the points in front of this face from the mPointList range between mSettled and
// mCandidateEnd, so a point goes to the first face tried that sees it. If entry 5 of a range
// ending at 8 is claimed, entry 7 moves into 5 and the end becomes 7. mFurthest is an offset into
// the slice, not a point number.
void CQuickHull3D::AssignCandidates(uint32_t face) {
    TFace& f = mFaces[face];
    f.mStart = mBufferUsed;
    f.mCount = 0;
    float best = 0.0f;
    uint32_t i = mSettled;
    while (i < mCandidateEnd) {
        const uint32_t p = mPointList[i];
        const float h = Height(face, p);
        if (h > 0.0f) {
            mAssigned[f.mStart + f.mCount] = p;
            mPointToFace[p] = face;
            if (h > best) {
                best = h;
                f.mFurthest = int32_t(f.mCount);
            }
            ++f.mCount;
            mPointList[i] = mPointList[--mCandidateEnd];  // the swapped-in point is examined next
        } else {
            ++i;
        }
    }
    mBufferUsed += f.mCount;
    mOutside += f.mCount;
}

void CQuickHull3D::AssignPointsToSimplexFaces() {
    for (uint32_t face = 0; face < 4; ++face) AssignCandidates(face);
    for (uint32_t i = mSettled; i < mCandidateEnd; ++i) mPointToFace[mPointList[i]] = kNone;
    // Points that no face claimed are not outside the hull, so moving mSettled past them retires
    // them for good.
    mSettled = mCandidateEnd;
    for (uint32_t face = 0; face < 4; ++face) {
        if (mFaces[face].mCount == 0) continue;
        if (mOpenHead == kNone) {
            AddOpenFID(face);
        } else {
            // After the previously inserted face, so the ring runs in face order.
            TFace& f = mFaces[face];
            TFace& last = mFaces[mFaces[mOpenHead].mPrevOpen];
            f.mPrevOpen = mFaces[mOpenHead].mPrevOpen;
            f.mNextOpen = mOpenHead;
            last.mNextOpen = face;
            mFaces[mOpenHead].mPrevOpen = face;
        }
    }
}

// Flood-fills from face over neighbours that have apex in front, collects them in mVisible and
// returns the smallest height found. mVisible and mHorizon must be empty on entry; Compute clears
// them after each pass.
float CQuickHull3D::ComputeVisibleRegion(uint32_t apex, uint32_t face) {
    ++mVisit;
    float h = Height(face, apex);
    mFaces[face].mVisit = mVisit;
    mStack.clear();
    mStack.push_back(face);
    while (!mStack.empty()) {
        const uint32_t g = mStack.back();
        mStack.pop_back();
        mVisible.push_back(g);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t m = mFaces[g].mNeighbour[k];
            if (mFaces[m].mVisit == mVisit) continue;
            const float hm = Height(m, apex);
            // Hidden faces are not stamped as visited, because one that borders two visible faces
            // owes the horizon an edge for each. Sorting by start vertex lets AddPyramid follow
            // the loop from edge to edge.
            if (hm <= 0.0f) {
                const uint32_t key = mFaces[g].mVertex[k];
                auto it = std::lower_bound(mHorizon.begin(), mHorizon.end(), key,
                                           [](const std::pair<uint32_t, TEdge>& e, uint32_t v) { return e.first < v; });
                if (it != mHorizon.end() && it->first == key) {
                    it->second = TEdge{g, k};
                } else {
                    mHorizon.insert(it, {key, TEdge{g, k}});
                }
            } else {
                mFaces[m].mVisit = mVisit;
                mStack.push_back(m);
                h = std::min(h, hm);
            }
        }
    }
    return h;
}

bool CQuickHull3D::AddPyramid(uint32_t apex) {
    auto find = [this](uint32_t key) -> const TEdge* {
        auto it = std::lower_bound(mHorizon.begin(), mHorizon.end(), key,
                                   [](const std::pair<uint32_t, TEdge>& e, uint32_t v) { return e.first < v; });
        return it != mHorizon.end() && it->first == key ? &it->second : nullptr;
    };
    // The horizon must be one closed cycle whose outer faces know their
    // visible neighbours; checked before anything changes.
    const uint32_t firstKey = mHorizon.front().first;
    uint32_t key = firstKey;
    // Each edge leads to the one that starts at its end vertex. If the walk returns to its start
    // after 3 of 6 edges, the horizon is not a single loop and the hull is left unchanged.
    for (size_t steps = 0;; ++steps) {
        const TEdge* edge = find(key);
        if (edge == nullptr || steps >= mHorizon.size()) return false;
        const TFace& beyond = mFaces[mFaces[edge->mFace].mNeighbour[edge->mEdge]];
        if (beyond.mNeighbour[0] != edge->mFace && beyond.mNeighbour[1] != edge->mFace &&
            beyond.mNeighbour[2] != edge->mFace) {
            return false;
        }
        key = mFaces[edge->mFace].mVertex[(edge->mEdge + 1) % 3];
        if (key == firstKey) {
            if (steps + 1 != mHorizon.size()) return false;
            break;
        }
    }
    uint32_t s = firstKey, prev = kNone, first = kNone;
    for (;;) {
        const TEdge edge = *find(s);
        const uint32_t m = mFaces[edge.mFace].mNeighbour[edge.mEdge];
        const uint32_t e = mFaces[edge.mFace].mVertex[(edge.mEdge + 1) % 3];
        const uint32_t nf = AllocFID();
        mNewFaces.push_back(nf);
        TFace& f = mFaces[nf];
        // Edge 0 borders the hidden face, edge 1 the next fan face and edge 2 the previous one;
        // the ends are joined when the loop closes. The visible faces are not freed yet, so
        // AllocFID cannot recycle a slot the horizon still refers to.
        f.mVertex[0] = s, f.mVertex[1] = e, f.mVertex[2] = apex;
        SetPlane(f);
        f.mFurthest = 0;
        f.mNeighbour[0] = m;
        f.mNeighbour[1] = kNone;
        f.mNeighbour[2] = prev;
        if (prev != kNone) mFaces[prev].mNeighbour[1] = nf;
        if (first == kNone) first = nf;
        for (uint32_t& slot : mFaces[m].mNeighbour) {
            if (slot == edge.mFace) {
                slot = nf;
                break;
            }
        }
        if (e == firstKey) {
            mFaces[nf].mNeighbour[1] = first;
            mFaces[first].mNeighbour[2] = nf;
            return true;
        }
        prev = nf;
        s = e;
    }
}

// Packs the slices of live faces to the front, dropping gaps left by freed faces and taken points.
// Only mStart changes; mFurthest stays valid because it counts from the slice start.
void CQuickHull3D::AllocBFAPID(uint32_t) {
    uint32_t used = 0;
    for (TFace& f : mFaces) {
        if (f.mFurthest == -1 || f.mCount == 0) continue;
        std::copy(mAssigned.begin() + f.mStart, mAssigned.begin() + f.mStart + f.mCount, mBack.begin() + used);
        f.mStart = used;
        used += f.mCount;
    }
    mBufferUsed = used;
    mAssigned.swap(mBack);
}

void CQuickHull3D::ReassignPointsToPyramidFaces() {
    uint32_t moved = 0;
    for (uint32_t v : mVisible) {
        TFace& f = mFaces[v];
        // Entries from mSettled on are free here, since the points not yet settled sit in face
        // slices. They hold the visible faces' points until the new faces claim them.
        for (uint32_t i = 0; i < f.mCount; ++i) mPointList[mSettled + moved++] = mAssigned[f.mStart + i];
        f.mCount = 0;
        DeallocFID(v);
    }
    mCandidateEnd = mSettled + moved;
    mOutside -= moved;
    if (mBufferUsed + moved > mNumPoints) AllocBFAPID(moved);
    for (uint32_t nf : mNewFaces) AssignCandidates(nf);
    for (uint32_t i = mSettled; i < mCandidateEnd; ++i) mPointToFace[mPointList[i]] = kNone;
    mSettled = mCandidateEnd;
}

// Settles the chosen point, whether it became a corner or was dropped. Swapping it with the last
// entry keeps the slice contiguous. A face that stays open continues with its first entry, which
// need not be its furthest point.
void CQuickHull3D::TakeApex(uint32_t face) {
    TFace& f = mFaces[face];
    const uint32_t apex = mAssigned[f.mStart + uint32_t(f.mFurthest)];
    std::swap(mAssigned[f.mStart + uint32_t(f.mFurthest)], mAssigned[f.mStart + f.mCount - 1]);
    --f.mCount;
    f.mFurthest = 0;
    mPointList[mSettled++] = apex;
    mPointToFace[apex] = kNone;
    --mOutside;
    if (f.mCount == 0) RemoveOpenFID(face);
}

bool CQuickHull3D::Compute(const TVec* points, unsigned n, bool copyPoints, bool numberVertices, int maxIterations,
                           float tolerance) {
    // A second call starts over.
    mFaces.clear();
    mFreeFaces.clear();
    mOpenHead = kNone;
    mNumHullVertices = 0;
    mVerticesNumbered = false;
    mOwnsPoints = copyPoints;
    mNumPoints = n;
    // A closed triangle hull with v corners has 2v - 4 faces, and the sum is done in 64 bits so
    // that a large n cannot wrap.
    mFaceCapacity = uint32_t(std::min<uint64_t>(2ull * n + 6ull, 0xFFFFFFFEull));
    mOwnedPoints.reset();
    if (copyPoints && n > 0) {
        mOwnedPoints.reset(new TVec[n]);
        std::copy(points, points + n, mOwnedPoints.get());
        mPoints = mOwnedPoints.get();
    } else {
        // Without a copy the caller's array is used directly and must outlive the queries that
        // read points.
        mPoints = points;
    }
    mCandidateEnd = n;
    mSettled = 0;
    mPointList.assign(n, kNone);
    mPointToFace.assign(n, kNone);
    mAssigned.assign(n, kNone);
    mBack.assign(n, kNone);
    mOutside = mBufferUsed = 0;
    mIterations = 0;
    mLastApex = 0;
    if (n < 4 || points == nullptr) return false;
    mFaces.reserve(mFaceCapacity);
    if (!BuildInitialSimplex()) {
        mFaces.clear();
        return false;
    }
    AssignPointsToSimplexFaces();
    bool failed = mFaces.size() >= mFaceCapacity;
    if (mOutside != 0) {
        mIterations = 1;
        if (maxIterations != 0 && !failed) {
            bool more = true;
            while (more) {
                const uint32_t f = mOpenHead;
                const uint32_t apex = mAssigned[mFaces[f].mStart + uint32_t(mFaces[f].mFurthest)];
                mLastApex = apex;
                const float h = ComputeVisibleRegion(apex, f);
                // The apex has to clear each visible face by the tolerance. With heights 0.5 and
                // 0.0005 and a tolerance of 0.001, h is 0.0005 and the point is dropped without
                // changing the hull.
                if (tolerance <= h) {
                    if (uint64_t(mFaceCapacity) < mHorizon.size() + mFaces.size()) {
                        failed = true;
                    } else if (!AddPyramid(apex)) {
                        failed = true;  // degenerate horizon: stop with the hull as it is
                    } else {
                        // This runs before the points are handed over, so the apex is not offered
                        // to the new faces. It already unlinks f if its slice becomes empty, and
                        // the loop below skips empty slices to avoid a second removal.
                        TakeApex(f);
                        for (uint32_t v : mVisible) {
                            if (mFaces[v].mCount > 0) RemoveOpenFID(v);
                        }
                        ReassignPointsToPyramidFaces();
                        for (uint32_t nf : mNewFaces) {
                            if (mFaces[nf].mCount > 0) AddOpenFID(nf);
                        }
                    }
                } else {
                    TakeApex(f);
                }
                mHorizon.clear();
                mVisible.clear();
                mNewFaces.clear();
                // The counter starts at 1, so a limit of 3 allows three passes; a negative limit
                // never matches and 0 skips the loop. Stopping at the limit does not count as
                // failure.
                const int64_t before = mIterations++;
                more = mOutside != 0 && before != int64_t(maxIterations) && !failed;
            }
        }
    }
    if (numberVertices) {
        ComputeHullVertices();
        mVerticesNumbered = true;
    }
    return !failed;
}

void CQuickHull3D::ComputeHullVertices() {
    std::fill(mPointToVertex.begin(), mPointToVertex.end(), kNone);
    uint32_t count = 0;
    for (const TFace& f : mFaces) {
        if (f.mFurthest == -1) continue;
        for (uint32_t p : f.mVertex) {
            if (mPointToVertex[p] == kNone) {
                mPointToVertex[p] = count;
                mVertexToPoint[count++] = p;
            }
        }
    }
    mNumHullVertices = count;
    for (uint32_t p = 0; p < mNumPoints; ++p) {
        if (mPointToVertex[p] == kNone) mVertexToPoint[count++] = p;
    }
}

unsigned CQuickHull3D::GetNumHullFaces() const {
    unsigned live = 0;
    // Freed slots stay in mFaces, so live face ids need not be contiguous.
    for (const TFace& f : mFaces) live += f.mFurthest != -1;
    return live;
}

void CQuickHull3D::GetFacePID(unsigned face, unsigned& a, unsigned& b, unsigned& c) const {
    a = mFaces[face].mVertex[0];
    b = mFaces[face].mVertex[1];
    c = mFaces[face].mVertex[2];
}

void CQuickHull3D::GetFace(unsigned face, TVec& p0, TVec& p1, TVec& p2, TVec& normal) const {
    p0 = mPoints[mFaces[face].mVertex[0]];
    p1 = mPoints[mFaces[face].mVertex[1]];
    p2 = mPoints[mFaces[face].mVertex[2]];
    normal = mFaces[face].mNormal;
}

void CQuickHull3D::GetFaceNeighbours(unsigned face, unsigned& n0, unsigned& n1, unsigned& n2) const {
    n0 = mFaces[face].mNeighbour[0];
    n1 = mFaces[face].mNeighbour[1];
    n2 = mFaces[face].mNeighbour[2];
}

unsigned CQuickHull3D::GetNumInteriorPoints() const {
    // Without numbered vertices this counts the settled prefix of mPointList, which also contains
    // the simplex corners and each apex taken.
    return mVerticesNumbered ? mNumPoints - mNumHullVertices : mSettled;
}

const CQuickHull3D::TVec* CQuickHull3D::GetInteriorPoint(unsigned i) const {
    return mVerticesNumbered ? &mPoints[mVertexToPoint[mNumHullVertices + i]] : &mPoints[mPointList[i]];
}

const CQuickHull3D::TVec* CQuickHull3D::GetFurthestPoint(unsigned face) const {
    // Meaningful only for a face that still has assigned points, as can happen when Compute stops
    // at its iteration limit.
    return &mPoints[mAssigned[mFaces[face].mStart + uint32_t(mFaces[face].mFurthest)]];
}

const CQuickHull3D::TVec* CQuickHull3D::GetFaceAssignedPoint(unsigned face, unsigned i) const {
    return &mPoints[mAssigned[mFaces[face].mStart + i]];
}

}  // namespace phy
}  // namespace vdl
