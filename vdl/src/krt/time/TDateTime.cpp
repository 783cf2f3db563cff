/*
 * Packs a calendar date and time into one 64-bit number with the larger units in the higher bits,
 * so a later time gives a larger number.
 */
#include "krt/time/TDateTime.h"

#include "sal/sys/SysClock.h"

namespace vdl {
namespace krt {

const TDateTime TDateTime::MIN_DATE(0);
// In the layout used by Make this is 8191-12-31 23:59:59, with the low 25 bits clear.
const TDateTime TDateTime::MAX_DATE(0xFFFE7EFDF6000000ull);

TDateTime TDateTime::Make(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                          uint32_t minute, uint32_t second) {
    // Month and day start at 1, so no accepted date packs to 0 and MIN_DATE can stand for refused
    // input. Second 60 admits a leap second.
    if (year > 8191 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60) {
        return MIN_DATE;
    }
    return TDateTime((uint64_t(year) << 51) | (uint64_t(month) << 47) | (uint64_t(day) << 42) |
                     (uint64_t(hour) << 37) | (uint64_t(minute) << 31) |
                     (uint64_t(second) << 25));
}

TDateTime TDateTime::FromCalendarSeconds(int64_t seconds) {
    sal::sys::TCalendarFields fields;
    if (!sal::sys::BreakDownUtc(seconds, fields) || fields.mYear < 0) {
        return MIN_DATE;
    }
    return Make(uint32_t(fields.mYear), uint32_t(fields.mMonth), uint32_t(fields.mDay),
                uint32_t(fields.mHour), uint32_t(fields.mMinute), uint32_t(fields.mSecond));
}

TDateTime TDateTime::Now() { return FromCalendarSeconds(sal::sys::ReadCalendarSeconds()); }

}  // namespace krt
}  // namespace vdl
