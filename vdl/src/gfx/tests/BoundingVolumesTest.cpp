// Bounding volumes: the documented cases, slab-volume corners, intersections
// and edges against qhull's halfspace intersection, ray tests against double
// precision.
#include "gfx/BoundingVolumes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <libqhull_r/qhull_ra.h>

#include "gfx/bvutils.h"

using vdl::GMat4x4;
using vdl::GVec3;
using vdl::GVec4;
using vdl::gfx::CSlabVol;
using vdl::gfx::TAABB;
using vdl::gfx::TBoundingSphere;
using vdl::gfx::TFrustum;
using vdl::gfx::TSlab;
namespace gm = vdl::gfx::math;
using V3 = GVec3<float>;

namespace {

// The largest finite float. An empty volume has its minimum at +kBig and its maximum at -kBig, so
// the first thing added replaces both.
const float kBig = 3.4028235e38f;

// The reference result. Each edge is stored once, with the smaller vertex index first.
struct QhullPolytope {
    std::vector<V3> vertices;
    std::vector<std::pair<int, int> > edges;  // indices into vertices
};

// Halfspace intersection of the slabs (origin inside) by qhull's dual hull.
QhullPolytope QhullSlabs(const CSlabVol& vol) {
    // Qhull takes a halfspace as normal and offset with n.x + d <= 0 inside, so a slab gives two
    // of them. A slab along x from -1 to 2 becomes (1, 0, 0, -2) and (-1, 0, 0, 1).
    std::vector<coordT> halfspaces;
    for (uint32_t i = 0; i < vol.mNumSlabs; ++i) {
        const TSlab& s = vol.mSlabs[i];
        halfspaces.insert(halfspaces.end(), {s.mNormal.x, s.mNormal.y, s.mNormal.z, -s.mMax});
        halfspaces.insert(halfspaces.end(), {-s.mNormal.x, -s.mNormal.y, -s.mNormal.z, s.mMin});
    }
    QhullPolytope out;
    qhT qhStorage;
    qhT* qh = &qhStorage;
    qh_zero(qh, stderr);
    // H0,0,0 names the origin as the interior point, which must lie strictly inside every slab;
    // RandomVolume sees to that.
    char flags[] = "qhull H0,0,0 Qt";
    // The dimension is 4 because the offset counts as a coordinate. If qhull fails, the result
    // stays empty, and the caller has to check for that.
    if (qh_new_qhull(qh, 4, int(halfspaces.size() / 4), halfspaces.data(), False, flags, nullptr, stderr) == 0) {
        facetT* facet;
        // Each facet of the dual hull stands for one corner of the intersection: its normal
        // divided by the negated offset, moved back by the interior point. The corner's index is
        // kept in visitid for the next loop, so no qhull call that reuses visitid may come between
        // the two.
        FORALLfacets {
            facet->visitid = unsigned(out.vertices.size());
            V3 p;
            for (int k = 0; k < 3; ++k) p[k] = float(-facet->normal[k] / facet->offset + qh->feasible_point[k]);
            out.vertices.push_back(p);
        }
        // Facets that are neighbours in the dual hull are corners joined by an edge.
        FORALLfacets {
            facetT *neighbor, **neighborp;
            FOREACHneighbor_(facet) {
                // Every pair is met from both of its facets; the comparison keeps one of the two.
                if (neighbor->visitid > facet->visitid) out.edges.emplace_back(int(facet->visitid), int(neighbor->visitid));
            }
        }
    }
    // Frees the long memory first and then the short blocks, after a failed run as well.
    qh_freeqhull(qh, !qh_ALL);
    int curlong, totlong;
    qh_memfreeshort(qh, &curlong, &totlong);
    return out;
}

// Compares each axis by itself, not the distance. A NaN coordinate makes the comparison false, so
// a broken corner never counts as near.
bool Near(const V3& a, const V3& b, float tol = 2e-4f) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

bool Contains(const std::vector<V3>& set, const V3& p) {
    for (const V3& q : set) {
        if (Near(p, q)) return true;
    }
    return false;
}

// Each slab reaches at least 0.5 to both sides of the origin, which keeps the origin inside
// however many slabs are added. Three or more slabs are needed for a closed body.
CSlabVol RandomVolume(std::mt19937& rng, unsigned count) {
    std::normal_distribution<float> n;
    std::uniform_real_distribution<float> lo(-2.0f, -0.5f), hi(0.5f, 2.0f);
    CSlabVol v;
    for (unsigned i = 0; i < count; ++i) v.Append(TSlab(vdl::Normalize(V3(n(rng), n(rng), n(rng))), lo(rng), hi(rng)));
    return v;
}

// Looks both ways, since one direction alone would miss either extra or missing corners. The
// counts are not compared, so a corner reported twice passes.
void ExpectSameVertexSet(const std::vector<V3>& expected, const std::vector<V3>& got, const char* what) {
    for (const V3& p : got) EXPECT_TRUE(Contains(expected, p)) << what << ": extra corner " << p.x << "," << p.y << "," << p.z;
    for (const V3& p : expected) EXPECT_TRUE(Contains(got, p)) << what << ": missing corner " << p.x << "," << p.y << "," << p.z;
}

// 256 entries are ample: a convex body with F faces has at most 2F - 4 corners, which makes 28 for
// the sixteen faces of eight slabs.
std::vector<V3> Vertexs(const CSlabVol& v) {
    std::vector<V3> out(256);
    out.resize(gm::GetVertexs(v, out.data(), 256));
    return out;
}

}  // namespace

