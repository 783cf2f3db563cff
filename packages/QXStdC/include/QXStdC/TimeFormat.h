// Strftime and Strptime with a replaceable TimeLocale (null selects the
// default English locale).
#pragma once

#include <cstddef>

struct tm;

namespace QX {
namespace StdC {

// Names and formats for Strftime and Strptime; null pointers read as empty text.
struct TimeLocale {
    const char* mAbbrevWeekday[7];  // Sunday first
    const char* mWeekday[7];
    const char* mAbbrevMonth[12];
    const char* mMonth[12];
    const char* mAmPm[2];
    const char* mDateTimeFormat;  // %c
    const char* mDateFormat;      // %x
    const char* mTimeFormat;      // %X
    const char* mTimeFormatAmPm;  // %r
};

// Returns the characters written (terminator excluded), or 0 when the text
// and its terminator do not fit, or a weekday or month index is out of range.
size_t Strftime(char* buffer, size_t size, const char* format, const tm* t, const TimeLocale* locale = nullptr);
// Returns the position after the parsed text, or null at the first mismatch;
// fields stored before a failure stay stored. %y alone maps 69-99 to 19xx and
// 00-68 to 20xx; %C gives the century, combined with %y when both are read;
// %Y reads up to four digits.
const char* Strptime(const char* text, const char* format, tm* t, const TimeLocale* locale = nullptr);

}  // namespace StdC
}  // namespace QX
