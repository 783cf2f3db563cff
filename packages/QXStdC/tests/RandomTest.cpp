/*
 * Tests the Mersenne Twister and linear congruential generators, clock seeding and the counting
 * hash. The twister is compared draw by draw with std::mt19937, which requires loading the same
 * state through a 625-word seed array: a count word followed by 624 state words. GetSeed writes
 * that layout too, so a saved generator resumes at the same draw. A fixed clock source makes
 * time-based seeds predictable.
 */
#include "QXStdC/Random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "PlatformClock.h"

using namespace QX::StdC;

namespace {

// The reference MT19937 state for a seed (its published initialisation), as a
// seed array whose count word 0 forces the twist at the first draw.
std::vector<uint32_t> ReferenceSeedArray(uint32_t seed) {
    std::vector<uint32_t> a(625);
    a[0] = 0;
    uint32_t x = seed;
    for (uint32_t i = 0; i < 624; ++i) {
        a[1 + i] = x;
        // The added term is the index of the word being computed, starting at 1 for the second
        // one. The value computed in the last round is not stored.
        x = 1812433253u * (x ^ (x >> 30)) + (i + 1);
    }
    return a;
}

// Four distinct bytes, so that a wrong byte order would show in the seeds.
int64_t FixedClock() { return 0x0A0B0C0D; }

// Installs the fixed clock for a scope and clears the override in the destructor, so later tests
// don't inherit it, even after a failed assertion.
struct ClockOverride {
    ClockOverride() { PlatformClock::SetClockSource(&FixedClock); }
    ~ClockOverride() { PlatformClock::SetClockSource(nullptr); }
};

}  // namespace

TEST(Random, MersenneTwisterMatchesStdMt19937) {
    for (uint32_t seed : {5489u, 1u, 0xDEADBEEFu}) {
        const auto array = ReferenceSeedArray(seed);
        RandomMersenneTwister mt(array.data(), static_cast<unsigned>(array.size()));
        std::mt19937 ref(seed);
        // 2000 draws use up the 624 state words three times, so the regeneration step is checked
        // and not just the first batch.
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(mt.RandomUint32Uniform(), ref()) << "seed " << seed << " draw " << i;
    }
    const auto array = ReferenceSeedArray(5489);
    RandomMersenneTwister mt(array.data(), 625);
    uint32_t v = 0;
    for (int i = 0; i < 10000; ++i)
        v = mt.RandomUint32Uniform();
    EXPECT_EQ(v, 4123659995u) << "the 10000th output of the default-seeded MT19937";
}

TEST(Random, MersenneTwisterSeedRoundTrip) {
    RandomMersenneTwister a(12345u), b(12345u);
    // After 700 draws the generator stands 76 words into its second batch, so the save below has
    // to keep the position as well as the state words.
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(a.RandomUint32Uniform(), b.RandomUint32Uniform());
    std::vector<uint32_t> seed(625);
    EXPECT_EQ(a.GetSeed(seed.data(), 625), 625u);
    RandomMersenneTwister c(seed.data(), 625);
    // Seeded differently on purpose: the copy can match only if assignment replaces its whole
    // state.
    RandomMersenneTwister copy(1u);
    copy = a;
    for (int i = 0; i < 1500; ++i) {
        const uint32_t expect = a.RandomUint32Uniform();
        ASSERT_EQ(c.RandomUint32Uniform(), expect) << "restored from GetSeed, draw " << i;
        ASSERT_EQ(copy.RandomUint32Uniform(), expect) << "copy, draw " << i;
    }

    // The marker 0xEE shows what GetSeed writes: a short buffer gets the leading words, a long one
    // is zero-filled past word 625, and the return value counts only the state words copied.
    std::vector<uint32_t> ten(10, 0xEE), big(700, 0xEE);
    EXPECT_EQ(a.GetSeed(ten.data(), 10), 10u);
    EXPECT_EQ(a.GetSeed(big.data(), 700), 625u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ten[i], big[i]);
    for (int i = 625; i < 700; ++i)
        ASSERT_EQ(big[i], 0u) << "zero fill";
    uint32_t none = 0xEE;
    EXPECT_EQ(a.GetSeed(&none, 0), 0u);
    EXPECT_EQ(none, 0xEEu);
}

