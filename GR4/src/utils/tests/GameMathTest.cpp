// Angle and direction helpers against Eigen in double; half floats against
// the compiler's _Float16.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "utils/GameMath.h"
#include "gfx/gfxMath.h"
#include "utils/HalfFloatPaths.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

using vdl::GMat3x4;
using vdl::GVec3;
using vdl::GR4::GQuat;

namespace {

constexpr float kPi = 3.1415927f;
// Absolute tolerance for each quaternion component; the components compared here are at most 1 in
// size.
constexpr double kTol = 2e-5;

// Eigen's constructor takes w first, while GQuat's takes it last, as the identity GQuat(0, 0, 0,
// 1) shows. Passing the components in the same order would compile and give another rotation.
Eigen::Quaterniond ToEigen(const GQuat& q) { return Eigen::Quaterniond(q.w, q.x, q.y, q.z); }
Eigen::Vector3d ToEigen(const GVec3<float>& v) { return Eigen::Vector3d(v.x, v.y, v.z); }

// The direction that zero yaw and zero pitch stand for: the direction helpers are checked against
// this axis after a turn.
const Eigen::Vector3d kForward(0.0, -1.0, 0.0);

// Normalizing four independent normal samples spreads the rotations evenly, with no bias toward an
// axis. The order in which the arguments are drawn is unspecified in C++, so the same seed may
// give other quaternions with another compiler.
GQuat RandomUnitQuat(std::mt19937& rng) {
    std::normal_distribution<float> n;
    return GQuat(n(rng), n(rng), n(rng), n(rng)).Normalized();
}

GVec3<float> RandomUnitVector(std::mt19937& rng) {
    std::normal_distribution<float> n;
    return vdl::Normalize(GVec3<float>(n(rng), n(rng), n(rng)));
}

// q and -q are the same rotation.
void ExpectSameRotation(const Eigen::Quaterniond& expected, const GQuat& actual, const char* what) {
    const Eigen::Quaterniond a = ToEigen(actual);
    // A negative dot product means the two quaternions lie on opposite sides, so the actual one is
    // negated before its components are compared. Without this, a correct result of opposite sign
    // would fail by up to 2 per component.
    const double sign = expected.dot(a) < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(a.x() * sign, expected.x(), kTol) << what;
    EXPECT_NEAR(a.y() * sign, expected.y(), kTol) << what;
    EXPECT_NEAR(a.z() * sign, expected.z(), kTol) << what;
    EXPECT_NEAR(a.w() * sign, expected.w(), kTol) << what;
}

// Copies the bytes, since reading a float through an integer pointer would break the aliasing
// rules. To and From must have the same size: the copy takes sizeof(To) bytes from the argument.
template <class To, class From>
To Reinterpret(From from) {
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// The half float tests compare bits rather than values, because == treats 0 and -0 as equal and a
// NaN as different from itself.
uint32_t Bits(float f) { return Reinterpret<uint32_t>(f); }
float FromBits(uint32_t b) { return Reinterpret<float>(b); }
uint16_t HalfBits(_Float16 h) { return Reinterpret<uint16_t>(h); }
_Float16 HalfFromBits(uint16_t b) { return Reinterpret<_Float16>(b); }

// The affine product against Eigen's (double) on random transforms, also
// when the result is one of the operands.
TEST(Mat3x4Product, MatchesEigenAndAllowsAliasing) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    auto matrix = [&] {
        GMat3x4<float> m;
        for (float& x : m.m) x = value(random);
        return m;
    };
    auto eigen = [](const GMat3x4<float>& m) {
        // Starting from the identity leaves 0 0 0 1 in the last row, so the top three rows of the
        // 4x4 product are the affine product, translation included.
        Eigen::Matrix4d e = Eigen::Matrix4d::Identity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) e(r, c) = m(r, c);
        return e;
    };
    for (int i = 0; i < 50; ++i) {
        const GMat3x4<float> a = matrix(), b = matrix();
        GMat3x4<float> r;
        vdl::gla::Mul_Mat3x4_Mat3x4(r, a, b, false);
        const Eigen::Matrix4d expected = eigen(a) * eigen(b);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col) ASSERT_NEAR(r(row, col), expected(row, col), 1e-4) << row << col;
        // The destination is first the left operand and then the right one. A product that stored
        // elements before it had read all its inputs would differ from r, which was computed into
        // a separate matrix.
        GMat3x4<float> aliased = a;
        vdl::gla::Mul_Mat3x4_Mat3x4(aliased, aliased, b, true);
        GMat3x4<float> right = b;
        vdl::gla::Mul_Mat3x4_Mat3x4(right, a, right, false);
        for (int k = 0; k < 12; ++k) {
            EXPECT_FLOAT_EQ(aliased.m[k], r.m[k]);
            EXPECT_FLOAT_EQ(right.m[k], r.m[k]);
        }
    }
}

}  // namespace

