/*
 * Compares the single-precision closest-point routines for segments and triangles with slower
 * reference searches in double. Random inputs come from fixed seeds, so a failing trial number can
 * be repeated. The random trials compare distances, not points or parameters, because several
 * pairs of points can be equally close. Hand-made cases then pin down which parameters or which
 * triangle feature are reported.
 */
#include "phy/col/ClosestPoints.h"

#include <gtest/gtest.h>

#include <random>

#include "CollisionTestUtil.h"

using namespace vdl::phy::col;
using coltest::RandomVec;

namespace {

struct D3 {
    double x, y, z;
};
// Widening a float to double is exact, so the references start from the very same input.
D3 D(const TVec3& v) { return {v.x, v.y, v.z}; }
double Dist(const D3& a, const D3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
D3 Lerp(const D3& a, const D3& b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}; }

// Distance from a point to a segment, exact in double.
double PointSegment(const D3& p, const D3& a, const D3& b) {
    const D3 ab{b.x - a.x, b.y - a.y, b.z - a.z}, ap{p.x - a.x, p.y - a.y, p.z - a.z};
    const double len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    // The projection is clamped to the segment's ends: for p = (3, 1, 0) and a segment from the
    // origin to (2, 0, 0), 6 / 4 = 1.5 becomes 1 and the end point is used. The two ends must
    // differ, or len2 is zero.
    const double t = std::max(0.0, std::min(1.0, (ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / len2));
    return Dist(p, Lerp(a, b, t));
}

// Segment-to-segment distance: the minimum over a fine walk along the first
// segment of the exact point-to-segment distance, refined by ternary search.
double SegmentSegment(const D3& a0, const D3& a1, const D3& b0, const D3& b1) {
    // The distance to a segment is convex along a straight line, so the ternary search below
    // cannot settle in a false minimum.
    auto f = [&](double s) { return PointSegment(Lerp(a0, a1, s), b0, b1); };
    double best = 1e30, bestS = 0;
    for (int i = 0; i <= 200; ++i) {
        const double s = i / 200.0, v = f(s);
        if (v < best) best = v, bestS = s;
    }
    // One walking step, 1 / 200 = 0.005, to either side of the best sample, cut off at the ends of
    // the segment.
    double lo = std::max(0.0, bestS - 0.005), hi = std::min(1.0, bestS + 0.005);
    for (int i = 0; i < 100; ++i) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (f(m1) < f(m2)) hi = m2; else lo = m1;
    }
    // Keeping the best sample means the refinement can never make the result worse.
    return std::min(best, f((lo + hi) / 2));
}

// Point-to-triangle distance in double: inside projection or the edges.
double PointTriangle(const D3& p, const D3& a, const D3& b, const D3& c) {
    const D3 ab{b.x - a.x, b.y - a.y, b.z - a.z}, ac{c.x - a.x, c.y - a.y, c.z - a.z};
    D3 n{ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x};
    // Zero for a triangle without area, so callers must leave such triangles out.
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / len, n.y / len, n.z / len};
    const double h = (p.x - a.x) * n.x + (p.y - a.y) * n.y + (p.z - a.z) * n.z;
    const D3 q{p.x - h * n.x, p.y - h * n.y, p.z - h * n.z};
    // Not negative when q lies on the inner side of the edge u-v. It works for either winding,
    // because n comes from the same vertex order.
    auto side = [&](const D3& u, const D3& v) {
        const D3 e{v.x - u.x, v.y - u.y, v.z - u.z}, w{q.x - u.x, q.y - u.y, q.z - u.z};
        const D3 x{e.y * w.z - e.z * w.y, e.z * w.x - e.x * w.z, e.x * w.y - e.y * w.x};
        return x.x * n.x + x.y * n.y + x.z * n.z;
    };
    if (side(a, b) >= 0 && side(b, c) >= 0 && side(c, a) >= 0) return std::fabs(h);
    return std::min({PointSegment(p, a, b), PointSegment(p, b, c), PointSegment(p, c, a)});
}

}  // namespace

