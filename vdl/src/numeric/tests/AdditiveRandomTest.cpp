/*
 * Checks the generator against the C library's rand() draw by draw, then checks that its state is
 * its own: drawing leaves rand() alone, and a copy or a new seeding replays the same numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "numeric/CAdditiveRandom.h"

using vdl::numeric::CAdditiveRandom;

// The C library's own rand() is the oracle: seeds of both signs of the
// first table word, 0 (taken as 1) and the largest.
TEST(CAdditiveRandom, DrawsWhatTheCLibrarysRandDrawsAfterTheSameSeed) {
    const uint32_t seeds[] = {0u, 1u, 2u, 57u, 127773u, 2147483647u, 2147483648u, 0xDEADBEEFu, 0xFFFFFFFFu};
    for (uint32_t seed : seeds) {
        std::srand(seed);
        CAdditiveRandom mine(seed);
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(mine.Next31(), uint32_t(std::rand())) << "seed " << seed << ", draw " << i;
        }
    }
}

TEST(CAdditiveRandom, DrawsMoveOnlyTheirOwnGeneratorAndACopyReplays) {
    std::srand(11);
    const int next = std::rand();
    // Seeding again puts rand() back at its start, so it must give the same first value later
    // unless the draws in between moved the library's state.
    std::srand(11);
    CAdditiveRandom mine(5u);
    for (int i = 0; i < 40; ++i) mine.Next31();
    // The copy is taken in mid-sequence, so a copy that merely started from the seed would fail
    // the replay.
    const CAdditiveRandom copy = mine;
    EXPECT_EQ(std::rand(), next) << "the C library's sequence is untouched by the generator's draws";
    uint32_t drawn[100];
    for (uint32_t& value : drawn) value = mine.Next31();
    EXPECT_NE(mine, copy);
    CAdditiveRandom replay = copy;
    for (uint32_t value : drawn) ASSERT_EQ(replay.Next31(), value);
    EXPECT_EQ(replay, mine);
    mine.Seed(5u);
    CAdditiveRandom fresh(5u);
    EXPECT_EQ(mine, fresh) << "seeding again starts the sequence anew";
    EXPECT_NE(fresh, CAdditiveRandom(6u));
}
