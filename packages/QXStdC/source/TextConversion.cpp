#include <QXStdC/TextConversion.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "DecimalDigits.h"
#include "DecimalParse.h"

namespace QX {
namespace StdC {
namespace {

template <class CharT>
bool IsConvSpace(CharT c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Digit value of c, or 99 for a non-digit (units above 255 are never digits).
template <class CharT>
int ConvDigitValue(CharT c) {
    const auto u = static_cast<uint32_t>(static_cast<typename std::make_unsigned<CharT>::type>(c));
    if (u >= '0' && u <= '9') return static_cast<int>(u - '0');
    if (u >= 'a' && u <= 'z') return static_cast<int>(u - 'a' + 10);
    if (u >= 'A' && u <= 'Z') return static_cast<int>(u - 'A' + 10);
    return 99;
}

template <class CharT>
uint64_t StrtoU64CommonT(const CharT* text, CharT** end, int base, bool isUnsigned) {
    const CharT* p = text;
    while (IsConvSpace(*p)) ++p;
    bool negative = false, explicitPlus = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        explicitPlus = true;
        ++p;
    }
    (void)explicitPlus;
    if (base == 1 || base < 0 || base > 36) {
        if (end) *end = const_cast<CharT*>(text);
        return 0;
    }
    if (base == 0) {
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            base = 16;
            p += 2;
        } else if (p[0] == '0') {
            base = 8;
        } else {
            base = 10;
        }
    } else if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
    }
    const uint64_t maxQuot = UINT64_MAX / static_cast<uint64_t>(base);
    const uint64_t maxRem = UINT64_MAX % static_cast<uint64_t>(base);
    uint64_t value = 0;
    bool overflow = false, anyDigit = false;
    for (;; ++p) {
        const int d = ConvDigitValue(*p);
        if (d >= base) break;
        anyDigit = true;
        if (overflow) continue;
        if (value > maxQuot || (value == maxQuot && static_cast<uint64_t>(d) > maxRem)) {
            overflow = true;
            continue;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (!anyDigit) {
        if (end) *end = const_cast<CharT*>(text);
        return 0;
    }
    if (end) *end = const_cast<CharT*>(p);
    const uint64_t limit = uint64_t(1) << 63;
    if (!isUnsigned && !overflow) {
        if ((negative && value > limit) || (!negative && value >= limit)) overflow = true;
    }
    if (overflow) {
        errno = ERANGE;
        if (isUnsigned) return UINT64_MAX;
        return negative ? limit : limit - 1;
    }
    return negative ? (~value + 1) : value;
}

template <class CharT, class U>
CharT* UtoaT(U value, CharT* buffer, int base, bool negative) {
    CharT* p = buffer;
    if (negative) *p++ = '-';
    CharT* first = p;
    do {
        const unsigned d = static_cast<unsigned>(value % static_cast<U>(base));
        *p++ = static_cast<CharT>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= static_cast<U>(base);
    } while (value != 0);
    *p = 0;
    for (CharT* q = p - 1; first < q; ++first, --q) {
        const CharT t = *first;
        *first = *q;
        *q = t;
    }
    return buffer;
}

template <class CharT>
void WidenAscii(const char* from, CharT* to) {
    while ((*to++ = static_cast<CharT>(static_cast<unsigned char>(*from++))) != 0) {
    }
}

template <class CharT>
double StrtodEnglishT(const CharT* text, CharT** end) {
    const CharT* p = text;
    while (IsConvSpace(*p)) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    const CharT* afterSign = p;
    ParseLocal::DecimalAccumulator acc;
    bool anyDigit = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        acc.AddDigit(static_cast<int>(*p - '0'), false);
        anyDigit = true;
    }
    if (*p == '.') {
        ++p;
        for (; *p >= '0' && *p <= '9'; ++p) {
            acc.AddDigit(static_cast<int>(*p - '0'), true);
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        if (end) *end = const_cast<CharT*>(afterSign);
        return 0.0;
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool expNegative = false;
        if (*p == '-' || *p == '+') expNegative = *p++ == '-';
        long e = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (e < 1000000) e = e * 10 + static_cast<long>(*p - '0');
        }
        acc.AddExponent(expNegative ? -e : e);
    }
    if (end) *end = const_cast<CharT*>(p);
    bool range = false;
    const double v = acc.ToDouble(&range);
    return negative ? -v : v;
}

// Appends `s` into buffer[pos..capacity); returns false (cut, terminated) when
// it does not fit together with a terminator.
bool AppendCut(char* buffer, int capacity, int* pos, const char* s, int len) {
    const int room = capacity - 1 - *pos;
    if (len > room) {
        if (room > 0) std::memcpy(buffer + *pos, s, static_cast<size_t>(room));
        *pos += room > 0 ? room : 0;
        buffer[*pos] = 0;
        return false;
    }
    std::memcpy(buffer + *pos, s, static_cast<size_t>(len));
    *pos += len;
    buffer[*pos] = 0;
    return true;
}

// Plain form of a digit string with decimal position: integer part (or "0"),
// then '.' and the fraction up to its last non-zero digit, at most `precision`.
int PlainFromDigits(const char* digits, int count, int decpt, int precision, bool negative, char* out) {
    int n = 0;
    bool anyNonZero = false;
    for (int i = 0; i < count; ++i) anyNonZero |= digits[i] != '0';
    if (negative && anyNonZero) out[n++] = '-';
    if (decpt <= 0) {
        out[n++] = '0';
    } else {
        for (int i = 0; i < decpt; ++i) out[n++] = i < count ? digits[i] : '0';
    }
    int last = -1;  // index in the fraction of the last non-zero digit
    for (int i = 0; i < precision; ++i) {
        const int idx = decpt + i;
        const char c = idx >= 0 && idx < count ? digits[idx] : '0';
        if (c != '0') last = i;
    }
    if (last >= 0) {
        out[n++] = '.';
        for (int i = 0; i <= last; ++i) {
            const int idx = decpt + i;
            out[n++] = idx >= 0 && idx < count ? digits[idx] : '0';
        }
    }
    out[n] = 0;
    return n;
}

char* FtoaEnglish8(double value, char* buffer, int capacity, int precision, bool useExponent) {
    if (capacity < 1 || buffer == nullptr) return nullptr;
    if (precision < 0) precision = 0;
    if (precision > 350) precision = 350;
    if (std::isnan(value) || std::isinf(value)) {
        const char* s = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
        int pos = 0;
        return AppendCut(buffer, capacity, &pos, s, static_cast<int>(std::strlen(s))) ? buffer : nullptr;
    }
    const bool negative = value < 0;
    static constexpr int kScratch = DigitsLocal::kMaxIntegerDigits + 360;
    char digits[kScratch];
    char text[kScratch + 8];
    if (useExponent && value != 0.0) {
        int decpt = 0;
        DigitsLocal::SignificantDigits(value, 20, digits, &decpt);
        int e = decpt - 1;  // floor(log10(|value|))
        if (e >= precision || e < -4) {
            DigitsLocal::SignificantDigits(value, precision + 1, digits, &decpt);
            e = decpt - 1;
            const int len = PlainFromDigits(digits, precision + 1, 1, precision, negative, text);
            char expText[8];
            int ne = 0;
            expText[ne++] = 'e';
            expText[ne++] = e < 0 ? '-' : '+';
            char rev[6];
            int nr = 0;
            unsigned ue = static_cast<unsigned>(e < 0 ? -e : e);
            do {
                rev[nr++] = static_cast<char>('0' + ue % 10);
                ue /= 10;
            } while (ue != 0);
            while (nr > 0) expText[ne++] = rev[--nr];
            int pos = 0;
            if (!AppendCut(buffer, capacity, &pos, text, len)) return nullptr;
            return AppendCut(buffer, capacity, &pos, expText, ne) ? buffer : nullptr;
        }
    }
    int decpt = 0;
    const int count = DigitsLocal::FixedDigits(value, precision, digits, &decpt);
    const int len = PlainFromDigits(digits, count, decpt, precision, negative, text);
    int pos = 0;
    return AppendCut(buffer, capacity, &pos, text, len) ? buffer : nullptr;
}

int ReduceFloatString8(char* text, int length) {
    if (length < 0) length = static_cast<int>(std::strlen(text));
    const int original = length;
    if (length == 0) return 0;
    int point = -1, exp = -1;
    for (int i = 0; i < length; ++i) {
        if (text[i] == '.' && point < 0) point = i;
        if ((text[i] == 'e' || text[i] == 'E') && exp < 0) exp = i;
    }
    if (point >= 0 && (exp < 0 || point < exp)) {
        const int stop = exp >= 0 ? exp : length;
        int firstZero = stop;
        while (firstZero - 1 > point && text[firstZero - 1] == '0') --firstZero;
        if (firstZero == point + 1 && stop == length) firstZero = point;  // bare point at the end
        if (firstZero < stop) {
            std::memmove(text + firstZero, text + stop, static_cast<size_t>(length - stop));
            length -= stop - firstZero;
        }
        if (length == 0) {
            text[0] = '0';
            length = 1;
        }
    }
    bool onlyZeros = true;
    for (int i = 0; i < length; ++i) onlyZeros &= text[i] == '0' || text[i] == '.';
    if (onlyZeros) {
        text[0] = '0';
        length = 1;
    }
    if (length >= 3 && text[0] == '0' && text[1] == '.') {
        std::memmove(text, text + 1, static_cast<size_t>(length - 1));
        --length;
    }
    if (length < original) text[length] = 0;
    return length;
}

template <class CharT>
CharT* StrtokT(CharT* text, const CharT* delimiters, CharT** context) {
    CharT* p = text ? text : *context;
    if (p == nullptr) return nullptr;
    uint32_t mask = 0;
    for (const CharT* d = delimiters; *d; ++d) mask |= uint32_t(1) << (static_cast<uint32_t>(*d) & 31);
    auto isDelimiter = [&](CharT c) {
        if (!(mask & (uint32_t(1) << (static_cast<uint32_t>(c) & 31)))) return false;
        for (const CharT* d = delimiters; *d; ++d) {
            if (*d == c) return true;
        }
        return false;
    };
    while (*p && isDelimiter(*p)) ++p;
    if (*p == 0) {
        *context = nullptr;
        return nullptr;
    }
    CharT* token = p;
    while (*p && !isDelimiter(*p)) ++p;
    if (*p) {
        *p = 0;
        *context = p + 1;
    } else {
        *context = nullptr;
    }
    return token;
}

template <class CharT>
const CharT* Strtok2T(const CharT* position, const CharT* delimiters, size_t* tokenLength, bool first) {
    auto isDelimiter = [&](CharT c) {
        for (const CharT* d = delimiters; *d; ++d) {
            if (*d == c) return true;
        }
        return false;
    };
    const CharT* p = position;
    if (!first) {
        while (*p && !isDelimiter(*p)) ++p;
    }
    while (*p && isDelimiter(*p)) ++p;
    if (*p == 0) {
        *tokenLength = 0;
        return nullptr;
    }
    const CharT* start = p;
    while (*p && !isDelimiter(*p)) ++p;
    *tokenLength = static_cast<size_t>(p - start);
    return start;
}

}  // namespace

uint64_t StrtoU64Common(const char* text, char** end, int base, bool isUnsigned) {
    return StrtoU64CommonT(text, end, base, isUnsigned);
}
uint64_t StrtoU64Common(const char16_t* text, char16_t** end, int base, bool isUnsigned) {
    return StrtoU64CommonT(text, end, base, isUnsigned);
}
uint64_t StrtoU64(const char* t, char** e, int b) { return StrtoU64CommonT(t, e, b, true); }
uint64_t StrtoU64(const char16_t* t, char16_t** e, int b) { return StrtoU64CommonT(t, e, b, true); }
int64_t StrtoI64(const char* t, char** e, int b) { return static_cast<int64_t>(StrtoU64CommonT(t, e, b, false)); }
int64_t StrtoI64(const char16_t* t, char16_t** e, int b) {
    return static_cast<int64_t>(StrtoU64CommonT(t, e, b, false));
}
uint32_t StrtoU32(const char* t, char** e, int b) { return static_cast<uint32_t>(StrtoU64CommonT(t, e, b, true)); }
uint32_t StrtoU32(const char16_t* t, char16_t** e, int b) {
    return static_cast<uint32_t>(StrtoU64CommonT(t, e, b, true));
}
int32_t StrtoI32(const char* t, char** e, int b) { return static_cast<int32_t>(StrtoU64CommonT(t, e, b, false)); }
int32_t StrtoI32(const char16_t* t, char16_t** e, int b) {
    return static_cast<int32_t>(StrtoU64CommonT(t, e, b, false));
}

char* U32toa(uint32_t v, char* b, int base) { return UtoaT(v, b, base, false); }
char16_t* U32toa(uint32_t v, char16_t* b, int base) { return UtoaT(v, b, base, false); }
char* I32toa(int32_t v, char* b, int base) {
    const bool neg = base == 10 && v < 0;
    return UtoaT(neg ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v), b, base, neg);
}
char16_t* I32toa(int32_t v, char16_t* b, int base) {
    const bool neg = base == 10 && v < 0;
    return UtoaT(neg ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v), b, base, neg);
}
char* U64toa(uint64_t v, char* b, int base) { return UtoaT(v, b, base, false); }
char16_t* U64toa(uint64_t v, char16_t* b, int base) { return UtoaT(v, b, base, false); }
char* I64toa(int64_t v, char* b, int base) {
    const bool neg = base == 10 && v < 0;
    return UtoaT(neg ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), b, base, neg);
}
char16_t* I64toa(int64_t v, char16_t* b, int base) {
    const bool neg = base == 10 && v < 0;
    return UtoaT(neg ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), b, base, neg);
}

