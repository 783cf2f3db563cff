/*
 * Answers whether two simple shapes overlap. Round shapes are settled by comparing a squared
 * closest distance with a squared radius, flat ones by looking for an axis on which the two
 * projections are apart. Capsules come as centre, unit axis, radius and length of the core
 * segment, boxes as pose and half extents, planes as the points where Dot(n, x) + d is zero.
 * Touching counts as overlap in some tests and not in others, so < and <= aren't interchangeable
 * here.
 */
#include "phy/col/TestOverlap.h"

#include <algorithm>
#include <cmath>

#include "phy/col/BoxPairFrame.h"
#include "phy/col/ClosestPoints.h"

namespace vdl {
namespace phy {
namespace col {

namespace {

float ClampHalf(float v, float h) { return v < -h ? -h : (v > h ? h : v); }
TVec3 ClampToBox(const TVec3& l, const TVec3& h) {
    return TVec3(ClampHalf(l.x, h.x), ClampHalf(l.y, h.y), ClampHalf(l.z, h.z));
}
// Half the length of the box's shadow on n: half extents (1, 2, 3) in an unrotated box and n =
// (0.6, 0.8, 0) give 0.6 + 1.6 = 2.2.
float ProjectedRadius(const TMat34& box, const TVec3& h, const TVec3& n) {
    return h.x * std::fabs(Dot(n, Column(box, 0))) + h.y * std::fabs(Dot(n, Column(box, 1))) +
           h.z * std::fabs(Dot(n, Column(box, 2)));
}

}  // namespace

// rr is the squared radius, and a must be unit length because t is compared with len as a
// distance. With c at the origin, a along x and len 4, the point (3, 1, 0) has t = 5, so the far
// end (2, 0, 0) is nearest and the squared distance is 2.
bool OverlapPointVsCapsule(const TVec3& p, const TVec3& c, const TVec3& a, float rr, float len) {
    const TVec3 s = c - a * (len * 0.5f);
    const float t = Dot(a, p - s);
    TVec3 q;
    if (t <= 0.0f) {
        q = s;
    } else if (len <= t) {
        q = c + a * (len * 0.5f);
    } else {
        q = s + a * t;
    }
    const TVec3 d = p - q;
    return rr > Dot(d, d);
}

bool OverlapSphereVsCapsule(const TVec3& c, float rs, const TVec3& cc, const TVec3& a, float rc, float len) {
    // Growing the capsule by the sphere's radius reduces the sphere to its centre.
    return OverlapPointVsCapsule(c, cc, a, (rs + rc) * (rs + rc), len);
}

bool OverlapCapsuleVsCapsule(const TVec3& c1, const TVec3& a1, float r1, float l1, const TVec3& c2, const TVec3& a2,
                             float r2, float l2) {
    const TVec3 s1 = c1 - a1 * (l1 * 0.5f), v1 = a1 * l1, s2 = c2 - a2 * (l2 * 0.5f), v2 = a2 * l2;
    float s, t;
    ClosestPointsSegment2Segment(s1, v1, s2, v2, s, t);
    const TVec3 d = (s1 + v1 * s) - (s2 + v2 * t);
    return Dot(d, d) < (r1 + r2) * (r1 + r2);
}

bool OverlapCapsuleVsPlane(const TVec3& c, const TVec3& a, float r, float len, const TVec3& n, float d) {
    const float hs = Dot(n, c - a * (len * 0.5f)) + d, he = Dot(n, c + a * (len * 0.5f)) + d;
    // The product is negative only if the lowest point is below the plane and the highest above
    // it. End heights 0.5 and 2 with r = 1 give -0.5 * 3, an overlap; 2 and 3 give 1 * 4, none.
    return (std::min(hs, he) - r) * (std::max(hs, he) + r) < 0.0f;
}

bool OverlapCapsuleVsHalfspace(const TVec3& c, const TVec3& a, float r, float len, const TVec3& n, float d) {
    const float hs = Dot(n, c - a * (len * 0.5f)) + d, he = Dot(n, c + a * (len * 0.5f)) + d;
    // One end lower than r is enough, so a capsule wholly below the plane overlaps too.
    return std::min(hs, he) < r;
}

bool OverlapCapsuleVsBox(const TVec3& c, const TVec3& a, float r, float len, const TMat34& box, const TVec3& h,
                         TPairCache*) {
    const TVec3 u = InvRotate(box, a);
    const TVec3 s = InvTransform(box, c) - u * (len * 0.5f);
    float tmin = 0.0f, tmax = len;
    bool meets = true;
    for (unsigned k = 0; k < 3 && meets; ++k) {
        // Nearly parallel to this pair of sides: dividing by u[k] would blow up, so only the
        // start's position between them counts.
        if (std::fabs(u[k]) < 0.001f) {
            meets = !(h[k] < std::fabs(s[k]));
        } else {
            const float t1 = (h[k] - s[k]) / u[k], t2 = (-h[k] - s[k]) / u[k];
            tmin = std::max(tmin, std::min(t1, t2));
            tmax = std::min(tmax, std::max(t1, t2));
            meets = !(tmax < tmin);
        }
    }
    if (meets) return true;
    const TVec3 e = s + u * len;
    const TVec3 qs = ClampToBox(s, h), qe = ClampToBox(e, h);
    // These are the slopes of half the squared distance to the box at the two ends. That distance
    // is convex along the segment, so slopes of equal sign put the minimum at an end, and two
    // zeros mean it is constant.
    const float gs = Dot(u, s - qs), ge = Dot(u, e - qe);
    const float rr = r * r;
    if ((gs > 0.0f && ge > 0.0f) || (gs < 0.0f && ge < 0.0f) || (gs == 0.0f && ge == 0.0f)) {
        const TVec3 ds = s - qs, de = e - qe;
        return rr > Dot(ds, ds) || rr > Dot(de, de);
    }
    TVec3 start = e, dir = -u;
    if (gs < 0.0f && 0.0f < ge) {
        start = s;
        dir = u;
    }
    float lo = 0.0f, hi = len;
    // len isn't zero here, since coinciding ends have equal slopes and returned above. With len 1
    // the loop stops after 8 halvings, at 1/256.
    const float eps = 0.005f / len;
    for (int round = 0; round < 10 && eps < hi - lo; ++round) {
        const float mid = (lo + hi) * 0.5f;
        const TVec3 p = start + dir * mid;
        const TVec3 diff = p - ClampToBox(p, h);
        if (rr > Dot(diff, diff)) return true;
        // The slope at mid tells which half holds the nearest point: negative means the distance
        // still falls along dir.
        const float g = Dot(dir, diff);
        if (g < 0.0f) {
            lo = mid;
        } else if (g > 0.0f) {
            hi = mid;
        } else {
            lo = hi = mid;
        }
    }
    return false;
}

bool OverlapCapsuleVsTriangle(const TVec3& c, const TVec3& a, float r, float len, const TVec3& v0, const TVec3& v1,
                              const TVec3& v2, const TVec3& n, float d) {
    const TVec3 s = c - a * (len * 0.5f);
    const float hs = Dot(n, s) + d, he = Dot(n, c + a * (len * 0.5f)) + d;
    if (!((std::min(hs, he) - r) * (std::max(hs, he) + r) < 0.0f)) return false;
    TVec3 onSegment, onTriangle;
    ClosestPointsSegment2Triangle(s, a * len, v0, v1, v2, n, onSegment, onTriangle);
    const TVec3 diff = onSegment - onTriangle;
    // Touching counts here, for instance from the side at an edge, though the strict plane test
    // has already turned away a capsule that only grazes the plane.
    return Dot(diff, diff) <= r * r;
}

bool OverlapSphereVsAABB(const TVec3& c, float r, const TVec3& bc, const TVec3& h) {
    const TVec3 l = c - bc;
    const TVec3 diff = l - ClampToBox(l, h);
    return Dot(diff, diff) < r * r;
}

bool OverlapSphereVsBox(const TVec3& c, float r, const TMat34& box, const TVec3& h) {
    const TVec3 q = box.TransformPoint(ClampToBox(InvTransform(box, c), h));
    const TVec3 diff = c - q;
    return Dot(diff, diff) < r * r;
}

bool OverlapSphereVsTriangle(const TVec3& c, float r, const TVec3& v0, const TVec3& v1, const TVec3& v2,
                             const TVec3& n, float d) {
    if (!(std::fabs(Dot(n, c) + d) < r)) return false;
    ETriangleFeature feature;
    const TVec3 q = ClosestPoint2Triangle(c, v0, v1, v2, feature);
    const TVec3 diff = q - c;
    return Dot(diff, diff) <= r * r;
}

bool OverlapBoxVsPlane(const TMat34& box, const TVec3& h, const TVec3& n, float d) {
    return ProjectedRadius(box, h, n) >= std::fabs(Dot(n, box.GetTranslation()) + d);
}

bool OverlapBoxVsHalfspace(const TMat34& box, const TVec3& h, const TVec3& n, float d) {
    return Dot(n, box.GetTranslation()) + d < ProjectedRadius(box, h, n);
}

// Tests the three box axes and the nine cross products of box axis and triangle edge. The
// triangle's own normal isn't tried, so a caller must do that itself, as OverlapBoxVsTriangle
// does.
bool OverlapTriangleVsCenteredAABB(const TVec3* v, const TVec3& h) {
    for (unsigned k = 0; k < 3; ++k) {
        const float lo = std::min(std::min(v[0][k], v[1][k]), v[2][k]);
        const float hi = std::max(std::max(v[0][k], v[1][k]), v[2][k]);
        if (lo > h[k] || hi < -h[k]) return false;
    }
    const TVec3 edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    // For edge k the projections of these two vertices bound the triangle.
    const unsigned firstVertex[3] = {0, 1, 2}, secondVertex[3] = {2, 0, 1};
    for (unsigned axis = 0; axis < 3; ++axis) {
        for (unsigned k = 0; k < 3; ++k) {
            const TVec3& e = edges[k];
            TVec3 unit;
            unit[axis] = 1.0f;
            const TVec3 l = Cross(unit, e);
            // l is perpendicular to edge k, so both ends of that edge project to the same value:
            // vertex k stands for them and the third vertex gives the other bound. An edge
            // parallel to the axis makes l, both projections and the radius zero, which rejects
            // nothing.
            const float p0 = Dot(l, v[firstVertex[k]]), p1 = Dot(l, v[secondVertex[k]]);
            float radius;
            if (axis == 0) {
                radius = h.y * std::fabs(e.z) + h.z * std::fabs(e.y);
            } else if (axis == 1) {
                radius = h.x * std::fabs(e.z) + h.z * std::fabs(e.x);
            } else {
                radius = h.x * std::fabs(e.y) + h.y * std::fabs(e.x);
            }
            if (std::min(p0, p1) > radius || std::max(p0, p1) < -radius) return false;
        }
    }
    return true;
}

bool OverlapBoxVsTriangle(const TMat34& box, const TVec3& h, const TVec3& v0, const TVec3& v1, const TVec3& v2,
                          const TVec3& n, float d) {
    if (ProjectedRadius(box, h, n) < std::fabs(Dot(n, box.GetTranslation()) + d)) return false;
    const TVec3 local[3] = {InvTransform(box, v0), InvTransform(box, v1), InvTransform(box, v2)};
    return OverlapTriangleVsCenteredAABB(local, h);
}

bool OverlapBoxVsBox(const TMat34& boxA, const TVec3& ha, const TMat34& boxB, const TVec3& hb, TPairCache* cache) {
    const TBoxPairFrame frame(boxA, boxB, 0.001f);
    const float(&T)[3] = frame.T;
    const float(&R)[3][3] = frame.R;
    const float(&W)[3][3] = frame.W;
    if (frame.CachedAxisSeparates(cache, ha, hb)) return false;
    // Stores the separating axis for a later call: (i, -1) is an axis of A, (-1, j) one of B, and
    // (i, j) their cross product.
    auto separated = [&](int i, int j) {
        StoreSeparatingAxis(cache, i, j);
        return false;
    };
    for (unsigned i = 0; i < 3; ++i) {
        if (std::fabs(T[i]) > ha[i] + hb[0] * W[i][0] + hb[1] * W[i][1] + hb[2] * W[i][2]) return separated(int(i), -1);
    }
    for (unsigned j = 0; j < 3; ++j) {
        if (std::fabs(T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j]) >
            ha[0] * W[0][j] + ha[1] * W[1][j] + ha[2] * W[2][j] + hb[j]) {
            return separated(-1, int(j));
        }
    }
    for (unsigned i = 0; i < 3; ++i) {
        const unsigned i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (unsigned j = 0; j < 3; ++j) {
            const unsigned j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float radius = ha[i1] * W[i2][j] + ha[i2] * W[i1][j] + hb[j1] * W[i][j2] + hb[j2] * W[i][j1];
            if (std::fabs(T[i2] * R[i1][j] - T[i1] * R[i2][j]) > radius) return separated(int(i), int(j));
        }
    }
    return true;
}

bool OverlapPointVsBox(const TVec3& p, const TMat34& box, const TVec3& h) {
    const TVec3 l = InvTransform(box, p);
    return std::fabs(l.x) <= h.x && std::fabs(l.y) <= h.y && std::fabs(l.z) <= h.z;
}

bool OverlapAABBVsAABB(const TVec3& c1, const TVec3& h1, const TVec3& c2, const TVec3& h2) {
    for (unsigned k = 0; k < 3; ++k) {
        if (std::fabs(c2[k] - c1[k]) > h1[k] + h2[k]) return false;
    }
    return true;
}

// Corners must run round the rectangle, in either direction. Dot products suffice because of the
// right angles. For (0, 0), (2, 0), (2, 1), (0, 1), the point (1, 0.5) gives 2, 0.5, 2, 0.5 and is
// inside; (3, 0.5) gives -2 on the third edge and is out. Zero counts as positive, so the border
// is inside.
bool OverlapPointVsRectangle(const TVec2& p, const TVec2* c) {
    int first = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const TVec2& a = c[i];
        const TVec2& b = c[(i + 1) % 4];
        const float v = (p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y);
        const int sign = v < 0.0f ? -1 : 1;
        if (i == 0) {
            first = sign;
        } else if (sign != first) {
            return false;
        }
    }
    return true;
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
