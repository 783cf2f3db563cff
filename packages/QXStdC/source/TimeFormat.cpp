#include "QXStdC/TimeFormat.h"

#include <ctime>

#include "QXStdC/String.h"

namespace QX {
namespace StdC {

namespace {
namespace TimeFormatImpl {

const TimeLocale kDefaultLocale = {
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
     "November", "December"},
    {"AM", "PM"},
    "%a %b %d %H:%M:%S %Y",
    "%m/%d/%y",
    "%H:%M:%S",
    "%I:%M:%S %p",
};

// Locale formats may name each other (%c inside %x ...); nesting deeper than
// this fails instead of recursing without end.
constexpr int kMaxNesting = 8;

inline const char* Text(const char* s) { return s != nullptr ? s : ""; }

struct Output {
    char* buffer;
    size_t size;
    size_t pos;
    bool failed;

    void Put(char c) {
        if (pos + 1 < size)
            buffer[pos++] = c;
        else
            failed = true;
    }
    void Put(const char* s) {
        for (; *s != 0 && !failed; ++s)
            Put(*s);
    }
    // Zero- or blank-padded to width; values of 0 or below print as padding only.
    // With the '#' flag the padding is dropped (at least one digit remains).
    void Number(long long value, int width, char pad, bool alternate) {
        char digits[24];
        int n = 0;
        for (unsigned long long v = value > 0 ? static_cast<unsigned long long>(value) : 0; v != 0; v /= 10)
            digits[n++] = static_cast<char>('0' + v % 10);
        if (alternate) {
            if (n == 0)
                Put('0');
        } else {
            for (int i = n; i < width; ++i)
                Put(pad);
        }
        while (n > 0)
            Put(digits[--n]);
    }
};

bool Format(Output& out, const char* format, const tm& t, const TimeLocale& loc, int depth) {
    if (depth > kMaxNesting)
        return false;
    for (const char* f = format; *f != 0 && !out.failed; ++f) {
        if (*f != '%') {
            out.Put(*f);
            continue;
        }
        ++f;
        bool alternate = false;
        if (*f == 'E' || *f == 'O' || *f == '#') {
            alternate = *f == '#';
            ++f;
        }
        const char c = *f;
        if (c == 0)
            break;
        const long long year = static_cast<long long>(t.tm_year) + 1900;
        switch (c) {
            case 'a':
            case 'A':
                if (t.tm_wday < 0 || t.tm_wday > 6)
                    return false;
                out.Put(Text(c == 'a' ? loc.mAbbrevWeekday[t.tm_wday] : loc.mWeekday[t.tm_wday]));
                break;
            case 'b':
            case 'h':
            case 'B':
                if (t.tm_mon < 0 || t.tm_mon > 11)
                    return false;
                out.Put(Text(c == 'B' ? loc.mMonth[t.tm_mon] : loc.mAbbrevMonth[t.tm_mon]));
                break;
            case 'c': if (!Format(out, Text(loc.mDateTimeFormat), t, loc, depth + 1)) return false; break;
            case 'x': if (!Format(out, Text(loc.mDateFormat), t, loc, depth + 1)) return false; break;
            case 'X': if (!Format(out, Text(loc.mTimeFormat), t, loc, depth + 1)) return false; break;
            case 'r': if (!Format(out, Text(loc.mTimeFormatAmPm), t, loc, depth + 1)) return false; break;
            case 'D': Format(out, "%m/%d/%y", t, loc, depth + 1); break;
            case 'R': Format(out, "%H:%M", t, loc, depth + 1); break;
            case 'T': Format(out, "%H:%M:%S", t, loc, depth + 1); break;
            case 'C': out.Number(year / 100, 2, '0', alternate); break;
            case 'd': out.Number(t.tm_mday, 2, '0', alternate); break;
            case 'e': out.Number(t.tm_mday, 2, ' ', alternate); break;
            case 'H': out.Number(t.tm_hour, 2, '0', alternate); break;
            case 'M': out.Number(t.tm_min, 2, '0', alternate); break;
            case 'S': out.Number(t.tm_sec, 2, '0', alternate); break;
            case 'I': {
                const int h = t.tm_hour % 12;
                out.Number(h == 0 ? 12 : h, 2, '0', alternate);
                break;
            }
            case 'j': out.Number(static_cast<long long>(t.tm_yday) + 1, 3, '0', alternate); break;
            case 'm': out.Number(static_cast<long long>(t.tm_mon) + 1, 2, '0', alternate); break;
            case 'n': out.Put('\n'); break;
            case 't': out.Put('\t'); break;
            case 'p': out.Put(Text(loc.mAmPm[t.tm_hour >= 0 && t.tm_hour <= 11 ? 0 : 1])); break;
            case 'U': out.Number((static_cast<long long>(t.tm_yday) - t.tm_wday + 7) / 7, 2, '0', alternate); break;
            case 'W': {
                const int monday = t.tm_wday == 0 ? 6 : t.tm_wday - 1;
                out.Number((static_cast<long long>(t.tm_yday) - monday + 7) / 7, 2, '0', alternate);
                break;
            }
            case 'V': {
                const long long m = t.tm_wday == 0 ? t.tm_yday + 1LL : t.tm_yday + 8LL - t.tm_wday;
                long long week = m / 7 + (m % 7 > 3 ? 1 : 0);
                out.Number(week == 0 ? 53 : week, 2, '0', alternate);
                break;
            }
            case 'u': out.Number(t.tm_wday == 0 ? 7 : t.tm_wday, 1, '0', alternate); break;
            case 'w': out.Number(t.tm_wday, 1, '0', alternate); break;
            case 'y': out.Number(year % 100, 2, '0', alternate); break;
            case 'Y': out.Number(year, 4, '0', alternate); break;
            case 'Z': out.Put("LT"); break;
            default: out.Put(c); break;
        }
    }
    return !out.failed;
}

inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipSpace(const char* s) {
    while (IsSpace(*s))
        ++s;
    return s;
}

// One digit, a second only when the first is below `secondBelow`.
const char* ReadTwo(const char* s, int secondBelow, int& value) {
    if (!IsDigit(*s))
        return nullptr;
    value = *s++ - '0';
    if (value < secondBelow && IsDigit(*s))
        value = value * 10 + (*s++ - '0');
    return s;
}

const char* ReadRanged(const char* s, int secondBelow, int lo, int hi, int& value) {
    s = ReadTwo(s, secondBelow, value);
    return (s != nullptr && value >= lo && value <= hi) ? s : nullptr;
}

// Case-insensitive prefix match; returns the length matched or 0.
size_t MatchName(const char* s, const char* name) {
    name = Text(name);
    const size_t n = Strlen(name);
    return (n != 0 && Strnicmp(s, name, n) == 0) ? n : 0;
}

// Tries the full name before the abbreviation for each index in turn.
const char* ReadName(const char* s, const char* const* full, const char* const* abbrev, int count, int& index) {
    for (int i = 0; i < count; ++i) {
        if (size_t n = MatchName(s, full[i])) {
            index = i;
            return s + n;
        }
        if (size_t n = MatchName(s, abbrev[i])) {
            index = i;
            return s + n;
        }
    }
    return nullptr;
}

struct YearState {
    int century = -1;
    int yearOfCentury = -1;