// Angles beyond pi in either direction come back by whole turns, while -pi and pi themselves both
// stay as they are.
TEST(GameMath, ClampAndDiffAnglesWrapTheShortWay) {
    struct Case {
        float in = 0;
        float expected = 0;
    };
    const Case cases[] = {
        {4.0f, 4.0f - 6.2831855f}, {-kPi, -kPi}, {kPi, kPi}, {0.5f, 0.5f}, {-4.0f, -4.0f + 6.2831855f},
        {7.0f, 7.0f - 6.2831855f}, {-7.0f, -7.0f + 6.2831855f}, {100.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // The table's 0 for 100 is not used; the expected value is computed here. 100 / 6.2831855
        // is about 15.92, so the nearest whole number of turns is 16 and the result is about
        // -0.531. The float value of two pi is widened so that the remainder uses the same turn as
        // the other rows.
        const float expected = c.in == 100.0f ? float(std::remainder(100.0, double(6.2831855f))) : c.expected;
        EXPECT_FLOAT_EQ(vdl::GR4::ClampAngle(c.in), expected) << "ClampAngle(" << c.in << ")";
    }
    // The result is the turn that leads from the first angle to the second: 3 + 0.283 passes pi
    // and arrives at -3, where the plain difference would be -6.
    EXPECT_NEAR(vdl::GR4::DiffAngles(3.0f, -3.0f), 6.2831855f - 6.0f, 1e-6) << "the short way round through pi";
    EXPECT_NEAR(vdl::GR4::DiffAngles(-3.0f, 3.0f), 6.0f - 6.2831855f, 1e-6);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> angle(-50.0f, 50.0f);
    for (int i = 0; i < 1000; ++i) {
        const float a = angle(rng);
        const float b = angle(rng);
        const float d = vdl::GR4::DiffAngles(a, b);
        ASSERT_LE(std::fabs(d), kPi) << a << " " << b;
        // Eigen's rotation from a to a + d is the rotation from a to b.
        const Eigen::Matrix2d from = Eigen::Rotation2Dd(double(a) + double(d)).toRotationMatrix();
        // Rotation matrices do not change with whole turns, so this comparison only shows that d
        // ends at b. The bound on |d| above is what rules out the long way round.
        const Eigen::Matrix2d to = Eigen::Rotation2Dd(double(b)).toRotationMatrix();
        ASSERT_TRUE(from.isApprox(to, 1e-4)) << a << " -> " << b << " gave " << d;
    }
}

// Atan2AsFloat against the library's double atan2 rounded to float, bit for
// bit: random bit patterns (every magnitude, zeros, subnormals, infinities,
// NaN), angles all round the circle, near the axes and the diagonals, the
// half-scaled pitch of two heights over a base of 2, and one side a power of
// two (divided by without a division).
TEST(GameMath, Atan2AsFloatIsTheLibrarysAtan2RoundedToFloat) {
    const auto bitsOf = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    // The expected value is scaled in double and rounded to float once, at the end. Comparing bits
    // lets a NaN match a NaN of the same bits and tells -0 from 0, which matters because atan2
    // keeps the sign of a zero y.
    const auto check = [&](double y, double x, double scale) {
        const float expected = float(scale * std::atan2(y, x));
        const float got = vdl::GR4::Atan2AsFloat(y, x, scale);
        return bitsOf(got) == bitsOf(expected);
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The list is used for both arguments, so each pairing of zeros, infinities, NaN and extreme
    // sizes occurs. 1e-45f becomes the smallest subnormal float, and 1e-38f is subnormal too,
    // being just below the smallest normal of about 1.18e-38.
    const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, nan, 1e-45f, -1e-45f, 1e-38f, 3e38f, -3e38f};
    for (float y : special) {
        for (float x : special) {
            EXPECT_TRUE(check(double(y), double(x), 1.0)) << "atan2(" << y << ", " << x << ")";
        }
    }
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<double> height(-40.0, 40.0);
    const auto anyFloat = [&] {
        const uint32_t b = uint32_t(rng());
        float f;
        std::memcpy(&f, &b, sizeof f);
        return f;
    };
    // Counts over all three loops below. After ten failures they stop, so a broken function does
    // not print millions of messages.
    int failures = 0;
    for (int i = 0; i < 2000000 && failures < 10; ++i) {
        float y = 0.0f, x = 0.0f;
        switch (i % 5) {
            case 0: y = anyFloat(); x = anyFloat(); break;
            case 1: y = unit(rng) * 50.0f; x = unit(rng) * 50.0f; break;
            case 2: y = unit(rng) * 1e-4f; x = unit(rng); break;  // near the x axis
            case 3: y = unit(rng); x = unit(rng) * 1e-4f; break;  // near the y axis
            default: {                                          // near the diagonals
                y = unit(rng);
                // The size of x stays within a thousandth of that of y and its sign is drawn
                // separately, so all four diagonals are covered.
                x = std::copysign(std::fabs(y) * (1.0f + unit(rng) * 1e-3f), unit(rng));
            }
        }
        if (!check(double(y), double(x), 1.0)) {
            ++failures;
            ADD_FAILURE() << "atan2(" << std::hexfloat << y << ", " << x << ") differs from the library's";
        }
    }
    for (int i = 0; i < 500000 && failures < 10; ++i) {
        // Both heights are rounded to float but subtracted in double, so the rise need not be a
        // float value. Every third round shrinks the second height to at most 0.0004, which leaves
        // a rise close to the first height with small low-order bits.
        const double rise = double(float(height(rng))) - double(float(height(rng) * (i % 3 == 0 ? 1e-5 : 1.0)));
        if (!check(rise, 2.0, 0.5)) {
            ++failures;
            ADD_FAILURE() << "0.5 atan2(" << std::hexfloat << rise << ", 2) differs from the library's";
        }
    }
    // One side a power of two, the larger or the smaller, either sign, with
    // the scales the game uses.
    std::uniform_int_distribution<int> exponent(-40, 40);
    const double scales[] = {0.5, 1.0, 2.0};
    for (int i = 0; i < 300000 && failures < 10; ++i) {
        const double power = std::ldexp(unit(rng) < 0.0f ? -1.0 : 1.0, exponent(rng));
        const double other = double(unit(rng) * std::ldexp(1.0f, exponent(rng)));
        // The parity of i decides which argument is the power of two, and i % 3 picks the scale.
        // As 2 and 3 share no factor, six rounds in a row cover every pairing: round 0 has x as
        // the power with scale 0.5, round 3 has y as the power with the same scale.
        const double y = i % 2 == 0 ? other : power, x = i % 2 == 0 ? power : other;
        const double scale = scales[i % 3];
        if (!check(y, x, scale)) {
            ++failures;
            ADD_FAILURE() << scale << " atan2(" << std::hexfloat << y << ", " << x << ") differs from the library's";
        }
    }
}

TEST(GameMath, QuaternionAnglesMatchEigen) {
    std::mt19937 rng(11);
    std::vector<GQuat> quats;
    for (int i = 0; i < 500; ++i) quats.push_back(RandomUnitQuat(rng));
    quats.push_back(GQuat(0, 0, 0, 1));
    // The half turns have entries of exactly zero in their matrices and put some angles at the end
    // of atan2's range. There a wrong sign on pi shows as an error of a whole turn, since the
    // angles are compared without wrapping.
    quats.push_back(GQuat(0, 0, 1, 0));  // half turn about z
    quats.push_back(GQuat(1, 0, 0, 0));
    quats.push_back(GQuat(0, 1, 0, 0));
    for (const GQuat& q : quats) {
        const Eigen::Matrix3d r = ToEigen(q).toRotationMatrix();
        const Eigen::Vector3d forward = r * kForward;
        EXPECT_NEAR(vdl::GR4::Quat2Yaw(q), std::atan2(r(1, 0), r(0, 0)), 1e-4) << "yaw of the turned x axis";
        // The pitch is measured in the y-z plane from +z toward +y, so the identity, whose forward
        // axis is (0, -1, 0), is expected to give -pi/2 and not 0.
        EXPECT_NEAR(vdl::GR4::Quat2Pitch(q), std::atan2(forward.y(), forward.z()), 1e-4);
        // r(2, 0) is the height of the turned x axis. Rounding can push it slightly past 1, where
        // asin gives NaN, hence the clamp. The tolerance is wider because asin is steep there: an
        // error of 1e-6 next to 1 moves the angle by about 0.0014.
        EXPECT_NEAR(vdl::GR4::Quat2Roll(q), std::asin(std::clamp(r(2, 0), -1.0, 1.0)), 2e-3);
        const GVec3<float> direction = vdl::GR4::Quat2Direction(q);
        EXPECT_TRUE(ToEigen(direction).isApprox(forward, 1e-5)) << "forward axis turned by q";

        // Euler angles rebuild the rotation as z after y after x.
        GVec3<float> euler;
        vdl::GR4::Euler_From_Quat(q, euler);
        const Eigen::Matrix3d rebuilt = (Eigen::AngleAxisd(euler.z, Eigen::Vector3d::UnitZ()) *
                                         Eigen::AngleAxisd(euler.y, Eigen::Vector3d::UnitY()) *
                                         Eigen::AngleAxisd(euler.x, Eigen::Vector3d::UnitX()))
                                            .toRotationMatrix();
        // In this order r(2, 0) is minus the sine of the y angle, so the bound leaves out y angles
        // beyond about 87.4 degrees. At 90 degrees the x and z turns share an axis and only their
        // combination is determined. The rebuilt matrix is compared, not the three angles.
        if (std::fabs(r(2, 0)) < 0.999) {  // away from gimbal lock
            EXPECT_TRUE(rebuilt.isApprox(r, 1e-4)) << q.x << " " << q.y << " " << q.z << " " << q.w;
        }
    }
}

TEST(GameMath, AngleQuaternionsAndDirectionsMatchEigen) {
    // The range ends just inside -pi and pi, so the yaw round trips below can compare angles
    // directly without a wrap.
    for (float a = -3.1f; a <= 3.1f; a += 0.05f) {
        ExpectSameRotation(Eigen::Quaterniond(Eigen::AngleAxisd(a, Eigen::Vector3d::UnitZ())),
                           vdl::GR4::Yaw2Quat(a), "yaw turns about +z");
        ExpectSameRotation(Eigen::Quaterniond(Eigen::AngleAxisd(-a, Eigen::Vector3d::UnitX())),
                           vdl::GR4::Pitch2Quat(a), "pitch turns about -x");
        ExpectSameRotation(Eigen::Quaterniond(Eigen::AngleAxisd(-a, Eigen::Vector3d::UnitY())),
                           vdl::GR4::Roll2Quat(a), "roll turns about -y");

        // Turning (0, -1, 0) by a about +z gives (sin a, -cos a, 0), so positive yaw turns forward
        // toward +x.
        const Eigen::Vector3d yawed = Eigen::AngleAxisd(a, Eigen::Vector3d::UnitZ()) * kForward;
        EXPECT_TRUE(ToEigen(vdl::GR4::Yaw2Direction(a)).isApprox(yawed, 1e-6)) << a;
        // The turn is by -a, so the direction is (0, -cos a, sin a) and positive pitch raises
        // forward toward +z.
        const Eigen::Vector3d pitched = Eigen::AngleAxisd(-a, Eigen::Vector3d::UnitX()) * kForward;
        EXPECT_TRUE(ToEigen(vdl::GR4::Pitch2Direction(a)).isApprox(pitched, 1e-6)) << a;

        EXPECT_NEAR(vdl::GR4::Direction2Yaw(vdl::GR4::Yaw2Direction(a)), a, 1e-6) << "yaw round trip";
        EXPECT_NEAR(vdl::GR4::Quat2Yaw(vdl::GR4::Yaw2Quat(a)), a, 1e-6) << "yaw round trip";
        // The roll is read back through an arcsine, which covers only -pi/2 to pi/2. Halving keeps
        // the angle within 1.55, just inside that range.
        EXPECT_NEAR(vdl::GR4::Quat2Roll(vdl::GR4::Roll2Quat(a * 0.5f)), a * 0.5f, 1e-5) << "roll round trip";
        // Past a quarter turn a direction no longer tells its pitch: a pitch of 2 points the same
        // way as a half turn of yaw with a pitch of about 1.14.
        if (std::fabs(a) <= kPi / 2) {
            EXPECT_NEAR(vdl::GR4::Direction2Pitch(vdl::GR4::Pitch2Direction(a)), a, 1e-5) << "pitch round trip";
        }
    }
}

TEST(GameMath, Direction2QuatIsTheShortestTurnFromForward) {
    std::mt19937 rng(3);
    // The axis opposite to forward is left out of the list, because the shortest turn to it is not
    // unique and Eigen may choose another axis. It has its own check below.
    std::vector<GVec3<float>> directions = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}};
    for (int i = 0; i < 500; ++i) directions.push_back(RandomUnitVector(rng));
    for (const GVec3<float>& v : directions) {
        const GQuat q = vdl::GR4::Direction2Quat(v);
        ExpectSameRotation(Eigen::Quaterniond::FromTwoVectors(kForward, ToEigen(v)), q, "shortest arc");
        // ExpectSameRotation accepts either sign, so the sign is checked here. A shortest turn is
        // at most pi, and w is the cosine of half of it, so it cannot be negative.
        EXPECT_GE(q.w, 0.0f);
    }
    EXPECT_EQ(vdl::GR4::Direction2Quat(GVec3<float>(0, -1, 0)), GQuat(0, 0, 0, 1)) << "forward gives the identity";
    // Any axis perpendicular to forward would give a valid half turn to (0, 1, 0). The exact
    // comparison fixes the choice to +z, and the line after it confirms that the turn does reach
    // the backward axis.
    const GQuat back = vdl::GR4::Direction2Quat(GVec3<float>(0, 1, 0));
    EXPECT_EQ(back, GQuat(0, 0, 1, 0)) << "the backward axis gives a half turn about +z";
    EXPECT_TRUE((ToEigen(back) * kForward).isApprox(Eigen::Vector3d(0, 1, 0)));
}

