// Contact and overlap tests of primitive pairs: the worked cases, the
// coincident-centre and crossing-core mends, and random poses against
// Bullet's contacts (double build).
#include "phy/col/TestContact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CollisionTestUtil.h"
#include "FloatBits.h"
#include "phy/col/ClosestPoints.h"
#include "phy/col/TestOverlap.h"
#include "phy/shapes/PairDispatch.h"

using namespace coltest;
using namespace vdl::phy;
using namespace vdl::phy::col;

namespace {

class Contacts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SPairwiseTestDispatcher::Init();
        InitStaticStuff();
    }
};

const TVec3 kUp(0, 0, 1);

}  // namespace

TEST_F(Contacts, WorkedCasesOfTheHalfSpacesAndBoxes) {
    TContactManifold m;
    // Sphere r 1, centre 0.25 above a half-space.
    ASSERT_TRUE(ContactSphereVsHalfspace(TVec3(0, 0, 0.25f), 1.0f, kUp, 0.0f, m));
    EXPECT_EQ(m.mNumPoints, 1u);
    EXPECT_FLOAT_EQ(m.mDepth, 0.75f);
    EXPECT_FLOAT_EQ(m.mPoints[0].mPosA.z, -0.75f) << "1 below the centre";
    EXPECT_FLOAT_EQ(m.mPoints[0].mPosB.z, 0.0f) << "0.25 below the centre";
    // Sphere 0.5 below a two-sided plane: pushed down.
    ASSERT_TRUE(ContactSphereVsPlane(TVec3(0, 0, -0.5f), 1.0f, kUp, 0.0f, m));
    EXPECT_FLOAT_EQ(m.mNormal.z, -1.0f);
    EXPECT_FLOAT_EQ(m.mDepth, 0.5f);
    // Exactly r away: no contact; a capsule exactly touching: depth 0.
    EXPECT_FALSE(ContactSphereVsHalfspace(TVec3(0, 0, 1), 1.0f, kUp, 0.0f, m));
    ASSERT_TRUE(ContactCapsuleVsHalfspace(TVec3(0, 0, 1), TVec3(1, 0, 0), 1.0f, 2.0f, kUp, 0.0f, m));
    EXPECT_FLOAT_EQ(m.mDepth, 0.0f);
    EXPECT_EQ(m.mNumPoints, 2u) << "a flat capsule gives two points";
    EXPECT_FLOAT_EQ(m.mPoints[0].mPosA.x, -1.0f) << "the lower-coordinate end first";
    // Tilted capsule: one point at its lower end.
    ASSERT_TRUE(ContactCapsuleVsHalfspace(TVec3(0, 0, 1), Normalize(TVec3(1, 0, 0.2f)), 1.0f, 2.0f, kUp, 0.0f, m));
    EXPECT_EQ(m.mNumPoints, 1u);
    EXPECT_LT(m.mPoints[0].mPosA.x, 0.0f);

    // Box flat, on an edge, on a corner against a half-space: 4, 2, 1 points.
    struct Case {
        Quat q;
        unsigned points;
    };
    const Case boxes[] = {{Quat::Identity(), 4},
                          {Quat::FromAxisAngle(TVec3(1, 0, 0), 0.7853982f), 2},
                          {Quat::FromAxisAngle(Normalize(TVec3(1, 1, 0)), 0.9553166f), 1}};
    for (const Case& c : boxes) {
        ASSERT_TRUE(ContactBoxVsHalfspace(Pose(c.q, TVec3(0, 0, 0.4f)), TVec3(0.5f, 0.5f, 0.5f), kUp, 0.0f, m));
        EXPECT_EQ(m.mNumPoints, c.points);
    }

    // Unit cube resting on a larger box, 0.01 into it: header depth 0.0115,
    // four corners of depth 0.01, normal from the lower box up.
    const TVec3 cube(0.5f, 0.5f, 0.5f), slab(2, 2, 1);
    ASSERT_TRUE(ContactBoxVsBox(Pose(Quat::Identity(), TVec3(0.1f, 0.2f, 1.49f)), cube,
                                Pose(Quat::Identity(), TVec3()), slab, m, nullptr));
    EXPECT_NEAR(m.mDepth, 0.0115f, 1e-5f);
    EXPECT_EQ(m.mNumPoints, 4u);
    EXPECT_NEAR(m.mNormal.z, 1.0f, 1e-6f);
    for (uint32_t i = 0; i < m.mNumPoints; ++i) EXPECT_NEAR(m.mPoints[i].mDepth, 0.01f, 1e-5f) << i;
}

