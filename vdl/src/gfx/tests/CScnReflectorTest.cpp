// Planar reflectors: resource keys, defaults, and a spatial sphere that
// follows the node's rotation.
#include "gfx/CScnReflector.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GfxResText.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnFrame.h"

using vdl::GVec3;
using vdl::GVec4;
using vdl::gfx::CScnReflector;
using vdl::gfx::CWorld;
using V3 = GVec3<float>;

// One reflector read from text is checked through its handle and then through the spatial index; a
// reflector without a resource and an empty handle cover the defaults.
TEST(CScnReflector, ReadsItsKeysAndFollowsItsNode) {
    auto res = gfxtest::ResFromText(R"({ .Scene { .Type Primitive .Childs {
        .Pool { .Type Reflector .Properties { .Position <10. 0. 0.> .Rotation <0. 0. 0.70710677 0.70710677>
                 .Normal <0. 0. 1.> .Tangent <1. 0. 0.> .Bitangent <0. 1. 0.> .Center <2. 0. 0.>
                 .Width 6. .Height 8. } } } } })");
    ASSERT_TRUE(res);
    CWorld world;
    vdl::gfxScnFrame root(world.CreateEntity("Top", vdl::res::CResLock(res.get())(CWorld::TName("Scene")), nullptr, false));
    ASSERT_FALSE(root.IsEmpty());
    vdl::gfxScnFrame pool = root.FindChild("Pool", false);
    ASSERT_EQ(vdl::gfx::CScnFrame::eReflector, pool.GetType());
    const vdl::gfxScnReflector reflector(static_cast<CScnReflector*>(pool.Get()));
    // The getters answer in the node's own space: the centre stays (2, 0, 0) although the node is
    // placed at (10, 0, 0) and turned.
    EXPECT_EQ(V3(2, 0, 0), reflector.GetCenter());
    EXPECT_EQ(V3(1, 0, 0), reflector.GetTangent());
    const GVec4<float> plane = reflector.GetPlane();
    EXPECT_TRUE(plane.z == 1.0f && plane.w == 0.0f) << "plane (normal, -normal . centre)";

    vdl::gfx::CSpatialMgr index;
    index.RegisterFrame(pool.Get());
    index.Update();
    // The sphere is read only after the frame has been registered and the index updated.
    const auto sphere = vdl::gfx::GetSphere(*pool.Get()->mSpatialItem);
    // The node turns a quarter about z: the centre (2, 0, 0) lands at (10, 2, 0).
    EXPECT_NEAR(10.0f, sphere.mCenter.x, 1e-5f) << "the centre is carried by the node's rotation";
    EXPECT_NEAR(2.0f, sphere.mCenter.y, 1e-5f);
    // The extent along x is the sphere's diameter: the square root of 6 * 6 + 8 * 8 is 10, so half
    // of it is 5.
    const vdl::phy::col::Range<float>& x = pool.Get()->mSpatialItem->mVol.mRanges[0];
    EXPECT_NEAR(5.0f, (x.max - x.min) / 2.0f, 1e-5f) << "radius: half the diagonal of 6 by 8";
    // The index is declared after the handles and so destroyed before them; the frame is taken out
    // while both still exist.
    index.UnregisterFrame(pool.Get());

    vdl::gfxScnFrame bare(world.CreateReflector("Bare", vdl::res::CResLock(), nullptr, false));
    const vdl::gfxScnReflector defaults(static_cast<CScnReflector*>(bare.Get()));
    const GVec4<float> p = defaults.GetPlane();
    EXPECT_TRUE(p.x == 0 && p.y == 0 && p.z == 1 && p.w == 0) << "the initial plane";
    const GVec4<float> none = vdl::gfxScnReflector().GetPlane();
    EXPECT_TRUE(none.x == 0 && none.y == 0 && none.z == 0 && none.w == 0) << "an empty handle gives zeros";
}
