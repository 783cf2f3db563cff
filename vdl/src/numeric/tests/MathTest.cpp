// Engine math values against Eigen as the oracle.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "numeric/GMat3x4.h"
#include "numeric/GMat4x4.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "numeric/TFixedPoint.h"
#include "numeric/TQuaternion.h"

using vdl::GMat3x4;
using vdl::GMat4x4;
using vdl::GVec3;
using vdl::GVec4;
using vdl::numeric::TFixedPoint;
using vdl::numeric::TQuaternion;

namespace {

using RowMat4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

// The small range bounds the results: an element of a 4 x 4 product is at most 4 * 4 * 4 = 64 in
// size, which lets the tests use absolute tolerances.
float Rand(std::mt19937& rng) { return std::uniform_real_distribution<float>(-4.0f, 4.0f)(rng); }

GMat4x4<float> RandomMat4(std::mt19937& rng) {
    GMat4x4<float> m;
    for (float& v : m.m) v = Rand(rng);
    return m;
}

GMat3x4<float> RandomMat3x4(std::mt19937& rng) {
    GMat3x4<float> m;
    for (float& v : m.m) v = Rand(rng);
    return m;
}

// The map reads the 16 floats in place as rows. Returning RowMat4 copies them, so the result does
// not depend on the argument's lifetime.
RowMat4 ToEigen(const GMat4x4<float>& m) { return Eigen::Map<const RowMat4>(m.m); }
// Widening to 4 x 4 first lets the affine tests use Eigen's full matrix product and inverse.
RowMat4 ToEigen(const GMat3x4<float>& m) { return ToEigen(m.ToMat4x4()); }

TQuaternion<float> RandomUnitQuat(std::mt19937& rng) {
    // C++ leaves the order of the four draws to the compiler, so a given case number may stand for
    // other values in another build.
    return TQuaternion<float>(Rand(rng), Rand(rng), Rand(rng), Rand(rng)).Normalized();
}

// Eigen's constructor takes w first, while TQuaternion takes it last.
Eigen::Quaternionf ToEigen(const TQuaternion<float>& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }

// The tests multiply this by 8 or 16 where sums of larger products round more coarsely; 16 times
// gives 0.0016.
constexpr float kTol = 1e-4f;

}  // namespace

TEST(MathLayout, ElementOrderMatchesStoredData) {
    // Stored data is read by reinterpreting bytes, so the member order is the contract.
    const float raw[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    GVec4<float> v4;
    std::memcpy(&v4, raw, sizeof raw);
    EXPECT_EQ(v4, GVec4<float>(1, 2, 3, 4)) << "x, y, z, w in order";
    TQuaternion<float> q;
    std::memcpy(&q, raw, sizeof raw);
    EXPECT_EQ(q.w, 4.0f) << "w is the last member";
    GMat3x4<float> m = GMat3x4<float>::Identity();
    m(1, 3) = 7.0f;
    EXPECT_EQ(m.m[7], 7.0f) << "row r column c at 4r + c";
    EXPECT_EQ(m.GetTranslation(), GVec3<float>(0, 7, 0)) << "translation in column 3";
}

TEST(GMat4x4, ProductTransposeAndTransformMatchEigen) {
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
        const GMat4x4<float> a = RandomMat4(rng);
        const GMat4x4<float> b = RandomMat4(rng);
        // The type is written out on purpose: with auto, Eigen would keep an unevaluated product
        // that refers to temporaries already gone.
        const RowMat4 expected = ToEigen(a) * ToEigen(b);
        const GMat4x4<float> product = a * b;
        for (int k = 0; k < 16; ++k) {
            ASSERT_NEAR(product.m[k], expected.data()[k], kTol * 16) << "element " << k << " of case " << i;
        }
        const RowMat4 transposed = ToEigen(a).transpose();
        // A transpose only moves values, so the bytes must agree: 16 floats of 4 bytes make 64.
        EXPECT_TRUE(std::memcmp(a.Transposed().m, transposed.data(), 64) == 0) << "transpose is exact";
        const GVec4<float> v(Rand(rng), Rand(rng), Rand(rng), Rand(rng));
        const Eigen::Vector4f ev = ToEigen(a) * Eigen::Vector4f(v.x, v.y, v.z, v.w);
        const GVec4<float> r = a * v;
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(r[k], ev[k], kTol * 8) << "column-vector transform";
    }
}

