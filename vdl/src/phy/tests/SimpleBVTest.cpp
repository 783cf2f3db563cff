/*
 * Checks the bounding volume that holds one of several kinds (none, sphere, box, swept sphere or
 * infinite): which kind a merge gives, how it grows, when two overlap and what interval a ray
 * gets. Small builders make a volume of a chosen kind. Distance measures a volume with the test's
 * own arithmetic, so that the overlap answers for random pairs can be held against points sampled
 * in space.
 */
#include "phy/col/SimpleBV.h"

#include <gtest/gtest.h>

#include <random>

#include "CollisionTestUtil.h"
#include "phy/col/ClosestPoints.h"

using namespace vdl::phy::col;
using coltest::RandomVec;

namespace {

TSimpleBV3 Sphere(const TVec3& c, float r) {
    GSphere<3u> s;
    s.mCenter = c;
    s.mRadius = r;
    return TSimpleBV3(s);
}
TSimpleBV3 Box(const TVec3& lo, const TVec3& hi) {
    GAABB<3u> b;
    b.mMin = lo;
    b.mMax = hi;
    return TSimpleBV3(b);
}
TSimpleBV3 Swept(const TVec3& a, const TVec3& b, float r) {
    TSweptSphere3 s;
    s.mP0 = a;
    s.mP1 = b;
    s.mRadius = r;
    return TSimpleBV3(s);
}

// Distance from p to the volume (0 inside), in double.
double Distance(const TSimpleBV3& v, const TVec3& p) {
    // The default branch reads the volume as a swept sphere, so an empty or infinite one must not
    // be passed in.
    switch (v.GetKind()) {
        case TSimpleBV3::eSphere: {
            const auto& s = v.get<GSphere<3u>>();
            return std::max(0.0, double(Length(p - s.mCenter)) - s.mRadius);
        }
        case TSimpleBV3::eAABB: {
            const auto& b = v.get<GAABB<3u>>();
            double d2 = 0;
            for (unsigned k = 0; k < 3; ++k) {
                // How far p lies outside the box on this axis. With a box from 0 to 1 and p at 3
                // it is max(0, -3, 2) = 2; between the faces both differences are at most 0, so
                // the axis adds nothing.
                const double e = std::max({0.0, double(b.mMin[k] - p[k]), double(p[k] - b.mMax[k])});
                d2 += e * e;
            }
            return std::sqrt(d2);
        }
        default: {
            const auto& s = v.get<TSweptSphere3>();
            const TVec3 ab = s.mP1 - s.mP0;
            // Parameter of the point on the segment nearest to p, clamped so that points beyond an
            // end measure to that end. The two ends must differ, since Dot(ab, ab) is the divisor.
            const float t = std::max(0.0f, std::min(1.0f, Dot(p - s.mP0, ab) / Dot(ab, ab)));
            return std::max(0.0, double(Length(p - (s.mP0 + ab * t))) - s.mRadius);
        }
    }
}

}  // namespace

TEST(SimpleBV, IncludeRules) {
    struct Case {
        TSimpleBV3 a, b;
        uint32_t kind;
        const char* what;
    };
    const Case cases[] = {
        {Sphere(TVec3(), 1), Sphere(TVec3(), 2), TSimpleBV3::eSphere, "same centre: the larger sphere"},
        {Sphere(TVec3(), 1), Sphere(TVec3(0.0005f, 0, 0), 2), TSimpleBV3::eSphere, "within 0.001: still a sphere"},
        {Sphere(TVec3(), 1), Sphere(TVec3(1, 0, 0), 2), TSimpleBV3::eSwept, "apart: the capsule of the motion"},
        {Box(TVec3(), TVec3(1, 1, 1)), Sphere(TVec3(3, 0, 0), 1), TSimpleBV3::eAABB, "sphere into box"},
        {Swept(TVec3(), TVec3(1, 0, 0), 1), Swept(TVec3(0, 1, 0), TVec3(0, 2, 0), 1), TSimpleBV3::eAABB,
         "two swept spheres give a box"},
        {TSimpleBV3(), Sphere(TVec3(1, 2, 3), 4), TSimpleBV3::eSphere, "none takes the other"},
        {Sphere(TVec3(1, 2, 3), 4), TSimpleBV3(), TSimpleBV3::eSphere, "none changes nothing"},
        {Box(TVec3(), TVec3(1, 1, 1)), TSimpleBV3(TInfiniteBV()), TSimpleBV3::eInfinite, "infinite wins"},
    };
    for (const Case& c : cases) {
        TSimpleBV3 v = c.a;
        v.Include(c.b);
        EXPECT_EQ(v.GetKind(), c.kind) << c.what;
    }
    // The kind alone can't tell which of the two radii was kept, so the merged sphere is read back
    // here.
    TSimpleBV3 same = Sphere(TVec3(), 1);
    same.Include(Sphere(TVec3(), 2));
    EXPECT_FLOAT_EQ(same.get<GSphere<3u>>().mRadius, 2.0f);
    TSimpleBV3 box = Box(TVec3(), TVec3(1, 1, 1));
    // The sphere spans 2 to 4 in x and -1 to 1 in y, so the box must stretch to 4 on one axis and
    // down to -1 on another.
    box.Include(Sphere(TVec3(3, 0, 0), 1));
    EXPECT_FLOAT_EQ(box.get<GAABB<3u>>().mMax.x, 4.0f);
    EXPECT_FLOAT_EQ(box.get<GAABB<3u>>().mMin.y, -1.0f);
    TSimpleBV3 grown = Box(TVec3(), TVec3(1, 1, 1));
    // Extend moves both faces of an axis outward: 0 to 1 becomes -0.5 to 1.5.
    grown.Extend(0.5f);
    EXPECT_FLOAT_EQ(grown.get<GAABB<3u>>().mMin.x, -0.5f);
    EXPECT_FLOAT_EQ(grown.get<GAABB<3u>>().mMax.z, 1.5f);
}

