/*
 * Implements a bounding volume that holds one of several kinds: infinite, sphere, axis-aligned
 * box, swept sphere or none. The CastInto overloads turn the current kind into a box, sphere or
 * swept sphere that encloses it. Include grows the volume over another and may change its kind,
 * falling back on boxes for mixed pairs. Overlaps and TestRay choose an exact routine by kind,
 * with CapsuleArgs converting a swept sphere's two ends into the centre, axis and length that the
 * capsule tests take.
 */
#include "phy/col/SimpleBV.h"

#include <algorithm>
#include <cmath>

#include "phy/col/ClosestPoints.h"
#include "phy/col/TestOverlap.h"

namespace vdl {
namespace phy {
namespace col {

namespace {

constexpr float kInfinity = 1000.0f;

TVec3 AbsVec(const TVec3& v) { return TVec3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

// Slab-free sphere ray test shared by the sphere kind and the swept sphere's
// end caps: whether [0, tmax] meets the sphere, and the raw roots.
bool SphereRoots(const TVec3& o, const TVec3& d, const TVec3& c, float r, float& t0, float& t1) {
    // Solves a t² + 2b t + k = 0 for the whole line; callers clip the roots to their own range. d
    // need not be unit length. With o = (0,0,-5), d = (0,0,1) and a unit sphere at the origin, b =
    // -5, k = 24, disc = 1, so t0 = 4 and t1 = 6.
    const TVec3 oc = o - c;
    const float a = Dot(d, d), b = Dot(d, oc), k = Dot(oc, oc) - r * r;
    const float disc = b * b - a * k;
    if (disc < 0.0f || a == 0.0f) return false;
    const float s = std::sqrt(disc);
    t0 = (-b - s) / a;
    t1 = (s - b) / a;
    return true;
}

// `length` is the distance between the end centres, without the caps. When the ends coincide, z
// serves as the axis, which avoids dividing by zero.
void CapsuleArgs(const TSweptSphere3& s, TVec3& centre, TVec3& axis, float& length) {
    const TVec3 v = s.mP1 - s.mP0;
    length = Length(v);
    centre = (s.mP0 + s.mP1) * 0.5f;
    axis = length > 0.0f ? v * (1.0f / length) : TVec3(0.0f, 0.0f, 1.0f);
}

}  // namespace

// The infinite and empty kinds stay as they are. A box grows by the margin on each side, so its
// width rises by twice that amount.
void TSimpleBV3::Extend(float margin) {
    switch (index()) {
        case eSphere:
            get<GSphere<3u>>().mRadius += margin;
            break;
        case eSwept:
            get<TSweptSphere3>().mRadius += margin;
            break;
        case eAABB: {
            GAABB<3u>& b = get<GAABB<3u>>();
            for (unsigned i = 0; i < 3; ++i) {
                const float c = (b.mMin[i] + b.mMax[i]) * 0.5f, h = (b.mMax[i] - b.mMin[i]) * 0.5f + margin;
                b.mMin[i] = c - h;
                b.mMax[i] = c + h;
            }
            break;
        }
        default:
            break;
    }
}

void TSimpleBV3::CastInto(GAABB<3u>& out) const {
    switch (index()) {
        case eInfinite:
            out.mMin = TVec3(-kInfinity, -kInfinity, -kInfinity);
            out.mMax = TVec3(kInfinity, kInfinity, kInfinity);
            break;
        case eSphere: {
            const GSphere<3u>& s = get<GSphere<3u>>();
            const TVec3 r(s.mRadius, s.mRadius, s.mRadius);
            out.mMin = s.mCenter - r;
            out.mMax = s.mCenter + r;
            break;
        }
        case eAABB:
            out = get<GAABB<3u>>();
            break;
        case eSwept: {
            // The tight box: half the extent between the ends plus the radius on each axis. Ends
            // (0,0,0) and (4,-2,0) with radius 1 give centre (2,-1,0) and half size (3,2,1), so
            // the box runs from (-1,-3,-1) to (5,1,1).
            const TSweptSphere3& s = get<TSweptSphere3>();
            const TVec3 c = (s.mP0 + s.mP1) * 0.5f;
            const TVec3 h = AbsVec(s.mP1 - s.mP0) * 0.5f + TVec3(s.mRadius, s.mRadius, s.mRadius);
            out.mMin = c - h;
            out.mMax = c + h;
            break;
        }
        // The empty kind collapses to a single point and looks like a real box afterwards, so
        // callers that care must check the kind before casting. Include does so.
        case eNone:
            out.mMin = out.mMax = TVec3();
            break;
        default:
            break;
    }
}

void TSimpleBV3::CastInto(GSphere<3u>& out) const {
    switch (index()) {
        case eInfinite:
            out.mCenter = TVec3();
            out.mRadius = kInfinity;
            break;
        case eSphere:
            out = get<GSphere<3u>>();
            break;
        case eAABB: {
            const GAABB<3u>& b = get<GAABB<3u>>();
            out.mCenter = (b.mMin + b.mMax) * 0.5f;
            // Half the diagonal, so the sphere passes through the corners: half sizes (1,2,2) give
            // radius 3. Casting a box to a sphere and back therefore enlarges it.
            out.mRadius = Length((b.mMax - b.mMin) * 0.5f);
            break;
        }
        case eSwept: {
            const TSweptSphere3& s = get<TSweptSphere3>();
            out.mCenter = (s.mP0 + s.mP1) * 0.5f;
            out.mRadius = Length(s.mP1 - s.mP0) * 0.5f + s.mRadius;
            break;
        }
        case eNone:
            out.mCenter = TVec3();
            out.mRadius = 0.0f;
            break;
        default:
            break;
    }
}

// A sphere becomes a short swept sphere whose ends lie 0.1 below and above its centre. That keeps
// the axis non-zero and still encloses the sphere, at the price of 0.1 extra at each end.
void TSimpleBV3::CastInto(TSweptSphere3& out) const {
    const TVec3 up(0.0f, 0.0f, 0.1f);
    switch (index()) {
        case eInfinite:
            out.mP0 = TVec3();
            out.mP1 = TVec3(0.0f, 0.0f, 0.2f);
            out.mRadius = kInfinity;
            break;
        case eSphere: {
            const GSphere<3u>& s = get<GSphere<3u>>();
            out.mP0 = s.mCenter - up;
            out.mP1 = s.mCenter + up;
            out.mRadius = s.mRadius;
            break;
        }
        // Boxes go through their bounding sphere; the type of `s` selects that overload.
        case eAABB: {
            GSphere<3u> s;
            CastInto(s);
            out.mP0 = s.mCenter - up;
            out.mP1 = s.mCenter + up;
            out.mRadius = s.mRadius;
            break;
        }
        case eSwept:
            out = get<TSweptSphere3>();
            break;
        case eNone:
            out.mP0 = TVec3();
            out.mP1 = up;
            out.mRadius = 0.0f;
            break;
        default:
            break;
    }
}

// The result encloses both volumes but need not be the smallest one. Its kind depends on order:
// two separate spheres give a swept sphere, and a third one then turns it into a box.
void TSimpleBV3::Include(const TSimpleBV3& other) {
    if (index() == eAABB && other.index() == eAABB) {
        // The box case below, in place.
        GAABB<3u>& a = get<GAABB<3u>>();
        const GAABB<3u>& b = other.get<GAABB<3u>>();
        for (unsigned i = 0; i < 3; ++i) {
            a.mMin[i] = std::min(a.mMin[i], b.mMin[i]);
            a.mMax[i] = std::max(a.mMax[i], b.mMax[i]);
        }
        return;
    }
    // The empty kind is the neutral element, so a volume can be built up from it. Both empty
    // checks come before the casts, which would otherwise pull a stray point into the result.
    if (index() == eNone) {
        *this = other;
        return;
    }
    if (other.index() == eNone) return;
    // Infinity absorbs everything and must be caught before the casts, which would shrink it to a
    // finite box.
    if (index() == eInfinite || other.index() == eInfinite) {
        assign(TInfiniteBV());
        return;
    }
    if (index() == eSphere && other.index() == eSphere) {
        const GSphere<3u> a = get<GSphere<3u>>();
        const GSphere<3u>& b = other.get<GSphere<3u>>();
        const TVec3 d = b.mCenter - a.mCenter;
        // The larger radius is used along the whole sweep, so radii 1 and 2 give a swept sphere of
        // radius 2 through both centres. Centres no more than 0.001 apart count as one, which
        // avoids a sweep with almost no axis.
        const float r = std::max(a.mRadius, b.mRadius);
        if (Dot(d, d) <= 0.000001f) {
            get<GSphere<3u>>().mRadius = r;
        } else {
            TSweptSphere3 s;
            s.mP0 = a.mCenter;
            s.mP1 = b.mCenter;
            s.mRadius = r;
            assign(s);
        }
        return;
    }
    GAABB<3u> a, b;
    CastInto(a);
    other.CastInto(b);
    for (unsigned i = 0; i < 3; ++i) {
        a.mMin[i] = std::min(a.mMin[i], b.mMin[i]);
        a.mMax[i] = std::max(a.mMax[i], b.mMax[i]);
    }
    assign(a);
}

bool TSimpleBV3::Overlaps(const TSimpleBV3& other) const {
    const uint32_t ka = index(), kb = other.index();
    // The empty kind overlaps nothing, not even an infinite volume, so this test must come before
    // the product below, where infinity gives true.
    if (ka >= eNone || kb >= eNone) return false;
    // Order the pair so that `a` has the lower kind.
    const TSimpleBV3& a = ka <= kb ? *this : other;
    const TSimpleBV3& b = ka <= kb ? other : *this;
    // The product names the pair because the kinds number infinite 0, sphere 1, box 2, swept 3:
    // the results 0, 1, 2, 3, 4, 6 and 9 each come from one pairing, apart from 0, which is
    // infinity with anything. Renumbering the kinds or adding one would need this checked again.
    switch (ka * kb) {
        case 0:
            return true;
        case 1: {
            const GSphere<3u>& s = a.get<GSphere<3u>>();
            const GSphere<3u>& t = b.get<GSphere<3u>>();
            const TVec3 d = s.mCenter - t.mCenter;
            const float r = s.mRadius + t.mRadius;
            // Exact touch counts as overlap here and for two boxes, but not for sphere against box
            // or for two swept spheres, which compare strictly.
            return Dot(d, d) <= r * r;
        }
        case 2: {
            const GSphere<3u>& s = a.get<GSphere<3u>>();
            const GAABB<3u>& box = b.get<GAABB<3u>>();
            TVec3 q;
            // Clamping the centre to the box gives the box's nearest point. A centre inside clamps
            // to itself, so the distance is zero.
            for (unsigned i = 0; i < 3; ++i) q[i] = std::min(std::max(s.mCenter[i], box.mMin[i]), box.mMax[i]);
            const TVec3 d = s.mCenter - q;
            return Dot(d, d) < s.mRadius * s.mRadius;
        }
        case 3: {
            const GSphere<3u>& s = a.get<GSphere<3u>>();
            TVec3 c, axis;
            float len;
            CapsuleArgs(b.get<TSweptSphere3>(), c, axis, len);
            return OverlapSphereVsCapsule(s.mCenter, s.mRadius, c, axis, b.get<TSweptSphere3>().mRadius, len);
        }
        case 4: {
            const GAABB<3u>& p = a.get<GAABB<3u>>();
            const GAABB<3u>& q = b.get<GAABB<3u>>();
            for (unsigned i = 0; i < 3; ++i) {
                const float ca = (p.mMin[i] + p.mMax[i]) * 0.5f, cb = (q.mMin[i] + q.mMax[i]) * 0.5f;
                const float ha = (p.mMax[i] - p.mMin[i]) * 0.5f, hb = (q.mMax[i] - q.mMin[i]) * 0.5f;
                if (std::fabs(ca - cb) > ha + hb) return false;
            }
            return true;
        }
        case 6: {
            const GAABB<3u>& box = a.get<GAABB<3u>>();
            const TSweptSphere3& s = b.get<TSweptSphere3>();
            TVec3 c, axis;
            float len;
            CapsuleArgs(s, c, axis, len);
            // The box test takes an oriented box, so an axis-aligned one is passed as an identity
            // rotation at its centre with its half size.
            TMat34 pose = TMat34::Identity();
            pose.SetTranslation((box.mMin + box.mMax) * 0.5f);
            return OverlapCapsuleVsBox(c, axis, s.mRadius, len, pose, (box.mMax - box.mMin) * 0.5f, nullptr);
        }
        case 9: {
            const TSweptSphere3& s = a.get<TSweptSphere3>();
            const TSweptSphere3& t = b.get<TSweptSphere3>();
            float ps, pt;
            // Two swept spheres overlap when their centre segments come closer than the sum of the
            // radii.
            ClosestPointsSegment2Segment(s.mP0, s.mP1 - s.mP0, t.mP0, t.mP1 - t.mP0, ps, pt);
            const TVec3 d = (s.mP0 + (s.mP1 - s.mP0) * ps) - (t.mP0 + (t.mP1 - t.mP0) * pt);
            const float r = s.mRadius + t.mRadius;
            return Dot(d, d) < r * r;
        }
        default:
            return false;
    }
}

// Parameters are in units of d, so tmax is a distance only when d is unit length. Rely on
// `interval` only after true: some misses write an empty range, others leave it untouched or half
// narrowed.
bool TSimpleBV3::TestRay(const TVec3& o, const TVec3& d, float tmax, TIntervalMinMax& interval) const {
    switch (index()) {
        case eNone:
            interval.mMin = 0.0f;
            interval.mMax = -1.0f;
            return false;
        case eInfinite:
            interval.mMin = 0.0f;
            interval.mMax = tmax;
            return true;
        case eSphere: {
            const GSphere<3u>& s = get<GSphere<3u>>();
            float t0, t1;
            if (!SphereRoots(o, d, s.mCenter, s.mRadius, t0, t1)) return false;
            // The line meets the sphere, but wholly beyond tmax or behind the start. A start
            // inside the sphere gives a negative t0, which the next step lifts to 0.
            if (t0 > tmax || t1 < 0.0f) return false;
            interval.mMin = std::max(t0, 0.0f);
            interval.mMax = std::min(t1, tmax);
            return true;
        }
        case eAABB: {
            const GAABB<3u>& b = get<GAABB<3u>>();
            interval.mMin = 0.0f;
            interval.mMax = tmax;
            for (unsigned i = 0; i < 3; ++i) {
                const float c = (b.mMin[i] + b.mMax[i]) * 0.5f, h = (b.mMax[i] - b.mMin[i]) * 0.5f;
                const float q = o[i] - c;
                // A ray nearly parallel to this slab is not divided by its tiny component. It
                // either starts between the two planes, and the axis sets no limit, or misses the
                // box.
                if (std::fabs(d[i]) < 0.001f) {
                    if (std::fabs(q) > h) {
                        interval.mMin = 0.0f;
                        interval.mMax = -1.0f;
                        return false;
                    }
                    continue;
                }
                // Min and max sort the two plane hits whatever the sign of d. For a slab from -1
                // to 1 with start -3 and direction 1, q = -3, ta = 4 and tb = 2, so the interval
                // narrows to [2, 4].
                const float ta = (h - q) / d[i], tb = (-h - q) / d[i];
                interval.mMin = std::max(interval.mMin, std::min(ta, tb));
                interval.mMax = std::min(interval.mMax, std::max(ta, tb));
                if (interval.mMin > interval.mMax) return false;
            }
            return true;
        }
        case eSwept: {
            const TSweptSphere3& s = get<TSweptSphere3>();
            // For this kind the interval stays at the full [0, tmax] even on a hit; it is not
            // narrowed to the entry and exit.
            interval.mMin = 0.0f;
            interval.mMax = tmax;
            TVec3 m, a;
            float len;
            CapsuleArgs(s, m, a, len);
            const float r = s.mRadius;
            // Removing the part along the axis from the direction and the start reduces the test
            // to a circle of radius r, that is, an endless cylinder around the axis.
            const TVec3 dp = d - a * Dot(d, a);
            const TVec3 wp = o - (m + a * Dot(o - m, a));
            const float A = Dot(dp, dp), B = Dot(dp, wp), C = Dot(wp, wp) - r * r;
            float t0;
            if (A == 0.0f) {
                // Parallel to the axis: inside the infinite cylinder or not.
                if (C > 0.0f) return false;
                t0 = 0.0f;
            } else {
                const float disc = B * B - A * C;
                if (disc < 0.0f) return false;
                // t0 is where the ray enters the cylinder, or 0 when it starts inside. An entry
                // past tmax or an exit behind the start is a miss.
                t0 = (-B - std::sqrt(disc)) / A;
                if (t0 > tmax) return false;
                const float t1 = (std::sqrt(disc) - B) / A;
                if (t1 < 0.0f) return false;
                if (t0 < 0.0f) t0 = 0.0f;
            }
            // The height of the entry point along the axis, measured from the middle. `half` works
            // out to len / 2, the distance from the middle to an end centre.
            const float h = Dot(a, o + d * t0 - m);
            const float half = ((len + 2.0f * r) * 0.5f) - r;
            if (h >= -half && h <= half) return true;
            // An entry beyond one end can reach the volume only through the cap on that side, so
            // that end's sphere alone is tested, with the same range limits.
            const TVec3 e = h < -half ? m - a * half : m + a * half;
            float e0, e1;
            if (!SphereRoots(o, d, e, r, e0, e1)) return false;
            if (e0 > tmax) return false;
            return e1 >= 0.0f;
        }
        default:
            return false;
    }
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