TEST(GMat3x4, AffineProductTransformAndInverseMatchEigen) {
    std::mt19937 rng(12);
    for (int i = 0; i < 200; ++i) {
        const GMat3x4<float> a = RandomMat3x4(rng);
        const GMat3x4<float> b = RandomMat3x4(rng);
        const RowMat4 expected = ToEigen(a) * ToEigen(b);
        const GMat4x4<float> product = (a * b).ToMat4x4();
        // The bottom row is compared too, which checks that the affine product keeps the row added
        // by ToMat4x4.
        for (int k = 0; k < 16; ++k) {
            ASSERT_NEAR(product.m[k], expected.data()[k], kTol * 16) << "element " << k << " of case " << i;
        }
        const GVec3<float> p(Rand(rng), Rand(rng), Rand(rng));
        // A fourth component of 1 brings in the translation column, and 0 leaves it out.
        const Eigen::Vector4f ep = ToEigen(a) * Eigen::Vector4f(p.x, p.y, p.z, 1.0f);
        const Eigen::Vector4f ev = ToEigen(a) * Eigen::Vector4f(p.x, p.y, p.z, 0.0f);
        const GVec3<float> tp = a.TransformPoint(p);
        const GVec3<float> tv = a.TransformVector(p);
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(tp[k], ep[k], kTol * 8) << "point takes the translation";
            ASSERT_NEAR(tv[k], ev[k], kTol * 8) << "vector ignores the translation";
        }
        GMat3x4<float> inv;
        const Eigen::Matrix3f lin = ToEigen(a).block<3, 3>(0, 0);
        // Near-singular matrices magnify rounding beyond the tolerance used below, so they are
        // passed over. The continue ends the whole case, so a check that should hold for every
        // matrix belongs above this line.
        if (std::fabs(lin.determinant()) < 0.5f) continue;
        ASSERT_TRUE(a.Inverse(&inv));
        const RowMat4 expectedInverse = ToEigen(a).inverse();
        const GMat4x4<float> got = inv.ToMat4x4();
        for (int k = 0; k < 16; ++k) {
            ASSERT_NEAR(got.m[k], expectedInverse.data()[k], 1e-2f) << "inverse element " << k;
        }
    }
}

// The renderer's model-view and world-to-view products go to GL as they are:
// each element must be the plain sum in the order of the 4 x 4 product.
TEST(GMat3x4, AffineProductsEqualTheFourByFourProductExactly) {
    std::mt19937 rng(1231);
    for (int i = 0; i < 500; ++i) {
        const GMat3x4<float> a = RandomMat3x4(rng);
        const GMat3x4<float> b = RandomMat3x4(rng);
        const GMat4x4<float> c = RandomMat4(rng);
        const GMat4x4<float> affine = (a * b).ToMat4x4(), expectedAffine = a.ToMat4x4() * b.ToMat4x4();
        float rows[16];
        // Each call multiplies one row of c by the affine b. Row r starts at float 4 * r in both
        // arrays, so four calls build the full product. The bottom row of c is random too, so the
        // function is not tested on affine rows alone.
        for (int r = 0; r < 4; ++r) vdl::MulAffineRow(c.m + 4 * r, b.m, rows + 4 * r);
        const GMat4x4<float> expectedRows = c * b.ToMat4x4();
        for (int k = 0; k < 16; ++k) {
            // There is no tolerance here: adding the same products in another order can change the
            // last bit and fail the test. The comparison is by value, so 0 and -0 count as equal.
            ASSERT_EQ(affine.m[k], expectedAffine.m[k]) << "element " << k << " of the affine product, case " << i;
            ASSERT_EQ(rows[k], expectedRows.m[k]) << "element " << k << " of the rows times affine, case " << i;
        }
    }
}

TEST(GMat3x4, SingularInverseRefusedAndOutputKept) {
    GMat3x4<float> flat = GMat3x4<float>::Identity();
    // This makes the third row of the linear part all zeros, so the determinant is exactly 0.
    flat(2, 2) = 0.0f;
    GMat3x4<float> out = GMat3x4<float>::Identity();
    // The output starts as something other than the identity, so a failed call that resets it
    // would be noticed as well.
    out(0, 3) = 5.0f;
    const GMat3x4<float> before = out;
    EXPECT_FALSE(flat.Inverse(&out)) << "a matrix flattening z has no inverse";
    EXPECT_EQ(out, before) << "the output stays untouched on failure";
}

