#include "TavvySDK/platform/platform.h"

#include <atomic>
#include <cstring>

namespace {

const int32_t kMonthDays[24] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31,
                                31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const char* const kWeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::atomic<TvTimeSourceT> timeSource{nullptr};
std::atomic<void*> timeSourceRef{nullptr};
std::atomic<int32_t> cachedTimezone{-1};
std::atomic<bool> timezoneKnown{false};

bool IsLeapYear(uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint32_t LeapDaysBefore(uint32_t year) {
    uint32_t previous = year - 1;
    return previous / 4 - previous / 100 + previous / 400;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads decimal digits while they follow, saturating at INT32_MAX: the text
// comes from peers.
int32_t ReadNumber(const char*& cursor, int32_t maxDigits = INT32_MAX) {
    int64_t value = 0;
    for (int32_t digits = 0; IsDigit(*cursor) && digits < maxDigits; ++digits, ++cursor) {
        value = value * 10 + (*cursor - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

int32_t MatchName(const char* cursor, const char* const* names, int32_t count) {
    for (int32_t index = 0; index < count; ++index)
        if (std::strncmp(cursor, names[index], 3) == 0)
            return index;
    return -1;
}

void SkipToDigit(const char*& cursor) {
    while (*cursor != 0 && !IsDigit(*cursor))
        ++cursor;
}

}  // namespace

uint32_t tv_timeinsecs() {
    TvTimeSourceT source = timeSource.load();
    if (source != nullptr)
        return source(timeSourceRef.load());
    return static_cast<uint32_t>(time(nullptr));
}

void tv_settimesource(TvTimeSourceT source, void* ref) {
    timeSourceRef.store(ref);
    timeSource.store(source);
}

int32_t tv_timezone() {
    if (timezoneKnown.load())
        return cachedTimezone.load();
    time_t now = time(nullptr);
    struct tm local;
    struct tm utc;
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    local.tm_isdst = -1;
    utc.tm_isdst = -1;
    int32_t offset = static_cast<int32_t>(mktime(&local) - mktime(&utc));
    cachedTimezone.store(offset);
    timezoneKnown.store(true);
    return offset;
}

struct tm* tv_localtime(struct tm* record, uint32_t seconds) {
    time_t value = static_cast<time_t>(seconds);
    localtime_r(&value, record);
    return record;
}

struct tm* tv_secstotime(struct tm* record, uint32_t seconds) {
    uint32_t secondOfDay = seconds % 86400u;
    record->tm_sec = static_cast<int>(secondOfDay % 60);
    record->tm_min = static_cast<int>((secondOfDay / 60) % 60);
    record->tm_hour = static_cast<int>(secondOfDay / 3600);
    uint32_t days = seconds / 86400u;
    uint32_t year = 1970;
    while (days >= (IsLeapYear(year) ? 366u : 365u)) {
        uint32_t jump = days / 366u;
        if (jump < 1)
            jump = 1;
        days -= 365u * jump + (LeapDaysBefore(year + jump) - LeapDaysBefore(year));
        year += jump;
    }
    record->tm_year = static_cast<int>(year - 1900);
    record->tm_yday = static_cast<int>(days);
    const int32_t* months = IsLeapYear(year) ? kMonthDays : kMonthDays + 12;
    int32_t month = 0;
    while (month < 11 && days >= static_cast<uint32_t>(months[month]))
        days -= static_cast<uint32_t>(months[month++]);
    record->tm_mon = month;
    record->tm_mday = static_cast<int>(days + 1);
    record->tm_isdst = 0;
    return record;
}

uint32_t tv_timetosecs(const struct tm* wanted) {
    uint32_t low = 0;
    uint32_t high = 0xFFFFFFFFu;
    while (low <= high) {
        uint32_t middle = high / 2 + low / 2 + ((high & low & 1u) ? 1u : 0u);
        struct tm probe;
        std::memset(&probe, 0, sizeof(probe));
        tv_secstotime(&probe, middle);
        int64_t difference = static_cast<int64_t>(probe.tm_year) - wanted->tm_year;
        if (difference == 0)
            difference = static_cast<int64_t>(probe.tm_mon) - wanted->tm_mon;
        if (difference == 0)
            difference = static_cast<int64_t>(probe.tm_mday) - wanted->tm_mday;
        if (difference == 0)
            difference = static_cast<int64_t>(probe.tm_hour) - wanted->tm_hour;
        if (difference == 0)
            difference = static_cast<int64_t>(probe.tm_min) - wanted->tm_min;
        if (difference == 0)
            difference = static_cast<int64_t>(probe.tm_sec) - wanted->tm_sec;
        if (difference == 0)
            return middle;
        if (difference > 0) {
            if (middle == 0)
                return 0;
            high = middle - 1;
        } else {
            if (middle == 0xFFFFFFFFu)
                return 0;
            low = middle + 1;
        }
    }
    return 0;
}

uint32_t tv_strtotime(const char* text) {
    struct tm fields;
    std::memset(&fields, 0, sizeof(fields));
    fields.tm_sec = fields.tm_min = fields.tm_hour = -1;
    fields.tm_mday = fields.tm_mon = fields.tm_year = -1;
    fields.tm_wday = -1;
    const char* cursor = text;
    while (*cursor != 0 && static_cast<unsigned char>(*cursor) <= 32)
        ++cursor;

    int32_t weekday = MatchName(cursor, kWeekdayNames, 7);
    if (weekday >= 0) {
        fields.tm_wday = weekday;
        while (*cursor != 0 && *cursor != ',' && *cursor != ' ')
            ++cursor;
        while (*cursor == ',' || *cursor == ' ')
            ++cursor;
    }

    int32_t month = IsDigit(*cursor) ? -1 : MatchName(cursor, kMonthNames, 12);
    if (month >= 0) {
        fields.tm_mon = month;
        SkipToDigit(cursor);
        int32_t day = ReadNumber(cursor);
        if (day > 0)
            fields.tm_mday = day;
    } else if (IsDigit(*cursor)) {
        bool letterFollows = false;
        for (int32_t offset = 1; offset <= 3 && cursor[offset - 1] != 0 && cursor[offset] != 0; ++offset)
            if (static_cast<unsigned char>(cursor[offset]) >= 'A')
                letterFollows = true;
        if (letterFollows) {
            fields.tm_mday = ReadNumber(cursor);
            while (*cursor != 0 && static_cast<unsigned char>(*cursor) < 64)
                ++cursor;
            month = MatchName(cursor, kMonthNames, 12);
            if (month >= 0) {
                fields.tm_mon = month;
                while (*cursor != 0 && *cursor != ' ')
                    ++cursor;
            }
        }
    }
    if (fields.tm_mon < 0 && IsDigit(*cursor)) {
        fields.tm_mon = ReadNumber(cursor) - 1;
        if (*cursor != 0)
            ++cursor;
        fields.tm_mday = ReadNumber(cursor);
        if (*cursor != 0)
            ++cursor;
    }

    int32_t year = -1;
    SkipToDigit(cursor);
    if (IsDigit(*cursor) && cursor[1] != ':' && (cursor[1] == 0 || cursor[2] != ':')) {
        year = ReadNumber(cursor);
        if (year < 50)
            year += 2000;
        else if (year < 1000)
            year += 1900;
        SkipToDigit(cursor);
    }
    if (IsDigit(*cursor)) {
        fields.tm_hour = ReadNumber(cursor, 2);
        if (*cursor == ':')
            ++cursor;
    }
    if (IsDigit(*cursor)) {
        fields.tm_min = ReadNumber(cursor, 2);
        if (*cursor == ':')
            ++cursor;
    }
    if (IsDigit(*cursor))
        fields.tm_sec = ReadNumber(cursor, 2);
    if (year < 0) {
        SkipToDigit(cursor);
        int32_t number = ReadNumber(cursor);
        if (number >= 1000)
            year = number;
    }
    fields.tm_year = year > 1900 ? year - 1900 : year;
    return tv_timetosecs(&fields);
}