TEST(SimpleBV, OverlapsMatchesDistancesAndIsSymmetric) {
    // Whether contact counts depends on the pair: two spheres or two boxes that just touch
    // overlap, but a sphere that just touches a box face does not.
    EXPECT_TRUE(Sphere(TVec3(), 1).Overlaps(Sphere(TVec3(2, 0, 0), 1))) << "touching spheres overlap";
    EXPECT_FALSE(Sphere(TVec3(2, 0.5f, 0.5f), 1).Overlaps(Box(TVec3(), TVec3(1, 1, 1)))) << "touching a face does not";
    EXPECT_TRUE(Box(TVec3(), TVec3(1, 1, 1)).Overlaps(Box(TVec3(1, 0, 0), TVec3(2, 1, 1)))) << "shared face";
    EXPECT_FALSE(TSimpleBV3(TInfiniteBV()).Overlaps(TSimpleBV3())) << "nothing overlaps none";
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> r(0.1f, 1.0f);
    auto random = [&](int kind) {
        const TVec3 c = RandomVec(rng, -2, 2);
        if (kind == 1) return Sphere(c, r(rng));
        // The offset to the second corner is drawn from a positive range, which keeps mMin below
        // mMax.
        if (kind == 2) return Box(c, c + RandomVec(rng, 0.1f, 1.5f));
        return Swept(c, c + RandomVec(rng, -1, 1), r(rng));
    };
    for (int trial = 0; trial < 3000; ++trial) {
        // The kind of a changes every trial and that of b every third, so nine trials in a row
        // cover all nine ordered pairs. Trial 5 gives a = 1 + 2, a swept sphere, and b = 1 + 1, a
        // box.
        const TSimpleBV3 a = random(1 + trial % 3), b = random(1 + (trial / 3) % 3);
        const bool ab = a.Overlaps(b);
        EXPECT_EQ(ab, b.Overlaps(a)) << trial;
        // Witness: sample points of a; any inside b proves overlap.
        GAABB<3u> box;
        // The box only bounds the sampling. It can reach outside a, as at the corners around a
        // sphere, which is why a sample is tested against a as well as b.
        a.CastInto(box);
        bool witness = false;
        for (int s = 0; s < 400 && !witness; ++s) {
            std::uniform_real_distribution<float> ux(box.mMin.x, box.mMax.x), uy(box.mMin.y, box.mMax.y),
                uz(box.mMin.z, box.mMax.z);
            const TVec3 p(ux(rng), uy(rng), uz(rng));
            witness = Distance(a, p) < -0.0 + 1e-9 && Distance(b, p) < 1e-9;
        }
        // The check works one way. A common point proves overlap, but 400 samples without one
        // prove nothing, because the shared region may be thin; a wrong true from Overlaps is not
        // caught here.
        if (witness) {
            EXPECT_TRUE(ab) << "a common point was found, trial " << trial;
        }
    }
}

TEST(SimpleBV, RayIntervals) {
    TIntervalMinMax in;
    ASSERT_TRUE(Sphere(TVec3(), 1).TestRay(TVec3(0.5f, 0, 0), TVec3(1, 0, 0), 10, in));
    EXPECT_FLOAT_EQ(in.mMin, 0.0f) << "from inside";
    in = TIntervalMinMax{3.0f, 4.0f};
    EXPECT_FALSE(Sphere(TVec3(), 1).TestRay(TVec3(2, 0, 0), TVec3(1, 0, 0), 10, in));
    EXPECT_FLOAT_EQ(in.mMin, 3.0f) << "a miss leaves the interval";
    // The y slope of 0.0005 counts as parallel, and y = 2 lies outside the box's 0 to 1. Unlike
    // the sphere's miss above, this one does write the interval.
    EXPECT_FALSE(Box(TVec3(), TVec3(1, 1, 1)).TestRay(TVec3(0.5f, 2, 0.5f), TVec3(1, 0.0005f, 0), 10, in));
    EXPECT_FLOAT_EQ(in.mMax, -1.0f) << "parallel outside: (0, -1)";
    EXPECT_TRUE(Box(TVec3(), TVec3(1, 1, 1)).TestRay(TVec3(-1, 1, 0.5f), TVec3(1, 0, 0), 10, in))
        << "on the slab boundary the ray continues";
    // The ray really crosses the volume from 2.5 to 3.5, so a swept sphere's interval tells only
    // that there is a hit, not where.
    ASSERT_TRUE(Swept(TVec3(), TVec3(0, 0, 2), 0.5f).TestRay(TVec3(-3, 0, 1), TVec3(1, 0, 0), 10, in));
    EXPECT_FLOAT_EQ(in.mMax, 10.0f) << "a swept sphere answers (0, tmax)";
    // At z = 2.3 the ray passes 0.3 beyond the segment's end, within the radius of 0.5; at 2.6 it
    // passes 0.6 beyond and misses.
    EXPECT_TRUE(Swept(TVec3(), TVec3(0, 0, 2), 0.5f).TestRay(TVec3(-3, 0, 2.3f), TVec3(1, 0, 0), 10, in)) << "end cap";
    EXPECT_FALSE(Swept(TVec3(), TVec3(0, 0, 2), 0.5f).TestRay(TVec3(-3, 0, 2.6f), TVec3(1, 0, 0), 10, in));
}
