// Conversions between the online layer's text forms of the birthday and
// country ("loginbirthday", "logincountry") and the rows their tables select.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdl {
namespace GR4 {

class CCountries;

struct TBirthdayRows {
    int32_t day = 0;    // day - 1
    int32_t month = 0;  // month - 1
    int32_t year = 0;   // year - 1900 (a year below 1900 stays as written)
};

// "YYYY-MM-DD": the leading integer is the year, the integers after the first
// and second "-" the month and day (0 when missing). Null or "" gives the
// row of 2010-01-01. Numbers too large for 32 bits saturate.
TBirthdayRows BirthdayRowsFromText(const char* text);
// "%04d-%02d-%02d" of the rows' integer parts plus 1900, 1 and 1.
void BirthdayTextFromRows(float yearRow, float monthRow, float dayRow, char* text, size_t capacity);

// The integer part of a setting; values beyond 32 bits (or not a number)
// give the nearest bound (0 for not a number).
int32_t SettingToInt(float value);

}  // namespace GR4
}  // namespace vdl
