/*
 * Tests a builder that turns particles and distance constraints into an ordered, compiled
 * resource. Each case follows the builder's call order: begin and end the particles, add sets, add
 * constraints to them, end the constraints, then in two cases compile. The end step is checked for
 * the particle map, depths, depth ratios, constraint order and weights, by hand-worked values and
 * against a separately computed reference on random graphs. The compiled form is binarized and
 * read back through a descriptor and as raw fixed-point bytes.
 */
#include "phy/res/CEditableCPSD.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "CPSAllPairs.h"
#include "phy/res/CCPS_Descriptor.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

using vdl::phy::CCPS_Descriptor;
using vdl::phy::CEditableCPSD;
using vdl::phy::TCPSParticle;
using vdl::res::BinArray;
using vdl::res::CResLock;
using vdl::res::CUnmanagedRes;
using vdl::res::EditRes;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
using Vec = vdl::GVec3<float>;

namespace {

// Particles on the x axis, one unit apart; `keys` get mobility 0.
void Define(CEditableCPSD& b, int n, const std::vector<int>& keys) {
    // Must come first: it sizes mParticles, which the loops below index directly.
    b.BeginParticlesDefinition(n);
    for (int i = 0; i < n; ++i) {
        b.mParticles[size_t(i)].mPos = Vec(float(i), 0, 0);
        b.mParticles[size_t(i)].mRot.w = 1.0f;
    }
    // Mobility has to be written before the definition ends, since the key and dynamic counts are
    // already expected right after this helper returns.
    for (int k : keys) b.mParticles[size_t(k)].mMobility = 0.0f;
    // A fatal assertion returns only from this helper, so the calling test carries on after a
    // failure here.
    ASSERT_TRUE(b.EndParticlesDefinition());
}

}  // namespace

TEST(EditableCPSD, ChainFromOneKeyParticle) {
    CEditableCPSD b;
    Define(b, 5, {0});
    EXPECT_EQ(b.mNumKeyParticles, 1);
    EXPECT_EQ(b.mNumDynamicParticles, 4);
    EXPECT_EQ(b.AddDistanceConstraintSet(), 0);
    EXPECT_EQ(b.AddDistanceConstraintSet(), 1);
    // Defined out of order: the set is reordered by level.
    for (int i : {3, 0, 2, 1}) ASSERT_TRUE(b.AddDistanceConstraint(0, i + 1, i));
    // This link joins particle 2 straight to the key particle, yet its depth is still expected to
    // be 2, not 1: a link in the second set does not shorten the chain of the first.
    ASSERT_TRUE(b.AddDistanceConstraint(1, 0, 2));
    ASSERT_TRUE(b.EndConstraintsDefinition());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(b.mMapE2I[size_t(i)], i) << "internal order is definition order";
        EXPECT_EQ(b.mParticles[size_t(i)].mDepth, i);
        // The deepest particle gets 0.5 and the others scale linearly by depth, so particle 3 gets
        // 3 / 4 * 0.5 = 0.375.
        EXPECT_FLOAT_EQ(b.mParticles[size_t(i)].mDepthRatio, float(i) / 4.0f * 0.5f);
    }
    const auto& chain = b.mConstraintSets[0].mConstraints;
    ASSERT_EQ(chain.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(chain[size_t(i)].mSecond, i) << "ordered by level";
    EXPECT_EQ(chain[0].mWeight, 1.0f) << "second particle is the key particle: the first moves fully";
    // The weight is the first particle's share of the two depth ratios. The last link joins
    // particle 4 (0.5) to particle 3 (0.375), which gives about 0.571.
    EXPECT_FLOAT_EQ(chain[3].mWeight, 0.5f / (0.5f + 0.375f));
    EXPECT_FLOAT_EQ(chain[0].mRestLength, 1.0f);
    EXPECT_EQ(b.mConstraintSets[1].mConstraints[0].mWeight, 0.0f) << "first particle is the key particle";
}

