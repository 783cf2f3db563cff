/*
 * Checks that the memory streams move no more bytes than their block has left, return the number
 * moved, and return 0 once the block is used up.
 */
#include "krt/streams/Streams.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using vdl::krt::CMemInputStream;
using vdl::krt::CMemOutputStream;

TEST(CMemInputStream, ReadsUpToTheEndThenZero) {
    const char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CMemInputStream stream(data, 10);
    char out[16] = {};
    EXPECT_EQ(stream.Read(out, 4), 4u);
    EXPECT_EQ(stream.Read(out, 0), 0u) << "a zero-length read moves nothing";
    EXPECT_EQ(stream.GetPosition(), 4u);
    // The position is 4 of 10, so the request for 10 is cut to the 6 bytes left.
    EXPECT_EQ(stream.Read(out, 10), 6u);
    EXPECT_EQ(std::memcmp(out, data + 4, 6), 0);
    EXPECT_EQ(stream.Read(out, 10), 0u);

    // Set reuses the object for another block, from its start.
    const char other[3] = {7, 8, 9};
    stream.Set(other, 3);
    EXPECT_EQ(stream.Read(out, 10), 3u);
    EXPECT_EQ(out[0], 7);
}

TEST(CMemOutputStream, TakesUpToTheCapacityThenZero) {
    char buffer[8] = {};
    CMemOutputStream stream(buffer, 8);
    EXPECT_EQ(stream.Write("abcde", 5), 5u);
    EXPECT_EQ(stream.Write("fghij", 0), 0u);
    EXPECT_EQ(stream.GetPosition(), 5u);
    // With 5 of 8 bytes taken, 3 of these 5 fit: "fgh" goes in.
    EXPECT_EQ(stream.Write("fghij", 5), 3u);
    EXPECT_EQ(stream.Write("k", 1), 0u);
    EXPECT_EQ(std::memcmp(buffer, "abcdefgh", 8), 0);
}

}  // namespace