char* EcvtBuf(double value, int digitCount, int* decimalPos, int* sign, char* buffer) {
    if (std::isnan(value) || std::isinf(value)) {
        std::strcpy(buffer, std::isnan(value) ? "NAN" : "INF");
        *decimalPos = 0;
        return buffer;
    }
    *sign = value < 0 ? 1 : 0;
    if (digitCount < 0) digitCount = 0;
    DigitsLocal::SignificantDigits(value, digitCount, buffer, decimalPos);
    buffer[digitCount] = 0;
    return buffer;
}

char16_t* EcvtBuf(double value, int digitCount, int* decimalPos, int* sign, char16_t* buffer) {
    char local[kMaxCvtDigits + 4];
    if (digitCount > kMaxCvtDigits) digitCount = kMaxCvtDigits;
    EcvtBuf(value, digitCount, decimalPos, sign, local);
    WidenAscii(local, buffer);
    return buffer;
}

char* FcvtBuf(double value, int fractionCount, int* decimalPos, int* sign, char* buffer) {
    if (std::isnan(value) || std::isinf(value)) {
        std::strcpy(buffer, std::isnan(value) ? "NAN" : "INF");
        *decimalPos = 0;
        return buffer;
    }
    *sign = value < 0 ? 1 : 0;
    const int n = DigitsLocal::FixedDigits(value, fractionCount, buffer, decimalPos);
    buffer[n] = 0;
    return buffer;
}