TEST_F(Contacts, CoincidentCentresAndCrossingCoresStillSeparate) {
    TContactManifold m;
    ASSERT_TRUE(ContactSphereVsSphere(TVec3(1, 2, 3), 0.5f, TVec3(1, 2, 3), 0.25f, m))
        << "the overlap test says these overlap; the contact must push them apart";
    EXPECT_FLOAT_EQ(m.mDepth, 0.75f);
    EXPECT_NEAR(Length(m.mNormal), 1.0f, 1e-6f);

    ASSERT_TRUE(ContactSphereVsCapsule(TVec3(0, 0, 0.5f), 0.5f, TVec3(), kUp, 0.25f, 2.0f, m))
        << "a centre on the capsule's axis";
    EXPECT_FLOAT_EQ(m.mDepth, 0.75f);
    EXPECT_NEAR(Dot(m.mNormal, kUp), 0.0f, 1e-6f) << "separated across the axis";

    ASSERT_TRUE(ContactCapsuleVsCapsule(TVec3(), TVec3(1, 0, 0), 0.5f, 2.0f, TVec3(), TVec3(0, 1, 0), 0.5f, 2.0f, m));
    EXPECT_FLOAT_EQ(m.mDepth, 1.0f);
    EXPECT_NEAR(std::fabs(m.mNormal.z), 1.0f, 1e-6f) << "along the cross product of the axes";
    EXPECT_TRUE(OverlapCapsuleVsCapsule(TVec3(), TVec3(1, 0, 0), 0.5f, 2.0f, TVec3(), TVec3(0, 1, 0), 0.5f, 2.0f));
}

TEST_F(Contacts, BoxCacheRejectsOnTheStoredAxis) {
    TPairCache cache;
    TContactManifold m;
    const TVec3 h(0.5f, 0.5f, 0.5f);
    // Two boxes apart only along an edge-edge axis.
    const TMat34 a = Pose(Quat::FromAxisAngle(TVec3(0, 0, 1), 0.7853982f), TVec3());
    const TMat34 b = Pose(Quat::FromAxisAngle(TVec3(1, 0, 0), 0.7853982f), TVec3(0.5f, 0.0f, 1.5f));
    const bool apart = !OverlapBoxVsBox(a, h, b, h, &cache);
    if (apart) {
        EXPECT_EQ(cache.mFlags, 2);
        TPairCache again = cache;
        EXPECT_FALSE(ContactBoxVsBox(a, h, b, h, m, &again));
    }
    // A sphere whose cached plane is farther than its radius is rejected at once.
    TPairCache sphereCache;
    const TMat34 box = Pose(Quat::Identity(), TVec3());
    EXPECT_FALSE(ContactSphereVsBox(TVec3(0, 0, 2), 1.0f, box, h, m, &sphereCache));
    EXPECT_EQ(sphereCache.mFlags, 1);
    EXPECT_FLOAT_EQ(sphereCache.mPlaneNormal.z, 1.0f);
    // Inside, equal distances to the x and z faces: out through z.
    ASSERT_TRUE(ContactSphereVsBox(TVec3(0.3f, 0, 0.3f), 0.1f, box, h, m, nullptr));
    EXPECT_FLOAT_EQ(m.mNormal.z, 1.0f);
}

