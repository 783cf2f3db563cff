#include "gfx/api/NearUnitTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using vdl::GVec3;
using vdl::gfx::CHierarchyNode;
using vdl::gfx::NearUnit;
using vdl::gfx::TNearUnit;

namespace {

// The entry-by-entry scalar judgement the register form stands for.
TNearUnit ScalarNearUnit(const CHierarchyNode::TAffine& w, const GVec3<float>& s) {
    const auto within = [](float value, float unit, float tolerance) { return !(std::fabs(value - unit) > tolerance); };
    const float* const m = w.mat.m;
    TNearUnit result;
    result.mScale = within(s.x, 1.0f, 0.001f) & within(s.y, 1.0f, 0.001f) & within(s.z, 1.0f, 0.001f);
    result.mTranslation = within(w.pos.x, 0.0f, 0.001f) & within(w.pos.y, 0.0f, 0.001f) & within(w.pos.z, 0.0f, 0.001f);
    result.mRotation = within(m[0], 1.0f, 0.0001f) & within(m[1], 0.0f, 0.0001f) & within(m[2], 0.0f, 0.0001f) &
                       within(m[3], 0.0f, 0.0001f) & within(m[4], 1.0f, 0.0001f) & within(m[5], 0.0f, 0.0001f) &
                       within(m[6], 0.0f, 0.0001f) & within(m[7], 0.0f, 0.0001f) & within(m[8], 1.0f, 0.0001f);
    return result;
}

// A value for an entry whose unit value is `unit` and tolerance `tolerance`:
// the unit value, either side of the tolerance by an ulp or exactly on it, a
// signed zero, a NaN, an infinity or anything near.
float Pick(std::mt19937& rng, float unit, float tolerance) {
    const float edge = unit + ((rng() & 1u) != 0 ? tolerance : -tolerance);
    switch (rng() % 9) {
        case 0: return unit;
        case 1: return edge;
        case 2: return std::nextafter(edge, unit);
        case 3: return std::nextafter(edge, (rng() & 1u) != 0 ? 1e9f : -1e9f);
        case 4: return (rng() & 1u) != 0 ? -0.0f : 0.0f;
        case 5: return std::numeric_limits<float>::quiet_NaN();
        case 6: return (rng() & 1u) != 0 ? std::numeric_limits<float>::infinity()
                                         : -std::numeric_limits<float>::infinity();
        case 7: return unit + std::uniform_real_distribution<float>(-3.0f, 3.0f)(rng) * tolerance;
        default: return std::uniform_real_distribution<float>(-50.0f, 50.0f)(rng);
    }
}

}  // namespace

// Random transforms whose entries sit on, just inside and just outside their
// tolerances (and NaNs, infinities, signed zeros), each part mostly near its
// unit so that all eight outcomes occur: the register form decides as the
// scalar one.
TEST(NearUnitTransform, MatchesTheEntryByEntryTest) {
    std::mt19937 rng(1234);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int seen[8] = {};
    for (int round = 0; round < 200000; ++round) {
        CHierarchyNode::TAffine w;
        GVec3<float> s(1.0f, 1.0f, 1.0f);
        // Most rounds change one entry of a part or none, so every part is
        // often entirely near its unit.
        const unsigned changes = rng() % 4;
        for (unsigned c = 0; c < changes; ++c) {
            const unsigned entry = rng() % 15;
            if (entry < 9) {
                w.mat.m[entry] = Pick(rng, identity[entry], 0.0001f);
            } else if (entry < 12) {
                (&w.pos.x)[entry - 9] = Pick(rng, 0.0f, 0.001f);
            } else {
                (&s.x)[entry - 12] = Pick(rng, 1.0f, 0.001f);
            }
        }
        const TNearUnit want = ScalarNearUnit(w, s), got = NearUnit(w, s);
        ASSERT_EQ(want.mRotation, got.mRotation) << "round " << round << ": rotation judged differently " << ::testing::PrintToString(std::vector<float>(w.mat.m, w.mat.m + 9));
        ASSERT_EQ(want.mTranslation, got.mTranslation) << "round " << round << ": translation judged differently";
        ASSERT_EQ(want.mScale, got.mScale) << "round " << round << ": scale judged differently";
        ++seen[int(want.mRotation) | int(want.mTranslation) << 1 | int(want.mScale) << 2];
    }
    for (int outcome = 0; outcome < 8; ++outcome) EXPECT_GT(seen[outcome], 0) << "outcome " << outcome << " never met";
}