TEST(GameMath, Matrix2QuatMatchesEigenOnEveryBranch) {
    std::mt19937 rng(5);
    std::vector<Eigen::Quaterniond> rotations;
    for (int i = 0; i < 300; ++i) rotations.push_back(ToEigen(RandomUnitQuat(rng)));
    // Trace <= 0: half turns and near half turns about each axis, and a third
    // of a turn about the diagonal (trace exactly 0).
    const Eigen::Vector3d axes[] = {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(0, 0, 1),
                                    Eigen::Vector3d(1, 1, 1).normalized(), Eigen::Vector3d(1, -2, 0.5).normalized()};
    for (const Eigen::Vector3d& axis : axes) {
        // The trace is 1 + 2 cos(angle): -1 for pi, about -0.98 for 0.95 pi, 0 for 2 pi / 3 and
        // about -0.62 for -0.8 pi. With the x, y and z axes, each diagonal element is the largest
        // in turn; a half turn about x, for one, has the diagonal 1, -1, -1.
        for (double angle : {M_PI, 0.95 * M_PI, 2.0 * M_PI / 3.0, -0.8 * M_PI}) {
            rotations.emplace_back(Eigen::AngleAxisd(angle, axis));
        }
    }
    for (const Eigen::Quaterniond& expected : rotations) {
        const Eigen::Matrix3d r = expected.toRotationMatrix();
        GMat3x4<float> m;
        for (unsigned row = 0; row < 3; ++row) {
            for (unsigned col = 0; col < 3; ++col) m(row, col) = float(r(row, col));
            m(row, 3) = 9.0f;  // translation is ignored
        }
        ExpectSameRotation(expected, vdl::GR4::Matrix2Quat(m), "rotation part as a quaternion");
        const GQuat q = vdl::GR4::Matrix2Quat(m);
        EXPECT_NEAR(q.LengthSquared(), 1.0f, 1e-5) << "unit";
    }
}

