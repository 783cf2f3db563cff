/*
 * Pins the 64-bit packed form of TDateTime and its calendar conversion. Values come from fields
 * through Make, from seconds since 1970 through FromCalendarSeconds, or from the clock through
 * Now, and the tests check that these routes agree. Fixed bit patterns guard the layout itself, so
 * a change that merely packs and unpacks consistently would still fail here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "krt/time/TDateTime.h"

using vdl::krt::TDateTime;

namespace {

struct DateTimeCase {
    uint32_t year, month, day, hour, minute, second;
    int64_t calendarSeconds;  // the same moment as seconds since 1970 UTC
    uint64_t packed;          // 0: not given
};

// Calendar seconds from an independent calendar implementation.
const DateTimeCase kDateTimeCases[] = {
    {2011, 6, 15, 10, 20, 30, 1308133230, 0x3EDB3D4A3C000000ull},
    {1970, 1, 1, 0, 0, 0, 0, 0x3D90840000000000ull},
    {2000, 2, 29, 23, 59, 59, 951868799, 0},
    {2038, 1, 19, 3, 14, 8, 2147483648, 0},
};

}  // namespace

TEST(DateTime, PacksKnownDatesExactly) {
    for (const DateTimeCase& c : kDateTimeCases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        const TDateTime made = TDateTime::Make(c.year, c.month, c.day, c.hour, c.minute, c.second);
        // A row with packed 0 skips just the bit check. In the 2011 row the second, 30, sits above
        // 25 fraction bits: 30 << 25 is 0x3C000000, the low half of the expected value.
        if (c.packed != 0) {
            EXPECT_EQ(made.GetPacked(), c.packed);
        }
        EXPECT_EQ(TDateTime::FromCalendarSeconds(c.calendarSeconds), made);
        EXPECT_EQ(made.GetYear(), c.year);
        EXPECT_EQ(made.GetMonth(), c.month);
        EXPECT_EQ(made.GetDay(), c.day);
        EXPECT_EQ(made.GetHour(), c.hour);
        EXPECT_EQ(made.GetMinute(), c.minute);
        EXPECT_EQ(made.GetSecond(), c.second);
    }
}

TEST(DateTime, StoredLeastSignificantByteFirst) {
    const uint64_t packed = TDateTime::Make(2011, 6, 15, 10, 20, 30).GetPacked();
    unsigned char bytes[8];
    // Reads the value as it lies in memory, so the expected order holds on a little-endian host.
    std::memcpy(bytes, &packed, sizeof bytes);
    const unsigned char expected[8] = {0x00, 0x00, 0x00, 0x3C, 0x4A, 0x3D, 0xDB, 0x3E};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
}

TEST(DateTime, BoundsUnpackToTheirFields) {
    const TDateTime max = TDateTime::MAX_DATE;
    EXPECT_EQ(max.GetPacked(), 0xFFFE7EFDF6000000ull);
    EXPECT_EQ(max, TDateTime::Make(8191, 12, 31, 23, 59, 59));
    // Zero bits give month 0 and day 0, which no real date has, so Make can use this value as its
    // failure result.
    EXPECT_EQ(TDateTime::MIN_DATE.GetPacked(), 0u);
    EXPECT_EQ(TDateTime::MIN_DATE.GetYear() + TDateTime::MIN_DATE.GetMonth() +
                  TDateTime::MIN_DATE.GetDay() + TDateTime::MIN_DATE.GetSecond(),
              0u);
}

TEST(DateTime, PackedValuesOrderChronologically) {
    // One step per field boundary: second, minute, hour, day, month, year.
    const int64_t steps[] = {1, 59, 3599, 86399, 86400 * 31, 86400 * 365};
    // The first step gives 946684800 and rolls every field over at once. Forty rounds carry t past
    // 2^31, into 2043.
    int64_t t = 946684799;  // 1999-12-31 23:59:59
    TDateTime previous = TDateTime::FromCalendarSeconds(t);
    for (int round = 0; round < 40; ++round) {
        for (int64_t step : steps) {
            t += step;
            const TDateTime next = TDateTime::FromCalendarSeconds(t);
            ASSERT_LT(previous, next) << "at calendar second " << t;
            ASSERT_LT(next, TDateTime::MAX_DATE);
            previous = next;
        }
    }
}

TEST(DateTime, OutOfRangeFieldsGiveMinDate) {
    // Each row breaks one field. Second 61 fits the six bits that 59 needs, so the check must go
    // by value, not by width.
    const uint32_t bad[][6] = {
        {8192, 1, 1, 0, 0, 0}, {2011, 0, 1, 0, 0, 0},  {2011, 13, 1, 0, 0, 0},
        {2011, 1, 0, 0, 0, 0}, {2011, 1, 32, 0, 0, 0}, {2011, 1, 1, 24, 0, 0},
        {2011, 1, 1, 0, 60, 0}, {2011, 1, 1, 0, 0, 61},
    };
    for (const auto& f : bad) {
        EXPECT_EQ(TDateTime::Make(f[0], f[1], f[2], f[3], f[4], f[5]), TDateTime::MIN_DATE)
            << f[0] << "-" << f[1] << "-" << f[2] << " " << f[3] << ":" << f[4] << ":" << f[5];
    }
}

TEST(DateTime, NowIsTheCurrentUtcSecond) {
    // The clock may tick between calls, so Now is bracketed by two readings.
    const TDateTime before = TDateTime::FromCalendarSeconds(int64_t(::time(nullptr)));
    const TDateTime now = TDateTime::Now();
    const TDateTime after = TDateTime::FromCalendarSeconds(int64_t(::time(nullptr)));
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_GT(now, TDateTime::MIN_DATE);
    EXPECT_LT(now, TDateTime::MAX_DATE);
    EXPECT_EQ(now.GetPacked() & ((uint64_t(1) << 25) - 1), 0u) << "no second fraction";
}
