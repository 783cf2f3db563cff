// Game utilities: the random functions over the logic's generator seeded 1
// against an independent reference that draws the C library's rand() after
// srand(1) through ctypes (fixtures/rand_reference.py),
// randomised values loaded from compiled resources, the geometric tests and
// the scene operations.
#include "VdlExt/game/GameUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GuiResFixture.h"
#include "game/util/tests/RandReference.h"
#include "krt/net/NetLog.h"
#include "res/CResLock.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

std::vector<std::string> RunReference() { return randreference::Run(); }

// Nine significant digits tell any two different floats apart, so comparing the texts is as strict
// as comparing the values.
std::string G(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// The reference's script of calls, in its order.
std::vector<std::string> RunScript(numeric::CAdditiveRandom& logic) {
    std::vector<std::string> out;
    // Equal ends must not use up a draw. If this call did, every line after it would differ from
    // the reference. For the same reason the order and the counts below have to match the
    // reference script.
    out.push_back("unsigned " + std::to_string(RandomUnsigned(logic, 5, 5)));
    // The third range makes the span wrap to 0, and the last lies wholly above the signed 32-bit
    // range.
    const struct {
        uint32_t a, b;
        int n;
    } ranges[] = {{0, 1, 20}, {10, 1000, 20}, {0, 0xFFFFFFFFu, 5}, {3000000000u, 0xFFFFFFFFu, 5}};
    for (const auto& r : ranges)
        for (int i = 0; i < r.n; ++i) out.push_back("unsigned " + std::to_string(RandomUnsigned(logic, r.a, r.b)));
    for (int i = 0; i < 20; ++i) out.push_back("probability " + G(RandomProbability(logic)));
    for (int i = 0; i < 20; ++i) out.push_back("real " + G(RandomReal(logic, -2.5f, 7.25f)));
    // Covers the 30 percent rule (-1), a base of 0 that stays 0, a variation of 0, and clamping at
    // both ends: 5 with 50 would reach -45, and the largest base with 10 would pass 32 bits. The
    // negative variation in 50, -5 runs the range backwards, from 55 down to 45.
    const struct {
        uint32_t base;
        int32_t variation;
        int n;
    } times[] = {{100, -1, 20}, {1000, 10, 20}, {0, -1, 3}, {100, 0, 3},
                 {5, 50, 20},   {7, -1, 5},     {0xFFFFFFFFu, 10, 5}, {50, -5, 3}};
    for (const auto& t : times)
        for (int i = 0; i < t.n; ++i) out.push_back("time " + std::to_string(RandomTime(logic, t.base, t.variation)));
    // 3 with -1 has a variation of trunc(0.9) = 0 and gives only 3. -10 with -1 has a variation of
    // -3 and runs from -7 down to -13.
    const TRandValueInt32 ints[] = {{3, -1}, {-10, -1}, {60, 15}};
    for (const auto& v : ints)
        for (int i = 0; i < 10; ++i) out.push_back("int32 " + std::to_string(v.GetRandValue(logic)));
    const struct {
        TRandValueTReal value;
        int n;
    } reals[] = {{{1.0f, 0.0f}, 3}, {{2.5f, 0.75f}, 20}};
    for (const auto& r : reals)
        for (int i = 0; i < r.n; ++i) out.push_back("treal " + G(r.value.GetRandValue(logic)));
    // The zero axis takes the path with three draws. (1, 2, 3), (3, -1, 2) and (-2, 5, 1) have
    // their smallest component in x, y and z, so each reaches another choice of companion. A
    // spread of 0 returns the axis itself but still draws twice.
    const struct {
        GVec3<float> axis;
        float spread;
    } hemis[] = {{{0, 0, 0}, 1.0f}, {{0, 0, 1}, 0.3f}, {{1, 2, 3}, 0.5f},
                 {{3, -1, 2}, 0.2f}, {{-2, 5, 1}, 0.7f}, {{0, 1, 0}, 0.0f}};
    for (const auto& h : hemis) {
        for (int i = 0; i < 5; ++i) {
            const GVec3<float> v = RandomHemisphereVector(logic, h.axis, h.spread);
            out.push_back("hemisphere " + G(v.x) + " " + G(v.y) + " " + G(v.z));
        }
    }
    return out;
}

}  // namespace