TEST(BoundingVolumes, BoxCases) {
    TAABB empty;
    EXPECT_EQ(V3(-kBig, -kBig, -kBig), empty.GetHalfSize()) << "half size of the empty box";
    TAABB box;
    box.Add(V3(1, 2, 3));
    EXPECT_TRUE(box.mMin == V3(1, 2, 3) && box.mMax == V3(1, 2, 3) && box.mCenter == V3(1, 2, 3));
    box.Add(TAABB());
    EXPECT_EQ(V3(1, 2, 3), box.mMin) << "adding the empty box changes nothing";

    // The six numbers are minimum and maximum for x, then y, then z, not two corner points.
    TAABB bounds(1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(bounds.mMin == V3(1, 3, 5) && bounds.mMax == V3(2, 4, 6) && bounds.mCenter == V3(1.5f, 3.5f, 5.5f));
    bounds.SetMax(V3(4, 6, 8));  // centre (2.5, 4.5, 6.5), half size (1.5, 1.5, 1.5)
    bounds.SetCenter(V3(0, 0, 0));
    EXPECT_EQ(V3(-1.5f, -1.5f, -1.5f), bounds.mMin) << "SetCenter keeps the half size from the recomputed centre";

    const TAABB outer(V3(0, 0, 0), V3(4, 4, 4)), inner(V3(1, 1, 1), V3(2, 2, 2)), touching(V3(4, 0, 0), V3(5, 1, 1)),
        apart(V3(4.5f, 0, 0), V3(5, 1, 1));
    EXPECT_TRUE(gm::TestIntersection(outer, inner));
    EXPECT_TRUE(gm::TestIntersection(outer, touching)) << "a shared face counts";
    EXPECT_FALSE(gm::TestIntersection(outer, apart));
    // The sphere around x = 5 with radius 1 just reaches the face at x = 4, so touching counts
    // here too.
    EXPECT_TRUE(gm::TestIntersection(outer, TBoundingSphere<float>(V3(5, 2, 2), 1.0f)));
    EXPECT_FALSE(gm::TestIntersection(TBoundingSphere<float>(V3(5, 5, 5), 1.7f), outer)) << "corner distance is sqrt(3)";
}

TEST(BoundingVolumes, SphereUnionAndFit) {
    struct Case {
        const char* name;
        TBoundingSphere<float> a, b, expected;
    };
    // The union spans both far ends. Along z the spheres cover -6 to 1, which gives radius 3.5
    // around -2.5. With a shared centre there is no direction to move along, and a sphere inside
    // the other must leave the larger one as it is.
    const Case cases[] = {
        {"apart along y", {V3(0, 0, 0), 1}, {V3(0, 4, 0), 1}, {V3(0, 2, 0), 3}},
        {"apart along z", {V3(0, 0, 0), 1}, {V3(0, 0, -4), 2}, {V3(0, 0, -2.5f), 3.5f}},
        {"same centre", {V3(1, 1, 1), 1}, {V3(1, 1, 1), 3}, {V3(1, 1, 1), 3}},
        {"inside", {V3(0, 0, 0), 5}, {V3(1, 0, 0), 1}, {V3(0, 0, 0), 5}},
    };
    for (const Case& c : cases) {
        TBoundingSphere<float> s = c.a;
        s.Add(c.b);
        EXPECT_TRUE(Near(c.expected.mCenter, s.mCenter, 1e-5f)) << c.name;
        EXPECT_NEAR(c.expected.mRadius, s.mRadius, 1e-5f) << c.name;
    }
    // The four points lie on the unit sphere around (5, 0, 0), but their mean is (5, 0.25, 0.25),
    // so a fit that merely returned the mean would fail.
    const V3 points[4] = {V3(6, 0, 0), V3(4, 0, 0), V3(5, 1, 0), V3(5, 0, 1)};
    const TBoundingSphere<float> fit(points, 4, 100);
    EXPECT_TRUE(Near(V3(5, 0, 0), fit.mCenter, 1e-5f)) << "fit centre";
    EXPECT_NEAR(1.0f, fit.mRadius, 1e-5f);
    EXPECT_EQ(0.0f, TBoundingSphere<float>(points, 1, 3).mRadius) << "one point fits radius 0";
}

// The frustum's planes against the rows' sums and differences scaled by
// 1 / |normal| in plain scalar arithmetic, bit for bit, over random
// world-to-clip matrices, a zero normal (infinite scale) among them.
TEST(BoundingVolumes, FrustumPlanesMatchThePlainScalarFormToTheBit) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int trial = 0; trial < 500; ++trial) {
        GMat4x4<float> m;
        for (float& v : m.m) v = u(rng);
        // Makes the normals of planes 0 and 1 zero. Their scale is then infinite and zero times
        // infinity is NaN, which never equals itself; this is why the coefficients are compared by
        // their bytes.
        if (trial == 0) m(0, 0) = m(0, 1) = m(0, 2) = m(3, 0) = m(3, 1) = m(3, 2) = 0.0f;
        const TFrustum f(m);
        for (int k = 0; k < 6; ++k) {
            // The planes come in pairs, the sum first and then the difference. Plane 3, for
            // example, is row 3 minus row 1.
            const int row = k / 2;
            const float sign = k % 2 == 0 ? 1.0f : -1.0f;
            float p[4];
            for (int j = 0; j < 4; ++j) p[j] = sign > 0 ? m(3, j) + m(row, j) : m(3, j) - m(row, j);
            // The reciprocal is formed once and multiplied in. Dividing each coefficient by the
            // length could round differently in the last bit and fail the comparison.
            const float scale = 1.0f / std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            const float got[4] = {f.mPlanes[k].x, f.mPlanes[k].y, f.mPlanes[k].z, f.mPlanes[k].w};
            for (int j = 0; j < 4; ++j) {
                const float want = p[j] * scale;
                EXPECT_EQ(0, std::memcmp(&want, &got[j], sizeof want))
                    << "trial " << trial << " plane " << k << " coefficient " << j << ": " << want << " vs " << got[j];
            }
        }
    }
}