    void Apply(tm& t) const {
        if (century >= 0)
            t.tm_year = century * 100 + (yearOfCentury >= 0 ? yearOfCentury : 0) - 1900;
        else if (yearOfCentury >= 0)
            t.tm_year = yearOfCentury < 69 ? yearOfCentury + 100 : yearOfCentury;
    }
};

const char* Parse(const char* s, const char* f, tm& t, const TimeLocale& loc, YearState& year, int depth) {
    if (depth > kMaxNesting)
        return nullptr;
    while (*f != 0) {
        if (IsSpace(*f)) {
            s = SkipSpace(s);
            ++f;
            continue;
        }
        if (*f != '%') {
            if (*s != *f)
                return nullptr;
            ++s;
            ++f;
            continue;
        }
        ++f;
        while (*f == 'E' || *f == 'O' || *f == '#')
            ++f;
        const char c = *f;
        if (c == 0)
            return nullptr;
        ++f;
        int v = 0;
        switch (c) {
            case '%':
                if (*s != '%')
                    return nullptr;
                ++s;
                break;
            case 'a':
            case 'A':
                s = ReadName(s, loc.mWeekday, loc.mAbbrevWeekday, 7, v);
                if (s != nullptr)
                    t.tm_wday = v;
                break;
            case 'b':
            case 'B':
            case 'h':
                s = ReadName(s, loc.mMonth, loc.mAbbrevMonth, 12, v);
                if (s != nullptr)
                    t.tm_mon = v;
                break;
            case 'C':
                s = ReadRanged(s, 10, 0, 99, v);
                if (s != nullptr) {
                    year.century = v;
                    year.Apply(t);
                }
                break;
            case 'y':
                s = ReadRanged(s, 10, 0, 99, v);
                if (s != nullptr) {
                    year.yearOfCentury = v;
                    year.Apply(t);
                }
                break;
            case 'Y': {
                if (!IsDigit(*s))
                    return nullptr;
                v = 0;
                for (int n = 0; n < 4 && IsDigit(*s); ++n)
                    v = v * 10 + (*s++ - '0');
                t.tm_year = v - 1900;
                year = YearState();
                break;
            }
            case 'd':
            case 'e':
                s = ReadRanged(s, 4, 1, 31, v);
                if (s != nullptr)
                    t.tm_mday = v;
                break;
            case 'H':
                s = ReadRanged(s, 3, 0, 23, v);
                if (s != nullptr)
                    t.tm_hour = v;
                break;
            case 'I':
                s = ReadRanged(s, 2, 1, 12, v);
                if (s != nullptr)
                    t.tm_hour = v == 12 ? 0 : v;
                break;
            case 'j': {
                if (!IsDigit(*s))
                    return nullptr;
                v = *s++ - '0';
                for (int n = 1; n < 3 && IsDigit(*s) && v * 10 < 366; ++n)
                    v = v * 10 + (*s++ - '0');
                if (v < 1 || v > 366)
                    return nullptr;
                t.tm_yday = v - 1;
                break;
            }
            case 'm':
                s = ReadRanged(s, 2, 1, 12, v);
                if (s != nullptr)
                    t.tm_mon = v - 1;
                break;
            case 'M':
                s = ReadRanged(s, 6, 0, 59, v);
                if (s != nullptr)
                    t.tm_min = v;
                break;
            case 'S':
                s = ReadRanged(s, 7, 0, 61, v);
                if (s != nullptr)
                    t.tm_sec = v;
                break;
            case 'U':
            case 'W':
                s = ReadRanged(s, 6, 0, 53, v);
                break;
            case 'w':
                s = ReadRanged(s, 0, 0, 6, v);
                if (s != nullptr)
                    t.tm_wday = v;
                break;
            case 'n':
            case 't':
                s = SkipSpace(s);
                break;
            case 'p': {
                if (size_t n = MatchName(s, loc.mAmPm[0])) {
                    if (t.tm_hour > 11)
                        return nullptr;
                    s += n;
                } else if (size_t n2 = MatchName(s, loc.mAmPm[1])) {
                    if (t.tm_hour > 11)
                        return nullptr;
                    t.tm_hour += 12;
                    s += n2;
                } else {
                    return nullptr;
                }
                break;
            }
            case 'D':
            case 'x': s = Parse(s, "%m/%d/%y", t, loc, year, depth + 1); break;
            case 'R': s = Parse(s, "%H:%M", t, loc, year, depth + 1); break;
            case 'T':
            case 'X': s = Parse(s, "%H:%M:%S", t, loc, year, depth + 1); break;
            case 'c': s = Parse(s, "%x %X", t, loc, year, depth + 1); break;
            case 'r': s = Parse(s, "%I:%M:%S %p", t, loc, year, depth + 1); break;
            default: return nullptr;
        }
        if (s == nullptr)
            return nullptr;
    }
    return s;
}

}  // namespace TimeFormatImpl
}  // namespace

using namespace TimeFormatImpl;

size_t Strftime(char* buffer, size_t size, const char* format, const tm* t, const TimeLocale* locale) {
    if (size == 0)
        return 0;
    Output out{buffer, size, 0, false};
    if (!Format(out, format, *t, locale != nullptr ? *locale : kDefaultLocale, 0))
        return 0;
    buffer[out.pos] = 0;
    return out.pos;
}

const char* Strptime(const char* text, const char* format, tm* t, const TimeLocale* locale) {
    YearState year;
    return Parse(text, format, *t, locale != nullptr ? *locale : kDefaultLocale, year, 0);
}

}  // namespace StdC
}  // namespace QX