TEST(Random, MersenneTwisterShortSeedArrays) {
    // Fewer than two words: seeded as the value 0, so deterministic.
    RandomMersenneTwister empty(nullptr, 0), one(std::vector<uint32_t>{5}.data(), 1), zero(0u);
    for (int i = 0; i < 10; ++i) {
        const uint32_t z = zero.RandomUint32Uniform();
        EXPECT_EQ(empty.RandomUint32Uniform(), z);
        EXPECT_EQ(one.RandomUint32Uniform(), z);
    }
    // A short array repeats its words; a negative count forces a reload.
    const uint32_t shortSeed[] = {0xFFFFFFFFu, 1, 2, 3};
    // Only the words after the count repeat, in threes: state[4] is 1 again, not 0xFFFFFFFF, and
    // state[624] is shortSeed[1 + 623 % 3] = 3.
    RandomMersenneTwister s(shortSeed, 4);
    std::vector<uint32_t> state(625);
    s.GetSeed(state.data(), 625);
    EXPECT_EQ(state[1], 1u);
    EXPECT_EQ(state[4], 1u);
    EXPECT_EQ(state[624], 3u);
    // The count word 0xFFFFFFFF is -1 when read as signed, and it has to trigger a reload before
    // any state word is used.
    s.RandomUint32Uniform();  // must not read outside the state
}

TEST(Random, LinearCongruential) {
    RandomLinearCongruential r(1);
    EXPECT_EQ(r.RandomUint32Uniform(), 16838u);
    // The new seed is 1 * 1103515245 + 12345 = 1103527590, and the 16838 returned above is that
    // value >> 16.
    EXPECT_EQ(r.GetSeed(), 1103527590u);
    r.SetSeed(0);
    // A seed of 0 is replaced rather than stored.
    EXPECT_EQ(r.GetSeed(), 0xAAAAAAAAu);
    // The limit is exclusive, so 1 leaves only 0 as a result; a limit of 0 also gives 0.
    EXPECT_EQ(r.RandomUint32Uniform(0), 0u);
    EXPECT_EQ(r.RandomUint32Uniform(1), 0u);
    RandomMersenneTwister mt(3u);
    EXPECT_EQ(mt.RandomUint32Uniform(0), 0u);
    EXPECT_EQ(mt.RandomUint32Uniform(1), 0u);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t v = r.RandomUint32Uniform(6);
        ASSERT_LT(v, 6u);
        const double d = r.RandomDoubleUniform();
        ASSERT_GE(d, 0.0);
        // The upper bounds differ: 1.0 is allowed for the linear congruential generator, while the
        // twister must stay below it.
        ASSERT_LE(d, 1.0);
        const double m = mt.RandomDoubleUniform();
        ASSERT_GE(m, 0.0);
        ASSERT_LT(m, 1.0);
    }
    // The multiplicative step, single-precision: seed 1 becomes 663608941.
    RandomLinearCongruential d(1);
    // The conversion to float rounds, since 663608941 needs 30 bits and a float holds 24. Doing
    // this in double would miss the exact comparison. The result is about 0.1545 + 0.5 = 0.6545.
    const float f = static_cast<float>(663608941) * (1.0f / 4294967296.0f);
    EXPECT_EQ(d.RandomDoubleUniform(), static_cast<double>(f) + 0.5);
}

TEST(Random, ClockSeeds) {
    // Must be constructed before the generator, which reads the clock while seeding.
    ClockOverride clock;
    RandomLinearCongruential r(kRandomSeedFromClock);
    EXPECT_EQ(r.GetSeed(), 0x0A0B0C0Du);
    uint8_t buf[10];
    GetRandomSeed(buf, sizeof buf);
    // The clock value is laid out as eight bytes, lowest first, and starts over for the two bytes
    // that remain.
    const uint8_t expect[10] = {0x0D, 0x0C, 0x0B, 0x0A, 0, 0, 0, 0, 0x0D, 0x0C};
    EXPECT_EQ(0, std::memcmp(buf, expect, sizeof buf));
}

TEST(Random, HashCountsItsCalls) {
    // The two calls must be consecutive. The counter's start depends on earlier calls in the
    // process, so only the difference between the results is tested.
    const int first = RandomMersenneTwister::Hash(1, 2);
    const int second = RandomMersenneTwister::Hash(1, 2);
    // h(1) = 1 * 257^3; h(2) = 2 * 257^3; the counter advances by one per call.
    const uint32_t h2 = 2u * 257u * 257u * 257u;
    // XOR with h(2) removes the second argument's share and leaves a sum containing the counter;
    // unsigned arithmetic lets that sum wrap.
    EXPECT_EQ(static_cast<uint32_t>(second) ^ h2, (static_cast<uint32_t>(first) ^ h2) + 1);
}