TEST(GameMath, SameDirectionAndClosestPointInRay) {
    const GVec3<float> forward(0, -1, 0);
    // The third argument is the widest angle accepted, compared through cosines: cos(0.2) is about
    // 0.980 and passes the limit cos(0.3), about 0.955, while cos(0.4), about 0.921, does not.
    EXPECT_TRUE(vdl::GR4::SameDirection(forward, vdl::GR4::Yaw2Direction(0.2f), 0.3f));
    EXPECT_FALSE(vdl::GR4::SameDirection(forward, vdl::GR4::Yaw2Direction(0.4f), 0.3f));
    EXPECT_FALSE(vdl::GR4::SameDirection(forward, forward, 0.0f)) << "a . b = cos(0) is not strictly greater";

    std::mt19937 rng(9);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    for (int i = 0; i < 200; ++i) {
        const GVec3<float> a(coord(rng), coord(rng), coord(rng));
        const GVec3<float> b(coord(rng), coord(rng), coord(rng));
        const GVec3<float> p(coord(rng), coord(rng), coord(rng));
        const auto line = Eigen::ParametrizedLine<double, 3>::Through(ToEigen(a), ToEigen(b));
        const Eigen::Vector3d projected = line.projection(ToEigen(p));
        // The expected value is the projection's position along the line in units of b - a: 0 at
        // a, 1 at b, and beyond that range outside the segment.
        const double t = (projected - ToEigen(a)).dot(ToEigen(b) - ToEigen(a)) / (ToEigen(b) - ToEigen(a)).squaredNorm();
        // The tolerance grows with |t|, since two random points close together make t large and
        // its rounding error with it.
        EXPECT_NEAR(vdl::GR4::ClosestPointInRay(a, b, p), t, 1e-3 * std::max(1.0, std::fabs(t)));
    }
    const GVec3<float> a(1, 1, 0), b(3, 1, 0);
    // The points are 2 apart along x, so a point at x = 5 gives (5 - 1) / 2 = 2 and one at x = 0
    // gives (0 - 1) / 2 = -0.5. The y distance plays no part.
    EXPECT_FLOAT_EQ(vdl::GR4::ClosestPointInRay(a, b, GVec3<float>(5, 7, 0)), 2.0f) << "beyond b, not clamped";
    EXPECT_FLOAT_EQ(vdl::GR4::ClosestPointInRay(a, b, GVec3<float>(0, -3, 0)), -0.5f) << "behind a";
    EXPECT_EQ(vdl::GR4::ClosestPointInRay(a, a, GVec3<float>(5, 7, 0)), 0.0f) << "a = b gives 0, not NaN";
}

