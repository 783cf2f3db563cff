/*
 * Checks DateTime and the calendar and clock functions around it against the C library and against
 * worked examples. DateTime counts seconds from a day 0 that lies just before 1 January of year 1,
 * so kUnixEpoch converts between it and Unix time. The clock tests replace the time source and the
 * TZ variable through ClockAndZone, which changes state of the whole process and so must be in
 * place before any clock reader is called.
 */
#include "QXStdC/DateTime.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "PlatformClock.h"

using namespace QX::StdC;

namespace {

// DateTime seconds of 1970-01-01 00:00:00 (day number 719163).
constexpr int64_t kUnixEpoch = 719163LL * 86400;

// Fields go to Set unchecked, so a test can pass month 14 or 30 February to see how they carry
// over.
DateTime Make(uint32_t y, uint32_t mo, uint32_t d, uint32_t h = 0, uint32_t mi = 0, uint32_t s = 0) {
    DateTime dt;
    dt.Set(y, mo, d, h, mi, s);
    return dt;
}

// Unix seconds, read at each call, so a test may change it after the source is installed.
int64_t gFakeNow = 0;
int64_t FakeNow() { return gFakeNow; }

// Fixes the clock and the time zone for one test; restores both afterwards.
struct ClockAndZone {
    explicit ClockAndZone(const char* zone) {
        PlatformClock::SetTimeSource(&FakeNow);
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ value, which localtime_r need not do by itself.
        tzset();
    }
    // Leaves the process in UTC0, whatever TZ held before construction.
    ~ClockAndZone() {
        PlatformClock::SetTimeSource(nullptr);
        setenv("TZ", "UTC0", 1);
        tzset();
    }
};

// A POSIX rule, so no zone database is needed: five hours behind UTC, with summer time from the
// second Sunday of March to the first Sunday of November.
const char kNewYork[] = "EST5EDT,M3.2.0,M11.1.0";

}  // namespace

TEST(DateTime, FieldsAgreeWithGmtimeAndTimegm) {
    // The fixed seed makes a failing value come up again on the next run.
    std::mt19937_64 rng(2024);
    // From year 1 to year 9999, plus the turn of every leap-rule boundary.
    std::uniform_int_distribution<int64_t> when(-62135596800LL, 253402300799LL);
    // The first eight rounds use fixed instants, such as 951782400 (29 February 2000) and
    // -2203891200 and 4107542400 (1 March of 1900 and 2100, which have no leap day). The rest are
    // random.
    for (int iter = 0; iter < 20000; ++iter) {
        const int64_t unix = iter < 8 ? std::vector<int64_t>{0, 951782400, 951868799, 978220800, -2203891200LL,
                                                             -2208988800LL, 946684799, 4107542400LL}[iter]
                                      : when(rng);
        const time_t tt = static_cast<time_t>(unix);
        tm ref{};
        ASSERT_NE(gmtime_r(&tt, &ref), nullptr);
        DateTime dt(unix + kUnixEpoch);
        tm mine{};
        DateTimeToTm(dt, mine);
        SCOPED_TRACE("unix " + std::to_string(unix));
        ASSERT_EQ(mine.tm_year, ref.tm_year);
        ASSERT_EQ(mine.tm_mon, ref.tm_mon);
        ASSERT_EQ(mine.tm_mday, ref.tm_mday);
        ASSERT_EQ(mine.tm_yday, ref.tm_yday);
        ASSERT_EQ(mine.tm_wday, ref.tm_wday);
        ASSERT_EQ(mine.tm_hour, ref.tm_hour);
        ASSERT_EQ(mine.tm_min, ref.tm_min);
        ASSERT_EQ(mine.tm_sec, ref.tm_sec);
        DateTime back;
        TmToDateTime(ref, back);
        // timegm may normalise the structure it is given, so it gets a copy and ref stays as
        // gmtime_r left it.
        tm copy = ref;
        ASSERT_EQ(back.GetSeconds() - kUnixEpoch, static_cast<int64_t>(timegm(&copy)));
        // DateTime numbers the weekdays from Sunday = 1, tm from Sunday = 0.
        ASSERT_EQ(back.GetParameter(kParameterDayOfWeek), static_cast<uint32_t>(ref.tm_wday + 1));
    }
}