TEST(EditableCPSD, UnreachedAndKeylessParticles) {
    CEditableCPSD b;
    // The key particle is in the middle, so the map can't be the identity: 2 comes first, then its
    // neighbour 1, then 0 and 3, which no link reaches.
    Define(b, 4, {2});
    b.AddDistanceConstraintSet();
    b.AddDistanceConstraint(0, 2, 1);
    ASSERT_TRUE(b.EndConstraintsDefinition());
    EXPECT_EQ(b.mMapE2I[2], 0);
    EXPECT_EQ(b.mMapE2I[1], 1);
    EXPECT_EQ(b.mMapE2I[0], 2) << "unreached particles follow, in definition order";
    EXPECT_EQ(b.mMapE2I[3], 3);
    EXPECT_EQ(b.mParticles[3].mDepth, 4) << "unreached: the particle count";

    CEditableCPSD free;
    Define(free, 3, {});
    free.AddDistanceConstraintSet();
    free.AddDistanceConstraint(0, 0, 1);
    free.AddDistanceConstraint(0, 1, 2);
    ASSERT_TRUE(free.EndConstraintsDefinition());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(free.mMapE2I[size_t(i)], i);
        EXPECT_EQ(free.mParticles[size_t(i)].mDepth, 9) << "no key particle: n squared";
        EXPECT_EQ(free.mParticles[size_t(i)].mDepthRatio, 0.5f);
    }
    // Equal ratios split each correction evenly: 0.5 / (0.5 + 0.5).
    for (const auto& c : free.mConstraintSets[0].mConstraints) EXPECT_EQ(c.mWeight, 0.5f);

    // Every particle a key particle: ratios 0, never 0 / 0.
    CEditableCPSD fixed;
    Define(fixed, 4, {0, 1, 2, 3});
    fixed.AddDistanceConstraintSet();
    EXPECT_FALSE(fixed.AddDistanceConstraint(0, 0, 1)) << "two key particles";
    // The refused pair leaves the set empty, and ending the definition with an empty set still
    // succeeds.
    ASSERT_TRUE(fixed.EndConstraintsDefinition());
    for (const auto& p : fixed.mParticles) EXPECT_EQ(p.mDepthRatio, 0.0f);
}

TEST(EditableCPSD, RefusalsAndEmptyBuilders) {
    CEditableCPSD b;
    EXPECT_FALSE(b.EndParticlesDefinition()) << "no particles";
    EXPECT_FALSE(b.EndConstraintsDefinition()) << "no set";
    Define(b, 3, {0});
    EXPECT_FALSE(b.AddDistanceConstraint(0, 0, 1)) << "no set yet";
    b.AddDistanceConstraintSet();
    EXPECT_FALSE(b.AddDistanceConstraint(0, 1, 3)) << "past the particles";
    EXPECT_FALSE(b.AddDistanceConstraint(0, -1, 1));
    EXPECT_FALSE(b.AddDistanceConstraint(1, 0, 1)) << "unknown set";
    EXPECT_TRUE(b.AddDistanceConstraint(0, 0, 1));
    // Writing to the vector directly skips the range check in AddDistanceConstraint, so the end
    // step has to check stored indices itself: 7 is out of range for 3 particles.
    b.mConstraintSets[0].mConstraints.push_back({0, 7, 1.0f, 0.0f});
    EXPECT_FALSE(b.EndConstraintsDefinition()) << "a stored constraint past the particles";
    // A refused end leaves no partial map behind.
    EXPECT_TRUE(b.mMapE2I.empty());
    CEditableCPSD tooMany;
    tooMany.BeginParticlesDefinition(40000);
    EXPECT_EQ(tooMany.mNumParticles, 0) << "indices are 16-bit";
}

