// Lights: what the resource gives, the spatial reach of each kind and which
// setters refresh it.
#include "gfx/CScnLight.h"

#include <gtest/gtest.h>

#include "GfxResText.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnFrame.h"

using vdl::GVec3;
using vdl::gfx::CScnLight;
using vdl::gfx::CWorld;
using V3 = GVec3<float>;

TEST(CScnLight, ResourceValuesAndSpatialReach) {
    auto res = gfxtest::ResFromText(R"({ .Sun { .Type Light .Properties { .Position <1. 2. 3.>
        .Direction <0. 0. -1.> .Color <0.5 0.25 1.> } } })");
    ASSERT_TRUE(res);
    CWorld world;
    // The light is built from the entry under the key Sun, not from the whole resource, so the
    // outer dictionary plays no part in what it reads.
    vdl::gfxScnFrame handle(world.CreateEntity("Sun", vdl::res::CResLock(res.get())(CWorld::TName("Sun")), nullptr, false));
    ASSERT_EQ(vdl::gfx::CScnFrame::eLight, handle.GetType());
    auto* light = static_cast<CScnLight*>(handle.Get());
    EXPECT_TRUE(light->mFlags & vdl::gfx::CScnFrame::kVisible) << "visible";
    EXPECT_FALSE(light->mEnabled) << "but disabled";
    EXPECT_EQ(0, light->mLightType);
    EXPECT_EQ(V3(0, 0, -1), light->mDirection);
    EXPECT_TRUE(light->mDiffuse.r == 0.5f && light->mDiffuse.g == 0.25f && light->mDiffuse.b == 1.0f &&
                light->mDiffuse.a == 1.0f)
        << "colour with alpha 1";
    EXPECT_EQ(0.0f, light->mRangeMax);

    vdl::gfx::CSpatialMgr index;
    index.RegisterFrame(light);
    index.Update();
    // A reference into the light's own spatial item, which registering with the index gave it. The
    // checks after later updates read the new ranges through it without fetching them again.
    const auto& ranges = light->mSpatialItem->mVol.mRanges;
    EXPECT_LT(ranges[0].min, -1e37f) << "a directional light reaches everything";

    // The cases run in this order on one light and their changes add up. After the loop the light
    // is a point light with range 4, which the sphere checks below depend on.
    struct Case {
        const char* what;
        void (*change)(CScnLight&);
        bool refreshes;
    } cases[] = {
        {"range max", [](CScnLight& l) { l.SetRangeMax(4.0f); }, true},
        {"kind", [](CScnLight& l) { l.SetLightType(CScnLight::ePoint); }, true},
        {"outer angle", [](CScnLight& l) { l.SetOuterAngle(0.5f); }, true},
        {"direction", [](CScnLight& l) { l.SetDirection(V3(1, 0, 0)); }, true},
        {"intensity", [](CScnLight& l) { l.mIntensity = 2.0f; }, false},
    };
    for (const Case& c : cases) {
        // Updating first empties the list of updated items, so an item found there afterwards
        // comes from this case's setter and not from the one before.
        index.Update();
        c.change(*light);
        EXPECT_EQ(c.refreshes, !index.GetUpdated()->Empty()) << c.what;
    }
    index.Update();
    // With the light at (1, 2, 3) and a range of 4, the first direction starts at 1 - 4 = -3 and
    // the third ends at 3 + 4 = 7.
    EXPECT_FLOAT_EQ(1.0f - 4.0f, ranges[0].min) << "a point light's sphere of its range around its position";
    EXPECT_FLOAT_EQ(3.0f + 4.0f, ranges[2].max);
    light->SetLightType(7);
    index.Update();
    EXPECT_TRUE(ranges[0].min == 0.0f && ranges[0].max == 0.0f) << "another kind collapses to the origin";
    index.UnregisterFrame(light);

    EXPECT_TRUE(CScnLight().Init("x", "x", vdl::res::CResRef(), nullptr, nullptr, false) == false)
        << "no world, no light";
}