TEST(DateTime, PartExamples) {
    DateTime leap = Make(2000, 2, 29, 12, 0, 0);
    EXPECT_EQ(leap.GetParameter(kParameterYear), 2000u);
    EXPECT_EQ(leap.GetParameter(kParameterMonth), 2u);
    EXPECT_EQ(leap.GetParameter(kParameterDayOfMonth), 29u);
    // 31 days of January plus 29.
    EXPECT_EQ(leap.GetParameter(kParameterDayOfYear), 60u);
    EXPECT_EQ(leap.GetParameter(kParameterDayOfWeek), 3u) << "Tuesday";
    // Day 60 is in the ninth run of seven days from 1 January: (60 - 1) / 7 + 1 = 9.
    EXPECT_EQ(leap.GetParameter(kParameterWeekOfYear), 9u);
    EXPECT_EQ(leap.GetParameter(kParameterWeekOfMonth), 5u);
    EXPECT_EQ(leap.GetParameter(static_cast<Parameter>(11)), 0u);
    EXPECT_EQ(Make(2004, 12, 31).GetParameter(kParameterDayOfYear), 366u);

    struct Case { DateTime got; uint32_t y, m, d; };
    DateTime jan31 = Make(2001, 1, 31), jan15 = Make(2001, 1, 15);
    jan31.AddTime(kParameterMonth, 1);
    jan15.AddTime(kParameterMonth, -1);
    // Excess carries into the next larger field. Month 14 is February of the next year, 30
    // February 2001 is two days past the 28th, and 31 January plus a month is 31 February, so 3
    // March. Going back from January reaches December of the year before.
    const Case cases[] = {
        {Make(2001, 14, 1), 2002, 2, 1},
        {Make(2001, 2, 30), 2001, 3, 2},
        {jan31, 2001, 3, 3},
        {jan15, 2000, 12, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.GetParameter(kParameterYear), c.y);
        EXPECT_EQ(c.got.GetParameter(kParameterMonth), c.m);
        EXPECT_EQ(c.got.GetParameter(kParameterDayOfMonth), c.d);
    }
    DateTime early;
    EXPECT_EQ(early.GetParameter(kParameterYear), 1u) << "day 0 reads as year 1";
    EXPECT_EQ(early.GetParameter(kParameterDayOfYear), 1u);
    // One second before day 0 must read as 23 hours, so the division has to round down and not
    // toward zero.
    DateTime negative(-1);
    EXPECT_EQ(negative.GetParameter(kParameterHour), 23u) << "times of day stay in range";
}

TEST(DateTime, SetKeepsFieldsAndSetParameterMovesDays) {
    DateTime dt = Make(2010, 6, 16, 10, 20, 30);  // a Wednesday
    // Year and day have no value 0, so there 0 leaves the field alone just as kDateTimeIgnored
    // does; only the minute changes.
    dt.Set(0, kDateTimeIgnored, 0, kDateTimeIgnored, 0, kDateTimeIgnored);
    EXPECT_EQ(dt.GetSeconds(), Make(2010, 6, 16, 10, 0, 30).GetSeconds()) << "0 is a value for the time fields";
    DateTime wed = Make(2010, 6, 16);
    // Wednesday is 4 and Sunday 1, so the date moves by 1 - 4 = -3 days.
    wed.SetParameter(kParameterDayOfWeek, 1);
    EXPECT_EQ(wed.GetSeconds(), Make(2010, 6, 13).GetSeconds()) << "back three days to Sunday";
    wed.SetParameter(kParameterDayOfWeek, 8);
    EXPECT_EQ(wed.GetSeconds(), Make(2010, 6, 13).GetSeconds()) << "8 does nothing";
    DateTime d = Make(2010, 6, 16);
    d.SetParameter(kParameterDayOfYear, 1);
    EXPECT_EQ(d.GetSeconds(), Make(2010, 1, 1).GetSeconds());
    // Two weeks on from week 1: 1 January + 14 days.
    d.SetParameter(kParameterWeekOfYear, 3);
    EXPECT_EQ(d.GetSeconds(), Make(2010, 1, 15).GetSeconds());
    // The day of the month, 15, survives the change of month.
    d.SetParameter(kParameterMonth, 2);
    d.SetParameter(kParameterHour, 7);
    EXPECT_EQ(d.GetSeconds(), Make(2010, 2, 15, 7).GetSeconds());
    DateTime y = Make(2000, 2, 29);
    // 29 February 2001 does not exist and carries to 1 March.
    y.AddTime(kParameterYear, 1);
    EXPECT_EQ(y.GetSeconds(), Make(2001, 3, 1).GetSeconds());
    DateTime t = Make(2000, 1, 1);
    t.AddTime(kParameterHour, -1);
    EXPECT_EQ(t.GetSeconds(), Make(1999, 12, 31, 23).GetSeconds());
    // A week of the month adds seven days just as any week would: 31 December to 7 January, with
    // the hour kept.
    t.AddTime(kParameterWeekOfMonth, 1);
    EXPECT_EQ(t.GetSeconds(), Make(2000, 1, 7, 23).GetSeconds());
    DateTime first = Make(1, 1, 1);
    first.AddTime(kParameterMonth, -13);
    EXPECT_EQ(first.GetParameter(kParameterYear), 1u) << "no year before 1";
}

// The first flag compares dates and the second times of day. With the date ignored, 10:00 on the
// 1st is later than 09:00 on the 2nd; with both flags false the result is that of the full
// comparison.
TEST(DateTime, CompareByDateTimeOrBoth) {
    const DateTime a = Make(2001, 1, 1, 10), b = Make(2001, 1, 1, 23), c = Make(2001, 1, 2, 9);
    EXPECT_EQ(a.Compare(b, true, false), 0);
    EXPECT_EQ(a.Compare(c, false, true), 1);
    EXPECT_EQ(a.Compare(b, true, true), -1);
    EXPECT_EQ(a.Compare(b, false, false), -1);
    EXPECT_EQ(c.Compare(a), 1);
}

