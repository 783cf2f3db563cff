// Cameras: projection numbers, field-of-view conversions, placement, screen
// mapping round trips and both resource forms.
#include "gfx/CScnCam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "GfxResText.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnFrame.h"
#include "vdltest/CFixedSizeDisplay.h"

using vdl::GMat4x4;
using vdl::GVec3;
using vdl::gfx::CScnCam;
using vdl::gfx::CWorld;
using V3 = GVec3<float>;

namespace {

// The tolerance is absolute and applies to each component on its own. The expected vector comes
// first.
void ExpectNearVec(const V3& expected, const V3& got, float tol, const char* what) {
    EXPECT_NEAR(expected.x, got.x, tol) << what;
    EXPECT_NEAR(expected.y, got.y, tol) << what;
    EXPECT_NEAR(expected.z, got.z, tol) << what;
}

// The world comes before the handle, so the camera is let go before its world ends. cam is a
// borrowed pointer resting on handle.
struct CameraFixture {
    CWorld world;
    vdl::gfxScnFrame handle;
    CScnCam* cam;
    CameraFixture() : handle(world.CreateCamera("cam", vdl::res::CResLock(), nullptr, false)) {
        cam = static_cast<CScnCam*>(handle.Get());
    }
};

}  // namespace

TEST(CScnCam, ProjectionNumbersAndFieldOfView) {
    CameraFixture f;
    ASSERT_TRUE(f.cam != nullptr);
    GMat4x4<float> p;
    f.cam->GetProj(p);
    EXPECT_EQ(GMat4x4<float>::Identity(), p) << "a camera without a resource keeps the identity projection";

    f.cam->SetProjectionFOV(0.6f, 1.5f, 0.05f, 110.0f, true);
    f.cam->GetProj(p);
    // With a vertical angle of 0.6, p(1, 1) is 1 / tan(0.3) = 3.232728 and p(0, 0) is that over
    // the aspect 1.5. The depth terms follow from near 0.05 and far 110: -(110.05 / 109.95) =
    // -1.000910 and -(2 * 110 * 0.05 / 109.95) = -0.100045.
    EXPECT_NEAR(2.155152f, p(0, 0), 1e-5f);
    EXPECT_NEAR(3.232728f, p(1, 1), 1e-5f);
    EXPECT_NEAR(-1.000910f, p(2, 2), 1e-5f);
    EXPECT_NEAR(-0.100045f, p(2, 3), 1e-5f);
    EXPECT_EQ(-1.0f, p(3, 2));
    EXPECT_EQ(0.0f, p(3, 3));
    EXPECT_FLOAT_EQ(0.6f, f.cam->GetFOV(true));
    EXPECT_NEAR(0.868877f, f.cam->GetFOV(false), 1e-5f);
    // The last argument tells which angle is meant: now 0.6 is the horizontal one and is read back
    // as such.
    f.cam->SetProjectionFOV(0.6f, 1.5f, 0.05f, 110.0f, false);
    EXPECT_FLOAT_EQ(0.6f, f.cam->GetFOV(false));

    f.cam->SetProjectionFOV(0.6f, 1.5f, 0.05f, 110.0f, true);
    const GMat4x4<float> before = f.cam->GetProj();
    f.cam->FlipRight();
    EXPECT_NE(before, f.cam->GetProj());
    EXPECT_EQ(before(0, 0), f.cam->GetProj()(1, 0) * -1.0f) << "x takes the old y, y the negated old x";
    // Sets the projection again from the camera's own numbers between the first quarter turn and
    // the other three. The total comes to four only if the first turn survives this call.
    f.cam->SetProjectionFOV(f.cam->GetFOV(true), f.cam->GetAspect(), f.cam->GetNear(), f.cam->GetFar(), true);
    for (int i = 0; i < 3; ++i) f.cam->FlipRight();
    EXPECT_EQ(before, f.cam->GetProj()) << "four quarter turns restore the projection";
}

