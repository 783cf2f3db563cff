/*
 * Turns an upright wall, given as ground points plus a height, into planes that bound the space
 * hidden behind it from one eye position. SetUp stores the outline, UpdateObserver picks the
 * outermost points seen from the eye and builds the planes, and the IsOccluded tests and MergeTo
 * then read them, so their answers hold for the last successful UpdateObserver. The plane normals
 * point into the hidden space, and a shape is hidden when it lies fully on the positive side of
 * each plane.
 */
#include "gfx/CScnOccluder.h"

#include <cmath>

#include "gfx/CHierarchyNode.h"
#include "gfx/CSpatialMgr.h"

namespace vdl {
namespace gfx {

namespace {

// With d set to the unit normal dotted with a point on the plane, Dot(n, p) - d is the signed
// distance of p. Normal (0, 0, 2) through (1, 1, 3) gives n (0, 0, 1) and d 3.
CScnOccluder::TPlane MakePlane(const GVec3<float>& normal, const GVec3<float>& through) {
    const GVec3<float> n = Normalize(normal);
    return CScnOccluder::TPlane{n, Dot(n, through)};
}

}  // namespace

CScnOccluder::CScnOccluder()
    : CScnFrame(kVisible | kCullable, eOccluder),
      mBaseZ(0.0f),
      mHeight(0.0f),
      mLeftDistSq(0.0f),
      mRightDistSq(0.0f),
      mNearDistSq(0.0f),
      mLeftIndex(-1),
      mRightIndex(-1),
      mPlanes(),
      mCorners(),
      mObserver() {}

CScnOccluder::~CScnOccluder() { mPoints.clear(); }

bool CScnOccluder::Init(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, CWorld* world,
                        bool flag) {
    auto* node = new CHierarchyRoot(this, name);
    if (parent != nullptr) parent->Link(node);
    return CScnFrame::Init(name, lock, node, world, flag);
}

// Failure leaves the outline empty, which makes UpdateObserver return false too. Success drops
// kCullable and any other flag but kVisible. The lowest z becomes the base: points at z 3 and 5
// with height 10 span 3 to 13.
bool CScnOccluder::SetUp(const GVec3<float>* points, unsigned count, float height) {
    std::vector<TPoint2>().swap(mPoints);
    if (count < 2 || points == nullptr) return false;
    mFlags = kVisible;
    mHeight = height;
    mBaseZ = points[0].z;
    for (unsigned i = 0; i < count; ++i) {
        if (points[i].z < mBaseZ) mBaseZ = points[i].z;
        mPoints.push_back(TPoint2{points[i].x, points[i].y});
    }
    return true;
}

void CScnOccluder::UpdateSpatial(bool) {
    if (mSpatialItem == nullptr) return;
    phy::col::Range<float>* ranges = mSpatialItem->mVol.mRanges;
    // Starts from fresh ranges so that the extent of an earlier outline is not kept.
    for (unsigned d = 0; d < phy::col::FixedDir::kNumDirs; ++d) ranges[d] = phy::col::Range<float>();
    for (const TPoint2& p : mPoints) {
        phy::col::FixedDir::AddToRanges(GVec3<float>(p.x, p.y, mBaseZ), ranges);
        phy::col::FixedDir::AddToRanges(GVec3<float>(p.x, p.y, mBaseZ + mHeight), ranges);
    }
}

// Returns the first point with no other point on the given side of the ray from the eye through
// it; side 1 finds the leftmost, -1 the rightmost. From eye (0, 0), testing (-1, 2) against (1, 2)
// gives a negative cross product, so (-1, 2) is leftmost. An eye surrounded by the outline gets
// -1.
int32_t CScnOccluder::FindSilhouette(const GVec3<float>& eye, float side) const {
    const int32_t count = static_cast<int32_t>(mPoints.size());
    for (int32_t i = 0; i < count; ++i) {
        float dx = mPoints[i].x - eye.x, dy = mPoints[i].y - eye.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Without a horizontal direction the side tests would reject nothing.
        if (!(length > 0.0f)) continue;
        dx /= length;
        dy /= length;
        bool rejected = false;
        for (int32_t q = 0; q < count && !rejected; ++q) {
            if (q == i) continue;
            const float cross = dx * (mPoints[q].y - eye.y) - dy * (mPoints[q].x - eye.x);
            rejected = side * cross > 0.0f;
        }
        if (!rejected) return i;
    }
    return -1;
}

// On false the planes, corners and distances keep their earlier values, so check the result before
// asking IsOccluded.
bool CScnOccluder::UpdateObserver(const GVec3<float>& eye) {
    if (mPoints.empty()) return false;
    mLeftIndex = FindSilhouette(eye, 1.0f);
    mRightIndex = FindSilhouette(eye, -1.0f);
    if (mLeftIndex < 0 || mRightIndex < 0) {
        mLeftIndex = mRightIndex = -1;
        return false;
    }
    mObserver = eye;
    const TPoint2& l = mPoints[size_t(mLeftIndex)];
    const TPoint2& r = mPoints[size_t(mRightIndex)];
    const float top = mBaseZ + mHeight;
    mCorners[0] = GVec3<float>(l.x, l.y, mBaseZ);
    mCorners[1] = GVec3<float>(r.x, r.y, mBaseZ);
    mCorners[2] = GVec3<float>(r.x, r.y, top);
    mCorners[3] = GVec3<float>(l.x, l.y, top);
    mLeftDistSq = (l.x - eye.x) * (l.x - eye.x) + (l.y - eye.y) * (l.y - eye.y);
    mRightDistSq = (r.x - eye.x) * (r.x - eye.x) + (r.y - eye.y) * (r.y - eye.y);
    mNearDistSq = mLeftDistSq < mRightDistSq ? mLeftDistSq : mRightDistSq;
    // Corners run left bottom, right bottom, right top, left top. The operand order of each cross
    // product turns its normal inward; swapping two operands would flip that side of the test.
    const GVec3<float> a0 = mCorners[0] - eye, a1 = mCorners[1] - eye, a2 = mCorners[2] - eye, a3 = mCorners[3] - eye;
    mPlanes[kLeft] = MakePlane(Cross(a0, a3), eye);
    mPlanes[kBottom] = MakePlane(Cross(a1, a0), eye);
    mPlanes[kRight] = MakePlane(Cross(a2, a1), eye);
    mPlanes[kTop] = MakePlane(Cross(a3, a2), eye);
    mPlanes[kFront] = MakePlane(Cross(mCorners[3] - mCorners[0], mCorners[2] - mCorners[0]), mCorners[0]);
    return true;
}

bool CScnOccluder::IsOccluded(const GVec3<float>* points, unsigned count) const {
    for (unsigned i = 0; i < count; ++i) {
        for (const TPlane& p : mPlanes) {
            // The negated >= makes a NaN distance count as visible. With a count of zero the
            // result is true.
            if (!(Dot(p.n, points[i]) - p.d >= 0.0f)) return false;
        }
    }
    return true;
}

bool CScnOccluder::IsOccluded(const GVec3<float>& centre, float radius) const {
    for (const TPlane& p : mPlanes) {
        if (!(Dot(p.n, centre) - p.d - radius >= 0.0f)) return false;
    }
    return true;
}

bool CScnOccluder::IsOccluded(const GVec3<float>& a, const GVec3<float>& b) const {
    const GVec3<float> centre = (a + b) * 0.5f;
    // b has to be the upper corner: b - centre serves as the half extents, and negative ones would
    // shrink the reach.
    return IsOccludedAABB(centre, b - centre);
}

bool CScnOccluder::IsOccludedAABB(const GVec3<float>& c, const GVec3<float>& h) const {
    for (const TPlane& p : mPlanes) {
        // How far the box extends along the normal: n (0.6, 0.8, 0) with half extents (1, 2, 3)
        // gives 2.2, and the centre must be at least that deep.
        const float reach = std::fabs(p.n.x) * h.x + std::fabs(p.n.y) * h.y + std::fabs(p.n.z) * h.z;
        if (!(Dot(p.n, c) - p.d - reach >= 0.0f)) return false;
    }
    return true;
}

bool CScnOccluder::IsOccluded(const phy::col::FixedVol<float>& v) const {
    for (const TPlane& p : mPlanes) {
        // Picks the corner lowest along the normal; if that one passes, the other corners do too.
        const GVec3<float> q(std::signbit(p.n.x) ? v[0].max : v[0].min, std::signbit(p.n.y) ? v[1].max : v[1].min,
                             std::signbit(p.n.z) ? v[2].max : v[2].min);
        if (!(Dot(p.n, q) - p.d >= 0.0f)) return false;
    }
    return true;
}

// Widens the other occluder with this one's side planes. Both need planes built for this same eye.
bool CScnOccluder::MergeTo(const GVec3<float>& eye, CScnOccluder& other) const {
    if (mLeftDistSq > other.mLeftDistSq || mRightDistSq > other.mRightDistSq) return false;
    const GVec3<float> mid = (mCorners[0] + mCorners[1]) * 0.5f;
    const GVec3<float> d = Normalize(mid - eye);
    const GVec3<float> right(d.y, -d.x, 0.0f);
    const float sL = Dot(right, mCorners[0] - eye), sR = Dot(right, mCorners[1] - eye);
    const float oL = Dot(right, other.mCorners[0] - eye), oR = Dot(right, other.mCorners[1] - eye);
    if (sL > oR || oL > sR) return false;
    for (const GVec3<float>& corner : other.mCorners) {
        if (!(Dot(mPlanes[kBottom].n, corner) - mPlanes[kBottom].d >= 0.0f)) return false;
        if (!(Dot(mPlanes[kTop].n, corner) - mPlanes[kTop].d >= 0.0f)) return false;
    }
    // The outer plane wins on each side: with this one at -2 to 1 and the other at -1 to 3, the
    // other takes the left plane and keeps its right. Its corners, distances and front plane do
    // not change.
    if (sL < oL) other.mPlanes[kLeft] = mPlanes[kLeft];
    if (oR < sR) other.mPlanes[kRight] = mPlanes[kRight];
    return true;
}

}  // namespace gfx
}  // namespace vdl