TEST(TQuaternion, ProductRotationAndMatrixMatchEigen) {
    std::mt19937 rng(13);
    for (int i = 0; i < 200; ++i) {
        const TQuaternion<float> a = RandomUnitQuat(rng);
        const TQuaternion<float> b = RandomUnitQuat(rng);
        const Eigen::Quaternionf e = ToEigen(a) * ToEigen(b);
        const TQuaternion<float> p = a * b;
        EXPECT_NEAR(p.x, e.x(), kTol);
        EXPECT_NEAR(p.y, e.y(), kTol);
        EXPECT_NEAR(p.z, e.z(), kTol);
        EXPECT_NEAR(p.w, e.w(), kTol);

        const GVec3<float> v(Rand(rng), Rand(rng), Rand(rng));
        const Eigen::Vector3f ev = ToEigen(a) * Eigen::Vector3f(v.x, v.y, v.z);
        const GVec3<float> rv = a.Rotate(v);
        const GVec3<float> translation(1.0f, -2.0f, 3.0f);
        // Subtracting the translation leaves the rotated vector alone, so one comparison covers
        // both the rotation part and the placing of the translation.
        const GVec3<float> mv = a.ToMat3x4(translation).TransformPoint(v) - translation;
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(rv[k], ev[k], kTol * 8) << "Rotate, component " << k;
            ASSERT_NEAR(mv[k], ev[k], kTol * 8) << "ToMat3x4, component " << k;
        }
        const Eigen::Matrix3f em = ToEigen(a).toRotationMatrix();
        const GMat3x4<float> m = a.ToMat3x4();
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(m(r, c), em(r, c), kTol) << "rotation matrix at " << r << c;
        }
    }
}

// The product's components have the bits of the written sums, evaluated here
// one float operation at a time in that order, for random and special values
// (signed zeros, subnormals, infinities, huge values whose products round to
// infinity); where the sums are NaN, the product's component is NaN.
TEST(TQuaternion, ProductHasTheBitsOfTheWrittenSums) {
    std::mt19937 rng(29);
    const float inf = std::numeric_limits<float>::infinity();
    // The pick below draws an index modulo 11, the number of entries here; the two must change
    // together. The value 1e-40 lies below the smallest normal float, and 3.0e38 times -2.0e38
    // overflows to minus infinity.
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-40f, -1e-40f, inf, -inf, 3.0e38f, -2.0e38f, 1e-30f};
    // About one value in three is a special one, so many products mix special and ordinary
    // components.
    const auto value = [&] { return rng() % 3 == 0 ? specials[rng() % 11] : Rand(rng); };
    // Each step stored, so that nothing is fused or reordered.
    const auto sum = [](float p0, float s1, float p1, float s2, float p2, float s3, float p3) {
        // The signs choose between adding and subtracting, strictly from left to right: signs 1,
        // 1, -1 give ((p0 + p1) + p2) - p3.
        volatile float r = p0;
        r = s1 > 0 ? r + p1 : r - p1;
        r = s2 > 0 ? r + p2 : r - p2;
        r = s3 > 0 ? r + p3 : r - p3;
        return float(r);
    };
    for (int i = 0; i < 20000; ++i) {
        const TQuaternion<float> a(value(), value(), value(), value());
        const TQuaternion<float> b(value(), value(), value(), value());
        const TQuaternion<float> p = a * b;
        // The entries stand in the order x, y, z, w, matching the index k used on the product
        // below.
        const float expected[4] = {
            sum(a.w * b.x, 1, a.x * b.w, 1, a.y * b.z, -1, a.z * b.y),
            sum(a.w * b.y, -1, a.x * b.z, 1, a.y * b.w, 1, a.z * b.x),
            sum(a.w * b.z, 1, a.x * b.y, -1, a.y * b.x, 1, a.z * b.w),
            sum(a.w * b.w, -1, a.x * b.x, -1, a.y * b.y, -1, a.z * b.z),
        };
        for (unsigned k = 0; k < 4; ++k) {
            // NaN is tested by kind only, because its sign and payload bits may differ between
            // equally valid evaluations.
            if (std::isnan(expected[k])) {
                ASSERT_TRUE(std::isnan(p[k])) << "case " << i << ", component " << k << " is NaN";
            } else {
                // Comparing bytes tells 0 from -0, which an ordinary float comparison would treat
                // as equal.
                ASSERT_EQ(0, std::memcmp(&expected[k], &p[k], sizeof(float)))
                    << "case " << i << ", component " << k << ": " << expected[k] << " against " << p[k];
            }
        }
    }
}