TEST(HalfFloat, Half2FloatIsExactForEveryHalf) {
    std::vector<uint16_t> halves(65536);
    for (uint32_t i = 0; i < 65536; ++i) halves[i] = uint16_t(i);
    std::vector<float> floats(65536);
    vdl::GR4::Half2Float(floats.data(), halves.data(), 65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        // Widening a half to a float loses nothing, so the compiler's result is the one right
        // answer and the bits must match.
        const float expected = float(HalfFromBits(uint16_t(i)));
        if (std::isnan(expected)) {
            // NaNs are checked apart because sign and payload are dropped: each of them becomes
            // the same negative quiet NaN.
            ASSERT_EQ(Bits(floats[i]), 0xFFC00000u) << "every NaN half, " << std::hex << i;
        } else {
            ASSERT_EQ(Bits(floats[i]), Bits(expected)) << "half " << std::hex << i;
        }
    }
}

TEST(HalfFloat, Float2HalfMatchesFloat16ExceptTiesRoundAway) {
    // A normal half keeps 10 mantissa bits, so the 15 tried here leave 5 bits to be rounded off.
    // That is enough for exact ties and for values on both sides of them.
    constexpr uint32_t kCount = 1u << 24;
    std::vector<float> floats(kCount);
    for (uint32_t i = 0; i < kCount; ++i) floats[i] = FromBits(i << 8);  // every sign, exponent and 15 mantissa bits
    std::vector<uint16_t> halves(kCount);
    vdl::GR4::Float2Half(halves.data(), floats.data(), kCount);
    uint32_t ties = 0;
    for (uint32_t i = 0; i < kCount; ++i) {
        const float f = floats[i];
        if (std::isnan(f)) {
            ASSERT_EQ(halves[i], 0xFE00) << "every NaN float";
            continue;
        }
        // The compiler's conversion rounds to nearest with ties to even, so it can differ from
        // Float2Half at ties whose even neighbour is the one closer to zero.
        const uint16_t expected = HalfBits(_Float16(f));
        if (halves[i] == expected) continue;
        // Only an exact tie may differ: both halves equally near, ours away from zero.
        const double ours = double(HalfFromBits(halves[i]));
        const double nearest = double(HalfFromBits(expected));
        // The distances stay finite, because the tie at the overflow edge makes no difference:
        // 65520 lies midway between 65504 and 65536, and 65504 has an odd mantissa, so both rules
        // go to infinity.
        ASSERT_EQ(std::fabs(ours - double(f)), std::fabs(nearest - double(f)))
            << "not a tie: float " << std::hex << Bits(f) << " gave " << halves[i] << ", nearest " << expected;
        ASSERT_GT(std::fabs(ours), std::fabs(nearest)) << "a tie rounds away from zero, float " << std::hex << Bits(f);
        ++ties;
    }
    // Counts the ties where the two rules disagree. Without this check, a conversion that rounded
    // ties to even would pass the loop above.
    EXPECT_GT(ties, 0u) << "the spread covers exact ties";
}

