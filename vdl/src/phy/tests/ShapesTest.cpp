/*
 * Checks collision shapes against values worked out by hand: bounds, inertia, volume, ray hits and
 * the push that moves a sphere out of a shape. The first test calls the shapes directly and passes
 * one record to two rays to see how hits add up. The second runs a table of shapes and spheres
 * through ProjectSphereSet on the IShape interface. Both call InitStaticStuff before they build a
 * shape.
 */
#include "phy/shapes/Shapes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CollisionTestUtil.h"
#include "phy/col/TestContact.h"

using namespace coltest;
using namespace vdl::phy;
using namespace vdl::phy::col;

TEST(Shapes, BoundsMassAndRecords) {
    InitStaticStuff();
    TShapePlane plane;
    plane.mHalfSpace = false;
    GAABB<3u> box;
    plane.ComputeAABB(Pose(Quat::Identity(), TVec3(1, 2, 3)), box);
    EXPECT_FLOAT_EQ(box.mMax.x - box.mMin.x, 2000.0f);
    EXPECT_FLOAT_EQ(box.mMax.z - box.mMin.z, 2.0f) << "a slab of thickness 2 around a level plane";
    plane.mHalfSpace = true;
    // The pose puts the plane at z = 3, so the upper bound expected below is 3 + 1 = 4.
    plane.ComputeAABB(Pose(Quat::Identity(), TVec3(1, 2, 3)), box);
    EXPECT_FLOAT_EQ(box.mMax.z, 4.0f) << "a half-space reaches 1 above its plane";
    plane.ComputeAABB(Pose(Quat::FromAxisAngle(TVec3(1, 0, 0), 0.3f), TVec3()), box);
    EXPECT_FLOAT_EQ(box.mMax.z - box.mMin.z, 2000.0f) << "a tilted plane: a cube of side 2000";

    TShapeBox b;
    b.mHalfSizes = TVec3(1, 2, 3);
    const TMat33 inertia = b.ComputeLocalInertia(12.0f);
    // A solid 2 x 4 x 6 box of mass 12: I = m (b^2 + c^2) / 12 over full edges.
    EXPECT_FLOAT_EQ(inertia.m[0], 52.0f) << "m (4^2 + 6^2) / 12";
    EXPECT_FLOAT_EQ(inertia.m[4], 40.0f) << "m (2^2 + 6^2) / 12";
    EXPECT_FLOAT_EQ(inertia.m[8], 20.0f) << "m (2^2 + 4^2) / 12";
    EXPECT_FLOAT_EQ(inertia.m[1], 0.0f) << "principal axes along the box's edges";
    EXPECT_FLOAT_EQ(b.ComputeVolume(), 48.0f);

    // Two hits in one record: the count rises, the nearest stays.
    TShapeSphere s;
    s.mRadius = 1.0f;
    TRayCollisionData data;
    // From the origin along x the unit sphere at 5 is met at 5 - 1 = 4 and the one at 8 at 7. The
    // farther one is tested second, so a later hit that overwrote the nearer would show as 7.
    ASSERT_TRUE(s.TestRay(Pose(Quat::Identity(), TVec3(5, 0, 0)), TVec3(), TVec3(1, 0, 0), 10, data));
    ASSERT_TRUE(s.TestRay(Pose(Quat::Identity(), TVec3(8, 0, 0)), TVec3(), TVec3(1, 0, 0), 10, data));
    EXPECT_EQ(data.mNumHits, 2);
    EXPECT_FLOAT_EQ(data.mParam, 4.0f);
    // Inside a box: hit at 0, normal along local x signed by the origin.
    TRayCollisionData inside;
    // The ray runs along y, yet the expected normal is -x, because the origin's x is -0.5.
    ASSERT_TRUE(b.TestRay(Pose(Quat::Identity(), TVec3()), TVec3(-0.5f, 0, 0), TVec3(0, 1, 0), 10, inside));
    EXPECT_FLOAT_EQ(inside.mParam, 0.0f);
    EXPECT_FLOAT_EQ(inside.mNormal.x, -1.0f);
    // A ray along a plane within 0.001 hits at 0; 0.01 away it misses.
    TShapePlane flat;
    TRayCollisionData along;
    EXPECT_TRUE(flat.TestRay(TMat34::Identity(), TVec3(0, 0, 0.0005f), TVec3(1, 0, 0), 10, along));
    EXPECT_FALSE(flat.TestRay(TMat34::Identity(), TVec3(0, 0, 0.01f), TVec3(1, 0, 0), 10, along));
    TRayCollisionData below;
    ASSERT_TRUE(flat.TestRay(TMat34::Identity(), TVec3(0, 0, -1), TVec3(0, 0, 1), 10, below));
    EXPECT_FLOAT_EQ(below.mNormal.z, 1.0f) << "from below the normal is still n";
}

TEST(Shapes, SphereSetProjection) {
    InitStaticStuff();
    struct Case {
        const char* what;
        IShape* shape;
        TMat34 pose;
        TVec3 centre;
        float radius;
        TVec3 push;  // zero: not pushed
    };
    TShapeSphere sphere;
    sphere.mRadius = 1.0f;
    TShapeCapsule capsule;
    capsule.mRadius = 0.5f;
    capsule.mHeight = 2.0f;
    TShapeBox box;
    box.mHalfSizes = TVec3(1, 1, 1);
    // twoSided keeps the default of mHalfSpace, and the last case relies on that being false.
    TShapePlane half, twoSided;
    half.mHalfSpace = true;
    const TMat34 origin = TMat34::Identity();
    // Each push is the radius sum less the gap. The capsule's core ends at y = 1, so a centre at y
    // = 2 is 1 away where 1.5 is needed: push 0.5. Below the half-space the centre must rise from
    // -0.5 to 1, a push of 1.5; the two-sided plane sends it on to -1, a push of -0.5.
    const Case cases[] = {
        {"unit spheres 1.5 apart", &sphere, origin, TVec3(1.5f, 0, 0), 1.0f, TVec3(0.5f, 0, 0)},
        {"exactly 2 apart", &sphere, origin, TVec3(2, 0, 0), 1.0f, TVec3()},
        {"beside the capsule's core", &capsule, origin, TVec3(1, 0.3f, 0), 1.0f, TVec3(0.5f, 0, 0)},
        {"above the capsule's top cap", &capsule, origin, TVec3(0, 2, 0), 1.0f, TVec3(0, 0.5f, 0)},
        {"over a box face", &box, origin, TVec3(0, 0, 1.5f), 1.0f, TVec3(0, 0, 0.5f)},
        {"0.5 below a half-space", &half, origin, TVec3(0, 0, -0.5f), 1.0f, TVec3(0, 0, 1.5f)},
        {"0.5 below a two-sided plane", &twoSided, origin, TVec3(0, 0, -0.5f), 1.0f, TVec3(0, 0, -0.5f)},
    };
    for (const Case& c : cases) {
        TProjectionData out;
        const bool pushed = c.shape->ProjectSphereSet(c.pose, 1, &c.centre, 1, &c.radius, &out);
        // A zero push in the table also stands for a false return, as for spheres that just touch.
        EXPECT_EQ(pushed, Length(c.push) > 0.0f) << c.what;
        // Compared after a miss too, so an unpushed sphere must leave a zero displacement in its
        // fresh record.
        EXPECT_LT(Length(out.mDisplacement - c.push), 1e-3f) << c.what;
    }
}
