// Calendar and clock services: DateTime (seconds on the proleptic Gregorian
// calendar, day 1 = 1 January of year 1), conversions to the C library's tm and
// to the _SYSTEMTIME record, wall-clock readers and time-zone state.
// Functions that read local time use the process's TZ setting.
#pragma once

#include <cstddef>
#include <cstdint>

struct tm;
struct timeval;

namespace QX {
namespace StdC {

// Calendar fields of a DateTime.
enum Parameter {
    kParameterYear = 1,
    kParameterMonth = 2,        // 1 to 12
    kParameterWeekOfYear = 3,   // 1 + (day of year - 1) / 7
    kParameterWeekOfMonth = 4,  // 1 + (day of month - 1) / 7
    kParameterDayOfYear = 5,    // 1 to 366
    kParameterDayOfMonth = 6,   // 1 to 31
    kParameterDayOfWeek = 7,    // 1 = Sunday to 7 = Saturday
    kParameterHour = 8,
    kParameterMinute = 9,
    kParameterSecond = 10
};

enum TimeFrame { kTimeFrameUTC = 1, kTimeFrameLocal = 2 };

// Passed to DateTime::Set: keep the current field.
constexpr uint32_t kDateTimeIgnored = 0xFFFFFFFFu;

class DateTime {
public:
    explicit DateTime(int64_t seconds = 0) : mnSeconds(seconds) {}

    int64_t GetSeconds() const { return mnSeconds; }
    void SetSeconds(int64_t seconds) { mnSeconds = seconds; }

    // Year, month and day of 0 or kDateTimeIgnored keep the current field; hour,
    // minute and second keep it for kDateTimeIgnored only. A month above 12
    // carries into the year; a day beyond the month rolls into the next days.
    void Set(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second);
    // The current time in UTC (kTimeFrameUTC) or local time (any other value).
    void Set(TimeFrame timeFrame);

    // The field; 0 for a parameter outside 1 to 10. Values before 1 January of
    // year 1 read as that day.
    uint32_t GetParameter(Parameter parameter) const;
    // Year, month, day of month and time fields go through Set; day of year
    // and day of week (1 to 7) move by days, the week fields by weeks.
    void SetParameter(Parameter parameter, uint32_t value);
    // Adds a signed amount of the field's unit; months carry into the year and
    // keep the day, which may roll over.
    void AddTime(Parameter parameter, int64_t amount);

    // -1, 0 or 1. Date only compares day numbers, time only the times of day.
    int Compare(const DateTime& other, bool compareDate = true, bool compareTime = true) const;

private:
    int64_t mnSeconds;
};

bool IsLeapYear(uint32_t year);
uint32_t GetDaysInYear(uint32_t year);
// 0 for a month outside 1 to 12.
uint32_t GetDaysInMonth(uint32_t month, uint32_t year);
uint32_t GetDayOfYear(uint32_t month, uint32_t dayOfMonth, uint32_t year);

// tm's year counts from 1900 and its month from 0; the daylight flag is 0.
void DateTimeToTm(const DateTime& dateTime, tm& t);
void TmToDateTime(const tm& t, DateTime& dateTime);

struct _SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;  // 0 = Sunday
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

struct _FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

void DateTimeToSystemTime(const DateTime& dateTime, _SYSTEMTIME& systemTime);
// Day of week and milliseconds are ignored.
void SystemTimeToDateTime(const _SYSTEMTIME& systemTime, DateTime& dateTime);
// Not supported on this platform: both store zero.
void FileTimeToDateTime(const _FILETIME& fileTime, DateTime& dateTime);
void DateTimeToFileTime(const DateTime& dateTime, _FILETIME& fileTime);

// The field of the current local time.
uint32_t GetCurrent(Parameter parameter);
// Nanoseconds since 1970 with whole-second resolution.
int64_t GetTime();

struct timezone_ {
    int tz_minuteswest;
    int tz_dsttime;
};

// Whole seconds, 0 microseconds; the zone record (optional) gets zeros. Returns 0.
int GetTimeOfDay(timeval* tv, timezone_* tz);
// result = a - b, microseconds in 0 to 999999; returns 1, 0 or -1 as a is later, equal or earlier.
int TimevalDifference(const timeval* a, const timeval* b, timeval* result);

bool IsDST();
// Seconds.
int64_t GetDaylightSavingsBias();
// Local standard time minus UTC in seconds (negative west of Greenwich).
int64_t GetTimeZoneBias();

}  // namespace StdC
}  // namespace QX
