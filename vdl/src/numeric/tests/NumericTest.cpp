/*
 * Checks the reciprocal square root table filled by init_tables(): entries are fixed point with
 * 0x40000000 as 1.0, index 0 repeats index 1, and values never rise from 2 to 4096.
 */
#include <gtest/gtest.h>

#include "numeric/init.h"

TEST(ReciprocalSquareRoot, TableEntries) {
    ASSERT_TRUE(vdl::numeric::init_tables());
    EXPECT_TRUE(vdl::numeric::mRSqrtInit);
    EXPECT_EQ(vdl::numeric::mRSqrt[0], 0x40000000u);
    EXPECT_EQ(vdl::numeric::mRSqrt[1], 0x40000000u);
    EXPECT_EQ(vdl::numeric::mRSqrt[4], 0x20000000u) << "1/sqrt(4) is one half";
    EXPECT_EQ(vdl::numeric::mRSqrt[4096], 0x01000000u) << "1/sqrt(4096) is 1/64";
    for (int n = 2; n < 4096; ++n) {
        ASSERT_GE(vdl::numeric::mRSqrt[n], vdl::numeric::mRSqrt[n + 1]) << "decreasing at " << n;
    }
}