namespace {

// The box-pair separating-axis test in its plain scalar form: the first
// separating axis in the order faces of A, faces of B, edge pairs (i, j), or
// the axis of least overlap with its overlap.
struct TPlainBoxAxis {
    bool separated = false;
    int kind = -1, i = 0, j = 0;  // kind 0: face of A, 1: face of B, 2: edge pair
    float best = 0.0f;
};

TPlainBoxAxis PlainBoxAxis(const TMat34& a, const TVec3& ea, const TMat34& b, const TVec3& eb) {
    TVec3 A[3], B[3];
    float T[3], R[3][3], W[3][3];
    for (unsigned k = 0; k < 3; ++k) {
        A[k] = TVec3(a.m[k], a.m[4 + k], a.m[8 + k]);
        B[k] = TVec3(b.m[k], b.m[4 + k], b.m[8 + k]);
    }
    const TVec3 offset = b.GetTranslation() - a.GetTranslation();
    for (unsigned i = 0; i < 3; ++i) {
        T[i] = Dot(offset, A[i]);
        for (unsigned j = 0; j < 3; ++j) {
            R[i][j] = Dot(A[i], B[j]);
            W[i][j] = std::fabs(R[i][j]) + sEpsilonLength;
        }
    }
    // Each axis's overlap with its sums in the test's order.
    auto overlapOf = [&](int kind, unsigned i, unsigned j) {
        float sum, offset;
        if (kind == 0) {
            sum = ea[i];
            for (unsigned k = 0; k < 3; ++k) sum += eb[k] * W[i][k];
            offset = T[i];
        } else if (kind == 1) {
            sum = ea[0] * W[0][j];
            for (unsigned k = 1; k < 3; ++k) sum += ea[k] * W[k][j];
            sum += eb[j];
            offset = T[0] * R[0][j];
            for (unsigned k = 1; k < 3; ++k) offset += T[k] * R[k][j];
        } else {
            const unsigned i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float terms[4] = {ea[i1] * W[i2][j], ea[i2] * W[i1][j], eb[j1] * W[i][j2], eb[j2] * W[i][j1]};
            sum = terms[0];
            for (unsigned k = 1; k < 4; ++k) sum += terms[k];
            offset = T[i2] * R[i1][j] - T[i1] * R[i2][j];
        }
        return sum - std::fabs(offset);
    };
    // The fifteen axes in the test's order; a negative overlap separates.
    struct TAxis {
        int kind, i, j;
    };
    std::vector<TAxis> axes;
    for (int k = 0; k < 3; ++k) axes.push_back({0, k, -1});
    for (int k = 0; k < 3; ++k) axes.push_back({1, -1, k});
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) axes.push_back({2, i, j});
    }
    float overlap[15];
    for (size_t n = 0; n < axes.size(); ++n) {
        const TAxis& axis = axes[n];
        overlap[n] = overlapOf(axis.kind, unsigned(std::max(axis.i, 0)), unsigned(std::max(axis.j, 0)));
        if (overlap[n] < 0.0f) return TPlainBoxAxis{true, axis.kind, axis.i, axis.j, 0.0f};
    }
    // The least overlap: faces of A and B alternately, then the edge pairs
    // measured along their unit axes.
    TPlainBoxAxis out;
    out.best = 2.0f * (ea.x + ea.y + ea.z + eb.x + eb.y + eb.z);
    for (int k = 0; k < 3; ++k) {
        for (int family = 0; family < 2; ++family) {
            const float o = overlap[3 * family + k];
            if (o < out.best) out = TPlainBoxAxis{false, family, family == 0 ? k : 0, family == 1 ? k : 0, o};
        }
    }
    for (size_t n = 6; n < axes.size(); ++n) {
        const unsigned i1 = unsigned(axes[n].i + 1) % 3, i2 = unsigned(axes[n].i + 2) % 3;
        const unsigned j = unsigned(axes[n].j);
        const float length = std::sqrt(R[i1][j] * R[i1][j] + R[i2][j] * R[i2][j]);
        if (length <= sEpsilonLength) continue;
        const float o = overlap[n] / length;
        if (o + 2.0f * sEpsilonLength < out.best) out = TPlainBoxAxis{false, 2, axes[n].i, axes[n].j, o};
    }
    return out;
}

// A pose often turned by quarter turns and placed on a quarter grid, so that
// axes tie, products vanish and overlaps come out exactly zero.
TMat34 SnappedOrRandomPose(std::mt19937& rng) {
    if (rng() % 2 == 0) return RandomPose(rng, 1.2f);
    const float quarter = 1.5707964f;
    const Quat q = Quat::FromAxisAngle(TVec3(0, 0, 1), quarter * float(rng() % 4)) *
                   Quat::FromAxisAngle(TVec3(1, 0, 0), quarter * float(rng() % 4));
    const auto grid = [&rng] { return 0.25f * float(int(rng() % 11) - 5); };
    const float x = grid(), y = grid();
    return Pose(q, TVec3(x, y, grid()));
}

}  // namespace

