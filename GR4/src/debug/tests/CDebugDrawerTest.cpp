/*
 * These tests check how long entries last, how many are kept and what a frame draws.
 * CDebugDrawerProbe gives access to the private lists, while RecordingDebugObj acts as the drawing
 * object and keeps each call with its values. Declaring a recorder is all that OnFrame needs to
 * find it, so the last test, which expects no drawing object, declares none.
 */
#include <gtest/gtest.h>

#include "core/CSingleton.h"
#include "debug/CDebugDrawer.h"
#include "vdltest/RecordingDebugObj.h"
#include "TestProbes.h"

using vdl::GVec3;
using vdl::GVec4;
using vdl::GR4::CDebugDrawer;
using vdl::GR4::CDebugDrawerProbe;

TEST(CDebugDrawer, LinesFadeOutOnTheFiftyNinthTickAndSpheresOnTheTwentyNinth) {
    CDebugDrawer drawer;
    drawer.AddLine(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), GVec4<float>(1, 0, 0, 1));
    drawer.AddSphere(GVec3<float>(0, 0, 1), 2.0f, 8, 6, GVec4<float>(0, 1, 0, 1));
    // Ticks count from 1, so 0 can stand for "not gone yet" and only the first empty tick is
    // stored.
    int lineGoneAt = 0;
    int sphereGoneAt = 0;
    for (int tick = 1; tick <= 80; ++tick) {
        drawer.OnTick();
        if (lineGoneAt == 0 && CDebugDrawerProbe(drawer).GetLines().empty()) lineGoneAt = tick;
        if (sphereGoneAt == 0 && CDebugDrawerProbe(drawer).GetSpheres().empty()) sphereGoneAt = tick;
    }
    EXPECT_EQ(lineGoneAt, 59) << "0.95^59 is the first power below 0.05";
    EXPECT_EQ(sphereGoneAt, 29) << "0.9^29 is the first power below 0.05";

    // Both lists are empty by now, so the survivor is at index 0. One tick gives 0.05 * 0.9 =
    // 0.045 and 0.0556 * 0.9 = 0.05004, one on each side of the limit.
    drawer.AddSphere(GVec3<float>(), 1.0f, 4, 4, GVec4<float>(1, 1, 1, 0.05f));
    drawer.AddSphere(GVec3<float>(), 1.0f, 4, 4, GVec4<float>(1, 1, 1, 0.0556f));
    drawer.OnTick();
    ASSERT_EQ(CDebugDrawerProbe(drawer).GetSpheres().size(), 1u) << "0.045 is dropped, 0.05004 kept";
    EXPECT_NEAR(CDebugDrawerProbe(drawer).GetSpheres()[0].mColor.w, 0.05004f, 1e-6);
}

TEST(CDebugDrawer, TheThirtyThirdLineDropsTheFirstAndFramesDrawEverything) {
    vdltest::RecordingDebugObj recorder;
    CDebugDrawer drawer;
    for (int i = 0; i < 33; ++i) {
        drawer.AddLine(GVec3<float>(float(i), 0, 0), GVec3<float>(float(i), 1, 0), GVec4<float>(1, 1, 1, 1));
    }
    drawer.AddSphere(GVec3<float>(5, 6, 7), 1.5f, 12, 10, GVec4<float>(0, 0, 1, 0.5f));
    drawer.OnFrame();
    const auto lines = recorder.Of("DrawLine3");
    ASSERT_EQ(lines.size(), 32u) << "at most 32 lines";
    EXPECT_EQ(lines.front().mValues[0], 1.0f) << "the first line was dropped, oldest first";
    EXPECT_EQ(lines.back().mValues[0], 32.0f);
    const auto spheres = recorder.Of("DrawSphere");
    ASSERT_EQ(spheres.size(), 1u);
    EXPECT_EQ(spheres[0].mValues, (std::vector<float>{5, 6, 7, 1.5f, 12, 10, 0, 0, 1, 0.5f, 0, 0, 0, 0}))
        << "centre, radius, counts, colour, then a clear fill";
    // 32 lines and one sphere make 33 calls; the last one being the sphere shows the order.
    EXPECT_EQ(recorder.mCalls.size(), 33u) << "lines first, then spheres, nothing else";
    EXPECT_EQ(recorder.mCalls.back().mOp, "DrawSphere");
}

TEST(CDebugDrawer, DrawsNothingWithoutADebugObjectAndIsASingleton) {
    CDebugDrawer drawer;
    drawer.AddLine(GVec3<float>(), GVec3<float>(1, 1, 1), GVec4<float>(1, 1, 1, 1));
    drawer.OnFrame();  // no drawing object registered: must not crash
    CDebugDrawer& single = vdl::GR4::CSingleton<CDebugDrawer>::Get();
    EXPECT_EQ(&single, &vdl::GR4::CSingleton<CDebugDrawer>::Get());
    vdl::GR4::CSingletonRepository& repository = vdl::GR4::CSingletonRepository::GetInstance();
    // The name is read at the last index, so Get has to have registered the singleton before this
    // line.
    EXPECT_STREQ(repository.GetName(vdl::GR4::CSingletonRepositoryProbe(repository).GetCount() - 1), "CDebugDrawer");
    repository.DestroyAll();
}
