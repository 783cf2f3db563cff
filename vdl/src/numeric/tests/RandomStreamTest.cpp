/*
 * Pins the generator's output to known words, ties its 31-bit and unit draws to their ranges, and
 * checks that a stream's state is its own: the same seed replays the same draws.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "numeric/CRandomStream.h"

using vdl::numeric::CRandomStream;

// The generator's published demonstration: seed 42, sequence 54.
TEST(CRandomStream, DrawsThePublishedSequence) {
    CRandomStream stream(42u, 54u);
    const uint32_t expected[] = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
    for (uint32_t value : expected) {
        EXPECT_EQ(stream.Next32(), value) << "the published output of seed 42, sequence 54";
    }
}

TEST(CRandomStream, ScalesAsTheCLibraryDrawsDo) {
    // Equal seed and sequence put both streams in step, so the draws compared below come from the
    // same position; mixing both calls on one stream would compare neighbours instead.
    CRandomStream a(7u, 3u), b(7u, 3u);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t whole = a.Next32();
        ASSERT_EQ(b.Next31(), whole >> 1) << "a 31-bit draw is the 32-bit one's top bits";
    }
    CRandomStream unit(9u);
    for (int i = 0; i < 100000; ++i) {
        const float u = unit.Unit();
        ASSERT_TRUE(u >= 0.0f && u <= 1.0f) << "a unit draw lies in [0, 1]: " << u;
    }
}

TEST(CRandomStream, DrawsMoveOnlyTheirOwnStream) {
    std::srand(11);
    const int next = std::rand();
    // Seeding with 11 again rewinds rand(), so the later call returns next only if nothing drew
    // from it in between.
    std::srand(11);
    CRandomStream mine(5u), copy = mine;
    for (int i = 0; i < 64; ++i) mine.Next32();
    EXPECT_EQ(std::rand(), next) << "the C library's sequence is untouched by a stream's draws";
    EXPECT_NE(mine, copy);
    CRandomStream again(5u);
    for (int i = 0; i < 64; ++i) again.Next32();
    EXPECT_EQ(mine, again) << "a reseeded stream replays the same draws";
    EXPECT_NE(CRandomStream(5u, 1u).Next32(), CRandomStream(5u, 2u).Next32())
        << "another sequence number draws another stream";
}