// The contact's separating-axis test against the plain scalar test on random
// and snapped box pairs: the same separating axis kept in the cache, or the
// same axis and overlap to the bit.
TEST_F(Contacts, BoxPairAxisIsThePlainTestsToTheBit) {
    std::mt19937 rng(23);
    int separatedPairs = 0, touchingPairs = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const TMat34 a = SnappedOrRandomPose(rng), b = SnappedOrRandomPose(rng);
        const TVec3 ea = rng() % 2 == 0 ? TVec3(0.5f, 0.5f, 0.5f) : RandomVec(rng, 0.2f, 1.0f);
        const TVec3 eb = rng() % 2 == 0 ? TVec3(0.5f, 0.5f, 0.5f) : RandomVec(rng, 0.2f, 1.0f);
        const TPlainBoxAxis want = PlainBoxAxis(a, ea, b, eb);
        TPairCache cache;
        TContactManifold m;
        const bool hit = ContactBoxVsBox(a, ea, b, eb, m, &cache);
        if (want.separated || want.kind < 0) {
            ++separatedPairs;
            EXPECT_FALSE(hit) << "trial " << trial << ": the plain test finds no contact";
            if (want.separated) {
                EXPECT_EQ(cache.mFlags, 2) << "trial " << trial;
                EXPECT_EQ(cache.mFeatureA, want.i) << "trial " << trial << ": the first separating axis";
                EXPECT_EQ(cache.mFeatureB, want.j) << "trial " << trial << ": the first separating axis";
            }
            continue;
        }
        ++touchingPairs;
        ASSERT_TRUE(hit) << "trial " << trial << ": the plain test finds axis kind " << want.kind;
        EXPECT_EQ(phytest::BitsOf(m.mDepth), phytest::BitsOf(want.best)) << "trial " << trial << ": depth " << m.mDepth;
        TVec3 axis;
        if (want.kind == 0) axis = TVec3(a.m[want.i], a.m[4 + want.i], a.m[8 + want.i]);
        if (want.kind == 1) axis = TVec3(b.m[want.j], b.m[4 + want.j], b.m[8 + want.j]);
        if (want.kind == 2) {
            axis = Normalize(Cross(TVec3(a.m[want.i], a.m[4 + want.i], a.m[8 + want.i]),
                                   TVec3(b.m[want.j], b.m[4 + want.j], b.m[8 + want.j])));
        }
        for (unsigned k = 0; k < 3; ++k) {
            EXPECT_EQ(phytest::BitsOf(std::fabs(m.mNormal[k])), phytest::BitsOf(std::fabs(axis[k])))
                << "trial " << trial << ": normal along the axis of kind " << want.kind << ", component " << k;
        }
    }
    EXPECT_GT(separatedPairs, 300) << "the cases cover separated pairs";
    EXPECT_GT(touchingPairs, 300) << "the cases cover touching pairs";
}