TEST(BoundingVolumes, FrustumAndRays) {
    const TFrustum f(GMat4x4<float>::Identity());
    const GVec4<float> expected[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(f.mPlanes[i].x == expected[i].x && f.mPlanes[i].y == expected[i].y &&
                    f.mPlanes[i].z == expected[i].z && f.mPlanes[i].w == expected[i].w)
            << "plane " << i;
    }
    // Plane 1 is 1 - x, so the centre at 2.5 lies 1.5 outside, more than the radius. The next
    // centre at 1.5 lies only 0.5 outside, and that sphere still reaches in.
    EXPECT_FALSE(gm::TestIntersection(TBoundingSphere<float>(V3(2.5f, 0, 0), 1.0f), f));
    EXPECT_TRUE(gm::TestIntersection(f, TBoundingSphere<float>(V3(1.5f, 0, 0), 1.0f)));

    // Ray against triangles and spheres, against double-precision solutions.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    int hits = 0;
    for (int i = 0; i < 2000; ++i) {
        const V3 origin(u(rng), u(rng), 3.0f);
        const V3 dir = vdl::Normalize(V3(u(rng) * 0.3f, u(rng) * 0.3f, -1.0f));
        const V3 v0(-1, -1, 0), v1(1, -1, 0), v2(0, 1, 0);  // faces +z
        float t = -1.0f;
        const bool hit = gm::TestIntersection(origin, dir, v0, v1, v2, t);
        // Double: plane z = 0 at s = -oz / dz; inside by barycentric signs.
        const double s = -double(origin.z) / dir.z;
        const double px = origin.x + s * dir.x, py = origin.y + s * dir.y;
        // Each value is positive on the inner side of its edge, as the corners run
        // counterclockwise seen from +z. For the point (0, 0) they are 2, 1 and 1, a hit.
        const double e0 = (1 - -1) * (py - -1) - 0 * (px - -1);       // edge v0->v1
        const double e1 = (0 - 1) * (py - -1) - (1 - -1) * (px - 1);  // edge v1->v2
        const double e2 = (-1 - 0) * (py - 1) - (-1 - 1) * (px - 0);  // edge v2->v0
        const double margin = std::min(std::fabs(e0), std::min(std::fabs(e1), std::fabs(e2)));
        // So close to an edge, float rounding may decide either way, so the ray is left out, its
        // sphere check included.
        if (margin < 1e-4) continue;
        EXPECT_EQ(e0 > 0 && e1 > 0 && e2 > 0, hit) << "ray " << i;
        if (hit) {
            ++hits;
            EXPECT_NEAR(s, t, 1e-4) << "ray " << i;
        }
        const TBoundingSphere<float> sphere(V3(0, 0, 0), 1.0f);
        // With a unit direction the hit distances solve t*t + 2*b*t + c = 0, so b*b - c decides
        // whether there is a hit and -b - sqrt(b*b - c) is the entry. All origins have z = 3 and
        // the tilt is small, so b stays negative and both solutions lie ahead of the origin.
        const double b = double(origin.x) * dir.x + double(origin.y) * dir.y + double(origin.z) * dir.z;
        const double c = double(origin.x) * origin.x + double(origin.y) * origin.y + double(origin.z) * origin.z - 1.0;
        const double disc = b * b - c;
        // A grazing ray has no reliable answer in float.
        if (std::fabs(disc) < 1e-3) continue;
        float ts = 0.0f;
        EXPECT_EQ(disc > 0, gm::TestIntersection(origin, dir, sphere, ts)) << "sphere ray " << i;
        if (disc > 0) {
            EXPECT_NEAR(-b - std::sqrt(disc), ts, 1e-4) << "sphere entry " << i;
        }
    }
    // Without this, a sampling that missed the triangle would leave the distance check untested.
    EXPECT_GT(hits, 100) << "the sample hits the triangle often";
    float t = 0;
    EXPECT_FALSE(gm::TestIntersection(V3(0, 0, -3), V3(0, 0, 1), V3(-1, -1, 0), V3(1, -1, 0), V3(0, 1, 0), t))
        << "back side";
    EXPECT_FALSE(gm::TestIntersection(V3(0, 0, -1), V3(0, 0, -1), V3(-1, -1, 0), V3(1, -1, 0), V3(0, 1, 0), t))
        << "moving away behind the plane";
    EXPECT_FALSE(gm::TestIntersection(V3(-5, 0, 0), V3(1, 0, 0), V3(-1, -1, 0), V3(1, -1, 0), V3(0, 1, 0), t))
        << "along the plane";
    float tInside = 0;
    // From the centre the two solutions are -2 and 2; the negative one lies behind the origin, so
    // the other is returned.
    ASSERT_TRUE(gm::TestIntersection(V3(0, 0, 0), V3(1, 0, 0), TBoundingSphere<float>(V3(), 2.0f), tInside));
    EXPECT_FLOAT_EQ(2.0f, tInside) << "from inside, the exit distance";
}