TEST(TQuaternion, AxisAngleConjugateAndNormalize) {
    const float angle = 1.25f;
    // A turn by 1.25 about z gives z = sin(0.625) and w = cos(0.625), since a quaternion holds
    // half the angle.
    const TQuaternion<float> q = TQuaternion<float>::FromAxisAngle(GVec3<float>(0, 0, 1), angle);
    const Eigen::Quaternionf e(Eigen::AngleAxisf(angle, Eigen::Vector3f::UnitZ()));
    EXPECT_NEAR(q.z, e.z(), kTol);
    EXPECT_NEAR(q.w, e.w(), kTol);
    // This gives w = 1 only because q has unit length; in general w would be the squared length.
    const TQuaternion<float> unit = q * q.Conjugate();
    EXPECT_NEAR(unit.w, 1.0f, kTol) << "q times its conjugate is the identity";
    EXPECT_EQ(TQuaternion<float>::Identity(), TQuaternion<float>(0, 0, 0, 1));
    EXPECT_EQ(TQuaternion<float>().Normalized(), TQuaternion<float>()) << "zero stays zero";
    // The length is sqrt(9 + 16) = 5, which gives 3 / 5 and 4 / 5.
    const TQuaternion<float> n = TQuaternion<float>(0, 3, 0, 4).Normalized();
    EXPECT_FLOAT_EQ(n.y, 0.6f);
    EXPECT_FLOAT_EQ(n.w, 0.8f);
}

TEST(GVec3, CrossDotAndNormalizeMatchEigen) {
    std::mt19937 rng(14);
    for (int i = 0; i < 100; ++i) {
        const GVec3<float> a(Rand(rng), Rand(rng), Rand(rng));
        const GVec3<float> b(Rand(rng), Rand(rng), Rand(rng));
        const Eigen::Vector3f ea(a.x, a.y, a.z), eb(b.x, b.y, b.z);
        const Eigen::Vector3f c = ea.cross(eb);
        const GVec3<float> cross = Cross(a, b);
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(cross[k], c[k], kTol * 8);
        ASSERT_NEAR(Dot(a, b), ea.dot(eb), kTol * 8);
        const GVec3<float> n = Normalize(a);
        const Eigen::Vector3f en = ea.normalized();
        // Components of a unit vector are at most 1 in size, so the unscaled tolerance is enough
        // here.
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(n[k], en[k], kTol);
    }
    EXPECT_EQ(Normalize(GVec3<float>()), GVec3<float>()) << "the zero vector is returned unchanged";
}

TEST(TFixedPoint, ConvertsRawByPowerOfTwo) {
    struct Case {
        int raw;
        float expected;
    };
    // With 12 fraction bits the value is raw / 4096. The largest int has no exact float and rounds
    // up to 2^31, which gives 524288. The smallest int is written as a difference because
    // 2147483648 does not fit an int literal.
    const Case positions[] = {{4096, 1.0f}, {-8192, -2.0f}, {2048, 0.5f}, {1, 1.0f / 4096.0f},
                              {2147483647, 524288.0f}, {-2147483647 - 1, -524288.0f}};
    for (const Case& c : positions) {
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's arguments.
        EXPECT_EQ((TFixedPoint<12u, int>::FromRaw(c.raw).ToFloat()), c.expected) << "raw " << c.raw;
    }
    EXPECT_EQ((TFixedPoint<14u, short>::FromRaw(16384).ToFloat()), 1.0f);
    EXPECT_EQ((TFixedPoint<14u, short>::FromRaw(-32768).ToFloat()), -2.0f) << "a rotation covers -2";
    // The largest raw value stays just below 2, so this range reaches -2 but not +2.
    EXPECT_EQ((TFixedPoint<14u, short>::FromRaw(32767).ToFloat()), 32767.0f / 16384.0f);
}

TEST(TFixedPoint, FromFloatRoundsAndSaturates) {
    using Rot = TFixedPoint<14u, short>;
    EXPECT_EQ(Rot::FromFloat(0.5f).raw, 8192);
    // 16384 / 32768 is 0.5, exactly between raw 0 and raw 1.
    EXPECT_EQ(Rot::FromFloat(1.0f / 32768.0f).raw, 1) << "half a step rounds away from zero";
    EXPECT_EQ(Rot::FromFloat(-1.0f / 32768.0f).raw, -1);
    // 5 * 16384 = 81920 lies beyond the largest 16-bit value, 32767.
    EXPECT_EQ(Rot::FromFloat(5.0f).raw, 32767) << "saturates high";
    EXPECT_EQ(Rot::FromFloat(-5.0f).raw, -32768) << "saturates low";
    // NaN fails every ordered comparison, so range limits alone need not catch it, and C++ does
    // not define its conversion to an integer.
    EXPECT_EQ(Rot::FromFloat(std::nanf("")).raw, 0) << "NaN gives zero";
    const TQuaternion<TFixedPoint<14u, short>> stored;
    // The sizes must hold exactly, since padding or an extra member would shift every element read
    // from stored bytes.
    EXPECT_EQ(sizeof stored, 8u) << "a stored rotation is four 16-bit integers";
    EXPECT_EQ(sizeof(GVec3<TFixedPoint<12u, int>>), 12u) << "a stored position is three 32-bit integers";
}
