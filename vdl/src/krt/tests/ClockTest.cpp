/*
 * Checks the krt::time clock with a hand-driven nanosecond source in place of the platform clock,
 * and the calendar time against the C library. Setting a source also drops the origin, so the next
 * query, of whichever kind, fixes a new one and returns zero.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "krt/time/Clock.h"

using namespace vdl;

namespace {

// Time stands still until a test adds to this, which makes every reading exact.
uint64_t gClockTestNanos = 0;
uint64_t ClockTestSource() { return gClockTestNanos; }

const uint64_t kClockTestMs = 1000000u;

class ClockTest : public testing::Test {
protected:
    void SetUp() override {
        gClockTestNanos = 123456789u;  // any origin
        krt::time::SetClockSource(&ClockTestSource);
    }
    // A null source brings back the platform clock.
    void TearDown() override { krt::time::SetClockSource(nullptr); }
};

}  // namespace

TEST_F(ClockTest, FirstQueryFixesTheOriginAndReturnsZero) {
    EXPECT_EQ(krt::time::GetCurrentMili(), 0u);
    // One nanosecond short of 2501 ms, so rounding would show up as 2501.
    gClockTestNanos += 2500 * kClockTestMs + 999999;
    EXPECT_EQ(krt::time::GetCurrentTick(), 2500 * kClockTestMs + 999999);
    EXPECT_EQ(krt::time::GetCurrentMili(), 2500u) << "milliseconds are truncated";
    EXPECT_DOUBLE_EQ(krt::time::GetCurrentSec(), 2.500999999);
    EXPECT_EQ(krt::time::GetTicksPerSecond(), 1000000000u);
}

TEST_F(ClockTest, EachQueryKindStartsAtZero) {
    EXPECT_EQ(krt::time::GetCurrentTick(), 0u);
    krt::time::SetClockSource(&ClockTestSource);
    EXPECT_EQ(krt::time::GetCurrentSec(), 0.0);
}

TEST_F(ClockTest, MillisecondsWrapAndUnsignedDifferencesSurviveTheWrap) {
    // Fixes the origin; without it the next query would be the first and return 0.
    krt::time::GetCurrentTick();
    // Moves to 10 ms before 2^32 ms, which reads 0xFFFFFFF6. Another 15 ms wraps to 5, and 5 -
    // 0xFFFFFFF6 in 32 bits is again 15.
    gClockTestNanos += (uint64_t(1) << 32) * kClockTestMs - 10 * kClockTestMs;
    const uint32_t before = krt::time::GetCurrentMili();
    EXPECT_EQ(before, 0xFFFFFFF6u);
    gClockTestNanos += 15 * kClockTestMs;
    const uint32_t after = krt::time::GetCurrentMili();
    EXPECT_EQ(after, 5u) << "taken modulo 2^32";
    EXPECT_EQ(uint32_t(after - before), 15u);
    EXPECT_EQ(krt::time::GetCurrentTick() / kClockTestMs, (uint64_t(1) << 32) + 5)
        << "ticks do not wrap";
}

TEST_F(ClockTest, PlatformClockStartsAtZeroAndNeverGoesBack) {
    krt::time::SetClockSource(nullptr);
    EXPECT_EQ(krt::time::GetCurrentTick(), 0u);
    uint64_t previous = 0;
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = krt::time::GetCurrentTick();
        ASSERT_GE(now, previous) << "reading " << i;
        previous = now;
    }
}

TEST(ClockCalendar, UniversalTimeCountsFromLocal1900) {
    struct tm fields = {};
    // A zeroed tm means year 1900 and January, but day 0 would be the last day of December, so the
    // day is set to 1.
    fields.tm_mday = 1;
    fields.tm_isdst = -1;
    const time_t local1900 = ::mktime(&fields);
    // Taken before and after the call, so a second that ticks over in between does not fail the
    // test.
    const int64_t before = int64_t(::time(nullptr)) - int64_t(local1900);
    const int64_t value = krt::time::GetUnivelsalTime();
    const int64_t after = int64_t(::time(nullptr)) - int64_t(local1900);
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
    EXPECT_GT(value, int64_t(70) * 365 * 86400) << "more than 70 years since 1900";
}

