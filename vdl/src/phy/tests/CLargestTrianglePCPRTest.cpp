/*
 * Checks how the points of a contact are reduced to a triangle plus, where it applies, the deepest
 * point, and how that set is carried over to the next manifold. Reset fills a set from scratch and
 * Persist updates it, while ComputeLargestTriangle and ComputeFinalPoints are also called directly
 * with hand-made candidates. Most poses are the identity, so local and world coordinates agree and
 * expected values can be read off the input.
 */
#include "phy/constraints/CLargestTrianglePCPR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vdl;
using namespace vdl::phy;
using Vec = GVec3<float>;

namespace {

using TCand = CLargestTrianglePCPR::TCandidatePoint;

// Points on the plane z = 0 of a contact whose normal is +z: A's point at
// the given place, B's point `depth` above it.
col::TContactManifold Manifold(const std::vector<Vec>& at, float depth = 0.01f) {
    col::TContactManifold m;
    m.mNormal = Vec(0, 0, 1);
    m.mDepth = depth;
    // All points share one depth, so none stands out as the deepest unless a test overwrites
    // mDepth afterwards.
    for (const Vec& p : at) m.AddPoint(p, p + Vec(0, 0, depth), m.mNormal, depth);
    return m;
}

const TPosQuatPhy kIdentity = TPosQuatPhy::Identity();

}  // namespace

// The count is given as a range because the deepest point may already be a corner of the triangle,
// which leaves three points instead of four.
TEST(CLargestTrianglePCPR, ResetReducesAndDropsRedundantPoints) {
    struct Case {
        const char* name;
        std::vector<Vec> points;
        unsigned minKept, maxKept;
    };
    const Case cases[] = {
        {"three points stay", {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)}, 3, 3},
        {"six points become a triangle and the deepest",
         {Vec(0, 0, 0), Vec(1, 0, 0), Vec(2, 0.5f, 0), Vec(1, 1, 0), Vec(0, 1, 0), Vec(0.5f, 0.5f, 0)},
         3,
         4},
        {"of two close points the first stays", {Vec(0, 0, 0), Vec(0.001f, 0, 0)}, 1, 1},
    };
    for (const Case& c : cases) {
        CLargestTrianglePCPR set;
        set.Reset(Manifold(c.points), kIdentity, kIdentity, 0.01f);
        EXPECT_GE(set.mCount, c.minKept) << c.name;
        EXPECT_LE(set.mCount, c.maxKept) << c.name;
    }
    CLargestTrianglePCPR close;
    close.Reset(Manifold({Vec(0, 0, 0), Vec(0.001f, 0, 0)}), kIdentity, kIdentity, 0.01f);
    EXPECT_FLOAT_EQ(close.mCPR[0].mPoint.x, 0.0f) << "the earlier point wins, whatever the depths";
}

TEST(CLargestTrianglePCPR, SquareWithoutKeptPointsGivesTheDegenerateTriangle) {
    // The first member is the point's index in the manifold. The centroid is (0.5, 0.5), so corner
    // 2 at (1, 1) is in line with corner 0 and spans no area with it.
    const TCand square[] = {{0, Vec(0, 0, 0)}, {1, Vec(1, 0, 0)}, {2, Vec(1, 1, 0)}, {3, Vec(0, 1, 0)}};
    uint32_t tri[3];
    CLargestTrianglePCPR::ComputeLargestTriangle(square, 4, tri);
    EXPECT_EQ(tri[0], 0u);
    EXPECT_EQ(tri[1], 0u) << "the only far corner lies on the line through corner 0 and the centroid";
    EXPECT_EQ(tri[2], 0u);
    CLargestTrianglePCPR set;
    col::TContactManifold m = Manifold({Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0)});
    // 0.05 against 0.01 elsewhere makes point 2 the only deepest one.
    m.mPoints[2].mDepth = 0.05f;
    uint32_t out[4];
    ASSERT_EQ(set.ComputeFinalPoints(m, square, 0, 4, 0.2f, out), 4u);
    EXPECT_EQ(out[3], 2u) << "the deepest point follows the triangle";
}

TEST(CLargestTrianglePCPR, KeptTriangleHasHysteresis) {
    struct Case {
        float areaSq;
        bool replaced;
    };
    // The kept triangle has base 1 and height 1, a squared cross product of 1. The new point at
    // height y gives y² on the same base, so 1.1 stays below the 1.2 needed and 1.21 exceeds it.
    for (const Case& c : {Case{1.1f, false}, Case{1.21f, true}}) {
        CLargestTrianglePCPR set;
        const float y = std::sqrt(c.areaSq);
        // Negative indices mark the three kept points, index 0 the manifold's new one.
        const TCand candidates[] = {
            {-1, Vec(0, 0, 0)}, {-2, Vec(1, 0, 0)}, {-3, Vec(0, 1, 0)}, {0, Vec(0.5f, y, 0)}};
        set.mCount = 3;
        const col::TContactManifold m = Manifold({Vec(0.5f, y, 0)}, 0.0f);
        uint32_t out[4];
        ASSERT_EQ(set.ComputeFinalPoints(m, candidates, 3, 4, 0.2f, out), 3u);
        EXPECT_EQ(out[2], c.replaced ? 3u : 2u) << "area " << c.areaSq << " against 1 × 1.2";
    }
}

TEST(CLargestTrianglePCPR, PersistRefreshesNearPointsAndKeepsVanishedSets) {
    CLargestTrianglePCPR set;
    set.Reset(Manifold({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)}), kIdentity, kIdentity, 0.01f);
    ASSERT_EQ(set.mCount, 3u);
    // The impulses 1, 2 and 3 serve as tags: Persist may reorder the points, and 2 identifies the
    // former point 1.
    for (uint32_t i = 0; i < 3; ++i) set.mCPR[i].mImpulseN = float(i + 1);
    // A manifold point 5 mm from kept point 1: no new candidate, point 1 refreshed.
    set.Persist(Manifold({Vec(1.005f, 0, 0)}, 0.02f), kIdentity, kIdentity, 0.0f, 0.01f);
    ASSERT_EQ(set.mCount, 3u);
    bool found = false;
    for (uint32_t i = 0; i < set.mCount; ++i) {
        if (set.mCPR[i].mImpulseN != 2.0f) continue;
        found = true;
        EXPECT_FLOAT_EQ(set.mCPR[i].mPosA.x, 1.005f);
        EXPECT_FLOAT_EQ(set.mCPR[i].mDepth, 0.02f);
        EXPECT_EQ(set.mCPR[i].mAge, 2u) << "aged by the gather and by the refresh";
    }
    EXPECT_TRUE(found) << "the refreshed point keeps its impulse";

    // Every kept point separated (A moved 1 m along the normal), nothing new.
    const Vec moved(0, 0, 1);
    // Only A's position changes, so every pair of points drifts 1 m apart along the normal.
    const TPosQuatPhy lifted(moved, TPosQuatPhy::Identity().mQuat);
    const Vec before = set.mCPR[0].mPoint;
    set.Persist(Manifold({}), lifted, kIdentity, 0.0f, 0.01f);
    EXPECT_EQ(set.mCount, 3u) << "no candidate left: the old points stay";
    EXPECT_NE(set.mCPR[0].mPoint.z, before.z) << "rebuilt from the poses before the filter";
}
