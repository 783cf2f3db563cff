/*
 * Helpers for zero-terminated text: bounded copy and append, comparison, search, case change and
 * number parsing. The copying calls check the capacity first and return null without touching the
 * destination when the result would not fit. Case handling covers ASCII letters only and ignores
 * the locale. Apart from StrCaseCompare, the functions expect non-null text.
 */
#include "sal/libc/libc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace vdl {
namespace sal {

int32_t StrLength(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

// A negative count means the whole source with its terminator: "abc" gives 4, which fits a
// capacity of 4 but not 3. An explicit count copies exactly that many characters, with a
// terminator only if the source ends within them.
char* StrCopy(char* destination, int32_t capacity, const char* source, int32_t count) {
    if (count < 0) {
        count = StrLength(source) + 1;
    }
    if (count > capacity) {
        return nullptr;
    }
    std::strncpy(destination, source, static_cast<size_t>(count));
    return destination;
}

char* StrCat(char* destination, int32_t capacity, const char* source, int32_t count) {
    const int32_t sourceLength = StrLength(source);
    const int32_t appended = (count < 0 || count > sourceLength) ? sourceLength : count;
    // The sum is made in 64 bits so that two long texts cannot overflow it; the 1 is for the
    // terminator.
    const int64_t needed = static_cast<int64_t>(StrLength(destination)) + appended + 1;
    if (needed > capacity) {
        return nullptr;
    }
    std::strncat(destination, source, static_cast<size_t>(appended));
    return destination;
}

int StrCompare(const char* a, const char* b, int32_t count) {
    if (count < 0) {
        return std::strcmp(a, b);
    }
    return std::strncmp(a, b, static_cast<size_t>(count));
}

static inline signed char UpperAscii(char c) {
    return static_cast<signed char>((c >= 'a' && c <= 'z') ? c - 0x20 : c);
}

// A result of -1 does not always mean "less": null text and, with count -1, differing lengths give
// it too. Test for 0 when only equality matters.
int StrCaseCompare(const char* a, const char* b, int32_t count) {
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    if (count == -1) {
        const int32_t length = StrLength(a);
        if (length != StrLength(b)) {
            return -1;
        }
        count = length + 1;
    }
    while (*a != 0 && *b != 0 && count != 0) {
        const signed char ca = UpperAscii(*a);
        const signed char cb = UpperAscii(*b);
        if (ca != cb) {
            return ca > cb ? 1 : -1;
        }
        ++a;
        ++b;
        if (count > 0) {
            --count;
        }
    }
    return 0;
}

const char* StrChr(const char* text, int character) { return std::strchr(text, character); }
char* StrChr(char* text, int character) { return std::strchr(text, character); }
const char* StrStr(const char* text, const char* pattern) { return std::strstr(text, pattern); }
char* StrStr(char* text, const char* pattern) { return std::strstr(text, pattern); }

char* StrLowerCase(char* text) {
    for (char* c = text; *c; ++c) {
        if (*c >= 'A' && *c <= 'Z') {
            *c = static_cast<char>(*c + 0x20);
        }
    }
    return text;
}

char* StrUpperCase(char* text) {
    for (char* c = text; *c; ++c) {
        if (*c >= 'a' && *c <= 'z') {
            *c = static_cast<char>(*c - 0x20);
        }
    }
    return text;
}

// The C locale maps only ASCII letters; the argument is taken as a signed byte.
int ToLower(int character) {
    const int value = static_cast<signed char>(character);
    return (value >= 'A' && value <= 'Z') ? value + 0x20 : value;
}

int ToUpper(int character) {
    const int value = static_cast<signed char>(character);
    return (value >= 'a' && value <= 'z') ? value - 0x20 : value;
}

int StrToInt(const char* text) { return std::atoi(text); }

// Takes leading zeros and spaces, an optional minus, digits and an optional fraction; there is no
// exponent or plus sign, and text without digits gives 0. For "-12.5" the integer terms are 10 and
// 2, the fraction adds 5 * 0.1, and the sign makes it -12.5.
float StrToFloat(const char* text) {
    const char* c = text;
    while (*c == '0' || *c == ' ') {
        ++c;
    }
    float sign = 1.0f;
    if (*c == '-') {
        sign = -1.0f;
        ++c;
    }
    while (*c == '0') {
        ++c;
    }
    const char* digits = c;
    while (*c >= '0' && *c <= '9') {
        ++c;
    }
    const int digitCount = static_cast<int>(c - digits);
    float sum = 0.0f;
    for (int i = 0; i < digitCount; ++i) {
        // Each term is an exact 32-bit integer for the nine digits the numeral is
        // defined for; longer integer parts are outside the function's contract.
        int64_t term = digits[i] - '0';
        // Raises the digit to its place value: in "305" the 3 is multiplied by ten twice. A zero
        // digit skips the loop.
        for (int p = 0; p < digitCount - 1 - i && term != 0; ++p) {
            term *= 10;
            if (term > INT32_MAX) {
                term = INT32_MAX;
                break;
            }
        }
        sum += static_cast<float>(static_cast<int32_t>(term));
    }
    if (*c == '.') {
        ++c;
        float scale = 1.0f;
        while (*c >= '0' && *c <= '9') {
            scale /= 10.0f;
            sum += static_cast<float>(*c - '0') * scale;
            ++c;
        }
    }
    return sign * sum;
}

}  // namespace sal
}  // namespace vdl