// The clip of a rectangle's edges with the corners given by axis against the
// clip with the corners as points, on random and snapped rectangles (edges
// along the slabs, on their faces, inside and outside): the same points in
// the same order, to the bit.
TEST_F(Contacts, RectangleClipByAxesIsTheClipByPointsToTheBit) {
    std::mt19937 rng(41);
    const auto grid = [&rng] { return 0.25f * float(int(rng() % 13) - 6); };
    int kept = 0, dropped = 0, flatEdges = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const TVec3 h = rng() % 2 == 0 ? TVec3(0.5f, 0.5f, 0.5f) : RandomVec(rng, 0.1f, 1.0f);
        TVec3 corners[4];
        if (rng() % 2 == 0) {
            // A snapped rectangle: corners on a quarter grid, edges along the axes.
            const TVec3 c(grid(), grid(), grid());
            const unsigned axis = rng() % 3;
            TVec3 u, v;
            u[(axis + 1) % 3] = 0.25f * float(1 + rng() % 6);
            v[(axis + 2) % 3] = 0.25f * float(1 + rng() % 6);
            corners[0] = c + u + v;
            corners[1] = c - u + v;
            corners[2] = c - u - v;
            corners[3] = c + u - v;
            if (rng() % 2 == 0) {
                // Nudged off the grid by less than the flat-edge limit, so that
                // edges nearly along a slab start or end just inside or outside it.
                const auto nudge = [&rng] { return 0.0004f * (float(rng() % 2001) / 1000.0f - 1.0f); };
                for (TVec3& corner : corners) corner += TVec3(nudge(), nudge(), nudge());
            }
        } else {
            const TMat34 pose = RandomPose(rng, 1.2f);
            const float a = 0.1f + 0.9f * float(rng() % 1000) / 1000.0f, b = 0.1f + 0.9f * float(rng() % 1000) / 1000.0f;
            const float local[4][2] = {{a, b}, {-a, b}, {-a, -b}, {a, -b}};
            for (unsigned k = 0; k < 4; ++k) corners[k] = pose.TransformPoint(TVec3(local[k][0], local[k][1], 0.0f));
        }
        float xs[4], ys[4], zs[4];
        for (unsigned k = 0; k < 4; ++k) {
            xs[k] = corners[k].x;
            ys[k] = corners[k].y;
            zs[k] = corners[k].z;
            const TVec3 edge = corners[(k + 1) % 4] - corners[k];
            for (unsigned c = 0; c < 3; ++c) flatEdges += std::fabs(edge[c]) < 0.001f ? 1 : 0;
        }
        TVec3 want[8], got[8];
        const unsigned n = ClipRectangle3DVsCenteredAABB(corners, h, want);
        const unsigned m = ClipRectangle3DVsCenteredAABB(xs, ys, zs, h, got);
        ASSERT_EQ(m, n) << "trial " << trial << ": the same number of points";
        (n == 0 ? dropped : kept) += 1;
        for (unsigned k = 0; k < n; ++k) {
            for (unsigned c = 0; c < 3; ++c) {
                EXPECT_EQ(phytest::BitsOf(got[k][c]), phytest::BitsOf(want[k][c]))
                    << "trial " << trial << ", point " << k << ", component " << c;
            }
        }
    }
    EXPECT_GT(kept, 500) << "the cases cover clipped rectangles";
    EXPECT_GT(dropped, 200) << "the cases cover rectangles outside the box";
    EXPECT_GT(flatEdges, 2000) << "the cases cover edges along the slabs";
}