TEST(HalfFloat, TableOfEdgeCases) {
    struct Case {
        uint32_t floatBits = 0;
        uint16_t half = 0;
    };
    // The first rows surround the overflow edge: 65504 is the largest finite half, and from 65520
    // on the result is infinity. At the other end 2^-24 is the smallest half, and 1e-8 is below
    // half of it and becomes a zero that keeps its sign. NaNs of either sign give 0xFE00.
    const Case toHalf[] = {
        {Bits(1.0f), 0x3C00},     {Bits(65504.0f), 0x7BFF},  {Bits(65520.0f), 0x7C00}, {Bits(70000.0f), 0x7C00},
        {Bits(-0.0f), 0x8000},    {Bits(1.0e-8f), 0x0000},   {Bits(-1.0e-8f), 0x8000}, {Bits(std::ldexp(1.0f, -24)), 0x0001},
        {Bits(std::ldexp(1.0f, -25)), 0x0001},  // a tie rounds away from zero
        {Bits(std::ldexp(1.0f, -14) * (1.0f - std::ldexp(1.0f, -11))), 0x0400},  // rounds up to the smallest normal
        {0x7FC00000u, 0xFE00},    {0xFFC00001u, 0xFE00},     {0x7F800001u, 0xFE00},
        {0x7F800000u, 0x7C00},    {0xFF800000u, 0xFC00},     {0x00000001u, 0x0000},    {0x80000001u, 0x8000},
        {Bits(1.0f + std::ldexp(1.0f, -11)), 0x3C01},        // a tie: half away from zero, not to even
        {Bits(-2.5f), 0xC100},
    };
    for (const Case& c : toHalf) {
        const float in = FromBits(c.floatBits);
        // No row expects this start value, so a call that wrote nothing would fail.
        uint16_t out = 0x1234;
        vdl::GR4::Float2Half(&out, &in, 1);
        EXPECT_EQ(out, c.half) << "float bits " << std::hex << c.floatBits;
    }
    // Here the half is the input and the float bits are the expected result. Both NaN rows give
    // the same bits although their signs and payloads differ.
    const Case toFloat[] = {
        {Bits(std::ldexp(1.0f, -24)), 0x0001}, {0xFFC00000u, 0x7E00}, {0xFFC00000u, 0xFE01},
        {0xFF800000u, 0xFC00},                 {0x80000000u, 0x8000}, {Bits(65504.0f), 0x7BFF},
    };
    for (const Case& c : toFloat) {
        float out = 0;
        vdl::GR4::Half2Float(&out, &c.half, 1);
        EXPECT_EQ(Bits(out), c.floatBits) << "half " << std::hex << c.half;
    }
}