TEST(GameUtils, RandomFunctionsEqualTheCtypesReference) {
    const std::vector<std::string> expected = RunReference();
    ASSERT_FALSE(expected.empty()) << "the reference script printed nothing";
    std::srand(99);  // rand() elsewhere: the generator is not it
    numeric::CAdditiveRandom logic(1);
    const std::vector<std::string> actual = RunScript(logic);
    // Fatal, because the loop below indexes both lists by the size of one.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "call " << i;
}

TEST(GameUtils, RandomRangesHoldForEveryDraw) {
    numeric::CAdditiveRandom logic(7);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t wide = RandomTime(logic, 1000, 10);
        ASSERT_TRUE(wide >= 990 && wide <= 1010) << wide << ": 2 x 10 x r must not wrap";
        const uint32_t thirty = RandomTime(logic, 100, -1);
        ASSERT_TRUE(thirty >= 70 && thirty <= 130) << thirty;
        // The result is unsigned, so the upper bound alone is enough: a wrapped negative value
        // would be far above 55.
        ASSERT_LE(RandomTime(logic, 5, 50), 55u) << "a variation above the base clamps at 0 instead of wrapping";
        ASSERT_EQ(RandomTime(logic, 0, -1), 0u);
        const float p = RandomProbability(logic);
        // 1 is allowed, because the largest draws round up to it in a float.
        ASSERT_TRUE(p >= 0.0f && p <= 1.0f) << p;
    }
}

TEST(GameUtils, RandValueLoadsFromCompiledResources) {
    // The entries differ in shape on purpose: a full pair, an array one element short, a number
    // that is no array, and a pair whose first element is a boolean, which reads as 1.
    guitest::TextRes resource("{ .pair [ 2 0.5 ] .one [ 4 ] .number 7 .mixed [ true -1.5 ] }");
    const res::CResLock root = resource.Root();
    const struct {
        const char* key;
        bool seconds;
        bool loaded;
        int32_t base, variation;
    } cases[] = {
        {"missing", true, true, 3, -1},   // defaults kept, -1 not scaled
        {"pair", true, true, 60, 15},     // seconds to ticks of 1/30 s
        {"pair", false, true, 2, 0},      // truncated toward zero
        {"one", false, true, 4, 0},       // a missing element reads 0
        {"number", false, false, 11, 22}, // not an array: untouched
        {"mixed", true, true, 30, -45},
    };
    for (const auto& c : cases) {
        // 11 and 22 are neither the defaults nor any loaded value, so a refused load that still
        // wrote to a field would show.
        TRandValueInt32 value{11, 22};
        EXPECT_EQ(value.Load(root(guitest::TStr(c.key)), 3, -1, c.seconds), c.loaded) << c.key;
        EXPECT_EQ(value.mBase, c.base) << c.key;
        EXPECT_EQ(value.mVariation, c.variation) << c.key;
    }
    TRandValueTReal real{9.0f, 9.0f};
    // Refused, so base keeps the 9 it started with and does not take the default 1.
    EXPECT_FALSE(real.Load(root(guitest::TStr("number")), 1.0f, 2.0f));
    EXPECT_EQ(real.mBase, 9.0f);
    EXPECT_TRUE(real.Load(root(guitest::TStr("pair")), 1.0f, 2.0f));
    EXPECT_EQ(real.mBase, 2.0f);
    EXPECT_EQ(real.mVariation, 0.5f);
    EXPECT_TRUE(real.Load(root(guitest::TStr("missing")), 1.0f, 2.0f));
    EXPECT_EQ(real.mVariation, 2.0f);
}