namespace {

// The face contact in its plain scalar form: each corner transformed as a
// point, the incident edges clipped as points, every candidate gathered, then
// the shallowest dropped until the manifold holds them.
TContactManifold PlainFaceContact(const TMat34& f, const TVec3& fe, const TMat34& g, const TVec3& ge, const TVec3& n,
                                  unsigned i) {
    float b[3];
    for (unsigned c = 0; c < 3; ++c) b[c] = std::fabs(Dot(n, Column(g, c)));
    const unsigned k = (b[0] > b[1] && b[0] > b[2]) ? 0u : (b[1] > b[2] ? 1u : 2u);
    const TVec3 gk = Column(g, k);
    const float sigmaG = Dot(n, gk) < 0.0f ? -1.0f : 1.0f;
    const float sigmaF = Dot(n, Column(f, i)) > 0.0f ? -1.0f : 1.0f;
    // Corner c of the face across `axis` on side `sigma`: the signs of the
    // two other axes, in turn, as (+, +), (-, +), (-, -), (+, -).
    const auto faceCorner = [](const TVec3& e, unsigned axis, float sigma, unsigned c) {
        const float along[2] = {c == 0 || c == 3 ? 1.0f : -1.0f, c < 2 ? 1.0f : -1.0f};
        TVec3 corner;
        corner[axis] = sigma * e[axis];
        for (unsigned t = 0; t < 2; ++t) corner[(axis + 1 + t) % 3] = along[t] * e[(axis + 1 + t) % 3];
        return corner;
    };
    TVec3 refInG[4], incInF[4];
    for (unsigned c = 0; c < 4; ++c) {
        refInG[c] = InvTransform(g, f.TransformPoint(faceCorner(fe, i, sigmaF, c)));
        incInF[c] = InvTransform(f, g.TransformPoint(faceCorner(ge, k, sigmaG, c)));
    }
    TVec3 gGrown = ge, fGrown = fe;
    gGrown[k] += sEpsilonLength;
    fGrown[i] += sEpsilonLength;
    TVec3 inside[4], clipped[8];
    const unsigned numInside = OverlapRectangleVerticesVsCenteredAABB(refInG, gGrown, inside);
    const unsigned numClipped = ClipRectangle3DVsCenteredAABB(incInF, fGrown, clipped);
    std::vector<TContactPoint> candidates;
    for (unsigned c = 0; c < numInside; ++c) {
        const float depth = ge[k] - std::fabs(inside[c][k]);
        if (depth < 0.0f) continue;
        const TVec3 w = g.TransformPoint(inside[c]);
        candidates.push_back(TContactPoint{w, w + gk * (sigmaG * depth), n, depth});
    }
    for (unsigned c = 0; c < numClipped; ++c) {
        const float depth = fe[i] - std::fabs(clipped[c][i]);
        if (depth < 0.0f) continue;
        const TVec3 w = f.TransformPoint(clipped[c]);
        candidates.push_back(TContactPoint{w - n * depth, w, n, depth});
    }
    while (candidates.size() > TContactManifold::kMaxPoints) {
        size_t shallowest = 0;
        for (size_t c = 1; c < candidates.size(); ++c) {
            if (candidates[c].mDepth < candidates[shallowest].mDepth) shallowest = c;
        }
        candidates.erase(candidates.begin() + std::ptrdiff_t(shallowest));
    }
    TContactManifold m;
    m.mNormal = n;
    m.mNumPoints = 0;
    for (const TContactPoint& p : candidates) m.AddPoint(p.mPosA, p.mPosB, p.mNormal, p.mDepth);
    return m;
}

void ExpectSameBits(const TVec3& got, const TVec3& want, const std::string& what) {
    for (unsigned c = 0; c < 3; ++c) {
        EXPECT_EQ(phytest::BitsOf(got[c]), phytest::BitsOf(want[c])) << what << ", component " << c;
    }
}

}  // namespace