TEST(DateTime, CalendarFunctions) {
    struct Case { uint32_t month, year, days; };
    for (const Case& c : {Case{2, 1900, 28}, Case{2, 2000, 29}, Case{13, 2000, 0}, Case{0, 2000, 0},
                          Case{4, 2001, 30}, Case{12, 2001, 31}})
        EXPECT_EQ(GetDaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_EQ(GetDaysInYear(2024), 366u);
    // 31 + 29 + 1 in a leap year.
    EXPECT_EQ(GetDayOfYear(3, 1, 2024), 61u);
    _SYSTEMTIME st;
    DateTimeToSystemTime(Make(2009, 3, 5, 14, 7, 9), st);
    EXPECT_EQ(st.wYear, 2009);
    // Counted from Sunday = 0 here, unlike kParameterDayOfWeek.
    EXPECT_EQ(st.wDayOfWeek, 4) << "Thursday";
    EXPECT_EQ(st.wMilliseconds, 0);
    DateTime back;
    SystemTimeToDateTime(st, back);
    EXPECT_EQ(back.GetSeconds(), Make(2009, 3, 5, 14, 7, 9).GetSeconds());
    _FILETIME ft{1, 2};
    DateTimeToFileTime(back, ft);
    EXPECT_EQ(ft.dwLowDateTime | ft.dwHighDateTime, 0u);
    FileTimeToDateTime(ft, back);
    EXPECT_EQ(back.GetSeconds(), 0);
}

TEST(DateTime, ClockReadersFollowTheTimeZone) {
    struct Case { int64_t unix; bool dst; };
    // 2021-07-01 12:00 UTC (summer) and 2021-01-15 12:00 UTC (winter).
    for (const Case& c : {Case{1625140800, true}, Case{1610712000, false}}) {
        ClockAndZone fixed(kNewYork);
        gFakeNow = c.unix;
        EXPECT_EQ(IsDST(), c.dst);
        EXPECT_EQ(GetTimeZoneBias(), -5 * 3600) << "standard time, whatever the season";
        EXPECT_EQ(GetDaylightSavingsBias(), 3600);
        const time_t tt = static_cast<time_t>(c.unix);
        tm local{};
        localtime_r(&tt, &local);
        EXPECT_EQ(GetCurrent(kParameterHour), static_cast<uint32_t>(local.tm_hour));
        DateTime utc, loc;
        // The clock stands still, so both objects see the same instant and differ by the zone
        // offset alone.
        utc.Set(kTimeFrameUTC);
        loc.Set(kTimeFrameLocal);
        EXPECT_EQ(utc.GetSeconds() - kUnixEpoch, c.unix);
        // Summer time takes one hour off the five.
        EXPECT_EQ(utc.GetSeconds() - loc.GetSeconds(), c.dst ? 4 * 3600 : 5 * 3600);
        EXPECT_EQ(GetTime(), c.unix * 1000000000LL);
        timeval tv{};
        // Starts at 7 so that the zero expected below can only come from the call.
        timezone_ tz{7, 7};
        EXPECT_EQ(GetTimeOfDay(&tv, &tz), 0);
        EXPECT_EQ(tv.tv_sec, tt);
        EXPECT_EQ(tv.tv_usec, 0);
        EXPECT_EQ(tz.tz_minuteswest, 0);
    }
    // A POSIX offset is positive to the west, so -9 means nine hours ahead of UTC; with no summer
    // rule, IsDST must be false in July too.
    ClockAndZone fixed("JST-9");
    gFakeNow = 1625140800;
    EXPECT_EQ(GetTimeZoneBias(), 9 * 3600);
    EXPECT_FALSE(IsDST());
}

// The microseconds of the result stay in 0 to 999999 and the seconds carry the sign: 3.000200 -
// 5.000100 = -1.999900, stored as -2 s and +100 us. The return value is the sign of the
// difference.
TEST(DateTime, TimevalDifferenceNormalises) {
    struct Case { timeval a, b, diff; int sign; };
    const Case cases[] = {
        {{5, 100}, {3, 200}, {1, 999900}, 1},
        {{3, 200}, {5, 100}, {-2, 100}, -1},
        {{4, 7}, {4, 7}, {0, 0}, 0},
        {{4, 8}, {4, 7}, {0, 1}, 1},
    };
    for (const Case& c : cases) {
        timeval r{};
        EXPECT_EQ(TimevalDifference(&c.a, &c.b, &r), c.sign);
        EXPECT_EQ(r.tv_sec, c.diff.tv_sec);
        EXPECT_EQ(r.tv_usec, c.diff.tv_usec);
    }
}
