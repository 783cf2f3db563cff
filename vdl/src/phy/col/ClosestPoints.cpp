/*
 * Finds the nearest points between two segments, a point and a triangle, and a segment and a
 * triangle. The segment-triangle function first looks for a real crossing and returns one shared
 * point if there is one. Otherwise it runs the segment-segment function against the three edges,
 * projects both segment ends onto the face, and keeps the closest pair. The functions share no
 * state and return through reference parameters, with segments given as a start and a full-length
 * direction.
 */
#include "phy/col/ClosestPoints.h"

#include <cmath>

namespace vdl {
namespace phy {
namespace col {

namespace {
float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
}  // namespace

// The results are parameters in [0, 1]: the points are s1 + v1 * s and s2 + v2 * t. v2 must not be
// zero, since its squared length is a divisor.
void ClosestPointsSegment2Segment(const TVec3& s1, const TVec3& v1, const TVec3& s2, const TVec3& v2, float& s,
                                  float& t) {
    const TVec3 r = s1 - s2;
    const float a = Dot(v1, v1), e = Dot(v2, v2), b = Dot(v1, v2), c = Dot(v1, r), f = Dot(v2, r);
    const float den = a * e - b * b;
    // A zero determinant means parallel segments, where many pairs are equally near; s = 0 is
    // picked and t follows from it.
    float ps = den == 0.0f ? 0.0f : Clamp01((b * f - c * e) / den);
    float pt = (b * ps + f) / e;
    // If t falls outside its segment, it is clamped and s is solved again for that end. For
    // (0,0,0) + (1,0,0)s and (2,1,0) + (0,1,0)t, t comes out as -1, becomes 0, and s = Clamp01(2)
    // = 1.
    if (pt < 0.0f) {
        pt = 0.0f;
        ps = Clamp01(-c / a);
    } else if (pt > 1.0f) {
        pt = 1.0f;
        ps = Clamp01((b - c) / a);
    }
    s = ps;
    t = pt;
}

TVec3 ClosestPoint2Triangle(const TVec3& p, const TVec3& a, const TVec3& b, const TVec3& c,
                            ETriangleFeature& feature) {
    const TVec3 ab = b - a, ac = c - a;
    const TVec3 ap = p - a;
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) {
        feature = eVertexA;
        return a;
    }
    const TVec3 bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) {
        feature = eVertexB;
        return b;
    }
    // vc, vb and va are unscaled barycentric weights of C, B and A; one at or below zero puts p
    // beyond the opposite edge. With a = (0,0,0), b = (2,0,0), c = (0,2,0) and p = (1,-1,0), vc =
    // -8 and the result is the middle of AB, (1,0,0).
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        feature = eEdgeAB;
        return a + ab * (d1 / (d1 - d3));
    }
    const TVec3 cp = p - c;
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) {
        feature = eVertexC;
        return c;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        feature = eEdgeCA;
        return a + ac * (d2 / (d2 - d6));
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
        feature = eEdgeBC;
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    const float k = 1.0f / (va + vb + vc);
    feature = eFace;
    return a + ab * (vb * k) + ac * (vc * k);
}

// n must have unit length and follow the winding a, b, c, because the projection and the inside
// tests at the end rely on both.
void ClosestPointsSegment2Triangle(const TVec3& s, const TVec3& v, const TVec3& a, const TVec3& b, const TVec3& c,
                                   const TVec3& n, TVec3& onSegment, TVec3& onTriangle) {
    const TVec3 e1 = b - a, e2 = c - a;
    const TVec3 q = Cross(v, e2);
    float det = Dot(e1, q);
    if (std::fabs(det) >= 0.0001f) {
        TVec3 w = s - a;
        // Flipping w and det together lets one set of range checks serve both sides of the
        // triangle. u and vv stay scaled by det, so the division waits until a hit is likely.
        if (det < 0.0f) {
            w = a - s;
            det = -det;
        }
        const float u = Dot(w, q);
        if (u >= 0.0f && u <= det) {
            const TVec3 p = Cross(w, e1);
            const float vv = Dot(v, p);
            if (vv >= 0.0f && u + vv <= det) {
                const float tau = Dot(e2, p) / det;
                if (tau >= 0.0f && tau < 1.0f) {
                    onSegment = onTriangle = s + v * tau;
                    return;
                }
            }
        }
    }
    const TVec3 starts[3] = {a, b, c};
    const TVec3 edges[3] = {b - a, c - b, a - c};
    float best = 0.0f;
    for (unsigned k = 0; k < 3; ++k) {
        float ps, pt;
        ClosestPointsSegment2Segment(s, v, starts[k], edges[k], ps, pt);
        const TVec3 x = s + v * ps, y = starts[k] + edges[k] * pt;
        const TVec3 d = x - y;
        const float dist = Dot(d, d);
        if (k == 0 || dist < best) {
            best = dist;
            onSegment = x;
            onTriangle = y;
        }
    }
    // An end can be nearest to the inside of the face, which the edge loop cannot find.
    // Projections on the border are left out because the edges already cover them.
    const TVec3 ends[2] = {s, s + v};
    for (const TVec3& x : ends) {
        const TVec3 xp = x - n * Dot(x - a, n);
        if (Dot(Cross(n, b - a), xp - a) > 0.0f && Dot(Cross(n, c - b), xp - b) > 0.0f &&
            Dot(Cross(n, a - c), xp - c) > 0.0f) {
            const TVec3 d = x - xp;
            const float dist = Dot(d, d);
            if (dist < best) {
                best = dist;
                onSegment = x;
                onTriangle = xp;
            }
        }
    }
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