// Box pairs meeting on a face of A or of B against the plain face contact
// (mirrored for B's face): random and snapped poses, boxes resting on one
// another, and a square turned an eighth of a turn over a smaller one, whose
// edges cut the smaller's corners into eight points. The same points in the
// same order, to the bit.
TEST_F(Contacts, BoxFaceContactIsThePlainContactToTheBit) {
    std::mt19937 rng(57);
    int onFaceOfA = 0, onFaceOfB = 0, eightOrMore = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        TMat34 a, b;
        TVec3 ea(0.5f, 0.5f, 0.5f), eb(0.5f, 0.5f, 0.5f);
        const int shape = int(rng() % 3);
        const float tilt = 0.02f * (float(rng() % 2001) / 1000.0f - 1.0f);
        const float yaw = rng() % 4 == 0 ? 0.0f : 6.2831853f * float(rng() % 1000) / 1000.0f;
        if (shape == 0) {
            a = SnappedOrRandomPose(rng);
            b = SnappedOrRandomPose(rng);
            if (rng() % 2 == 0) ea = RandomVec(rng, 0.2f, 1.0f);
            if (rng() % 2 == 0) eb = RandomVec(rng, 0.2f, 1.0f);
        } else {
            // B on top of A, sunk up to a centimetre, turned about the normal
            // (an eighth of a turn over a smaller A for the overflowing case).
            const float turn = shape == 1 ? yaw : 0.7853982f + 0.05f * tilt;
            if (shape == 2) ea = TVec3(0.36f, 0.36f, 0.5f);
            const Quat q = Quat::FromAxisAngle(TVec3(0, 0, 1), turn) * Quat::FromAxisAngle(TVec3(1, 0, 0), tilt);
            const TVec3 shift = RandomVec(rng, -0.05f, 0.05f);
            const float sink = 0.01f * float(rng() % 1000) / 1000.0f;
            const Quat base = rng() % 2 == 0 ? Quat::Identity() : RandomQuat(rng);
            a = Pose(base, TVec3());
            const TMat34 onA = Pose(q, TVec3(shift.x, shift.y, ea.z + eb.z - sink));
            b = Pose(base * q, a.TransformPoint(onA.GetTranslation()));
        }
        const TPlainBoxAxis want = PlainBoxAxis(a, ea, b, eb);
        if (want.separated || want.kind < 0 || want.kind == 2) continue;
        TContactManifold got;
        ASSERT_TRUE(ContactBoxVsBox(a, ea, b, eb, got, nullptr)) << "trial " << trial;
        const TVec3 tw = b.GetTranslation() - a.GetTranslation();
        TContactManifold plain;
        if (want.kind == 0) {
            TVec3 n = Column(a, unsigned(want.i));
            if (Dot(n, tw) > 0.0f) n = -n;
            plain = PlainFaceContact(a, ea, b, eb, n, unsigned(want.i));
            ++onFaceOfA;
        } else {
            TVec3 n = Column(b, unsigned(want.j));
            if (Dot(n, tw) < 0.0f) n = -n;
            plain = PlainFaceContact(b, eb, a, ea, n, unsigned(want.j));
            plain.Mirror();
            ++onFaceOfB;
        }
        eightOrMore += plain.mNumPoints >= 8 ? 1 : 0;
        const std::string at = "trial " + std::to_string(trial) + ", face of " + (want.kind == 0 ? "A" : "B");
        ASSERT_EQ(got.mNumPoints, plain.mNumPoints) << at << ": the same number of points";
        ExpectSameBits(got.mNormal, plain.mNormal, at + ": normal");
        for (unsigned c = 0; c < plain.mNumPoints; ++c) {
            const std::string point = at + ", point " + std::to_string(c);
            ExpectSameBits(got.mPoints[c].mPosA, plain.mPoints[c].mPosA, point + " on A");
            ExpectSameBits(got.mPoints[c].mPosB, plain.mPoints[c].mPosB, point + " on B");
            ExpectSameBits(got.mPoints[c].mNormal, plain.mPoints[c].mNormal, point + " normal");
            EXPECT_EQ(phytest::BitsOf(got.mPoints[c].mDepth), phytest::BitsOf(plain.mPoints[c].mDepth))
                << point << " depth";
        }
    }
    EXPECT_GT(onFaceOfA, 300) << "the cases cover contacts on a face of A";
    EXPECT_GT(onFaceOfB, 300) << "the cases cover contacts on a face of B";
    EXPECT_GT(eightOrMore, 300) << "the cases cover manifolds of eight points and more";
}

namespace {

struct Prim {
    int type;  // IShape type
    float r, h;
    TVec3 half;
};

std::unique_ptr<IShape> MakeShape(const Prim& p) {
    switch (p.type) {
        case IShape::eSphere: {
            auto s = std::make_unique<TShapeSphere>();
            s->mRadius = p.r;
            s->mRadiusSq = p.r * p.r;
            s->SetDirty();
            return s;
        }
        case IShape::eCapsule: {
            auto s = std::make_unique<TShapeCapsule>();
            s->mRadius = p.r;
            s->mRadiusSq = p.r * p.r;
            s->mHeight = p.h;
            s->SetDirty();
            return s;
        }
        default: {
            auto s = std::make_unique<TShapeBox>();
            s->mHalfSizes = p.half;
            s->SetDirty();
            return s;
        }
    }
}

std::unique_ptr<btConvexShape> MakeBullet(const Prim& p) {
    switch (p.type) {
        case IShape::eSphere:
            return std::make_unique<btSphereShape>(p.r);
        case IShape::eCapsule:
            return std::make_unique<btCapsuleShape>(p.r, p.h);
        default: {
            auto b = std::make_unique<btBoxShape>(B(p.half));
            b->setMargin(0);
            return b;
        }
    }
}

}  // namespace