TEST(EditableCPSD, LinearSearchMatchesAllPairsOnRandomGraphs) {
    // The fixed seed replays the same sequence on each run, so the trial number in a failure
    // message is enough to find the graph again.
    std::mt19937 rng(21);
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 1 + int(rng() % 70);
        std::vector<int> keys;
        const int keyMode = trial % 4;  // none, one, a few, many
        for (int i = 0; i < n; ++i) {
            const unsigned chance = keyMode == 0 ? 0 : keyMode == 1 ? (i == int(rng() % unsigned(n)) ? 100 : 0)
                                                                    : keyMode == 2 ? 8 : 45;
            if (rng() % 100 < chance) keys.push_back(i);
        }
        CEditableCPSD b;
        Define(b, n, keys);
        const int sets = 1 + int(rng() % 3);
        for (int s = 0; s < sets; ++s) {
            b.AddDistanceConstraintSet();
            // The count runs from 0 to 2n, so empty sets and graphs with unreached particles both
            // occur.
            const int links = int(rng() % unsigned(2 * n + 1));
            // The result is ignored on purpose: random pairs can be refused, for instance when
            // both ends are key particles.
            for (int l = 0; l < links; ++l) b.AddDistanceConstraint(s, int(rng() % unsigned(n)), int(rng() % unsigned(n)));
        }
        // The reference has to be taken before the end step, which reorders the builder's
        // constraints and fills in its results.
        const cpstest::Reference ref = cpstest::AllPairs(b);
        ASSERT_TRUE(b.EndConstraintsDefinition());
        ASSERT_EQ(b.mMapE2I, ref.map) << "trial " << trial;
        // Comparing bytes demands bit-identical floats, so the reference must do its arithmetic in
        // a way that rounds the same.
        ASSERT_EQ(std::memcmp(b.mParticles.data(), ref.particles.data(), 44 * size_t(n)), 0) << "trial " << trial;
        for (int s = 0; s < sets; ++s) {
            const auto& got = b.mConstraintSets[size_t(s)].mConstraints;
            ASSERT_EQ(got.size(), ref.sets[size_t(s)].size());
            // An empty vector may return a null pointer, which memcmp must not be given even for
            // zero bytes.
            if (got.empty()) continue;
            EXPECT_EQ(std::memcmp(got.data(), ref.sets[size_t(s)].data(), 12 * got.size()), 0)
                << "trial " << trial << " set " << s;
        }
    }
}

TEST(EditableCPSD, FixedPointRule) {
    // One input with its fraction bit count and both expected results. The 32-bit form truncates
    // toward zero and saturates; the 16-bit form keeps the low 16 bits of that result, so it
    // wraps. With 8 bits, 128 becomes 32768, which reads as INT16_MIN; 70000 with 15 bits
    // saturates to INT32_MAX, whose low half is -1.
    struct Row {
        float value;
        int bits;
        int32_t fixed32;
        int16_t fixed16;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {1.0f, 8, 256, 256},          {-1.5f, 8, -384, -384},        {0.999f, 12, 4091, 4091},
        {-0.00001f, 8, 0, 0},         {127.99f, 8, 32765, 32765},    {128.0f, 8, 32768, INT16_MIN},
        {-0.7f, 12, -2867, -2867},    {70000.0f, 15, INT32_MAX, -1}, {-70000.0f, 15, INT32_MIN, 0},
        {nan, 8, 0, 0},               {0.5f, 15, 16384, 16384},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(vdl::phy::CPS_ToFixed32(row.value, row.bits), row.fixed32) << row.value << " @" << row.bits;
        EXPECT_EQ(vdl::phy::CPS_ToFixed16(row.value, row.bits), row.fixed16) << row.value << " @" << row.bits;
    }
}

