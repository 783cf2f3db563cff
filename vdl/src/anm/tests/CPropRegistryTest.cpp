/*
 * Checks how animated property types are registered, found by name and blended, and how root
 * transforms add up over steps. The registry tests run inside an anmtest::World, which provides
 * the library instance, while one test runs without it on purpose. Blending is tested first on
 * single values through BlendValue and then on whole tables, where bindings pair two table indices
 * with a weight. Quaternion blends and accumulated root motion are compared with Eigen results
 * computed in double precision.
 */
#include "anm/CPropRegistry.h"

#include <cmath>
#include <random>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "AnmTestWorld.h"
#include "anm/CFadeQueue.h"
#include "krt/ptable/CPropTable.h"

namespace {

using vdl::GVec3;
using vdl::anm::BlendValue;
using TQuat = vdl::numeric::TQuaternion<float>;
using anmtest::TStr;

TEST(CPropRegistry, FreshRegistryHasTheBuiltInRecordsAndTypes) {
    anmtest::World world;
    const vdl::anm::CPropRegistry& registry = *vdl::anm::CAPI::sInstance->mPropRegistry;
    // The position in this array is the expected record index, so the order matters. CodecTest.cpp
    // relies on the same order for its kPositions to kBoneRot constants.
    const char* names[] = {"Positions", "Rotations", "Scales", "BonePos", "BoneRot",
                           "Fov",       "AspectRatio", "SHr",  "SHg",     "SHb"};
    ASSERT_EQ(registry.RecordCount(), 10u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(registry.FindByName(TStr(names[i])), i) << names[i];
    EXPECT_EQ(registry.FindByName(TStr("positions")), 0u) << "names ignore case";
    EXPECT_EQ(registry.FindByName(TStr("Nothing")), 10u) << "an unknown name gives the record count";
    // Ten records share five types, so type information is reached through the record index.
    // Record 1 is Rotations, hence the quaternion type.
    EXPECT_EQ(registry.TypeCount(), 5u);
    EXPECT_EQ(registry.TypeOfRecord(1)->type, vdl::CPropTypeBuilder<TQuat>::Type());

    vdl::anm::CPropRegistry& writable = *vdl::anm::CAPI::sInstance->mPropRegistry;
    // The two Add overloads treat a taken name differently. With a type object a second BonePos is
    // refused, while with a type name a second Direction returns true but creates no record, so
    // the count ends at 10 + 1 = 11.
    EXPECT_FALSE(writable.Add(TStr("BonePos"), vdl::CPropTypeBuilder<GVec3<float>>::Type())) << "name taken";
    EXPECT_TRUE(writable.Add(TStr("Direction"), vdl::CPropTypeBuilder<GVec3<float>>::Type()));
    EXPECT_EQ(writable.FindByName(TStr("Direction")), 10u);
    EXPECT_TRUE(writable.Add(TStr("Direction"), TStr("Vec3f"))) << "a name registered twice through a type name is accepted";
    EXPECT_FALSE(writable.Add(TStr("Other"), TStr("Color"))) << "no such type name yet";
    EXPECT_EQ(writable.RecordCount(), 11u);
    EXPECT_FALSE(vdl::anmPropRegistry::Supports(vdl::CPropTypeBuilder<int>::Type()));
    EXPECT_TRUE(vdl::anmPropRegistry::Supports(vdl::CPropTypeBuilder<GVec3<unsigned char>>::Type()));
}

TEST(CPropRegistry, TypeNamesStaySearchableAcrossTheLazySort) {
    anmtest::World world;
    vdl::anm::CPropRegistry& registry = *vdl::anm::CAPI::sInstance->mPropRegistry;
    for (int i = 0; i < 40; ++i) {
        registry.AddPropType(TStr(("T" + std::to_string(i)).c_str()), vdl::CPropTypeBuilder<float>::Type());
    }
    EXPECT_GT(registry.sortedNames, 16u) << "the map sorted itself once the tail grew";
    // Names went in as T0 to T39 and are looked up as t0 to t39, so ignoring case must work
    // wherever in the map the sort has left a name.
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(registry.Add(TStr(("P" + std::to_string(i)).c_str()), TStr(("t" + std::to_string(i)).c_str()))) << i;
    }
}

TEST(CPropRegistry, NoLibraryAnswersDefaults) {
    // No World exists here, so the free functions have no instance to ask and must still answer.
    // Run after the tests above in one process, this also relies on their Worlds having taken the
    // instance down.
    EXPECT_EQ(vdl::anmPropRegistry::Count(), 0u);
    EXPECT_EQ(vdl::anmPropRegistry::GetTypeInfo(0), nullptr);
    EXPECT_FALSE(vdl::anmPropRegistry::Add(TStr("X"), vdl::CPropTypeBuilder<float>::Type()));
    EXPECT_TRUE(vdl::anmManager::GetAnim(vdl::resFileId("a/b.bin")).IsNull());
}

TEST(Blend, ByteVectorsRoundDown) {
    struct Case {
        unsigned char a, b;
        float t;
        unsigned char expected;
    } cases[] = {{0, 255, 0.5f, 127}, {200, 201, 0.5f, 200}, {10, 20, 0.0f, 10}, {10, 20, 1.0f, 20}, {255, 0, 0.25f, 191}};
    // The blend truncates: 0 to 255 at 0.5 is 127.5 and gives 127, and 255 to 0 at 0.25 is 191.25
    // and gives 191. At t = 0 and t = 1 the ends must come back exactly.
    for (const Case& c : cases) {
        const GVec3<unsigned char> r = BlendValue(GVec3<unsigned char>(c.a, c.a, c.a), GVec3<unsigned char>(c.b, c.b, c.b), c.t);
        // The casts make a failure print numbers instead of characters.
        EXPECT_EQ(int(r.x), int(c.expected)) << int(c.a) << " to " << int(c.b) << " at " << c.t;
    }
}

TEST(Blend, QuaternionTakesTheShortArcAndMatchesSlerpOfTheRemappedFraction) {
    // The dot product of the two is -(0.36 + 0.64) = -1, so the second is negated before blending.
    // Without that step the halves would cancel to a zero quaternion, which cannot be normalised.
    EXPECT_EQ(BlendValue(TQuat(0, 0, 0.6f, 0.8f), TQuat(0, 0, -0.6f, -0.8f), 0.5f), TQuat(0, 0, 0.6f, 0.8f))
        << "q against -q gives q back";
    // The fixed seed lets a failing index i be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 200; ++i) {
        Eigen::Quaterniond a(unit(random), unit(random), unit(random), unit(random));
        Eigen::Quaterniond b(unit(random), unit(random), unit(random), unit(random));
        a.normalize();
        b.normalize();
        const double t = (i % 10) / 10.0 + 0.05;
        // Eigen's four-number constructor takes w first, whereas TQuat takes x, y, z, w, so the
        // components are passed by name.
        const TQuat ours = BlendValue(TQuat(float(a.x()), float(a.y()), float(a.z()), float(a.w())),
                                      TQuat(float(b.x()), float(b.y()), float(b.z()), float(b.w())), float(t));
        const double cosTheta = std::fabs(a.dot(b));
        // Rounding can push the cosine of unit quaternions just above 1, where acos would return
        // NaN.
        const double theta = std::acos(std::min(1.0, cosTheta));
        // A normalised linear blend lies on the same arc as slerp but moves along it unevenly. Its
        // angle from a is this atan2, and dividing by theta gives the slerp fraction: for theta of
        // 90 degrees and t = 0.25 the angle is 18.4 degrees, so the fraction is about 0.205. Near
        // theta = 0 the division would be 0 / 0, so t is used directly.
        const double remapped = theta < 1e-9 ? t : std::atan2(t * std::sin(theta), 1 - t + t * std::cos(theta)) / theta;
        const Eigen::Quaterniond expected = a.slerp(remapped, b);
        EXPECT_NEAR(ours.x, expected.x(), 2e-5) << i;
        EXPECT_NEAR(ours.y, expected.y(), 2e-5) << i;
        EXPECT_NEAR(ours.z, expected.z(), 2e-5) << i;
        EXPECT_NEAR(ours.w, expected.w(), 2e-5) << i;
        EXPECT_GE(double(ours.x) * a.x() + double(ours.y) * a.y() + double(ours.z) * a.z() + double(ours.w) * a.w(), 0.0)
            << "the result stays on the first value's side";
    }
}