// Floats at the places the conversion changes course: every sign and
// exponent with mantissas around each rounding bit, every NaN kind and
// payloads, and random bits.
std::vector<float> FloatsAroundEveryRoundingPoint() {
    std::vector<uint32_t> mantissas = {0, 1, 0x7FFFFF, 0x7FFFFE, 0x400000, 0x3FFFFF};
    for (uint32_t cut = 0; cut < 23; ++cut) {
        const uint32_t bit = 1u << cut;
        // If bit is the highest bit rounded off, bit is a tie with an even kept part and 3 * bit
        // one with an odd kept part, each tried with its neighbours. For normal halves that is bit
        // 12: 0x1000 and 0x3000. The mantissa with all bits from cut upward set is a tie whose
        // rounding carries into the exponent.
        for (const uint32_t m : {bit - 1, bit, bit + 1, 3 * bit - 1, 3 * bit, 3 * bit + 1, 0x7FFFFF ^ bit,
                                 (0x7FFFFFu >> cut) << cut, ((0x7FFFFFu >> cut) << cut) - 1}) {
            // 3 * bit needs 24 bits when cut is 22, so the mask keeps it out of the exponent
            // field.
            mantissas.push_back(m & 0x7FFFFF);
        }
    }
    std::vector<uint32_t> bits;
    // Nine bits hold the sign and the exponent, so zeros, subnormals, infinities and NaNs come up
    // along with the normal floats.
    for (uint32_t signAndExponent = 0; signAndExponent < 512; ++signAndExponent) {
        for (const uint32_t m : mantissas) bits.push_back((signAndExponent << 23) | m);
    }
    std::mt19937 rng(61);
    for (int i = 0; i < 1 << 16; ++i) bits.push_back(uint32_t(rng()));
    for (const uint32_t payload : {0x400000u, 0x000001u, 0x7FFFFFu, 0x2AAAAAu, 0x155555u}) {
        bits.push_back(0x7F800000u | payload);
        bits.push_back(0xFF800000u | payload);
    }
    std::vector<float> floats;
    for (const uint32_t b : bits) floats.push_back(FromBits(b));
    return floats;
}

namespace vdl {
namespace GR4 {
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// THalfPath. With it, messages show a name instead of a raw value.
void PrintTo(THalfPath path, std::ostream* out) { *out << (path == THalfPath::kF16c ? "F16C" : "baseline"); }
}  // namespace GR4
}  // namespace vdl

namespace {

// Runs a test on one eight-value path of the array conversions, skipped when
// the processor lacks it; the best path is taken again afterwards.
class HalfFloatPath : public testing::TestWithParam<vdl::GR4::THalfPath> {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so no result is reported for a path
        // that was not selected.
        if (!vdl::GR4::UseHalfPath(GetParam())) GTEST_SKIP() << "the processor lacks this path";
    }
    // The selected path outlasts the test object, and GoogleTest calls TearDown after a skip as
    // well, so tests that run later get the best path again.
    void TearDown() override { vdl::GR4::UseHalfPath(vdl::GR4::BestHalfPath()); }
};

INSTANTIATE_TEST_SUITE_P(Paths, HalfFloatPath,
                         testing::Values(vdl::GR4::THalfPath::kBaseline, vdl::GR4::THalfPath::kF16c),
                         [](const testing::TestParamInfo<vdl::GR4::THalfPath>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must be distinct within the suite.
                             return info.param == vdl::GR4::THalfPath::kF16c ? "F16c" : "Baseline";
                         });