TEST(ClosestPoints, SegmentsAgreeWithDoublePrecisionSearch) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 400; ++trial) {
        const TVec3 s1 = RandomVec(rng, -1, 1), v1 = RandomVec(rng, -1, 1), s2 = RandomVec(rng, -1, 1),
                    v2 = RandomVec(rng, -1, 1);
        float s, t;
        ClosestPointsSegment2Segment(s1, v1, s2, v2, s, t);
        ASSERT_GE(s, 0.0f);
        ASSERT_LE(t, 1.0f);
        // v1 and v2 are the vectors from start to end, not end points.
        const double ours = Dist(D(s1 + v1 * s), D(s2 + v2 * t));
        const double ref = SegmentSegment(D(s1), D(s1 + v1), D(s2), D(s2 + v2));
        EXPECT_NEAR(ours, ref, 1e-4) << trial;
    }
    float s, t;
    // The second segment spans x = -0.5 to 1.5, so the whole overlap is at distance 1 and a rule
    // must choose. From x = 0, the foot is (0 + 0.5) / 2 = 0.25.
    ClosestPointsSegment2Segment(TVec3(0, 0, 0), TVec3(2, 0, 0), TVec3(-0.5f, 1, 0), TVec3(2, 0, 0), s, t);
    EXPECT_FLOAT_EQ(s, 0.0f) << "parallel and overlapping: the first start";
    EXPECT_FLOAT_EQ(t, 0.25f) << "and its foot on the second";
    // On one line with a gap: x = 0 to 1 and 2 to 3, so the facing ends are closest.
    ClosestPointsSegment2Segment(TVec3(0, 0, 0), TVec3(1, 0, 0), TVec3(2, 0, 0), TVec3(1, 0, 0), s, t);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(t, 0.0f);
}

TEST(ClosestPoints, TrianglesAgreeWithDoublePrecision) {
    std::mt19937 rng(9);
    for (int trial = 0; trial < 400; ++trial) {
        const TVec3 a = RandomVec(rng, -1, 1), b = RandomVec(rng, -1, 1), c = RandomVec(rng, -1, 1);
        const TVec3 n = Normalize(Cross(b - a, c - a));
        // The cross product's length is twice the area. Slivers are skipped because the normal,
        // here and in the reference, is divided by that length.
        if (Length(Cross(b - a, c - a)) < 0.05f) continue;
        const TVec3 p = RandomVec(rng, -2, 2);
        ETriangleFeature feature;
        const TVec3 q = ClosestPoint2Triangle(p, a, b, c, feature);
        EXPECT_NEAR(Dist(D(p), D(q)), PointTriangle(D(p), D(a), D(b), D(c)), 1e-4) << trial;
        const TVec3 s = RandomVec(rng, -2, 2), v = RandomVec(rng, -2, 2);
        TVec3 onSeg, onTri;
        ClosestPointsSegment2Triangle(s, v, a, b, c, n, onSeg, onTri);
        // Reference: the minimum over the segment of the point distance, and the edges.
        double ref = 1e30;
        // A sample can only be as close as the true minimum or farther. With components of v up to
        // 2, a step is at most 3.47 / 2000, about 0.0017, and the distance cannot change by more
        // than that, hence the looser lower bound.
        for (int i = 0; i <= 2000; ++i) ref = std::min(ref, PointTriangle(Lerp(D(s), D(s + v), i / 2000.0), D(a), D(b), D(c)));
        const double ours = Dist(D(onSeg), D(onTri));
        EXPECT_LE(ours, ref + 1e-4) << trial;
        EXPECT_GE(ours, ref - 2e-3) << "sampled reference is an upper bound within one step, trial " << trial;
    }
    ETriangleFeature feature;
    // The foot (0.2, 0.2) lies inside, as 0.2 + 0.2 < 1.
    ClosestPoint2Triangle(TVec3(0.2f, 0.2f, 1), TVec3(), TVec3(1, 0, 0), TVec3(0, 1, 0), feature);
    EXPECT_EQ(feature, eFace);
    // Beyond C along both edges that meet there, so both projections clamp to C.
    ClosestPoint2Triangle(TVec3(-0.5f, 2, 0), TVec3(), TVec3(1, 0, 0), TVec3(0, 1, 0), feature);
    EXPECT_EQ(feature, eVertexC);
    // The foot is (0.5, 0.5, 0), the middle of BC and away from both vertices.
    ClosestPoint2Triangle(TVec3(1, 1, 0), TVec3(), TVec3(1, 0, 0), TVec3(0, 1, 0), feature);
    EXPECT_EQ(feature, eEdgeBC);
}