// A table of one entry per value type, to run the table operations on.
struct TableFixture {
    // Tint is entry 0 and Turn entry 1 in both tables, so a binding can use one index for both
    // sides. The length 2 of the incoming Turn tells a plain copy, which leaves z at 2, from a
    // normalised blend, which brings it to 1.
    vdl::CPropTable out, in;
    TableFixture() {
        out.Add(vdl::PropDefOf<GVec3<unsigned char>>(TStr("Tint")), GVec3<unsigned char>(255, 0, 10));
        out.Add(vdl::PropDefOf<TQuat>(TStr("Turn")), TQuat(0, 0, 0, 1));
        in.Add(vdl::PropDefOf<GVec3<unsigned char>>(TStr("Tint")), GVec3<unsigned char>(0, 255, 10));
        in.Add(vdl::PropDefOf<TQuat>(TStr("Turn")), TQuat(0, 0, 2, 0));  // not unit on purpose
    }
};

TEST(Blend, TableOperationsCopyAtWeightOneAndClampTheFadeFactor) {
    anmtest::World world;
    struct Case {
        const char* what;
        bool fade;
        float weight;  // binding weight
        float factor;  // fade
        unsigned char tint;
        float turnZ;
    } cases[] = {
        {"weight 1 copies, no normalisation", false, 1.0f, 0.0f, 0, 2.0f},
        {"weight 0.999 blends and normalises", false, 0.999f, 0.0f, 0, 1.0f},
        {"fade 1 x weight 1 blends (normalised)", true, 1.0f, 1.0f, 0, 1.0f},
        {"fade x weight above 1 is clamped", true, 2.0f, 1.0f, 0, 1.0f},
        {"fade 0.5 x weight 0.5", true, 0.5f, 0.5f, 191, 0.0f},
    };
    for (const Case& c : cases) {
        // The blends write into out, so each case needs a fresh pair of tables.
        TableFixture f;
        vdl::ptable& out = *f.out.GetTable();
        const vdl::ptable& in = *f.in.GetTable();
        const vdl::anm::TBindMixer tint[] = {{0, 0, c.weight}};
        const vdl::anm::TBindMixer turn[] = {{1, 1, c.weight}};
        const vdl::anm::TArray<const vdl::anm::TBindMixer> tintBinds{tint, 1, 12};
        const vdl::anm::TArray<const vdl::anm::TBindMixer> turnBinds{turn, 1, 12};
        if (c.fade) {
            vdl::anm::BlendTablesWithFade<GVec3<unsigned char>>(out, in, tintBinds, c.factor);
            vdl::anm::BlendTablesWithFade<TQuat>(out, in, turnBinds, c.factor);
        } else {
            vdl::anm::BlendTables<GVec3<unsigned char>>(out, in, tintBinds);
            vdl::anm::BlendTables<TQuat>(out, in, turnBinds);
        }
        const GVec3<unsigned char> t = f.out.GetValue<GVec3<unsigned char>>(0);
        const TQuat q = f.out.GetValue<TQuat>(1);
        EXPECT_EQ(int(t.x), int(c.tint)) << c.what;
        // turnZ 0 marks the row where only unit length is checked. There the weight is 0.5 x 0.5 =
        // 0.25, and the blend of (0, 0, 0, 1) and (0, 0, 2, 0) is (0, 0, 0.5, 0.75) before it is
        // normalised.
        if (c.turnZ != 0.0f) {
            EXPECT_NEAR(q.z, c.turnZ, 1e-3f) << c.what;
        } else {
            EXPECT_NEAR(q.LengthSquared(), 1.0f, 1e-5f) << c.what;
        }
        EXPECT_TRUE(f.out.IsModified(0)) << c.what;
    }
    // An empty binding array changes nothing, not even the flags.
    TableFixture f;
    // Flags left from filling the tables would hide what the empty binding array does, so they are
    // cleared first.
    f.out.ClearAllModified();
    vdl::anm::BlendTables<TQuat>(*f.out.GetTable(), *f.in.GetTable(), vdl::anm::TArray<const vdl::anm::TBindMixer>());
    EXPECT_FALSE(f.out.IsAnyModified());
    // A binding past either table is skipped.
    const vdl::anm::TBindMixer wild[] = {{7, 1, 1.0f}, {1, 9, 1.0f}};
    // Each binding has one index inside a two-entry table and one beyond it, so both bounds are
    // tested. Turn must keep the identity the fixture gave it.
    vdl::anm::BlendTables<TQuat>(*f.out.GetTable(), *f.in.GetTable(), {wild, 2, 12});
    EXPECT_EQ(f.out.GetValue<TQuat>(1), TQuat(0, 0, 0, 1));
}