TEST(EditableCPSD, CompiledProfilesReadBack) {
    CEditableCPSD b;
    b.mName = "";
    b.mTotalMass = 2.5f;
    b.mParticleRadius = 0.125f;
    b.mTopologyType = 3;
    b.mCRIter = 3;
    Define(b, 3, {0});
    b.mParticles[1].mRadius = 0.125f;
    b.AddDistanceConstraintSet();
    b.AddDistanceConstraint(0, 0, 1);
    b.AddDistanceConstraint(0, 1, 2);
    b.AddDistanceConstraintSet();
    b.AddDistanceConstraint(1, 0, 2);
    ASSERT_TRUE(b.EndConstraintsDefinition());
    // Set after the definition has ended, and still expected in the output: Compile reads the
    // intensity at the time of the call.
    b.mConstraintSets[0].mIntensity = 0.75f;
    // The profile is a bit mask: 1 writes the float arrays, 2 the fixed-point ones, 3 both. The
    // same builder is compiled three times, so Compile must leave it reusable.
    for (int profile : {1, 2, 3}) {
        EditRes res;
        res.GetRoot().AddPair(TStr("phyCPS_Descriptor"), b.Compile(res, profile));
        CUnmanagedRes bin;
        ASSERT_TRUE(res.Binarize(bin));
        const CResLock dict = CResLock(&bin)(TStr("phyCPS_Descriptor"));
        EXPECT_EQ(dict(TStr("vec_particle_data")).IsOk(), (profile & 1) != 0) << profile;
        EXPECT_EQ(dict(TStr("vec_particle_data_tfxp")).IsOk(), (profile & 2) != 0) << profile;
        EXPECT_TRUE(dict(TStr("map_particle_idx_e2i")).IsOk()) << profile;
        EXPECT_EQ(dict(TStr("name")).Type(), vdl::res::eId);
        EXPECT_TRUE(dict(TStr("name")).AsStrId(TStr("x")).IsEmpty()) << "an empty name is the empty text";
        CCPS_Descriptor desc;
        // Init succeeds even with only fixed-point data; the scalar fields and set count are still
        // filled in, while the particle pointer stays null.
        ASSERT_TRUE(desc.Init(dict)) << profile;
        EXPECT_EQ(desc.mNumParticles, 3);
        EXPECT_EQ(desc.mNumKeyParticles, 1);
        EXPECT_EQ(desc.mTotalMass, 2.5f);
        EXPECT_EQ(desc.mTopologyType, 3);
        EXPECT_EQ(desc.mCRIter, 3);
        ASSERT_EQ(desc.mNumConstraintSets, 2);
        EXPECT_EQ(desc.mConstraintSets[0].mIntensity, 0.75f);
        if (profile & 1) {
            ASSERT_NE(desc.mParticles, nullptr);
            EXPECT_EQ(std::memcmp(desc.mParticles, b.mParticles.data(), 3 * 44), 0);
            ASSERT_EQ(desc.mConstraintSets[0].mNumConstraints, 2);
            EXPECT_EQ(desc.mConstraintSets[0].mConstraints[1].mWeight, b.mConstraintSets[0].mConstraints[1].mWeight);
        } else {
            EXPECT_EQ(desc.mParticles, nullptr) << "fixed-point forms are not read";
            EXPECT_EQ(desc.mConstraintSets[0].mNumConstraints, 0);
        }
        if (profile & 2) {
            const BinArray fx = dict(TStr("vec_particle_data_tfxp")).AsBinArray(BinArray());
            // Element size and count are asserted before the raw copies below, which rely on both
            // to stay inside the array.
            ASSERT_EQ(fx.mElemSize, 36u);
            ASSERT_EQ(fx.mCount, 3u);
            int16_t head[4];
            int32_t pos[3];
            // Reads the third particle, at byte 72: four 16-bit values, then three 32-bit
            // coordinates from byte 80. Mobility and depth ratio carry 8 fraction bits (0.5 * 256
            // = 128), positions 15.
            std::memcpy(head, static_cast<const uint8_t*>(fx.mData) + 36 * 2, sizeof(head));
            std::memcpy(pos, static_cast<const uint8_t*>(fx.mData) + 36 * 2 + 8, sizeof(pos));
            EXPECT_EQ(head[0], 256) << "mobility 1";
            EXPECT_EQ(head[1], 128) << "depth ratio 0.5";
            EXPECT_EQ(head[2], 2) << "depth";
            EXPECT_EQ(pos[0], 2 << 15) << "x = 2";
            const BinArray dc =
                dict(TStr("vec_dcs"))[0u](TStr("vec_dc_tfxp")).AsBinArray(BinArray());
            ASSERT_EQ(dc.mCount, 2u);
            // Holds two constraints of four 16-bit values each: first index, second index, rest
            // length with 12 fraction bits, weight with 8. The second weight is 0.25 / (0.25 +
            // 0.5) * 256 = 85.33, stored as 85.
            int16_t c[8];
            std::memcpy(c, dc.mData, sizeof(c));
            EXPECT_EQ(c[2], 4096) << "rest length 1";
            EXPECT_EQ(c[3], 0) << "the key particle's side never moves";
            EXPECT_EQ(c[4], 1);
            EXPECT_EQ(c[5], 2);
            EXPECT_EQ(c[7], 85) << "weight 0.25 / 0.75, truncated";
        }
    }
}

TEST(EditableCPSD, CompileBeforeTheEndWritesTheIdentityMap) {
    CEditableCPSD b;
    Define(b, 3, {});
    EditRes res;
    // The constraints were never ended, so Compile has to supply the map itself: 0, 1, 2 for three
    // particles.
    res.GetRoot().AddPair(TStr("phyCPS_Descriptor"), b.Compile(res, 1));
    CUnmanagedRes bin;
    ASSERT_TRUE(res.Binarize(bin));
    CCPS_Descriptor desc;
    ASSERT_TRUE(desc.Init(CResLock(&bin)(TStr("phyCPS_Descriptor"))));
    ASSERT_NE(desc.mMapE2I, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(desc.mMapE2I[i], i);
    EXPECT_EQ(desc.mNumConstraintSets, 0);
}