TEST(CScnCam, PlacementAndScreenMapping) {
    CameraFixture f;
    ASSERT_TRUE(f.cam != nullptr);
    CScnCam& cam = *f.cam;
    cam.SetProjectionFOV(0.8f, 1.5f, 0.5f, 200.0f, true);
    cam.SetView(V3(0, 0, 0), V3(0, 1, 0), V3(0, 0, 1));
    V3 v;
    cam.GetLookAt(v);
    ExpectNearVec(V3(0, 1, 0), v, 1e-6f, "look-at");
    cam.GetUp(v);
    ExpectNearVec(V3(0, 0, 1), v, 1e-6f, "up");
    cam.GetRight(v);
    ExpectNearVec(V3(1, 0, 0), v, 1e-6f, "right");
    cam.Strafe(V3(1, 0, 0));
    cam.GetEye(v);
    ExpectNearVec(V3(1, 0, 0), v, 1e-6f, "strafed eye");
    cam.Rotate(0, 0, 0);
    cam.GetLookAt(v);
    ExpectNearVec(V3(0, 1, 0), v, 1e-6f, "a zero turn");
    // A quarter turn about the up axis: the look-at goes from +y to -x and the right from +x to
    // +y, while up stays as it was.
    cam.Rotate(0, float(M_PI / 2), 0);
    cam.GetLookAt(v);
    ExpectNearVec(V3(-1, 0, 0), v, 1e-6f, "turned look-at");
    cam.GetRight(v);
    ExpectNearVec(V3(0, 1, 0), v, 1e-6f, "turned right");
    cam.GetUp(v);
    ExpectNearVec(V3(0, 0, 1), v, 1e-6f, "turned up");
    // SetLookAt takes a point, not a direction. From the eye at (1, 0, 0) to (-10, 0, 0) is (-11,
    // 0, 0), which normalises to (-1, 0, 0).
    cam.SetLookAt(V3(-10, 0, 0));
    cam.GetLookAt(v);
    ExpectNearVec(V3(-1, 0, 0), v, 1e-6f, "looking at a point ahead keeps the direction");

    const V3 onAxis = cam.Project(V3(-20, 0, 0));
    EXPECT_NEAR(0.0f, onAxis.x, 1e-6f);
    EXPECT_NEAR(0.0f, onAxis.y, 1e-6f);
    // The fixed seed repeats the same points on each run. They fill a box with x from -15 to -5
    // and y from 5 to 15, ahead of the eye set below, so projecting them can be undone.
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    cam.SetView(V3(3, -4, 2), V3(-1, 2, 0), V3(0, 0, 1));
    for (int i = 0; i < 100; ++i) {
        const V3 p(u(rng) - 10.0f, u(rng) + 10.0f, u(rng));
        const V3 back = cam.UnProject(cam.Project(p));
        // The tolerance grows with the distance from the origin: a point 20 units away may be off
        // by 0.042.
        ExpectNearVec(p, back, 2e-3f * (1.0f + vdl::Length(p)), "project then unproject");
    }

    // While it exists this display is the main one. Its 480 by 320 pixels make (240, 160) the
    // centre, and their ratio of 1.5 equals the camera's aspect, so the centre pixel lies on the
    // view axis.
    vdltest::CSingleModeDisplay display(480, 320);
    ASSERT_EQ(&display, vdl::sal::IDisplay::GetMainDisplay());
    V3 origin, direction;
    cam.CreateRayParams(240u, 160u, origin, direction);
    cam.GetEye(v);
    ExpectNearVec(v, origin, 1e-6f, "the ray starts at the eye");
    cam.GetLookAt(v);
    ExpectNearVec(v, direction, 1e-5f, "the centre pixel looks straight ahead");
    EXPECT_FLOAT_EQ(1.5f, vdl::gfx::GetDisplayAspectRatio());
}

TEST(CScnCam, ResourceForms) {
    auto res = gfxtest::ResFromText(R"({ .Scene { .Childs {
        .Wide { .Type Camera .properties { .fov 0.9 .near 0.1 .far 50. .aspectratio 1.5 } }
        .Plain { .Type Camera .properties { .fov 0.9 .near 0.1 .far 50. } }
        .Partial { .Type Camera .properties { .fov 0.9 .near 1 } } } } })");
    ASSERT_TRUE(res);
    CWorld world;
    const vdl::res::CResLock whole(res.get());
    // An aspectratio in the resource decides how fov is read: Wide divides 0.9 by 1.5 and stores a
    // vertical 0.6, Plain keeps 0.9 as a horizontal angle.
    struct Case {
        const char* name;
        bool vertical;
        float fov;
    } cases[] = {{"Wide", true, 0.6f}, {"Plain", false, 0.9f}};
    for (const Case& c : cases) {
        vdl::gfxScnFrame handle(world.CreateCamera(c.name, whole, nullptr, false));
        auto* cam = static_cast<CScnCam*>(handle.Get());
        ASSERT_TRUE(cam != nullptr) << c.name;
        EXPECT_EQ(c.vertical, cam->IsVertical()) << c.name;
        EXPECT_FLOAT_EQ(c.fov, cam->GetFOV(c.vertical)) << c.name;
        // Even Wide, with a ratio of its own, ends up with the display's aspect. The check calls
        // the function and names no number, since this test sets up no display.
        EXPECT_FLOAT_EQ(vdl::gfx::GetDisplayAspectRatio(), cam->GetAspect()) << "the display's aspect, " << c.name;
    }
    // Partial has no far at all, and its near is written as an integer.
    vdl::gfxScnFrame partial(world.CreateCamera("Partial", whole, nullptr, false));
    ASSERT_FALSE(partial.IsEmpty());
    EXPECT_EQ(GMat4x4<float>::Identity(), static_cast<CScnCam*>(partial.Get())->GetProj())
        << "without float fov, near and far the projection stays the identity";
}