char16_t* FcvtBuf(double value, int fractionCount, int* decimalPos, int* sign, char16_t* buffer) {
    char local[DigitsLocal::kMaxIntegerDigits + kMaxCvtDigits + 4];
    if (fractionCount > kMaxCvtDigits) fractionCount = kMaxCvtDigits;
    FcvtBuf(value, fractionCount, decimalPos, sign, local);
    WidenAscii(local, buffer);
    return buffer;
}

char* FtoaEnglish(double value, char* buffer, int capacity, int precision, bool useExponent) {
    return FtoaEnglish8(value, buffer, capacity, precision, useExponent);
}

char16_t* FtoaEnglish(double value, char16_t* buffer, int capacity, int precision, bool useExponent) {
    if (capacity < 1 || buffer == nullptr) return nullptr;
    char local[DigitsLocal::kMaxIntegerDigits + 400];
    const int localCapacity = capacity < static_cast<int>(sizeof local) ? capacity : static_cast<int>(sizeof local);
    const char* r = FtoaEnglish8(value, local, localCapacity, precision, useExponent);
    WidenAscii(local, buffer);
    return r ? buffer : nullptr;
}

double StrtodEnglish(const char* text, char** end) { return StrtodEnglishT(text, end); }
double StrtodEnglish(const char16_t* text, char16_t** end) { return StrtodEnglishT(text, end); }

int ReduceFloatString(char* text, int length) { return ReduceFloatString8(text, length); }

int ReduceFloatString(char16_t* text, int length) {
    char local[64];
    int n = 0;
    while (n < 63 && (length < 0 || n < length) && text[n] != 0) {
        const char16_t c = text[n];
        local[n++] = c < 128 ? static_cast<char>(c) : '?';
    }
    local[n] = 0;
    const int reduced = ReduceFloatString8(local, n);
    for (int i = 0; i < reduced; ++i) text[i] = static_cast<char16_t>(local[i]);
    if (reduced < n) text[reduced] = 0;
    return reduced;
}

char* Strtok(char* t, const char* d, char** c) { return StrtokT(t, d, c); }
char16_t* Strtok(char16_t* t, const char16_t* d, char16_t** c) { return StrtokT(t, d, c); }
const char* Strtok2(const char* p, const char* d, size_t* l, bool f) { return Strtok2T(p, d, l, f); }
const char16_t* Strtok2(const char16_t* p, const char16_t* d, size_t* l, bool f) { return Strtok2T(p, d, l, f); }

}  // namespace StdC
}  // namespace QX