TEST(BoundingVolumes, SlabCases) {
    // The first three slabs make the unit cube. Along the fourth the cube covers only 0 to about
    // 1.73, well within -1 to 10, so that slab cuts nothing off.
    const TSlab cube[4] = {TSlab(V3(1, 0, 0), 0, 1), TSlab(V3(0, 1, 0), 0, 1), TSlab(V3(0, 0, 1), 0, 1),
                           TSlab(vdl::Normalize(V3(1, 1, 1)), -1, 10)};
    const std::vector<V3> corners = Vertexs(CSlabVol(cube, cube + 3));
    // The corner order has x changing slowest and z fastest, each minimum before its maximum. The
    // vectors are compared exactly, so a changed order fails as well.
    const std::vector<V3> ordered = {V3(0, 0, 0), V3(0, 0, 1), V3(0, 1, 0), V3(0, 1, 1),
                                     V3(1, 0, 0), V3(1, 0, 1), V3(1, 1, 0), V3(1, 1, 1)};
    EXPECT_EQ(ordered, corners) << "unit cube corners in corner order";
    EXPECT_EQ(ordered, Vertexs(CSlabVol(cube, cube + 4))) << "a slab that does not cut leaves the corners";

    const CSlabVol unit(cube, cube + 3);
    const CSlabVol merged = unit + unit;
    EXPECT_EQ(3u, merged.mNumSlabs) << "identical cubes merge into three slabs";
    // Along this normal the cube reaches from 0 to about 1.6, far inside the slab's range of -100
    // to 100.
    const TSlab wide[1] = {TSlab(vdl::Normalize(V3(1, 2, 3)), -100, 100)};
    const CSlabVol kept = unit + CSlabVol(wide, wide + 1);
    ASSERT_EQ(3u, kept.mNumSlabs) << "a slab that does not cut the cube is dropped";
    EXPECT_EQ(V3(1, 0, 0), kept.mSlabs[0].mNormal);

    // With no slabs there is nothing to limit the ray, so the answer is a hit.
    EXPECT_TRUE(gm::TestIntersection(cube, cube, V3(5, 5, 5), V3(1, 0, 0))) << "empty range";
    EXPECT_FALSE(gm::TestIntersection(cube, cube + 3, V3(0.5f, 5, 0.5f), V3(1, 0, 0)))
        << "parallel to a slab and outside it";
    // The cube lies behind this origin, yet the test expects a hit: the function treats the ray as
    // a line running both ways.
    EXPECT_TRUE(gm::TestIntersection(cube, cube + 3, V3(5, 5, 5), vdl::Normalize(V3(1, 1, 1))));
    // Bit i of the mask switches slab i on. The point's z of 7 breaks slab 2 alone, so the answer
    // turns with bit 2.
    EXPECT_TRUE(gm::IsInside(cube, cube + 3, V3(0.5f, 0.5f, 7), 0x3u)) << "slab 2 is masked out";
    EXPECT_FALSE(gm::IsInside(cube, cube + 3, V3(0.5f, 0.5f, 7), 0x7u));

    const vdl::dtl::TBaseStrideIterator none;
    // Without spheres the ranges stay inverted, minimum above maximum.
    const CSlabVol emptySpheres = gm::ComputeBoundingVolume(none);
    ASSERT_EQ(3u, emptySpheres.mNumSlabs);
    EXPECT_TRUE(emptySpheres.mSlabs[1].mMin == kBig && emptySpheres.mSlabs[1].mMax == -kBig);
    const TBoundingSphere<float> spheres[2] = {{V3(0, 0, 0), 1}, {V3(3, -2, 1), 0.5f}};
    // Along x the spheres cover -1 to 1 and 2.5 to 3.5, together -1 to 3.5; along y the lower end
    // is -2 - 0.5 = -2.5.
    const CSlabVol sv = gm::ComputeBoundingVolume(vdl::dtl::TBaseStrideIterator::Of(spheres, 2));
    EXPECT_TRUE(sv.mSlabs[0].mMin == -1 && sv.mSlabs[0].mMax == 3.5f && sv.mSlabs[1].mMin == -2.5f);
    // 12! is the largest factorial that fits in 32 bits.
    EXPECT_EQ(479001600u, gm::Fac(12));
}

