// Occluders: on random convex footprints, whatever is called hidden is hidden
// (the segment to the eye meets the prism, in double); the silhouette and
// merge rules.
#include "gfx/CScnOccluder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "OccluderPrism.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnFrame.h"

using vdl::GVec3;
using vdl::gfx::CScnOccluder;
using vdl::gfx::CWorld;
using V3 = GVec3<float>;

using gfxtest::PrismPolygon;
using gfxtest::SegmentMeetsPrism;

// The check runs one way: only points that IsOccluded reports as hidden are passed to
// SegmentMeetsPrism, so a hidden point reported as visible does not fail here. The count of hidden
// points keeps the test from passing on an occluder that hides next to nothing.
TEST(CScnOccluder, WhatIsCalledHiddenIsHidden) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    CWorld world;
    vdl::gfxScnFrame handle(world.CreateOccluder("wall", vdl::res::CResLock(), nullptr, false));
    auto* occ = static_cast<CScnOccluder*>(handle.Get());
    ASSERT_TRUE(occ != nullptr);
    int hidden = 0;
    for (int round = 0; round < 200; ++round) {
        // Footprints run from 2 points (round 0, a plain wall) to 8 points (round 6), then repeat.
        const int n = 2 + round % 7;
        std::vector<float> angles;
        for (int i = 0; i < n; ++i) angles.push_back(u(rng) * 6.2831853f);
        // Points on a circle taken in order of angle form a convex outline; unsorted, the edges
        // would cross.
        std::sort(angles.begin(), angles.end());
        const V3 centre(u(rng) * 20 - 10, u(rng) * 20 - 10, 0);
        const float radius = 1.0f + u(rng) * 4.0f, base = u(rng) * 2.0f - 1.0f, height = 1.0f + u(rng) * 5.0f;
        std::vector<V3> poly;
        for (float a : angles) poly.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), base + u(rng));
        ASSERT_TRUE(occ->SetUp(poly.data(), unsigned(poly.size()), height));
        // The eye stays at least 1 outside the footprint's circle, so it never stands inside the
        // prism.
        const float eyeAngle = u(rng) * 6.2831853f, eyeDist = radius + 1.0f + u(rng) * 20.0f;
        const V3 eye(centre.x + eyeDist * std::cos(eyeAngle), centre.y + eyeDist * std::sin(eyeAngle), u(rng) * 8.0f - 2.0f);
        if (!occ->UpdateObserver(eye)) continue;
        // Each point has its own random z, so the base is read back from the occluder after SetUp
        // rather than taken from `base`.
        const float z0 = occ->mBaseZ, z1 = occ->mBaseZ + height;
        for (int k = 0; k < 300; ++k) {
            // Since `far` is at least eyeDist, the point lies as far off as the centre or farther,
            // within 0.75 radians of the direction to it. With eyeAngle and turn both 0 and far
            // equal to eyeDist, it lands on centre.x.
            const float far = eyeDist + u(rng) * 30.0f, turn = (u(rng) - 0.5f) * 1.5f;
            const V3 p(eye.x - far * std::cos(eyeAngle + turn), eye.y - far * std::sin(eyeAngle + turn),
                       eye.z + (u(rng) - 0.5f) * far);
            if (occ->IsOccluded(&p, 1)) {
                ++hidden;
                // A two-point wall becomes a sliver the segment can meet.
                const std::vector<V3> hull = PrismPolygon(poly);
                EXPECT_TRUE(SegmentMeetsPrism(hull, z0 - 1e-4, z1 + 1e-4, p, eye))
                    << "round " << round << ": a point called hidden must be behind the prism";
            }
        }
    }
    EXPECT_GT(hidden, 1000) << "the sample hides many points";
}