TEST(GameUtils, GeometricTests) {
    EXPECT_TRUE(PointInsideBox2D({0, 5}, {0, 0}, {10, 5}));
    EXPECT_TRUE(PointInsideBox2D({10, 0}, {0, 0}, {10, 5}));
    EXPECT_FALSE(PointInsideBox2D({11, 0}, {0, 0}, {10, 5}));
    EXPECT_FALSE(PointInsideBox2D({0, -1}, {0, 0}, {10, 5}));

    // A box turned 90 degrees about z at (10, 0, 0): local x runs along world y.
    GMat3x4<float> box;
    // Column 0 becomes (0, 1, 0) and column 1 (-1, 0, 0). The point (10, 4, 0) lies 4 along local
    // x, exactly the half size, while (13, 0, 0) lies at local y = -3, beyond the half size of 1.
    box(0, 1) = -1.0f;
    box(1, 0) = 1.0f;
    box(2, 2) = 1.0f;
    box.SetTranslation(GVec3<float>(10, 0, 0));
    const GVec3<float> half(4, 1, 1);
    EXPECT_TRUE(OverlapPointVsBox({10, 4, 0}, box, half)) << "the boundary counts as inside";
    EXPECT_FALSE(OverlapPointVsBox({13, 0, 0}, box, half)) << "world x is the box's short axis";
    EXPECT_TRUE(OverlapPointVsBox({11, -3, 1}, box, half));

    // All rays are tested against a sphere of radius 0.1 at (5, 0, 0). From the origin along x the
    // entry is at t = 4.9, so a maxT of 4 stops short of it. From (5, 0.05, 0) along y the two
    // solutions are -0.15 and 0.05, a hit from inside; from (10, 0, 0) both are negative.
    const struct {
        const char* what;
        GVec3<float> origin, direction;
        float maxT;
        bool hit;
    } rays[] = {
        {"ahead", {0, 0, 0}, {1, 0, 0}, 1000, true},
        {"origin inside", {5, 0.05f, 0}, {0, 1, 0}, 1000, true},
        {"sphere behind", {10, 0, 0}, {1, 0, 0}, 1000, false},
        {"beyond maxT", {0, 0, 0}, {1, 0, 0}, 4, false},
        {"miss", {0, 1, 0}, {1, 0, 0}, 1000, false},
        {"zero direction", {0, 0, 0}, {0, 0, 0}, 1000, false},
    };
    for (const auto& r : rays) {
        EXPECT_EQ(CollisionRayVsSphere(r.origin, r.direction, r.maxT, {5, 0, 0}, 0.01f), r.hit) << r.what;
    }

    GVec3<float> min, max;
    GetAABoundingBox(min, max, GPosQuat<float>(GVec3<float>(1, 2, 3), numeric::TQuaternion<float>(0, 0, 0, 1)),
                     GVec3<float>(0.5f, 1, 2));
    // Compared exactly, because without rotation every value here is exact in a float: 1 - 0.5, 2
    // - 1 and 3 - 2.
    EXPECT_EQ(min, GVec3<float>(0.5f, 1, 1));
    EXPECT_EQ(max, GVec3<float>(1.5f, 3, 5));
    const float s = std::sqrt(0.5f);
    // s is only close to the root of one half, so the turned box is compared with a tolerance.
    GetAABoundingBox(min, max, GPosQuat<float>(GVec3<float>(), numeric::TQuaternion<float>(0, 0, s, s)),
                     GVec3<float>(2, 1, 1));
    EXPECT_NEAR(max.x, 1.0f, 1e-6f) << "turned 90 degrees about z the long side lies along y";
    EXPECT_NEAR(max.y, 2.0f, 1e-6f);
    EXPECT_NEAR(min.y, -2.0f, 1e-6f);
}

TEST(GameUtils, NetMsgLogFilter) {
    // The filter list is shared by the whole process, so it is emptied before the test and again
    // after it. Names left behind would silence messages for other tests.
    krt::NetLogClearMsgIdFilters();
    const krt::HashString<krt::CHStrMgrNS> join("Join"), move("Move");
    EXPECT_TRUE(krt::NetLogIsMsgIdWritten(move)) << "an empty filter logs everything";
    AddNetMsgLogFilter(join);
    // Added as "Join" and found as "JOIN": the names match without regard to case.
    EXPECT_TRUE(krt::NetLogIsMsgIdWritten(krt::HashString<krt::CHStrMgrNS>("JOIN")));
    // One name in the list is enough to shut out all those not in it.
    EXPECT_FALSE(krt::NetLogIsMsgIdWritten(move));
    krt::NetLogClearMsgIdFilters();
}