namespace {

// One step of a random walk over volumes: the same volume again, a used slab
// nudged by one ulp or turned, a slab appended or the count cut, a slab past
// the count (which the union and the corner search never read) scribbled on,
// or a new volume.
void RandomStep(std::mt19937& rng, CSlabVol& v, int round) {
    // The volume must have at least one slab, as the count is used as a divisor. The steps keep it
    // between 3 and 8.
    switch (rng() % 6) {
        case 0: break;
        case 1: {
            TSlab& slab = v.mSlabs[rng() % v.mNumSlabs];
            // The smallest possible change of a limit; a kept result that compared its inputs with
            // a tolerance would miss it.
            slab.mMax = std::nextafter(slab.mMax, 10.0f);
            break;
        }
        case 2: v.mSlabs[rng() % v.mNumSlabs] = RandomVolume(rng, 1).mSlabs[0]; break;
        // Cutting the count from 8 to 3 leaves the old slabs in place behind it, so later steps
        // also run with stale data past the end.
        case 3:
            if (v.mNumSlabs < 8) v.Append(RandomVolume(rng, 1).mSlabs[0]);
            else v.mNumSlabs = 3;
            break;
        case 4: v.mSlabs[CSlabVol::kMaxSlabs - 1].mMin = float(round); break;
        case 5: v = RandomVolume(rng, 3 + rng() % 5); break;
    }
}

// A camera's projection looking along -z, near 0.1, far 10.
GMat4x4<float> Perspective() {
    // Row 3 makes w = -z. The rounded depth numbers put the near plane at z = -0.1 and the far
    // plane at about -10.1, slightly beyond the nominal 10.
    GMat4x4<float> proj;
    proj(0, 0) = 1.2f;
    proj(1, 1) = 1.6f;
    proj(2, 2) = -1.02f;
    proj(2, 3) = -0.202f;
    proj(3, 2) = -1.0f;
    return proj;
}

}  // namespace

