// The first-person camera against Eigen in double: the transform of random
// angles over a random base, the view axis in closed form and the wrap.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cmath>
#include <random>

#include "GR4/standin/CFPSCamera.h"

using vdl::GMat3x4;
using vdl::GVec3;
using vdl::GR4::CFPSCamera;

namespace {

// Maps column vectors, so the factors act right to left: roll about Y, then pitch about X, then
// yaw about Z, negated so that a positive yaw turns the Y axis towards +X.
Eigen::Matrix3d Rotation(double yaw, double pitch, double roll) {
    return (Eigen::AngleAxisd(-yaw, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(pitch, Eigen::Vector3d::UnitX()) *
            Eigen::AngleAxisd(roll, Eigen::Vector3d::UnitY()))
        .toRotationMatrix();
}

TEST(CFPSCamera, AnglesKeepTheirSignModuloTwoPi) {
    struct Case {
        float in;
        double out;
    };
    const double twoPi = 2.0 * M_PI;
    // The wrap drops whole turns and keeps the sign; it does not fold into half a turn either way.
    // So 7.0 becomes about 0.717, 20.0 loses three turns and becomes about 1.150, and -3.5 stays
    // although it lies below -pi.
    const Case cases[] = {{0.5f, 0.5}, {-0.5f, -0.5}, {7.0f, 7.0 - twoPi}, {-7.0f, -7.0 + twoPi},
                          {20.0f, 20.0 - 3 * twoPi}, {-3.5f, -3.5}};
    for (const Case& c : cases) {
        CFPSCamera cam;
        cam.SetYaw(c.in);
        cam.SetPitch(c.in);
        cam.SetRoll(c.in);
        EXPECT_NEAR(cam.GetYaw(), c.out, 1e-6) << c.in;
        EXPECT_NEAR(cam.GetPitch(), c.out, 1e-6) << c.in;
        EXPECT_NEAR(cam.GetRoll(), c.out, 1e-6) << c.in;
    }
}

TEST(CFPSCamera, TransformMatchesEigenOverABase) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> angle(-4.0f, 4.0f);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
    for (int i = 0; i < 200; ++i) {
        const float yaw = angle(rng), pitch = angle(rng), roll = angle(rng);
        const Eigen::Matrix3d base = Rotation(angle(rng), angle(rng), angle(rng));
        GMat3x4<float> b = GMat3x4<float>::Identity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) b(r, c) = static_cast<float>(base(r, c));
        b.SetTranslation(GVec3<float>(9.0f, 9.0f, 9.0f));  // ignored
        const GVec3<float> pos(coord(rng), coord(rng), coord(rng));

        CFPSCamera cam;
        cam.SetBaseOrientation(b);
        cam.SetPosition(pos);
        cam.SetYaw(yaw);
        cam.SetPitch(pitch);
        cam.SetRoll(roll);
        // The base stands on the right: it acts first and the camera's angles turn its result.
        // Swapping the factors would still pass with an identity base, which is why the base is
        // random.
        const Eigen::Matrix3d want = Rotation(yaw, pitch, roll) * base;
        const GMat3x4<float> got = cam.GetTransform();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got(r, c), want(r, c), 2e-5) << r << "," << c;
        EXPECT_EQ(got.GetTranslation(), pos);

        GVec3<float> eye, target, up;
        cam.GetTransform(eye, target, up);
        EXPECT_EQ(eye, pos);
        // Column 1 is the view axis, column 0 right and column 2 up. The target lies one unit
        // along the view from the eye, so subtracting the position gives the axis back, with
        // slightly more rounding at coordinates up to 50.
        const Eigen::Vector3d view = want.col(1);
        EXPECT_NEAR(target.x - pos.x, view.x(), 3e-5);
        EXPECT_NEAR(target.y - pos.y, view.y(), 3e-5);
        EXPECT_NEAR(target.z - pos.z, view.z(), 3e-5);
        EXPECT_NEAR(up.z, want(2, 2), 2e-5);
        EXPECT_NEAR(cam.GetRightDirection().x, want(0, 0), 2e-5);
    }
}

TEST(CFPSCamera, ViewAxisIsYawOverPitchWithoutBase) {
    struct Case {
        float yaw, pitch;
    };
    // At a yaw of 1.5707964 and no pitch the closed form gives about (1, 0, 0), a quarter turn
    // from +Y to +X.
    const Case cases[] = {{0.0f, 0.0f}, {1.5707964f, 0.0f}, {-2.0f, 0.4f}, {3.0f, -0.42f}, {0.7f, 0.57f}};
    for (const Case& c : cases) {
        CFPSCamera cam;
        cam.SetYaw(c.yaw);
        cam.SetPitch(c.pitch);
        cam.SetRoll(0.3f);  // roll turns about the view axis: the axis stays
        const GVec3<float> v = cam.GetViewDirection();
        EXPECT_NEAR(v.x, std::sin(c.yaw) * std::cos(c.pitch), 1e-6);
        EXPECT_NEAR(v.y, std::cos(c.yaw) * std::cos(c.pitch), 1e-6);
        EXPECT_NEAR(v.z, std::sin(c.pitch), 1e-6);
        // Yaw can be read back from x and y because the cosine of each pitch listed is positive; a
        // negative one would turn the result by half a turn.
        EXPECT_NEAR(std::atan2(v.x, v.y), std::remainder(c.yaw, 2 * M_PI), 1e-5);
    }
}

TEST(CFPSCamera, DegenerateBaseGivesTheDefaultViewAxis) {
    CFPSCamera cam;
    cam.SetYaw(1.0f);
    cam.SetBaseOrientation(GMat3x4<float>());  // all zero
    // With a usable base, a yaw of 1 would give an x of about 0.84, so the exact default axis
    // shows that the angles are dropped along with the base.
    EXPECT_EQ(cam.GetViewDirection(), GVec3<float>(0.0f, 1.0f, 0.0f));
    GMat3x4<float> nan = GMat3x4<float>::Identity();
    nan(0, 1) = NAN;
    cam.SetBaseOrientation(nan);
    EXPECT_EQ(cam.GetViewDirection(), GVec3<float>(0.0f, 1.0f, 0.0f));
}

}  // namespace
