// A calendar date and time packed into 64 bits so that the packed values order
// chronologically as unsigned integers. From the least significant bit up:
// seconds within the minute as fixed point with 25 fractional bits (31 bits),
// minute (6), hour (5), day of month (5), month 1-12 (4), full year (13).
// Written to files as the packed value, least significant byte first.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {

class TDateTime {
public:
    // 0: every field zero. Also the "no date" result.
    static const TDateTime MIN_DATE;
    // 8191-12-31 23:59:59.
    static const TDateTime MAX_DATE;

    constexpr TDateTime() : mValue(0) {}
    constexpr explicit TDateTime(uint64_t packed) : mValue(packed) {}

    // Packs whole seconds (fraction 0). Fields out of range (year above 8191,
    // month outside 1-12, day outside 1-31, hour above 23, minute above 59,
    // second above 60) give MIN_DATE.
    static TDateTime Make(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                          uint32_t minute, uint32_t second);
    // Calendar seconds since 1970-01-01 00:00:00 UTC, broken down in UTC;
    // MIN_DATE when the date cannot be represented.
    static TDateTime FromCalendarSeconds(int64_t seconds);
    // The current calendar date and time in UTC, whole seconds.
    static TDateTime Now();

    uint64_t GetPacked() const { return mValue; }
    uint32_t GetYear() const { return uint32_t(mValue >> 51); }
    uint32_t GetMonth() const { return uint32_t(mValue >> 47) & 0xFu; }
    uint32_t GetDay() const { return uint32_t(mValue >> 42) & 0x1Fu; }
    uint32_t GetHour() const { return uint32_t(mValue >> 37) & 0x1Fu; }
    uint32_t GetMinute() const { return uint32_t(mValue >> 31) & 0x3Fu; }
    // Whole seconds; the fraction is dropped.
    uint32_t GetSecond() const { return uint32_t(mValue >> 25) & 0x3Fu; }

    bool operator==(const TDateTime& other) const { return mValue == other.mValue; }
    bool operator!=(const TDateTime& other) const { return mValue != other.mValue; }
    bool operator<(const TDateTime& other) const { return mValue < other.mValue; }
    bool operator<=(const TDateTime& other) const { return mValue <= other.mValue; }
    bool operator>(const TDateTime& other) const { return mValue > other.mValue; }
    bool operator>=(const TDateTime& other) const { return mValue >= other.mValue; }

private:
    uint64_t mValue;
};

static_assert(sizeof(TDateTime) == 8, "TDateTime is stored as 8 bytes");

}  // namespace krt
}  // namespace vdl