// The kept union against the plain one over a random walk of both operands.
TEST(BoundingVolumes, KeptUnionMatchesThePlainUnion) {
    std::mt19937 rng(1231);
    vdl::gfx::CSlabVolUnion kept;
    CSlabVol a = RandomVolume(rng, 4), b = RandomVolume(rng, 5);
    for (int round = 0; round < 600; ++round) {
        // Changes one operand per round, in turn, so a union that watched only one of its inputs
        // would return an outdated result.
        RandomStep(rng, round % 2 == 0 ? a : b, round);
        const CSlabVol expected = a + b;
        const CSlabVol& got = kept.Get(a, b);
        ASSERT_EQ(expected.mNumSlabs, got.mNumSlabs) << "round " << round;
        // Only the slabs in use are compared, byte for byte, so their order has to match too.
        ASSERT_EQ(0, std::memcmp(expected.mSlabs, got.mSlabs, sizeof(TSlab) * expected.mNumSlabs))
            << "the kept union differs from the plain one at round " << round;
    }
}

// The kept corners against GetVertexs over the same kind of random walk.
TEST(BoundingVolumes, KeptCornersMatchTheCornerSearch) {
    std::mt19937 rng(1232);
    gm::CSlabVolCorners kept;
    CSlabVol v = RandomVolume(rng, 5);
    for (int round = 0; round < 400; ++round) {
        RandomStep(rng, v, round);
        const std::vector<V3> expected = Vertexs(v);
        const V3* corners = nullptr;
        // Get returns the count and points `corners` at the kept result; the pointer is fetched
        // anew each round and not used past the next call.
        const unsigned count = kept.Get(v, corners);
        ASSERT_EQ(expected.size(), count) << "round " << round;
        ASSERT_EQ(0, std::memcmp(expected.data(), corners, sizeof(V3) * count))
            << "the kept corners differ from the search at round " << round;
    }
}