// The steps share two occluders, and each SetUp replaces the footprint before it, so the order of
// the blocks matters.
TEST(CScnOccluder, SilhouetteAndMergeRules) {
    CWorld world;
    vdl::gfxScnFrame a(world.CreateOccluder("a", vdl::res::CResLock(), nullptr, false));
    vdl::gfxScnFrame b(world.CreateOccluder("b", vdl::res::CResLock(), nullptr, false));
    auto* wall = static_cast<CScnOccluder*>(a.Get());
    auto* far = static_cast<CScnOccluder*>(b.Get());
    EXPECT_FALSE(wall->UpdateObserver(V3(0, 0, 0))) << "no footprint";
    EXPECT_FALSE(wall->SetUp(nullptr, 1, 2.0f));

    const V3 wallPoints[2] = {V3(-1, 5, 1), V3(1, 5, 0)};
    ASSERT_TRUE(wall->SetUp(wallPoints, 2, 3.0f));
    EXPECT_EQ(0.0f, wall->mBaseZ) << "the prism starts at the lowest z";
    EXPECT_EQ(vdl::gfx::CScnFrame::kVisible, wall->mFlags) << "SetUp resets the flags to visible";
    ASSERT_TRUE(wall->UpdateObserver(V3(0, 0, 1)));
    // Kept so that the same wall can be compared after the eye moves from y = 0 to y = 10, across
    // the wall at y = 5.
    const int left = wall->mLeftIndex, right = wall->mRightIndex;
    EXPECT_NE(left, right);
    EXPECT_GT(wall->mPlanes[CScnOccluder::kFront].n.y, 0.0f) << "the front normal points away from the eye";
    ASSERT_TRUE(wall->UpdateObserver(V3(0, 10, 1)));
    EXPECT_EQ(left, wall->mRightIndex) << "seen from the other side, left and right swap";
    EXPECT_LT(wall->mPlanes[CScnOccluder::kFront].n.y, 0.0f);
    EXPECT_TRUE(wall->IsOccluded(static_cast<const V3*>(nullptr), 0)) << "no points: occluded";

    // An eye straight above a footprint point: that point is no silhouette.
    const V3 square[4] = {V3(0, 0, 0), V3(2, 0, 0), V3(2, 2, 0), V3(0, 2, 0)};
    ASSERT_TRUE(wall->SetUp(square, 4, 1.0f));
    EXPECT_FALSE(wall->UpdateObserver(V3(1, 1, 5))) << "an eye inside the footprint finds no silhouette";
    EXPECT_EQ(-1, wall->mLeftIndex);
    // Either answer is accepted for an eye above corner 0, but a silhouette that is found must use
    // other corners.
    if (wall->UpdateObserver(V3(0, 0, 5))) {
        EXPECT_NE(0, wall->mLeftIndex) << "the point below the eye is rejected";
        EXPECT_NE(0, wall->mRightIndex);
    }

    // A near wall merges into a farther one it covers; not the reverse.
    const V3 nearWall[2] = {V3(-2, 5, 0), V3(2, 5, 0)};
    // From the eye at the origin the near wall spans x/y from -0.4 to 0.4 (2 over 5) and the far
    // one only -0.1 to 0.1 (1 over 10), so the near wall covers it on both sides.
    const V3 farWall[2] = {V3(-1, 10, 0), V3(1, 10, 0)};
    ASSERT_TRUE(wall->SetUp(nearWall, 2, 4.0f));
    ASSERT_TRUE(far->SetUp(farWall, 2, 1.0f));
    const V3 eye(0, 0, 1);
    // MergeTo works on planes built for one eye position, so both occluders are updated for the
    // same eye first.
    ASSERT_TRUE(wall->UpdateObserver(eye) && far->UpdateObserver(eye));
    EXPECT_FALSE(far->MergeTo(eye, *wall)) << "the farther one does not merge into the nearer";
    EXPECT_TRUE(wall->MergeTo(eye, *far));
    EXPECT_EQ(wall->mPlanes[CScnOccluder::kLeft].n, far->mPlanes[CScnOccluder::kLeft].n) << "the wider side wins";

    // A sphere touching a plane counts as inside.
    const V3 inside(0, 20, 0.5f);
    float margin = 1e30f;
    // Points inside have a positive distance to each plane, so the smallest distance is the
    // largest radius that still fits; one percent more crosses the nearest plane.
    for (const CScnOccluder::TPlane& p : far->mPlanes) margin = std::min(margin, vdl::Dot(p.n, inside) - p.d);
    ASSERT_GT(margin, 0.0f);
    EXPECT_TRUE(far->IsOccluded(inside, margin)) << "touching counts as inside";
    EXPECT_FALSE(far->IsOccluded(inside, margin * 1.01f));
}
