/*
 * Narrow-phase tests for spheres, capsules and boxes against half-spaces, planes and, for the
 * round shapes, each other. Each test returns false before it writes to the manifold, so a miss
 * leaves the old contents in place. On a hit, the normal points from the second shape towards the
 * first, and a point pairs a position on the first shape with one on the second. Plane tests pick
 * the side holding the centre and hand over to the half-space test, while pairs of round shapes
 * reduce to the distance between two core points. Directions and axes are expected to be unit
 * length, since dot products are used directly as distances.
 */
#include "phy/col/TestContact.h"

#include <cmath>

#include "phy/col/ClosestPoints.h"

namespace vdl {
namespace phy {
namespace col {

float sEpsilonLength = 0.001f;
float sEpsilonLengthSq = 0.0001f;
// Bound on the cosine between a box axis and the plane normal: 0.02 means the axis lies within
// about 1.15 degrees of the plane.
float sEpsilonDirection = 0.02f;

namespace {

void OnePoint(TContactManifold& m, const TVec3& a, const TVec3& b, const TVec3& n, float depth) {
    m.mNormal = n;
    m.mDepth = depth;
    m.mNumPoints = 0;
    m.AddPoint(a, b, n, depth);
}

// A unit vector across `axis`: the separation direction when centres or
// cores coincide.
TVec3 AnyPerpendicular(const TVec3& axis) {
    // Crossing with z degenerates as the axis nears z, so x takes over from 0.9. Below that the
    // cross product is at least about 0.43 long, which keeps Normalize well conditioned.
    const TVec3 c = std::fabs(axis.z) < 0.9f ? Cross(axis, TVec3(0.0f, 0.0f, 1.0f)) : Cross(axis, TVec3(1.0f, 0.0f, 0.0f));
    return Normalize(c);
}

const TVec3 kFallbackNormal(0.0f, 0.0f, 1.0f);

}  // namespace

// The solid side is Dot(n, x) + d <= 0. With r = 1 and the centre 0.75 above the surface, the
// depth is 0.25. Mere touching is a miss.
bool ContactSphereVsHalfspace(const TVec3& c, float r, const TVec3& n, float d, TContactManifold& m) {
    const float s = Dot(n, c) + d;
    if (!(r > s)) return false;
    OnePoint(m, c - n * r, c - n * s, n, r - s);
    return true;
}

bool ContactSphereVsPlane(const TVec3& c, float r, const TVec3& n, float d, TContactManifold& m) {
    // Negating both n and d describes the same plane seen from its other side, so the normal still
    // points towards the centre.
    if (Dot(n, c) + d < 0.0f) return ContactSphereVsHalfspace(c, r, -n, -d, m);
    return ContactSphereVsHalfspace(c, r, n, d, m);
}

bool ContactCapsuleVsHalfspace(const TVec3& c, const TVec3& a, float r, float h, const TVec3& n, float d,
                               TContactManifold& m) {
    const float s = Dot(n, c) + d;
    // Half the core's extent along n plus the radius: the furthest the capsule extends from its
    // centre towards the plane.
    const float reach = r + h * 0.5f * std::fabs(Dot(n, a));
    if (s > reach) return false;
    m.mNormal = n;
    m.mDepth = reach - s;
    const TVec3 p1 = c - a * (h * 0.5f), p2 = c + a * (h * 0.5f);
    const float s1 = Dot(n, p1) + d, s2 = Dot(n, p2) + d;
    m.mNumPoints = 0;
    // A core nearly parallel to the plane gets a point under each end, so that it can rest without
    // rocking; otherwise the lower end alone touches.
    if (std::fabs(s1 - s2) <= sEpsilonLength) {
        m.AddPoint(p1 - n * r, p1 - n * s1, n, r - s1);
        m.AddPoint(p2 - n * r, p2 - n * s2, n, r - s2);
    } else {
        const TVec3& p = s1 < s2 ? p1 : p2;
        const float sp = s1 < s2 ? s1 : s2;
        m.AddPoint(p - n * r, p - n * sp, n, r - sp);
    }
    return true;
}

bool ContactCapsuleVsPlane(const TVec3& c, const TVec3& a, float r, float h, const TVec3& n, float d,
                           TContactManifold& m) {
    if (Dot(n, c) + d < 0.0f) return ContactCapsuleVsHalfspace(c, a, r, h, -n, -d, m);
    return ContactCapsuleVsHalfspace(c, a, r, h, n, d, m);
}

// Projects the half sizes on n to get the reach, then selects the deepest vertex, edge or face by
// how many box axes run along the plane. An upright unit-half-size box centred 0.9 above a floor
// has reach 1, depth 0.1 and two free axes, giving four points.
bool ContactBoxVsHalfspace(const TMat34& box, const TVec3& e, const TVec3& n, float d, TContactManifold& m) {
    float nu[3];
    float reach = 0.0f;
    for (unsigned k = 0; k < 3; ++k) {
        nu[k] = Dot(n, Column(box, k));
        reach += e[k] * std::fabs(nu[k]);
    }
    const TVec3 t = box.GetTranslation();
    const float s = Dot(n, t) + d;
    if (!(s < reach)) return false;
    m.mNormal = n;
    m.mDepth = reach - s;
    int freeAxes[3];
    unsigned numFree = 0;
    float sigma[3];
    for (unsigned k = 0; k < 3; ++k) {
        if (std::fabs(nu[k]) <= sEpsilonDirection) {
            freeAxes[numFree++] = int(k);
            sigma[k] = 0.0f;
        } else {
            sigma[k] = nu[k] > 0.0f ? 1.0f : -1.0f;
        }
    }
    TVec3 candidates[4];
    unsigned numCandidates = 0;
    // Free axes have sigma 0 and are filled in with both signs below. A unit n cannot have all
    // three axes free.
    const TVec3 deepest(-sigma[0] * e[0], -sigma[1] * e[1], -sigma[2] * e[2]);
    if (numFree == 0) {
        candidates[numCandidates++] = deepest;
    } else if (numFree == 1) {
        const int f = freeAxes[0];
        TVec3 c0 = deepest, c1 = deepest;
        c0[f] = e[f];
        c1[f] = -e[f];
        candidates[numCandidates++] = c0;
        candidates[numCandidates++] = c1;
    } else if (numFree == 2) {
        const int f1 = freeAxes[0], f2 = freeAxes[1];
        const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        for (const auto& sg : signs) {
            TVec3 corner = deepest;
            corner[f1] = sg[0] * e[f1];
            corner[f2] = sg[1] * e[f2];
            candidates[numCandidates++] = corner;
        }
    }
    m.mNumPoints = 0;
    for (unsigned i = 0; i < numCandidates; ++i) {
        const TVec3 v = box.TransformPoint(candidates[i]);
        const float sv = Dot(n, v) + d;
        // Near-parallel axes still tilt a little, so the far corners of a large face may be above
        // the surface; those are dropped.
        if (-sv >= 0.0f) m.AddPoint(v, v - n * sv, n, -sv);
    }
    return true;
}

bool ContactBoxVsPlane(const TMat34& box, const TVec3& e, const TVec3& n, float d, TContactManifold& m) {
    if (Dot(n, box.GetTranslation()) + d < 0.0f) return ContactBoxVsHalfspace(box, e, -n, -d, m);
    return ContactBoxVsHalfspace(box, e, n, d, m);
}

bool ContactSphereVsSphere(const TVec3& ca, float ra, const TVec3& cb, float rb, TContactManifold& m) {
    const TVec3 delta = ca - cb;
    const float q = Dot(delta, delta), r = ra + rb;
    if (!(q < r * r)) return false;
    // Coincident centres give no direction and would divide by zero below, so a fixed normal is
    // used with the full radius sum as depth.
    if (q == 0.0f) {
        OnePoint(m, ca - kFallbackNormal * ra, cb + kFallbackNormal * rb, kFallbackNormal, r);
        return true;
    }
    const float dist = std::sqrt(q);
    const TVec3 n = delta * (1.0f / dist);
    OnePoint(m, ca - n * ra, cb + n * rb, n, r - dist);
    return true;
}

bool ContactSphereVsCapsule(const TVec3& c, float r, const TVec3& cc, const TVec3& a, float rc, float h,
                            TContactManifold& m) {
    const TVec3 p0 = cc - a * (h * 0.5f);
    // Distance along the core from p0. Outside 0 to h the nearest core point is an end, and the
    // test becomes sphere against sphere.
    const float tau = Dot(c - p0, a);
    if (tau <= 0.0f) return ContactSphereVsSphere(c, r, p0, rc, m);
    if (tau >= h) return ContactSphereVsSphere(c, r, cc + a * (h * 0.5f), rc, m);
    const TVec3 q = p0 + a * tau;
    const TVec3 delta = c - q;
    const float dd = Dot(delta, delta);
    if (dd >= (r + rc) * (r + rc)) return false;
    if (dd == 0.0f) {
        const TVec3 n = AnyPerpendicular(a);
        OnePoint(m, c - n * r, q + n * rc, n, r + rc);
        return true;
    }
    const float dist = std::sqrt(dd);
    const TVec3 n = delta * (1.0f / dist);
    const float depth = r + rc - dist;
    // r - depth equals dist - rc, so the second point lies on the capsule's surface.
    OnePoint(m, c - n * r, c - n * (r - depth), n, depth);
    return true;
}

bool ContactCapsuleVsCapsule(const TVec3& ca, const TVec3& aa, float ra, float ha, const TVec3& cb, const TVec3& ab,
                             float rb, float hb, TContactManifold& m) {
    const TVec3 sa = ca - aa * (ha * 0.5f), va = aa * ha;
    const TVec3 sb = cb - ab * (hb * 0.5f), vb = ab * hb;
    float s, u;
    ClosestPointsSegment2Segment(sa, va, sb, vb, s, u);
    const TVec3 qa = sa + va * s, qb = sb + vb * u;
    const TVec3 delta = qa - qb;
    const float q = Dot(delta, delta), r = ra + rb;
    if (!(q < r * r)) return false;
    TVec3 n;
    float depth;
    if (q == 0.0f) {
        const TVec3 across = Cross(aa, ab);
        // When the cores cross, the direction perpendicular to both separates them. For parallel
        // cores that product vanishes, and a direction across the first is used.
        n = Dot(across, across) > 1e-12f ? Normalize(across) : AnyPerpendicular(aa);
        depth = r;
    } else {
        const float dist = std::sqrt(q);
        n = delta * (1.0f / dist);
        depth = r - dist;
    }
    OnePoint(m, qa - n * ra, qb + n * rb, n, depth);
    return true;
}

// Computes inverse(a) * b, the pose of b in a's frame. The transposed rotation serves as the
// inverse, so a must be rigid, without scale.
void Mul_InvMat3x4_Mat3x4(TMat34& out, const TMat34& a, const TMat34& b, bool) {
    TMat34 r;
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j) {
            r.m[4 * i + j] = a.m[i] * b.m[j] + a.m[4 + i] * b.m[4 + j] + a.m[8 + i] * b.m[8 + j];
        }
    }
    const TVec3 t = InvRotate(a, b.GetTranslation() - a.GetTranslation());
    r.SetTranslation(t);
    // Written last, so out may be the same matrix as a or b.
    out = r;
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