TEST_F(Contacts, RandomPosesAgreeWithBullet) {
    const Prim prims[] = {{IShape::eSphere, 0.6f, 0, TVec3()},
                          {IShape::eCapsule, 0.4f, 1.2f, TVec3()},
                          {IShape::eBox, 0, 0, TVec3(0.5f, 0.3f, 0.8f)}};
    BulletWorld world;
    std::mt19937 rng(7);
    for (const Prim& pa : prims) {
        for (const Prim& pb : prims) {
            auto a = MakeShape(pa), b = MakeShape(pb);
            auto ba = MakeBullet(pa), bb = MakeBullet(pb);
            int compared = 0, depthChecked = 0;
            for (int trial = 0; trial < 400; ++trial) {
                const TMat34 ta = RandomPose(rng, 0.1f), tb = RandomPose(rng, 1.1f);
                const BulletContact ref = world.Contact(ba.get(), ta, bb.get(), tb);
                const double gjk = GjkDistance(ba.get(), ta, bb.get(), tb);
                // Outside the band around tangency the answers must agree.
                const double dist = std::fabs(gjk) < std::fabs(ref.distance) || !ref.touching ? gjk : ref.distance;
                if (std::fabs(dist) < 0.02) continue;
                TContactManifold m;
                const bool contact = SPairwiseTestDispatcher::Contact(a.get(), ta, b.get(), tb, m, nullptr);
                const bool overlap = SPairwiseTestDispatcher::Overlap(a.get(), ta, b.get(), tb, nullptr);
                ++compared;
                ASSERT_EQ(contact, dist < 0) << pa.type << " vs " << pb.type << " trial " << trial << " distance " << dist;
                ASSERT_EQ(overlap, dist < 0) << pa.type << " vs " << pb.type << " trial " << trial;
                if (!contact || !ref.touching || -ref.distance < 0.02) continue;
                const double depth = -ref.distance;
                const bool boxBox = pa.type == IShape::eBox && pb.type == IShape::eBox;
                // A face contact of two boxes may keep no point (every candidate
                // dropped by the depth filter); its header still holds.
                if (!boxBox) {
                    ASSERT_GT(m.mNumPoints, 0u);
                }
                const bool capsuleBox = (pa.type == IShape::eCapsule && pb.type == IShape::eBox) ||
                                        (pa.type == IShape::eBox && pb.type == IShape::eCapsule);
                ++depthChecked;
                if (capsuleBox) {
                    // The pierced case pushes out through a face: never shallower than the true depth.
                    EXPECT_GT(m.mDepth, depth - 0.01) << "trial " << trial;
                    continue;
                }
                if (boxBox) {
                    // Axes inflated by 0.001 per half size, edges biased by 0.002.
                    EXPECT_NEAR(m.mDepth, depth, 0.01) << "trial " << trial;
                    continue;
                }
                EXPECT_NEAR(m.mDepth, depth, 1e-3) << pa.type << " vs " << pb.type << " trial " << trial;
                EXPECT_GT(Dot(Normalize(m.mNormal), V(ref.normalOnB)), 0.999f)
                    << pa.type << " vs " << pb.type << " trial " << trial;
            }
            EXPECT_GT(compared, 100) << "the poses must test both answers";
            EXPECT_GT(depthChecked, 10) << pa.type << " vs " << pb.type << ": depths agree with the reference";
        }
    }
}

TEST_F(Contacts, CapsuleDistancesAgreeWithGjk) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 500; ++trial) {
        const TMat34 ta = RandomPose(rng, 0.5f), tb = RandomPose(rng, 1.5f);
        const float ra = 0.3f, rb = 0.2f, ha = 1.0f, hb = 1.5f;
        btCapsuleShape ca(ra, ha), cb(rb, hb);
        const double ref = GjkDistance(&ca, ta, &cb, tb);
        float s, t;
        const TVec3 aa = Column(ta, 1), ab = Column(tb, 1);
        const TVec3 sa = ta.GetTranslation() - aa * (ha * 0.5f), sb = tb.GetTranslation() - ab * (hb * 0.5f);
        ClosestPointsSegment2Segment(sa, aa * ha, sb, ab * hb, s, t);
        const double ours = Length((sa + aa * (ha * s)) - (sb + ab * (hb * t))) - (ra + rb);
        if (ref > 0.0) {
            EXPECT_NEAR(ours, ref, 1e-4) << trial;
        } else {
            EXPECT_LE(ours, 1e-4) << trial;
        }
    }
}
