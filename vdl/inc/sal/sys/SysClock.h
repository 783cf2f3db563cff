// Platform reads behind the engine clock and the calendar date.
#pragma once

#include <cstdint>

namespace vdl {
namespace sal {
namespace sys {

// A calendar date and time with every field in its natural range: month 1-12,
// day 1-31, hour 0-23, minute 0-59, second 0-60 (60 only for a leap second).
struct TCalendarFields {
    int32_t mYear;
    int32_t mMonth;
    int32_t mDay;
    int32_t mHour;
    int32_t mMinute;
    int32_t mSecond;
};

// Monotonic time in nanoseconds on an arbitrary origin; never goes back.
uint64_t ReadMonotonicNanos();
// Calendar time: whole seconds since 1970-01-01 00:00:00 UTC.
int64_t ReadCalendarSeconds();
// 1900-01-01 00:00:00 local time as calendar seconds (negative). False when the
// C library cannot represent it.
bool ReadLocal1900(int64_t& seconds);
// Breaks calendar seconds down in UTC. False (out untouched) when the C library
// cannot represent the date.
bool BreakDownUtc(int64_t seconds, TCalendarFields& out);

}  // namespace sys
}  // namespace sal
}  // namespace vdl
