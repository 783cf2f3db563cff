/*
 * Stores a moment as a signed count of seconds in which day 1 is 1 January of year 1, and converts
 * it to and from calendar fields. Split breaks the count into fields and Compose rebuilds it; Set
 * joins the two, filling fields the caller leaves out from the current value. SetParameter and
 * AddTime use Set to replace a field and add plain seconds when the step has a fixed length. Clock
 * readings arrive through tm and TmToDateTime, which ends in Set as well.
 */
#include "QXStdC/DateTime.h"

#include <sys/time.h>

#include <ctime>

#include "PlatformClock.h"

namespace QX {
namespace StdC {

namespace {
namespace DateTimeImpl {

constexpr int64_t kSecondsPerDay = 86400;

const uint32_t kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};
const uint32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Rounds down where C++ division truncates toward zero, so a negative count still splits into a
// whole day and a non-negative remainder: -1 second is day -1 plus 86399 seconds.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
inline int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

bool Leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int64_t LeapDaysBefore(int64_t year) {
    const int64_t y = year - 1;
    return y / 4 - y / 100 + y / 400;
}

struct Fields {
    int64_t year;
    uint32_t month;      // 1-12
    uint32_t dayOfYear;  // 1-366
    uint32_t day;        // 1-31
    uint32_t dayOfWeek;  // 1-7
    uint32_t hour, minute, second;
};

Fields Split(int64_t seconds) {
    Fields f;
    const int64_t d = FloorDiv(seconds, kSecondsPerDay);
    const int64_t tod = FloorMod(seconds, kSecondsPerDay);
    f.hour = static_cast<uint32_t>(tod / 3600);
    f.minute = static_cast<uint32_t>(tod / 60 % 60);
    f.second = static_cast<uint32_t>(tod % 60);
    // Day 1 gives 2 and day 7 gives 1, so 1 stands for Sunday.
    f.dayOfWeek = static_cast<uint32_t>(FloorMod(d, 7) + 1);
    if (d < 1) {
        // Before the calendar's first day: read as 1 January of year 1.
        f.year = 1;
        f.dayOfYear = 1;
    } else {
        int64_t n = d - 1;
        const int64_t n400 = n / 146097;
        n %= 146097;
        int64_t n100 = n / 36524;
        // A 400-year block is one day longer than four centuries of 36524 days. For 31 December
        // 400, n is 146096 and n100 would be 4; capping it at 3 leaves 36524, which leads to day
        // 366 of year 400.
        if (n100 > 3)
            n100 = 3;
        n -= n100 * 36524;
        const int64_t n4 = n / 1461;
        n %= 1461;
        int64_t n1 = n / 365;
        // Same cap for the leap day that ends a 4-year block, where n is 1460 and would give 4.
        if (n1 > 3)
            n1 = 3;
        n -= n1 * 365;
        f.year = n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1;
        f.dayOfYear = static_cast<uint32_t>(n + 1);
    }
    const uint32_t* before = kDaysBeforeMonth[Leap(f.year) ? 1 : 0];
    uint32_t m = 1;
    // before[m] is the last day of month m. Day 60 of a common year passes 31 and 59, so it
    // becomes 1 March.
    while (m < 12 && f.dayOfYear > before[m])
        ++m;
    f.month = m;
    f.day = f.dayOfYear - before[m - 1];
    return f;
}

// Day, hour, minute and second may exceed their usual range and carry over: 31 February 2023
// becomes 3 March.
int64_t Compose(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
    // Extra months move into the year before the leap test below chooses its row, so month 14 of
    // 2023 is February 2024. The month must be at least 1, because this division truncates.
    year += (month - 1) / 12;
    month = (month - 1) % 12 + 1;
    const int64_t days =
        (year - 1) * 365 + LeapDaysBefore(year) + kDaysBeforeMonth[Leap(year) ? 1 : 0][month - 1] + day;
    return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

uint32_t ClampYear(int64_t year) {
    // Year 0 would tell Set to keep the current year, so the lowest result is 1.
    if (year < 1)
        return 1;
    if (year > 0xFFFFFFFE)
        return 0xFFFFFFFE;
    return static_cast<uint32_t>(year);
}

// Reads now as a DateTime in UTC or local time; also reports daylight saving.
DateTime ReadClock(TimeFrame frame, bool* dst = nullptr) {
    const time_t now = static_cast<time_t>(PlatformClock::Now());
    tm t{};
    if (frame == kTimeFrameUTC)
        gmtime_r(&now, &t);
    else
        localtime_r(&now, &t);
    if (dst != nullptr)
        *dst = t.tm_isdst > 0;
    DateTime dt;
    TmToDateTime(t, dt);
    return dt;
}

}  // namespace DateTimeImpl
}  // namespace

using namespace DateTimeImpl;

// Zero keeps the current year, month or day, but is a real value for hour, minute and second,
// where only kDateTimeIgnored keeps the old one. Values past the usual range are left to Compose.
void DateTime::Set(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second) {
    const Fields f = Split(mnSeconds);
    const int64_t y = (year == 0 || year == kDateTimeIgnored) ? f.year : year;
    const int64_t mo = (month == 0 || month == kDateTimeIgnored) ? f.month : month;
    const int64_t d = (day == 0 || day == kDateTimeIgnored) ? f.day : day;
    const int64_t h = hour == kDateTimeIgnored ? f.hour : hour;
    const int64_t mi = minute == kDateTimeIgnored ? f.minute : minute;
    const int64_t s = second == kDateTimeIgnored ? f.second : second;
    mnSeconds = Compose(y, mo, d, h, mi, s);
}

void DateTime::Set(TimeFrame timeFrame) {
    *this = ReadClock(timeFrame == kTimeFrameUTC ? kTimeFrameUTC : kTimeFrameLocal);
}

uint32_t DateTime::GetParameter(Parameter parameter) const {
    const Fields f = Split(mnSeconds);
    switch (parameter) {
        case kParameterYear: return static_cast<uint32_t>(f.year);
        case kParameterMonth: return f.month;
        // Weeks are runs of seven days from 1 January, whatever the weekday, so day 8 opens week
        // 2.
        case kParameterWeekOfYear: return 1 + (f.dayOfYear - 1) / 7;
        case kParameterWeekOfMonth: return 1 + (f.day - 1) / 7;
        case kParameterDayOfYear: return f.dayOfYear;
        case kParameterDayOfMonth: return f.day;
        case kParameterDayOfWeek: return f.dayOfWeek;
        case kParameterHour: return f.hour;
        case kParameterMinute: return f.minute;
        case kParameterSecond: return f.second;
    }
    return 0;
}

void DateTime::SetParameter(Parameter parameter, uint32_t value) {
    const uint32_t k = kDateTimeIgnored;
    const int64_t delta = static_cast<int64_t>(value) - static_cast<int64_t>(GetParameter(parameter));
    switch (parameter) {
        case kParameterYear: Set(value, k, k, k, k, k); break;
        case kParameterMonth: Set(k, value, k, k, k, k); break;
        case kParameterDayOfMonth: Set(k, k, value, k, k, k); break;
        case kParameterHour: Set(k, k, k, value, k, k); break;
        case kParameterMinute: Set(k, k, k, k, value, k); break;
        case kParameterSecond: Set(k, k, k, k, k, value); break;
        case kParameterDayOfYear: mnSeconds += delta * kSecondsPerDay; break;
        case kParameterDayOfWeek:
            // The move stays inside the week that starts on Sunday: going from Wednesday (4) to
            // Sunday (1) is three days back. Values outside 1-7 change nothing.
            if (value >= 1 && value <= 7)
                mnSeconds += delta * kSecondsPerDay;
            break;
        case kParameterWeekOfYear:
        case kParameterWeekOfMonth: mnSeconds += delta * 7 * kSecondsPerDay; break;
    }
}

void DateTime::AddTime(Parameter parameter, int64_t amount) {
    const uint32_t k = kDateTimeIgnored;
    switch (parameter) {
        case kParameterYear:
            Set(ClampYear(static_cast<int64_t>(GetParameter(kParameterYear)) + amount), k, k, k, k, k);
            break;
        case kParameterMonth: {
            const Fields f = Split(mnSeconds);
            // Counting months from zero across years lets one floor division serve both
            // directions. January 2024 minus one month is 24288 - 1 = 24287, which gives year 2023
            // and remainder 11, December.
            const int64_t index = f.year * 12 + (f.month - 1) + amount;
            const int64_t year = FloorDiv(index, 12);
            const uint32_t month = static_cast<uint32_t>(FloorMod(index, 12) + 1);
            Set(ClampYear(year), month, f.day, k, k, k);
            break;
        }
        case kParameterWeekOfYear:
        case kParameterWeekOfMonth: mnSeconds += amount * 604800; break;
        case kParameterDayOfYear:
        case kParameterDayOfMonth:
        case kParameterDayOfWeek: mnSeconds += amount * kSecondsPerDay; break;
        case kParameterHour: mnSeconds += amount * 3600; break;
        case kParameterMinute: mnSeconds += amount * 60; break;
        case kParameterSecond: mnSeconds += amount; break;
    }
}

// Both flags set, or neither, compares the full counts. One flag alone reduces both sides to the
// day number or to the second of the day.
int DateTime::Compare(const DateTime& other, bool compareDate, bool compareTime) const {
    int64_t a = mnSeconds;
    int64_t b = other.mnSeconds;
    if (compareDate && !compareTime) {
        a = FloorDiv(a, kSecondsPerDay);
        b = FloorDiv(b, kSecondsPerDay);
    } else if (compareTime && !compareDate) {
        a = FloorMod(a, kSecondsPerDay);
        b = FloorMod(b, kSecondsPerDay);
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool IsLeapYear(uint32_t year) { return Leap(year); }
uint32_t GetDaysInYear(uint32_t year) { return Leap(year) ? 366 : 365; }

uint32_t GetDaysInMonth(uint32_t month, uint32_t year) {
    if (month < 1 || month > 12)
        return 0;
    return (month == 2 && Leap(year)) ? 29 : kDaysInMonth[month - 1];
}

uint32_t GetDayOfYear(uint32_t month, uint32_t dayOfMonth, uint32_t year) {
    DateTime dt;
    dt.Set(year, month, dayOfMonth, 0, 0, 0);
    return dt.GetParameter(kParameterDayOfYear);
}

void DateTimeToTm(const DateTime& dateTime, tm& t) {
    const Fields f = Split(dateTime.GetSeconds());
    t.tm_sec = static_cast<int>(f.second);
    t.tm_min = static_cast<int>(f.minute);
    t.tm_hour = static_cast<int>(f.hour);
    t.tm_mday = static_cast<int>(f.day);
    t.tm_mon = static_cast<int>(f.month) - 1;
    t.tm_year = static_cast<int>(f.year - 1900);
    t.tm_wday = static_cast<int>(f.dayOfWeek) - 1;
    t.tm_yday = static_cast<int>(f.dayOfYear) - 1;
    t.tm_isdst = 0;
}

// tm_wday and tm_yday are not read, since the date already fixes them. A zero tm_mday makes Set
// keep the day dateTime had before.
void TmToDateTime(const tm& t, DateTime& dateTime) {
    dateTime.Set(static_cast<uint32_t>(t.tm_year + 1900), static_cast<uint32_t>(t.tm_mon + 1),
                 static_cast<uint32_t>(t.tm_mday), static_cast<uint32_t>(t.tm_hour),
                 static_cast<uint32_t>(t.tm_min), static_cast<uint32_t>(t.tm_sec));
}

void DateTimeToSystemTime(const DateTime& dateTime, _SYSTEMTIME& st) {
    const Fields f = Split(dateTime.GetSeconds());
    st.wYear = static_cast<uint16_t>(f.year);
    st.wMonth = static_cast<uint16_t>(f.month);
    st.wDayOfWeek = static_cast<uint16_t>(f.dayOfWeek - 1);
    st.wDay = static_cast<uint16_t>(f.day);
    st.wHour = static_cast<uint16_t>(f.hour);
    st.wMinute = static_cast<uint16_t>(f.minute);
    st.wSecond = static_cast<uint16_t>(f.second);
    st.wMilliseconds = 0;
}

void SystemTimeToDateTime(const _SYSTEMTIME& st, DateTime& dateTime) {
    dateTime.Set(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

void FileTimeToDateTime(const _FILETIME&, DateTime& dateTime) { dateTime.SetSeconds(0); }

void DateTimeToFileTime(const DateTime&, _FILETIME& fileTime) {
    fileTime.dwLowDateTime = 0;
    fileTime.dwHighDateTime = 0;
}

// Each call reads the clock afresh, so values fetched by two calls can belong to different
// moments.
uint32_t GetCurrent(Parameter parameter) { return ReadClock(kTimeFrameLocal).GetParameter(parameter); }

int64_t GetTime() { return PlatformClock::Now() * 1000000000; }

int GetTimeOfDay(timeval* tv, timezone_* tz) {
    if (tv != nullptr) {
        tv->tv_sec = static_cast<time_t>(PlatformClock::Now());
        tv->tv_usec = 0;
    }
    if (tz != nullptr) {
        tz->tz_minuteswest = 0;
        tz->tz_dsttime = 0;
    }
    return 0;
}

// Computes a - b and returns its sign; result may point to either input, as both are read first.
int TimevalDifference(const timeval* a, const timeval* b, timeval* result) {
    int64_t sec = int64_t(a->tv_sec) - int64_t(b->tv_sec);
    int64_t usec = int64_t(a->tv_usec) - int64_t(b->tv_usec);
    // Brings the microseconds into 0-999999 by borrowing: 5.2 s minus 3.7 s starts as 2 s and
    // -500000 us and ends as 1 s and 500000 us.
    sec += FloorDiv(usec, 1000000);
    usec = FloorMod(usec, 1000000);
    result->tv_sec = static_cast<time_t>(sec);
    result->tv_usec = static_cast<suseconds_t>(usec);
    if (sec != 0)
        return sec > 0 ? 1 : -1;
    return usec > 0 ? 1 : 0;
}

bool IsDST() {
    bool dst = false;
    ReadClock(kTimeFrameLocal, &dst);
    return dst;
}

int64_t GetDaylightSavingsBias() { return 3600; }

// Offset of local standard time from UTC in seconds, positive when local time is ahead.
int64_t GetTimeZoneBias() {
    // Both readings come from one clock value, so the pair is consistent.
    const time_t now = static_cast<time_t>(PlatformClock::Now());
    tm local{}, utc{};
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    DateTime l, u;
    TmToDateTime(local, l);
    TmToDateTime(utc, u);
    int64_t bias = l.GetSeconds() - u.GetSeconds();
    // Takes daylight saving out again: a clock two hours ahead in summer yields 7200 - 3600 =
    // 3600.
    if (local.tm_isdst > 0)
        bias -= 3600;
    return bias;
}

}  // namespace StdC
}  // namespace QX