// A call with one value converts it on its own; arrays, at every offset from
// an aligned start and of lengths that are not whole vectors, give the same
// bits and write nothing past their end.
TEST_P(HalfFloatPath, ArraysConvertAsOneValueAtATime) {
    std::vector<uint16_t> allHalves(65536);
    for (uint32_t i = 0; i < 65536; ++i) allHalves[i] = uint16_t(i);
    std::vector<float> halfAlone(65536);
    for (uint32_t i = 0; i < 65536; ++i) vdl::GR4::Half2Float(&halfAlone[i], &allHalves[i], 1);

    const std::vector<float> floats = FloatsAroundEveryRoundingPoint();
    std::vector<uint16_t> floatAlone(floats.size());
    for (size_t i = 0; i < floats.size(); ++i) vdl::GR4::Float2Half(&floatAlone[i], &floats[i], 1);

    constexpr uint32_t kSentinel = 0xA5A5A5A5u;
    // Eight offsets try each start position within a group of eight values. The shortened counts
    // vary the tail: at offset 0 they leave 0, 7, 5, 1 and 7 values after the whole groups.
    for (uint32_t offset = 0; offset < 8; ++offset) {
        for (const uint32_t shorter : {0u, 1u, 3u, 7u, 9u}) {
            const uint32_t count = 65536 - offset - shorter;
            // Eight spare elements keep offset + count inside the buffers. The input is copied to
            // the same offset as the output, so both start equally far from the beginning of their
            // arrays.
            std::vector<uint16_t> in(65536 + 8);
            std::copy(allHalves.begin() + offset, allHalves.begin() + offset + count, in.begin() + offset);
            std::vector<float> out(65536 + 8, FromBits(kSentinel));
            vdl::GR4::Half2Float(out.data() + offset, in.data() + offset, count);
            for (uint32_t i = 0; i < count; ++i) {
                ASSERT_EQ(Bits(out[offset + i]), Bits(halfAlone[offset + i]))
                    << "half " << std::hex << offset + i << std::dec << " at offset " << offset << ", count " << count;
            }
            // The element right after the output still has its start bits only if the last group
            // was not stored as a whole vector.
            ASSERT_EQ(Bits(out[offset + count]), kSentinel) << "past the end, offset " << offset << ", count " << count;
        }
        for (const uint32_t shorter : {0u, 1u, 5u, 8u, 15u}) {
            const uint32_t count = uint32_t(floats.size()) - offset - shorter;
            std::vector<float> in(floats.size() + 8);
            std::copy(floats.begin() + offset, floats.begin() + offset + count, in.begin() + offset);
            std::vector<uint16_t> out(floats.size() + 8, uint16_t(kSentinel));
            vdl::GR4::Float2Half(out.data() + offset, in.data() + offset, count);
            for (uint32_t i = 0; i < count; ++i) {
                ASSERT_EQ(out[offset + i], floatAlone[offset + i]) << "float " << std::hex << Bits(floats[offset + i])
                                                                   << std::dec << " at offset " << offset;
            }
            ASSERT_EQ(out[offset + count], uint16_t(kSentinel)) << "past the end, offset " << offset;
        }
    }
    // Counts from 0 to 24 give up to three whole groups of eight with each possible tail, and 0
    // must write nothing at all.
    for (uint32_t count = 0; count <= 24; ++count) {
        std::vector<uint16_t> halves(count + 1, uint16_t(kSentinel));
        vdl::GR4::Float2Half(halves.data(), floats.data() + 1000, count);
        std::vector<float> back(count + 1, FromBits(kSentinel));
        // Starting at 0x7BF0, the longer runs cross from the largest finite half, 0x7BFF, to
        // infinity at 0x7C00 and on to NaNs up to 0x7C07, so one vector can hold ordinary and
        // special values.
        vdl::GR4::Half2Float(back.data(), allHalves.data() + 0x7BF0, count);
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(halves[i], floatAlone[1000 + i]) << "count " << count;
            ASSERT_EQ(Bits(back[i]), Bits(halfAlone[0x7BF0 + i])) << "count " << count;
        }
        ASSERT_EQ(halves[count], uint16_t(kSentinel)) << "count " << count;
        ASSERT_EQ(Bits(back[count]), kSentinel) << "count " << count;
    }
}

#if defined(__SSE2__)
// Flushing subnormals to zero, in and out, changes no bit: float subnormals
// give signed zeros anyway and half subnormals are exact floats.
TEST_P(HalfFloatPath, FlushToZeroChangesNothing) {
    std::vector<uint16_t> halves(65536);
    for (uint32_t i = 0; i < 65536; ++i) halves[i] = uint16_t(i);
    const std::vector<float> floats = FloatsAroundEveryRoundingPoint();
    std::vector<float> halvesAsFloats(65536), flushedFloats(65536);
    std::vector<uint16_t> floatsAsHalves(floats.size()), flushedHalves(floats.size());
    // These results come from the same path with the mode still unchanged, so any difference below
    // is due to flushing alone.
    vdl::GR4::Half2Float(halvesAsFloats.data(), halves.data(), 65536);
    vdl::GR4::Float2Half(floatsAsHalves.data(), floats.data(), uint32_t(floats.size()));
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040u);  // flush to zero, denormals are zero
    vdl::GR4::Half2Float(flushedFloats.data(), halves.data(), 65536);
    vdl::GR4::Float2Half(flushedHalves.data(), floats.data(), uint32_t(floats.size()));
    // The mode is restored before the first ASSERT, because a failing ASSERT returns from the test
    // at once and would leave flushing on for the tests that follow on this thread.
    _mm_setcsr(saved);
    for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(Bits(flushedFloats[i]), Bits(halvesAsFloats[i])) << "half " << std::hex << i;
    for (size_t i = 0; i < floats.size(); ++i) {
        ASSERT_EQ(flushedHalves[i], floatsAsHalves[i]) << "float " << std::hex << Bits(floats[i]);
    }
}
#endif

}  // namespace

TEST(HalfFloat, NullArraysAreLeftAlone) {
    float f = 1.5f;
    uint16_t h = 0x1234;
    // The count is 1 and not 0, so a conversion that did not test its pointers would access null
    // here. Each function is tried with the output missing and then with the input missing, where
    // the output must keep its value.
    vdl::GR4::Float2Half(nullptr, &f, 1);
    vdl::GR4::Float2Half(&h, nullptr, 1);
    EXPECT_EQ(h, 0x1234);
    vdl::GR4::Half2Float(nullptr, &h, 1);
    vdl::GR4::Half2Float(&f, nullptr, 1);
    EXPECT_EQ(f, 1.5f);
}
