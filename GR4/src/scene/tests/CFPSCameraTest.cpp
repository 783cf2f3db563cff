// The first-person camera against glm's quaternions: directions from random
// angles over random unit bases, the documented poses, the angle remainders.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <random>
#include <string>

#include "scene/CFPSCamera.h"
#include "TestProbes.h"

using vdl::GVec3;
using vdl::GR4::CFPSCamera;
using vdl::GR4::CFPSCameraProbe;
using TQuat = vdl::numeric::TQuaternion<float>;

namespace {

// Each axis is checked on its own, so a failure shows which component is off. The tolerance is
// absolute, which suits directions because their components stay within -1 to 1.
void ExpectNear(const GVec3<float>& got, const glm::dvec3& want, double tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST(FPSCamera, AnglesAreRemaindersOfTwoPiThatKeepTheirSign) {
    // The decimal is the float nearest to two pi written out in full, so the rows that feed in
    // twoPi and -twoPi leave a remainder of zero.
    const float twoPi = 6.2831854820251465f;
    // 7 loses one turn and becomes 0.7168, -7 becomes -0.7168, and 20 loses three turns and leaves
    // about 1.1504. The -3.5 row stays as it is: the range is a full turn either way, not minus pi
    // to pi.
    const struct {
        float in;
        float out;
    } cases[] = {{0.5f, 0.5f},           {-0.5f, -0.5f},         {7.0f, 7.0f - twoPi}, {-7.0f, twoPi - 7.0f},
                 {twoPi, 0.0f},          {-twoPi, 0.0f},         {20.0f, float(std::fmod(20.0, double(twoPi)))},
                 {-3.5f, -3.5f}};
    for (const auto& c : cases) {
        CFPSCamera camera;
        camera.SetYaw(c.in);
        camera.SetPitch(c.in);
        camera.SetRoll(c.in);
        EXPECT_NEAR(camera.GetYaw(), c.out, 1e-6f) << c.in;
        EXPECT_NEAR(camera.GetPitch(), c.out, 1e-6f) << c.in;
        EXPECT_NEAR(camera.GetRoll(), c.out, 1e-6f) << c.in;
    }
    // A literal result, so this check does not depend on the subtraction used to build the table
    // above.
    CFPSCamera camera;
    camera.SetYaw(7.0f);
    EXPECT_NEAR(camera.GetYaw(), 0.7168f, 1e-4f) << "7 wraps to about 0.7168";
}

// Yaw turns about world z by -yaw, pitch about the camera's x, roll about its
// view axis, the base first: glm's quaternion product in that order, in
// double precision; the float camera's half-angle sines and products stay
// within 5e-6 of it (a wrong order or sign is off by far more).
TEST(FPSCamera, DirectionsEqualGlmsOverRandomAnglesAndBases) {
    std::mt19937 rng(11);
    // The range reaches past 6.2832 on both sides, so some of the angles are wrapped by the
    // setters.
    std::uniform_real_distribution<float> angle(-7.0f, 7.0f);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    for (int i = 0; i < 400; ++i) {
        // Even rounds keep the identity base. A failure on odd rounds alone therefore points at
        // how the base enters the product.
        const bool withBase = i % 2 == 1;
        const float yaw = angle(rng), pitch = angle(rng), roll = angle(rng);
        const glm::vec3 axis = glm::normalize(glm::vec3(coordinate(rng), coordinate(rng), coordinate(rng) + 0.5f));
        const glm::quat base = withBase ? glm::angleAxis(angle(rng), axis) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        const GVec3<float> position(coordinate(rng), coordinate(rng), coordinate(rng));

        CFPSCamera camera;
        camera.SetPosition(position);
        // The components go in as x, y, z, w, while the glm::quat constructor above takes w first.
        // Mixing the two orders still compiles but gives another rotation.
        CFPSCameraProbe::SetBase(camera, TQuat(base.x, base.y, base.z, base.w));
        camera.SetYaw(yaw);
        camera.SetPitch(pitch);
        camera.SetRoll(roll);
        // The angles are read back from the camera, so the reference starts from the same wrapped
        // floats and the rounding of the wrap does not count against the tolerance.
        const glm::dquat q = glm::angleAxis(-double(camera.GetYaw()), glm::dvec3(0, 0, 1)) *
                             glm::angleAxis(double(camera.GetPitch()), glm::dvec3(1, 0, 0)) *
                             glm::angleAxis(double(camera.GetRoll()), glm::dvec3(0, 1, 0)) * glm::dquat(base);
        // Unrotated, the camera looks along +y with +x to its right and +z up, so these are the
        // three axes to turn.
        const glm::dvec3 view = q * glm::dvec3(0, 1, 0);
        const glm::dvec3 right = q * glm::dvec3(1, 0, 0);
        const glm::dvec3 up = q * glm::dvec3(0, 0, 1);
        const double tolerance = 5e-6;
        SCOPED_TRACE(i);
        ExpectNear(camera.GetViewDirection(), view, tolerance, "view");
        ExpectNear(camera.GetRightDirection(), right, tolerance, "right");

        GVec3<float> eye, target, upOut;
        camera.GetTransform(eye, target, upOut);
        // Compared exactly, because the rotation must leave the position untouched.
        EXPECT_EQ(eye, position);
        ExpectNear(upOut, up, 1e-5, "up");
        // Coordinates reach 100, where neighbouring floats lie about 7.6e-6 apart. Rounding the
        // target can shift each component by up to 3.8e-6, so the length needs this wider
        // tolerance.
        EXPECT_NEAR(Length(target - eye), 1.0f, 1e-5f) << "the target lies one unit along the view";
        EXPECT_EQ(camera.GetTransform().GetTranslation(), position);
    }
}

TEST(FPSCamera, DocumentedPoses) {
    const float halfPi = 1.5707964f;
    const float r = 0.70710678f;
    const struct {
        const char* what;
        float yaw, pitch;
        glm::dvec3 view, right, up;
    } cases[] = {
        {"a new camera", -2.2f, 0.0f, {-0.8085f, -0.5885f, 0.0f}, {-0.5885f, 0.8085f, 0.0f}, {0, 0, 1}},
        {"yaw a quarter turn", halfPi, 0.0f, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {"pitch a quarter turn", 0.0f, halfPi, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
        {"yaw a quarter, pitch an eighth", halfPi, halfPi / 2.0f, {r, 0, r}, {0, -1, 0}, {-r, 0, r}},
    };
    for (const auto& c : cases) {
        CFPSCamera camera;
        camera.SetPosition(GVec3<float>(1.0f, 2.0f, 3.0f));
        // The first row skips the setters and so checks the angles a camera is constructed with.
        // Its expected view is (sin, cos) of -2.2, which is (-0.8085, -0.5885).
        if (std::string(c.what) != "a new camera") {
            camera.SetYaw(c.yaw);
            camera.SetPitch(c.pitch);
        }
        GVec3<float> eye, target, up;
        camera.GetTransform(eye, target, up);
        ExpectNear(camera.GetViewDirection(), c.view, 1e-4f, c.what);
        ExpectNear(camera.GetRightDirection(), c.right, 1e-4f, c.what);
        ExpectNear(up, c.up, 1e-4f, c.what);
    }
    CFPSCamera roll;
    // A new camera does not start at yaw zero, so the yaw is cleared to leave the roll as the one
    // turn being tested.
    roll.SetYaw(0.0f);
    roll.SetRoll(halfPi);
    GVec3<float> eye, target, up;
    roll.GetTransform(eye, target, up);
    ExpectNear(up, {1, 0, 0}, 1e-6f, "a positive quarter roll points up along +x");
}

TEST(FPSCamera, AViewWithoutLengthFallsBackToForward) {
    CFPSCamera camera;
    // With the yaw cleared, the orientation is the base alone, and the zero column below is not
    // mixed with another turn.
    camera.SetYaw(0.0f);
    CFPSCameraProbe::SetBase(camera, TQuat(0.5f, 0.0f, 0.5f, 0.0f));  // not a unit quaternion: its view column is zero
    // The y component of the view column is 1 - 2(x*x + z*z) = 1 - 2(0.25 + 0.25) = 0, and the
    // other two products vanish as well. Normalizing that would divide by zero, so +y is expected
    // instead.
    EXPECT_EQ(camera.GetViewDirection(), GVec3<float>(0.0f, 1.0f, 0.0f));
}

// The view direction is kept between reads: every setter must drop it, and a
// copy must read what the original would.
TEST(FPSCamera, EverySetterRefreshesTheKeptViewDirection) {
    // The rows run in order on one camera and their changes add up: by the roll row, the yaw of
    // 0.7 and the pitch of -0.4 are still set. The base row is an eighth of a turn about z.
    const struct {
        const char* what;
        void (*set)(CFPSCamera&);
    } cases[] = {
        {"yaw", [](CFPSCamera& c) { c.SetYaw(0.7f); }},
        {"pitch", [](CFPSCamera& c) { c.SetPitch(-0.4f); }},
        {"roll", [](CFPSCamera& c) { c.SetRoll(1.1f); }},
        {"base", [](CFPSCamera& c) { CFPSCameraProbe::SetBase(c, TQuat(0.0f, 0.0f, 0.38268343f, 0.92387953f)); }},
        {"position", [](CFPSCamera& c) { c.SetPosition(GVec3<float>(1e6f, -3.0f, 0.1f)); }},
    };
    CFPSCamera kept;
    kept.SetPosition(GVec3<float>(0.3f, 0.2f, 0.1f));
    for (const auto& c : cases) {
        (void)kept.GetViewDirection();
        // The read just above leaves a direction kept for the old state. Without it, a setter that
        // forgot to drop the value could go unnoticed.
        c.set(kept);
        // This camera is brought to the same state without being read on the way, so its direction
        // is computed from the final values.
        CFPSCamera fresh;
        fresh.SetPosition(kept.GetPosition());
        CFPSCameraProbe::SetBase(fresh, CFPSCameraProbe(kept).GetBase());
        fresh.SetYaw(kept.GetYaw());
        fresh.SetPitch(kept.GetPitch());
        fresh.SetRoll(kept.GetRoll());
        // Exact equality is fair here, since both cameras compute from the same floats.
        EXPECT_EQ(kept.GetViewDirection(), fresh.GetViewDirection()) << c.what;
        // The copy is taken after a read, when the original already holds a kept direction.
        const CFPSCamera copy = kept;
        EXPECT_EQ(copy.GetViewDirection(), fresh.GetViewDirection()) << c.what;
    }
}

}  // namespace
