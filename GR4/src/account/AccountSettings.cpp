/*
 * Turns a birthday text into zero-based table rows, and turns float row settings back into text.
 * Parsing takes the digits at the start and after the first two dashes; the way back reduces each
 * float to an integer before adding the offsets. Neither way consults a calendar: "2010-02-31"
 * gives year row 110, month row 1 and day row 30, which print as the same text.
 */
#include "account/AccountSettings.h"

#include <cmath>
#include <cstring>

#include "sal/libc/libc.h"

namespace vdl {
namespace GR4 {

namespace {

constexpr int32_t kFirstYear = 1900;
constexpr int32_t kEmptyBirthdayYearRow = 2010 - kFirstYear;

// The integer at `text` (optional sign, then digits), saturated to 32 bits;
// 0 without digits.
int32_t LeadingInt(const char* text) {
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Clamping inside the loop keeps value * 10 well within 64 bits however many digits
        // follow. The limit is one above INT32_MAX so that "-2147483648" still negates to
        // INT32_MIN.
        if (value > int64_t(INT32_MAX) + 1) {
            value = int64_t(INT32_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// The part's value less 1 when it is 1 or more.
int32_t RowOfPart(int32_t value) { return value >= 1 ? value - 1 : value; }

}  // namespace

int32_t SettingToInt(float value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // 2^31 is exact as a float, INT32_MAX is not.
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return int32_t(value);
}

TBirthdayRows BirthdayRowsFromText(const char* text) {
    TBirthdayRows rows;
    if (text == nullptr || *text == 0) {
        rows.year = kEmptyBirthdayYearRow;
        return rows;
    }
    rows.year = LeadingInt(text);
    if (rows.year >= kFirstYear) {
        rows.year -= kFirstYear;
    }
    const char* firstDash = std::strchr(text, '-');
    if (firstDash != nullptr) {
        // "00" and "01" both give row 0.
        rows.month = RowOfPart(LeadingInt(firstDash + 1));
        const char* secondDash = std::strchr(firstDash + 1, '-');
        if (secondDash != nullptr) {
            rows.day = RowOfPart(LeadingInt(secondDash + 1));
        }
    }
    return rows;
}

void BirthdayTextFromRows(float yearRow, float monthRow, float dayRow, char* text, size_t capacity) {
    // Summed in 64 bits because a row saturated at INT32_MAX would overflow when the offset is
    // added.
    const int64_t year = int64_t(SettingToInt(yearRow)) + kFirstYear;
    const int64_t month = int64_t(SettingToInt(monthRow)) + 1;
    const int64_t day = int64_t(SettingToInt(dayRow)) + 1;
    sal::SPrintf(text, int32_t(capacity), "%04lld-%02lld-%02lld", static_cast<long long>(year),
                 static_cast<long long>(month), static_cast<long long>(day));
}

}  // namespace GR4
}  // namespace vdl
