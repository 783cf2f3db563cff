#include "sal/sys/SysClock.h"

#include <ctime>

namespace vdl {
namespace sal {
namespace sys {

uint64_t ReadMonotonicNanos() {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

int64_t ReadCalendarSeconds() { return int64_t(::time(nullptr)); }

bool ReadLocal1900(int64_t& seconds) {
    struct tm fields = {};
    fields.tm_year = 0;
    fields.tm_mon = 0;
    fields.tm_mday = 1;
    fields.tm_isdst = -1;
    const time_t value = ::mktime(&fields);
    // -1 is also a valid time, but not the one of a date in 1900.
    if (value == time_t(-1)) {
        return false;
    }
    seconds = int64_t(value);
    return true;
}

bool BreakDownUtc(int64_t seconds, TCalendarFields& out) {
    const time_t value = time_t(seconds);
    struct tm fields;
    if (::gmtime_r(&value, &fields) == nullptr) {
        return false;
    }
    out.mYear = fields.tm_year + 1900;
    out.mMonth = fields.tm_mon + 1;
    out.mDay = fields.tm_mday;
    out.mHour = fields.tm_hour;
    out.mMinute = fields.tm_min;
    out.mSecond = fields.tm_sec;
    return true;
}

}  // namespace sys
}  // namespace sal
}  // namespace vdl