// The kept frustum volume against ComputeBoundingVolume over a walk of
// perspective view matrices, most steps still, some moving one element by
// a bit or turning zero into negative zero.
TEST(BoundingVolumes, KeptFrustumVolumeMatchesTheComputedOne) {
    std::mt19937 rng(1233);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    GMat4x4<float> m = Perspective();
    gm::CKeptFrustumVolume kept;
    for (int round = 0; round < 600; ++round) {
        float& element = m[rng() % 16];
        // Negative zero equals zero under ==, so a kept volume that compared elements that way
        // would miss case 1. Case 2 moves the last column, the translation, by up to 5 along one
        // axis.
        switch (rng() % 5) {
            case 0: element = std::nextafter(element, 10.0f); break;
            case 1: element = element == 0.0f ? -0.0f : element; break;
            case 2: m(rng() % 3, 3) = unit(rng) * 5.0f; break;
            default: break;  // a still camera
        }
        const CSlabVol expected = gm::ComputeBoundingVolume(m);
        const CSlabVol& got = kept.Get(m);
        ASSERT_EQ(expected.mNumSlabs, got.mNumSlabs) << "round " << round;
        ASSERT_EQ(0, std::memcmp(expected.mSlabs, got.mSlabs, sizeof(TSlab) * expected.mNumSlabs))
            << "the kept frustum volume differs from the computed one at round " << round;
    }
}

TEST(BoundingVolumes, RandomSlabVolumesMatchQhull) {
    std::mt19937 rng(17);
    for (int round = 0; round < 40; ++round) {
        // Runs through three to eight slabs.
        const CSlabVol a = RandomVolume(rng, 3 + round % 6);
        const QhullPolytope ref = QhullSlabs(a);
        ASSERT_FALSE(ref.vertices.empty()) << "qhull solved round " << round;
        ExpectSameVertexSet(ref.vertices, Vertexs(a), "GetVertexs");

        std::vector<V3> edges;
        // The edges come as a flat list in which each two points in a row form one edge, hence the
        // doubled count.
        gm::GetEdges(a, edges);
        EXPECT_EQ(ref.edges.size() * 2, edges.size()) << "edge count, round " << round;
        for (const auto& e : ref.edges) {
            bool found = false;
            for (size_t k = 0; k + 1 < edges.size() && !found; k += 2) {
                const V3 &p = ref.vertices[e.first], &q = ref.vertices[e.second];
                // Either end of an edge may come first, so both directions are tried.
                found = (Near(p, edges[k]) && Near(q, edges[k + 1])) || (Near(q, edges[k]) && Near(p, edges[k + 1]));
            }
            EXPECT_TRUE(found) << "edge of qhull missing, round " << round;
        }

        const CSlabVol b = RandomVolume(rng, 3 + round % 4);
        // Holds every slab of both volumes with none merged or dropped. The union may have fewer
        // slabs, but it must have the same corners.
        CSlabVol both = a;
        for (uint32_t i = 0; i < b.mNumSlabs; ++i) both.Append(b.mSlabs[i]);
        ExpectSameVertexSet(QhullSlabs(both).vertices, Vertexs(a + b), "operator+");
    }
}

TEST(BoundingVolumes, FrustumVolumeEnclosesTheFrustum) {
    // The five-slab volume of a camera's world-to-clip matrix holds every
    // corner of the frustum.
    const GMat4x4<float> proj = Perspective();
    const CSlabVol vol = gm::ComputeBoundingVolume(proj);
    ASSERT_EQ(5u, vol.mNumSlabs);
    for (float z : {-0.1f, -10.0f}) {
        for (float sx : {-1.0f, 1.0f}) {
            for (float sy : {-1.0f, 1.0f}) {
                // At depth z the sides lie where x times 1.2 and y times 1.6 equal w = -z, so at z
                // = -10 the corner is at about 8.33 and 6.25.
                const V3 corner(sx * -z / 1.2f, sy * -z / 1.6f, z);
                // Pulls x and y in by a thousandth while z keeps its value, so rounding at the
                // side planes cannot put a true corner outside. The mask 0x1F asks all five slabs.
                EXPECT_TRUE(gm::IsInside(vol.mSlabs, vol.mSlabs + 5, corner * 0.999f + V3(0, 0, z * 0.001f), 0x1Fu))
                    << "corner " << corner.x << "," << corner.y << "," << corner.z;
            }
        }
    }
}