TEST(RootMotion, AccumulationMatchesEigen) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    vdl::anm::CFadeQueueBase base;
    Eigen::Quaterniond rotation = Eigen::Quaterniond::Identity();
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    for (int step = 0; step < 5; ++step) {
        Eigen::Quaterniond q(unit(random), unit(random), unit(random), unit(random));
        q.normalize();
        const Eigen::Vector3d p(unit(random), unit(random), unit(random));
        vdl::anm::TTransform t = vdl::anm::TTransform::Identity();
        t.rotation = TQuat(float(q.x()), float(q.y()), float(q.z()), float(q.w()));
        t.position = GVec3<float>(float(p.x()), float(p.y()), float(p.z()));
        base.Accumulate(t);
        // The order of these two lines matters. p is given in the frame reached before this step,
        // so it is turned by the old rotation; updating the rotation first would turn p by q as
        // well.
        position += rotation.toRotationMatrix() * p;  // p1 + R(q1) p2 ...
        rotation = rotation * q;                      // q1 q2 ...
        const Eigen::Matrix3d m = rotation.toRotationMatrix();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(base.rootPosition[i], position[i], 1e-4) << "step " << step;
            // rootMatrix is read row by row, with row i and column j at 3 * i + j. It must
            // describe the same rotation as the quaternion checked below.
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(base.rootMatrix[3 * i + j], m(i, j), 1e-4) << "step " << step;
        }
        EXPECT_NEAR(base.rootRotation.x, rotation.x(), 1e-5);
        EXPECT_NEAR(base.rootRotation.y, rotation.y(), 1e-5);
        EXPECT_NEAR(base.rootRotation.z, rotation.z(), 1e-5);
        EXPECT_NEAR(base.rootRotation.w, rotation.w(), 1e-5);
    }
}

}  // namespace
