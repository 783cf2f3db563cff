/*
 * Formats printf-style text in 8-bit and 16-bit characters through two engines that share one
 * parser and one formatter. The plain engine walks the format once: it writes each literal run,
 * parses a directive with ReadFormat, fetches its argument with SpFetch and hands both to
 * SpFormatOne. The ordered engine takes directives that start with a position digit; it parses and
 * checks the whole format, fetches the arguments in position order, and only then writes. Output
 * goes through SpOutput to a writer callback and its context, where -1 means failure, and SpOutput
 * keeps the running count that becomes the return value. The public functions at the end differ
 * only in the engine, the writer and how they receive their arguments.
 */
#include <QXStdC/Sprintf.h>

#include <QXStdC/Int128.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "DecimalDigits.h"
#include "UTF8Tables.h"

namespace QX {
namespace StdC {
namespace SprintfLocal {
namespace {

// Values of FormatData::mAlignment. Zero fill is an alignment of its own, so a later '-' replaces
// it and a '0' after '-' is ignored.
enum : int {
    kSpAlignLeft = 0,
    kSpAlignRight = 1,
    kSpAlignZeroFill = 2,
};
enum : int {
    kSpSignMinus = 1,
    kSpSignPlus = 2,
    kSpSignBlank = 3,
};
// Values of FormatData::mModifier. For c and s conversions ReadFormat rewrites the modifier to
// kSpModChar or kSpModWide, so later code sees the width of the source text there and not the
// prefix that was typed.
enum : int {
    kSpModNone = 0,
    kSpModChar = 1,  // "hh"; also the 8-bit character/string width
    kSpModShort = 2,
    kSpModLong = 4,
    kSpModLongLong = 5,
    kSpModMax = 6,
    kSpModSize = 7,
    kSpModPtrdiff = 8,
    kSpModLongDouble = 10,
    kSpModWide = 11,
    kSpModInt8 = 12,
    kSpModInt16 = 13,
    kSpModInt32 = 14,
    kSpModInt64 = 15,
    kSpModInt128 = 16,
};

// Marks a precision that was not given, which must stay distinct from an explicit 0: "%.0s" writes
// nothing while "%s" writes the whole string.
constexpr int kSpNoPrecision = 0x7FFFFFFF;
// Upper limit for both width and precision. The conversion buffers are sized from it, so raising
// it means raising kSpConvBufferSize as well.
constexpr int kSpMaxWidth = 1024;
// Holds the longest conversion: sign, 309 integer digits, point, 1024 fraction
// digits (f), or a 1031-unit converted string.
constexpr int kSpConvBufferSize = 1400;
// Counted in output units: bytes when converting to UTF-8, 16-bit units when converting to UTF-16.
// Strings that need no conversion bypass the buffer and are not subject to it.
constexpr int kSpMaxConvertedString = 1031;

// The parsed form of one directive. ReadFormat sets every field, and SpFetch and SpFormatOne rely
// on the defaults it has already resolved for the conversion letter.
struct FormatData {
    int mAlignment;
    int mSign;
    bool mAlternate;
    int mWidth;
    // Minimum digits for integers, digits after the point for e and f, and a limit in source units
    // for strings.
    int mPrecision;
    int mModifier;
    // The conversion letter, '%' for a literal percent sign, or 0 for a directive that could not
    // be parsed. With 0 no value is fetched and the directive's own text is written instead.
    int mConversion;
    int mDecimalPoint;
};

// Cursor over the caller's arguments; null for a parse that fetches nothing.
struct SpArgs {
    // Kept inside a struct because va_list may be an array type, which would decay when passed to
    // a function. Passing SpArgs by pointer or reference lets ReadFormat and SpFetch advance the
    // same cursor.
    va_list mList;
};

// Which member is meaningful follows from the conversion letter and modifier: mWide for 128-bit
// integers, mSigned or mUnsigned for other integers and characters, mDouble for floating values,
// mPointer for strings and 'n'.
union SpValue {
    int64_t mSigned;
    uint64_t mUnsigned;
    double mDouble;
    const void* mPointer;
    unsigned __int128 mWide;
};

// Parsing, fetching and formatting classify letters separately, so a new letter has to be handled
// in ReadFormat, SpFetch and SpFormatOne together.
bool SpIsFloatLetter(int c) {
    return c == 'e' || c == 'E' || c == 'f' || c == 'F' || c == 'g' || c == 'G' || c == 'a' || c == 'A';
}
// 'p' is absent because ReadFormat turns it into 'x' before this test is applied to a stored
// conversion.
bool SpIsIntLetter(int c) {
    return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X' || c == 'b';
}

// Gives the string modifier that matches the engine's own character type, which ReadFormat uses
// when a c or s directive has no 'h' or 'l'.
template <class CharT>
int SpEngineWidth();
template <>
int SpEngineWidth<char>() {
    return kSpModChar;
}
template <>
int SpEngineWidth<char16_t>() {
    return kSpModWide;
}

// Reads a run of decimal digits, saturating well above every accepted value.
template <class CharT>
const CharT* SpReadNumber(const CharT* p, long* value) {
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        // Once v reaches 100000000 further digits are consumed but no longer added, so v stays at
        // or below 999999999 and fits a 32-bit long. The cursor still passes the whole run, which
        // keeps the extent of the directive right.
        if (v < 100000000) v = v * 10 + (*p - '0');
        ++p;
    }
    *value = v;
    return p;
}

// Parses one specification at `p` (a '%'); returns the position after it.
// `args` null: '*' takes 0 (used to find a specification's extent).
template <class CharT>
const CharT* ReadFormat(const CharT* p, FormatData& fd, SpArgs* args) {
    fd.mAlignment = kSpAlignRight;
    fd.mSign = kSpSignMinus;
    fd.mAlternate = false;
    fd.mWidth = 0;
    fd.mPrecision = kSpNoPrecision;
    fd.mModifier = kSpModNone;
    fd.mConversion = 0;
    fd.mDecimalPoint = '.';
    // Skips the '%' without checking it; the caller must pass a pointer to one.
    ++p;
    // Only a '%' directly after the first one takes this shortcut, leaving width 0 and no
    // precision.
    if (*p == '%') {
        fd.mConversion = '%';
        return p + 1;
    }
    // An excessive width or precision only sets this flag. Parsing goes on to the letter, so the
    // returned position covers the whole directive and its full text can be written in place of a
    // value.
    bool invalid = false;
    // Remembers the alignment that '0' displaced, because c and s conversions do not zero-fill and
    // go back to it.
    int replacedAlignment = kSpAlignRight;
    for (;; ++p) {
        if (*p == '-') {
            fd.mAlignment = kSpAlignLeft;
        } else if (*p == '0') {
            if (fd.mAlignment != kSpAlignLeft) {
                replacedAlignment = fd.mAlignment == kSpAlignZeroFill ? replacedAlignment : fd.mAlignment;
                fd.mAlignment = kSpAlignZeroFill;
            }
        } else if (*p == '+') {
            fd.mSign = kSpSignPlus;
        } else if (*p == ' ') {
            // '+' wins over a space in either order.
            if (fd.mSign != kSpSignPlus) fd.mSign = kSpSignBlank;
        } else if (*p == '#') {
            fd.mAlternate = true;
        } else {
            break;
        }
    }
    if (*p == '*') {
        ++p;
        // A width taken from '*' is read here, before the precision and the value, so the caller's
        // arguments must come in that order.
        const long w = args ? va_arg(args->mList, int) : 0;
        long magnitude = w;
        if (w < 0) {
            // A negative '*' width means left alignment with its magnitude: -8 acts like "-8"
            // written in the format.
            fd.mAlignment = kSpAlignLeft;
            magnitude = -w;
        }
        if (magnitude > kSpMaxWidth) invalid = true;
        else fd.mWidth = static_cast<int>(magnitude);
    } else {
        long w;
        p = SpReadNumber(p, &w);
        if (w > kSpMaxWidth) invalid = true;
        else fd.mWidth = static_cast<int>(w);
    }
    // A point with no digits after it gives precision 0, since SpReadNumber returns 0 for an empty
    // run.
    if (*p == fd.mDecimalPoint) {
        ++p;
        if (*p == '*') {
            ++p;
            const int prec = args ? va_arg(args->mList, int) : 0;
            if (prec > kSpMaxWidth) invalid = true;
            else fd.mPrecision = prec < 0 ? 0 : prec;
        } else {
            long prec;
            p = SpReadNumber(p, &prec);
            if (prec > kSpMaxWidth) invalid = true;
            else fd.mPrecision = static_cast<int>(prec);
        }
    }
    // Each lookahead reads a further character only after the previous one matched, so a format
    // that ends within a prefix is not read past its terminator.
    switch (*p) {
        case 'h':
            if (p[1] == 'h') {
                fd.mModifier = kSpModChar;
                p += 2;
            } else {
                fd.mModifier = kSpModShort;
                ++p;
            }
            break;
        case 'l':
            if (p[1] == 'l') {
                fd.mModifier = kSpModLongLong;
                p += 2;
            } else {
                fd.mModifier = kSpModLong;
                ++p;
            }
            break;
        case 'j': fd.mModifier = kSpModMax; ++p; break;
        case 'z': fd.mModifier = kSpModSize; ++p; break;
        case 't': fd.mModifier = kSpModPtrdiff; ++p; break;
        case 'L': fd.mModifier = kSpModLongDouble; ++p; break;
        case 'I':
            if (p[1] == '8') {
                fd.mModifier = kSpModInt8;
                p += 2;
            } else if (p[1] == '1' && p[2] == '6') {
                fd.mModifier = kSpModInt16;
                p += 3;
            } else if (p[1] == '3' && p[2] == '2') {
                fd.mModifier = kSpModInt32;
                p += 3;
            } else if (p[1] == '6' && p[2] == '4') {
                fd.mModifier = kSpModInt64;
                p += 3;
            } else if (p[1] == '1' && p[2] == '2' && p[3] == '8') {
                fd.mModifier = kSpModInt128;
                p += 4;
            } else {
                // An 'I' without a known size ends the directive right after the 'I'. What follows
                // is then treated as ordinary text by the plain engine.
                fd.mConversion = 0;
                fd.mDecimalPoint = '.';
                return p + 1;
            }
            break;
        default: break;
    }
    if (*p == 0) {
        // The format ends inside a directive.
        fd.mConversion = 0;
        fd.mDecimalPoint = '.';
        // The position returned is that of the terminator itself, not one past it, so the plain
        // engine's loop meets the 0 again and stops.
        return p;
    }
    int c = *p++;
    if (SpIsIntLetter(c)) {
        if (fd.mPrecision == kSpNoPrecision) {
            // Precision 1 makes a zero value print as "0". Leaving zero fill in force here is what
            // separates "%05d" from "%05.3d".
            fd.mPrecision = 1;
        } else if (fd.mAlignment == kSpAlignZeroFill) {
            // An explicit precision cancels zero fill for integers: "%05.3d" with 42 gives "042"
            // padded with two spaces, not "00042".
            fd.mAlignment = kSpAlignRight;
        }
    } else if (c == 'e' || c == 'E' || c == 'f' || c == 'F' || c == 'a' || c == 'A') {
        if (fd.mPrecision == kSpNoPrecision) fd.mPrecision = 6;
    } else if (c == 'g' || c == 'G') {
        if (fd.mPrecision == 0) fd.mPrecision = 1;
        else if (fd.mPrecision == kSpNoPrecision) fd.mPrecision = 6;
    } else if (c == 'c' || c == 's' || c == 'C' || c == 'S') {
        if (fd.mAlignment == kSpAlignZeroFill) fd.mAlignment = replacedAlignment;
        // 'h' selects 8-bit text and 'l' selects 16-bit text in both engines. Without either,
        // lowercase letters mean the engine's own width and uppercase letters the other one, so
        // "%S" in the 8-bit engine reads a char16_t string.
        if (fd.mModifier == kSpModShort) {
            fd.mModifier = kSpModChar;
        } else if (fd.mModifier == kSpModLong) {
            fd.mModifier = kSpModWide;
        } else {
            const int own = SpEngineWidth<CharT>();
            const bool lower = c == 'c' || c == 's';
            fd.mModifier = lower ? own : (own == kSpModChar ? kSpModWide : kSpModChar);
        }
    } else if (c == 'p') {
        // From here on a pointer is a 64-bit lowercase hexadecimal integer: SpFetch reads 64 bits
        // and SpWriteInteger prints them. A null pointer comes out as "0", and the "0x" prefix
        // appears only with '#'.
        c = 'x';
        fd.mModifier = kSpModInt64;  // pointers are 64-bit here
        fd.mPrecision = 1;
        if (fd.mAlignment == kSpAlignZeroFill) fd.mAlignment = kSpAlignRight;
    }
    // The invalid flag takes effect only after the letter has been consumed, so the returned
    // position is the same as for a valid directive.
    fd.mConversion = invalid ? 0 : c;
    fd.mDecimalPoint = '.';
    return p;
}

// Fetches the argument of a parsed specification in the plain engines.
bool SpFetch(const FormatData& fd, SpArgs& args, SpValue& v) {
    const int c = fd.mConversion;
    const int m = fd.mModifier;
    if (c == 'd' || c == 'i') {
        switch (m) {
            case kSpModChar:
            // Types narrower than int are promoted when passed through "...", so an int is read
            // and then cut down. With "%hhd" an argument of 300 prints as 44, which is 300 - 256.
            case kSpModInt8: v.mSigned = static_cast<int8_t>(va_arg(args.mList, int)); break;
            case kSpModShort:
            case kSpModInt16: v.mSigned = static_cast<int16_t>(va_arg(args.mList, int)); break;
            case kSpModLong:
            case kSpModLongLong:
            case kSpModMax:
            case kSpModSize:
            case kSpModPtrdiff:
            case kSpModInt64: v.mSigned = va_arg(args.mList, long long); break;
            case kSpModInt128: {
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wnon-pod-varargs"
#endif
                // Trivially copyable: passed like any 16-byte aggregate.
                const int128_t x = va_arg(args.mList, int128_t);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
                // Rebuilds the value from its two 64-bit halves, part 1 being the upper one. The
                // sign stays in bit 127, where SpFormatOne looks for it.
                v.mWide = (static_cast<unsigned __int128>(x.GetPartUint64(1)) << 64) | x.GetPartUint64(0);
                break;
            }
            default: v.mSigned = va_arg(args.mList, int); break;
        }
        return true;
    }
    if (SpIsIntLetter(c)) {
        switch (m) {
            case kSpModChar:
            // The cast drops sign-extended bits: a char of -1 arrives as 0xFFFFFFFF and "%hhx"
            // prints "ff".
            case kSpModInt8: v.mUnsigned = static_cast<uint8_t>(va_arg(args.mList, unsigned)); break;
            case kSpModShort:
            case kSpModInt16: v.mUnsigned = static_cast<uint16_t>(va_arg(args.mList, unsigned)); break;
            case kSpModLong:
            case kSpModLongLong:
            case kSpModMax:
            case kSpModSize:
            case kSpModPtrdiff:
            case kSpModInt64: v.mUnsigned = va_arg(args.mList, unsigned long long); break;
            case kSpModInt128: {
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wnon-pod-varargs"
#endif
                // Trivially copyable: passed like any 16-byte aggregate.
                const uint128_t x = va_arg(args.mList, uint128_t);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
                v.mWide = (static_cast<unsigned __int128>(x.GetPartUint64(1)) << 64) | x.GetPartUint64(0);
                break;
            }
            default: v.mUnsigned = va_arg(args.mList, unsigned); break;
        }
        return true;
    }
    if (SpIsFloatLetter(c)) {
        // A float argument is promoted to double by the variadic call, so one case serves both.
        v.mDouble = va_arg(args.mList, double);
        return true;
    }
    if (c == 'c' || c == 'C') {
        v.mSigned = va_arg(args.mList, int);
        return true;
    }
    if (c == 's' || c == 'S' || c == 'n') {
        v.mPointer = va_arg(args.mList, const void*);
        return true;
    }
    // Nothing was consumed: the directive is '%' or has a letter without an argument, and v keeps
    // what the caller put there.
    return false;
}

// Integer text, written backwards ending at `end` (which receives the terminator).
template <class CharT, class U>
CharT* SpWriteInteger(const FormatData& fd, U magnitude, bool negative, CharT* end) {
    // Writing backwards avoids counting digits first. The longest result has 1024 digits plus a
    // two-character prefix or a sign, which fits below `end` in the buffer of SpFormatOne.
    CharT* p = end;
    *p = 0;
    const int c = fd.mConversion;
    const unsigned base = (c == 'o') ? 8u : (c == 'x' || c == 'X') ? 16u : (c == 'b') ? 2u : 10u;
    const char* digitChars = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // A zero value with precision 0 yields no digits at all. The do loop otherwise runs at least
    // once, so zero produces one digit.
    if (!(magnitude == 0 && fd.mPrecision == 0 && !fd.mAlternate)) {
        do {
            *--p = static_cast<CharT>(digitChars[static_cast<unsigned>(magnitude % base)]);
            magnitude /= base;
        } while (magnitude != 0);
    }
    while (end - p < fd.mPrecision) *--p = '0';
    // '#' for octal guarantees one leading zero without doubling it: 8 becomes "010", while 0
    // stays "0".
    if (c == 'o' && fd.mAlternate && (p == end || *p != '0')) *--p = '0';
    int prefixLen = 0;
    CharT prefixLetter = 0;
    if (fd.mAlternate && (c == 'x' || c == 'X' || c == 'b')) {
        prefixLen = 2;
        prefixLetter = static_cast<CharT>(c);
    }
    CharT signChar = 0;
    if (c == 'd' || c == 'i') {
        if (negative) signChar = '-';
        else if (fd.mSign == kSpSignPlus) signChar = '+';
        else if (fd.mSign == kSpSignBlank) signChar = ' ';
    }
    // Zero fill is done here because the zeros belong between the sign or prefix and the digits.
    // "%08d" with -42 fills to seven digits and then adds '-', giving "-0000042"; "%#08x" with 255
    // gives "0x0000ff". SpFormatOne then finds no padding left to add.
    if (fd.mAlignment == kSpAlignZeroFill) {
        const int fixed = prefixLen + (signChar ? 1 : 0);
        while ((end - p) + fixed < fd.mWidth) *--p = '0';
    }
    // The letter goes in before the '0' because the text grows towards the front.
    if (prefixLen) {
        *--p = prefixLetter;
        *--p = '0';
    }
    // The sign comes last so that it stands before the zeros and the precision digits.
    if (signChar) *--p = signChar;
    return p;
}

// Floating text, written forwards into `out`; returns its length.
template <class CharT>
int SpWriteDouble(const FormatData& fd, double value, CharT* out) {
    int c = fd.mConversion;
    const bool upper = c == 'E' || c == 'F' || c == 'G' || c == 'A';
    int n = 0;
    // The single way characters reach `out`, so n is both the write position and the length. No
    // terminator is stored.
    auto put = [&](char ch) { out[n++] = static_cast<CharT>(ch); };
    if (std::isnan(value) || std::isinf(value)) {
        // signbit is used here because a NaN compares false with 0, so the test `value < 0` could
        // not find its sign.
        if (std::signbit(value)) put('-');
        const char* t = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        while (*t) put(*t++);
        return n;
    }
    if (value < 0) put('-');
    else if (fd.mSign == kSpSignPlus) put('+');
    else if (fd.mSign == kSpSignBlank) put(' ');

    static_assert(kSpConvBufferSize >= DigitsLocal::kMaxIntegerDigits + kSpMaxWidth + 8, "buffer");
    char digits[DigitsLocal::kMaxIntegerDigits + kSpMaxWidth + 8];
    const int precision = fd.mPrecision;
    // Set when the g form was chosen without '#'; both layouts below then drop trailing zeros and
    // a bare point.
    bool stripZeros = false;
    char expLetter = upper ? 'E' : 'e';
    if (c == 'g' || c == 'G' || c == 'a' || c == 'A') {
        int decpt = 0;
        DigitsLocal::SignificantDigits(value, precision + 1, digits, &decpt);
        // Zero has decpt 0, so X = -1: it always takes the f form.
        const int x = decpt - 1;
        stripZeros = !fd.mAlternate;
        expLetter = c == 'g' ? 'e' : 'E';
        c = (x >= -4 && x < precision) ? 'f' : 'e';
    }
    const int fracStart = n;
    int pointAt = -1;
    if (c == 'e' || c == 'E') {
        int decpt = 0;
        // One digit before the point plus `precision` after it. For 12345 with precision 2 the
        // digits are "123" and decpt is 5, which is written as "1.23e+04".
        DigitsLocal::SignificantDigits(value, precision + 1, digits, &decpt);
        put(digits[0]);
        if (precision > 0 || fd.mAlternate) {
            pointAt = n;
            put('.');
        }
        for (int i = 1; i <= precision; ++i) put(digits[i]);
        // Stops at the point, so zeros of the integer part are kept: "2.500" becomes "2.5" and
        // "3.000" becomes "3". This has to happen before the exponent is appended.
        if (stripZeros && pointAt >= 0) {
            while (n > pointAt + 1 && out[n - 1] == '0') --n;
            if (n == pointAt + 1) --n;
        }
        // decpt counts the digits before the point, so the exponent is one less. Zero is treated
        // apart, since its decpt of 0 would print as e-01.
        int e = value == 0.0 ? 0 : decpt - 1;
        put(expLetter);
        put(e < 0 ? '-' : '+');
        if (e < 0) e = -e;
        // The exponent has at least two digits and takes a third only from 100 upwards: e+05,
        // e-12, e+308.
        if (e >= 100) put(static_cast<char>('0' + e / 100));
        put(static_cast<char>('0' + (e / 10) % 10));
        put(static_cast<char>('0' + e % 10));
        return n;
    }
    int decpt = 0;
    // `digits` holds the integer and fraction digits in one run, and decpt says where the point
    // goes. Digits "1250" with decpt 2 and count 4 are written as "12.50".
    const int count = DigitsLocal::FixedDigits(value, precision, digits, &decpt);
    if (decpt <= 0) {
        put('0');
    } else {
        for (int i = 0; i < decpt; ++i) put(digits[i]);
    }
    (void)fracStart;
    if (precision > 0 || fd.mAlternate) {
        pointAt = n;
        put('.');
        for (int i = decpt; i < count; ++i) put(digits[i]);
    }
    if (stripZeros && pointAt >= 0) {
        while (n > pointAt + 1 && out[n - 1] == '0') --n;
        if (n == pointAt + 1) --n;
    }
    return n;
}

// UTF-16 to UTF-8 (a surrogate pair becomes one 4-byte character), at most
// kSpMaxConvertedString bytes, cut at a whole character. Returns the length.
int SpWideToUtf8(const char16_t* s, size_t units, char* out) {
    int n = 0;
    for (size_t i = 0; i < units; ++i) {
        uint32_t cp = s[i];
        int len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
        // The bound on i + 1 is tested before the next unit is read, so a high surrogate at the
        // end of the text does not cause a read past it.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Joins the ten low bits of each half: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
            len = 4;
        }
        // Tested before any byte is stored, so the output does not end with part of a character.
        if (n + len > kSpMaxConvertedString) break;
        // Skips the low surrogate, which has just been used; the loop's own ++i passes the high
        // one.
        if (len == 4) ++i;
        switch (len) {
            case 1: out[n++] = static_cast<char>(cp); break;
            case 2:
                out[n++] = static_cast<char>(0xC0 | (cp >> 6));
                out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
                break;
            case 3:
                out[n++] = static_cast<char>(0xE0 | (cp >> 12));
                out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
                break;
            default:
                out[n++] = static_cast<char>(0xF0 | (cp >> 18));
                out[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
                break;
        }
    }
    return n;
}

// UTF-8 to UTF-16 (4-byte characters become surrogate pairs), at most
// kSpMaxConvertedString units. Returns the length, or -1 for an invalid lead or
// continuation byte or a sequence cut off by `bytes`. An overlong or
// out-of-range value ends the text.
int SpUtf8ToWide(const unsigned char* s, size_t bytes, char16_t* out) {
    int n = 0;
    size_t i = 0;
    while (i < bytes) {
        const unsigned lead = s[i];
        // The lead bytes the converting Strlcpy accepts: 0xC0, 0xC1 and
        // 0xF5 and above cannot start a sequence.
        const int len = utf8lengthTable[lead];
        if (len == 0) return -1;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
        // 0x07 for four.
        uint32_t cp = len == 1 ? lead : lead & (0x7Fu >> len);
        // Checked before the continuation bytes are read, so the inner loop stays inside `bytes`.
        if (i + static_cast<size_t>(len) > bytes) return -1;
        for (int k = 1; k < len; ++k) {
            const unsigned b = s[i + static_cast<size_t>(k)];
            if (!UTF8IsContinuation(static_cast<uint8_t>(b))) return -1;
            cp = (cp << 6) | (b & 0x3F);
        }
        // The range can be judged only after all payload bits are joined. The text converted up to
        // this point is kept, unlike the -1 cases, where the caller discards it.
        if (len > 1 && (cp < utf8MinimumValueTable[len] || cp >= utf8MaximumValueTable[len])) break;
        const int units = cp >= 0x10000 ? 2 : 1;
        if (n + units > kSpMaxConvertedString) break;
        if (units == 2) {
            // Subtracting 0x10000 leaves 20 bits, ten for each half: 0x1F600 gives 0xF600, which
            // splits into 0xD83D and 0xDE00.
            out[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(cp);
        }
        i += static_cast<size_t>(len);
    }
    return n;
}

// Counts units up to the terminator or the precision, whichever comes first. The limit is tested
// before the unit is read, so an array without a terminator works as long as the precision does
// not exceed its size.
template <class CharT>
size_t SpBoundedLength(const CharT* s, int precision) {
    size_t n = 0;
    const size_t limit = precision == kSpNoPrecision ? SIZE_MAX : static_cast<size_t>(precision);
    while (n < limit && s[n] != 0) ++n;
    return n;
}

// Maps the character type to its callback type, so the templates below can be written once for
// both widths.
template <class CharT>
struct SpWriterType;
template <>
struct SpWriterType<char> {
    using Type = WriteFunction8;
};
template <>
struct SpWriterType<char16_t> {
    using Type = WriteFunction16;
};

// The single path from the engines to the writer callback. Its count covers every unit offered to
// a writer that did not fail, including units the writer chose to drop.
template <class CharT>
struct SpOutput {
    typename SpWriterType<CharT>::Type mWriter;
    void* mContext;
    // 64 bits wide so that it can pass INT_MAX; SpFinish then detects that.
    int64_t mCount;

    bool Write(const CharT* data, size_t count) {
        if (count == 0) return true;
        // Only -1 counts as failure; any other result is ignored. A string writer that has run out
        // of room can therefore store less, and the return value still reports the full length.
        if (mWriter(data, static_cast<unsigned long>(count), mContext) == -1) return false;
        mCount += static_cast<int64_t>(count);
        return true;
    }
    // Writes padding in pieces of up to 32 units: a count of 70 becomes 32, 32 and 6. A count of 0
    // or less writes nothing.
    bool Fill(CharT unit, int count) {
        CharT run[32];
        for (CharT& u : run) u = unit;
        while (count > 0) {
            const int k = count < 32 ? count : 32;
            if (!Write(run, static_cast<size_t>(k))) return false;
            count -= k;
        }
        return true;
    }
};

// Formats one parsed specification with its fetched value. `specStart` and
// `specEnd` delimit the directive's own text, written for conversions that
// are not handled. Returns false when the writer failed.
template <class CharT>
bool SpFormatOne(const FormatData& fd, const SpValue& v, SpOutput<CharT>& out, const CharT* specStart,
                 const CharT* specEnd) {
    CharT buffer[kSpConvBufferSize];
    const CharT* text = nullptr;
    size_t length = 0;
    const int c = fd.mConversion;
    // Declared at function scope because `text` may point to it until the final write.
    CharT unit;
    if (c == '%') {
        unit = '%';
        text = &unit;
        length = 1;
    } else if (SpIsIntLetter(c)) {
        // The last element, reserved for the terminator that SpWriteInteger stores; the length
        // below does not include it.
        CharT* end = buffer + kSpConvBufferSize - 1;
        if (fd.mModifier == kSpModInt128) {
            unsigned __int128 magnitude = v.mWide;
            bool negative = false;
            if ((c == 'd' || c == 'i') && (magnitude >> 127)) {
                negative = true;
                // Two's complement negation on the unsigned type, which also handles the lowest
                // value: its magnitude 2^127 does not fit the signed type but fits here.
                magnitude = ~magnitude + 1;
            }
            text = SpWriteInteger(fd, magnitude, negative, end);
        } else {
            uint64_t magnitude = v.mUnsigned;
            bool negative = false;
            if ((c == 'd' || c == 'i') && v.mSigned < 0) {
                negative = true;
                // Unsigned subtraction gives the magnitude without signed overflow, so the lowest
                // 64-bit value becomes 9223372036854775808.
                magnitude = uint64_t(0) - v.mUnsigned;
            }
            text = SpWriteInteger(fd, magnitude, negative, end);
        }
        length = static_cast<size_t>(end - text);
    } else if (SpIsFloatLetter(c)) {
        length = static_cast<size_t>(SpWriteDouble(fd, v.mDouble, buffer));
        text = buffer;
    } else if (c == 'c' || c == 'C') {
        if (sizeof(CharT) == 2 && fd.mModifier == kSpModWide) {
            unit = static_cast<CharT>(static_cast<uint16_t>(v.mSigned));
        } else {
            unit = static_cast<CharT>(static_cast<uint8_t>(v.mSigned));
        }
        text = &unit;
        length = 1;
    } else if (c == 's' || c == 'S') {
        const bool wideSource = fd.mModifier == kSpModWide;
        if (v.mPointer == nullptr) {
            static const char kNull[] = "(null)";
            // The precision also cuts the substitute text: "%.3s" with a null pointer writes
            // "(nu".
            const size_t n = SpBoundedLength(kNull, fd.mPrecision);
            for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<CharT>(kNull[i]);
            text = buffer;
            length = n;
        } else if (wideSource == (sizeof(CharT) == 2)) {
            // Text already in the output width is written straight from the caller's memory, so
            // its length is not bound by the buffer.
            text = static_cast<const CharT*>(v.mPointer);
            length = SpBoundedLength(text, fd.mPrecision);
        } else if (sizeof(CharT) == 1) {
            const auto* s = static_cast<const char16_t*>(v.mPointer);
            // The precision counts source units, not output bytes: three char16_t units can yield
            // up to nine bytes.
            length = static_cast<size_t>(
                SpWideToUtf8(s, SpBoundedLength(s, fd.mPrecision), reinterpret_cast<char*>(buffer)));
            text = buffer;
        } else {
            const auto* s = static_cast<const char*>(v.mPointer);
            const int n = SpUtf8ToWide(reinterpret_cast<const unsigned char*>(s), SpBoundedLength(s, fd.mPrecision),
                                       reinterpret_cast<char16_t*>(buffer));
            // Input that is not valid UTF-8 writes the directive's own text instead of a partial
            // string. Width and alignment do not apply to it.
            if (n < 0) return out.Write(specStart, static_cast<size_t>(specEnd - specStart));
            text = buffer;
            length = static_cast<size_t>(n);
        }
    } else if (c == 'n') {
        // Stores the number of units produced so far and writes nothing. The modifier selects the
        // size of the object written, so it must match the type the caller points to. A null
        // pointer is skipped.
        void* p = const_cast<void*>(v.mPointer);
        if (p != nullptr) {
            const int64_t count = out.mCount;
            switch (fd.mModifier) {
                case kSpModChar:
                case kSpModInt8: *static_cast<signed char*>(p) = static_cast<signed char>(count); break;
                case kSpModShort:
                case kSpModInt16: *static_cast<short*>(p) = static_cast<short>(count); break;
                case kSpModLong:
                case kSpModLongLong:
                case kSpModMax:
                case kSpModSize:
                case kSpModPtrdiff:
                case kSpModInt64: *static_cast<long long*>(p) = count; break;
                default: *static_cast<int*>(p) = static_cast<int>(count); break;
            }
        }
        return true;
    } else {
        return out.Write(specStart, static_cast<size_t>(specEnd - specStart));
    }
    // The length is clamped before the cast, so a huge string gives a negative pad and not a
    // wrapped one.
    const int pad = fd.mWidth - static_cast<int>(length < static_cast<size_t>(INT_MAX) ? length : INT_MAX);
    if (pad <= 0) return out.Write(text, length);
    if (fd.mAlignment == kSpAlignLeft) return out.Write(text, length) && out.Fill(' ', pad);
    // Mostly for floating values, since integers were already filled in SpWriteInteger. The zeros
    // go after a sign: "%08.2f" with -3.5 has the five characters "-3.50" and becomes "-0003.50".
    if (fd.mAlignment == kSpAlignZeroFill) {
        if (length > 0 && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) {
            return out.Write(text, 1) && out.Fill('0', pad) && out.Write(text + 1, length - 1);
        }
        return out.Fill('0', pad) && out.Write(text, length);
    }
    return out.Fill(' ', pad) && out.Write(text, length);
}

// A total above INT_MAX cannot be returned as an int and becomes -1, even though the text has
// already been passed to the writer.
template <class CharT>
int SpFinish(const SpOutput<CharT>& out) {
    return out.mCount > INT_MAX ? -1 : static_cast<int>(out.mCount);
}

// Works in one pass, so a writer failure ends the call with the earlier text already delivered.
template <class CharT>
int SpVprintfCore(typename SpWriterType<CharT>::Type writer, void* context, const CharT* format, va_list list) {
    SpOutput<CharT> out{writer, context, 0};
    SpArgs args;
    // Works on a copy, so the caller's list is not advanced. Each exit from the loop is a break,
    // which makes sure va_end below is reached.
    va_copy(args.mList, list);
    const CharT* p = format;
    int result = 0;
    for (;;) {
        const CharT* run = p;
        while (*p != 0 && *p != '%') ++p;
        if (!out.Write(run, static_cast<size_t>(p - run))) {
            result = -1;
            break;
        }
        if (*p == 0) {
            result = SpFinish(out);
            break;
        }
        FormatData fd;
        const CharT* specStart = p;
        p = ReadFormat(p, fd, &args);
        SpValue v;
        // Gives the union a defined value for directives that fetch nothing.
        v.mWide = 0;
        // The result can be ignored: SpFormatOne looks at the conversion again and either needs no
        // value or writes the directive's text.
        SpFetch(fd, args, v);
        if (!SpFormatOne(fd, v, out, specStart, p)) {
            result = -1;
            break;
        }
    }
    va_end(args.mList);
    return result;
}

// ---- ordered engine ----

constexpr int kSpMaxSegments = 19;
// Positions are a single digit, used either as 1 to 9 or as 0 to 8.
constexpr int kSpMaxOrderedSpecs = 9;
constexpr int kSpMaxOrderedSpecText = 15;

// One directive of the ordered engine. It is kept until the whole format has been checked and the
// arguments have been read, because its place in the text and its place in the argument list can
// differ.
template <class CharT>
struct SpOrderedSpec {
    // The directive without its position and separator, so that ReadFormat can parse it again:
    // "%2:08x" is stored as "%08x".
    CharT mText[kSpMaxOrderedSpecText + 1];
    int mPosition;
    FormatData mFormat;
    SpValue mValue;
};

// One piece of output in format order, either a range of the format string or an index into the
// directives.
struct SpSegment {
    size_t mStart;  // literal text: offset into the format; spec: unused
    size_t mLength;
    int mSpec;  // -1 for literal text
};

// Runs in three stages: split the format into segments, read the arguments in position order, then
// write. The writer is not called until the first two succeed, so a rejected format returns -1
// without output.
template <class CharT>
int SpOVprintfCore(typename SpWriterType<CharT>::Type writer, void* context, const CharT* format, va_list list) {
    SpOrderedSpec<CharT> specs[kSpMaxOrderedSpecs];
    SpSegment segments[kSpMaxSegments];
    int specCount = 0, segmentCount = 0;
    const CharT* p = format;
    const CharT* literal = p;
    // Ends the pending literal run at `end`. An empty run takes no segment; false means the
    // segment table is full.
    auto closeLiteral = [&](const CharT* end) {
        if (end == literal) return true;
        if (segmentCount == kSpMaxSegments) return false;
        segments[segmentCount++] = SpSegment{static_cast<size_t>(literal - format), static_cast<size_t>(end - literal), -1};
        return true;
    };
    while (*p != 0) {
        if (*p != '%') {
            ++p;
            continue;
        }
        // Keeps "%%" inside the literal run as two characters; the output stage reduces it to one.
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        if (!closeLiteral(p)) return -1;
        // Requires one digit and then one more character as the separator, so p + 3 below is still
        // within the string or at its terminator.
        if (p[1] < '0' || p[1] > '9' || p[2] == 0) return -1;
        if (specCount == kSpMaxOrderedSpecs || segmentCount == kSpMaxSegments) return -1;
        SpOrderedSpec<CharT>& spec = specs[specCount];
        spec.mPosition = p[1] - '0';
        // The stored text is "%" and what follows the separator, up to the letter.
        CharT probe[kSpMaxOrderedSpecText + 2];
        probe[0] = '%';
        int k = 1;
        // Copies beyond the directive because its end is not known yet; ReadFormat finds it. Up to
        // 15 characters follow the '%', so a directive that uses all of them is seen to be too
        // long for mText.
        for (const CharT* q = p + 3; k <= kSpMaxOrderedSpecText && *q != 0; ++q) probe[k++] = *q;
        probe[k] = 0;
        FormatData fd;
        // Parsed without arguments just to measure it. Values for '*' cannot be read yet, since
        // earlier positions may appear later in the text.
        const CharT* end = ReadFormat(static_cast<const CharT*>(probe), fd, nullptr);
        const int used = static_cast<int>(end - probe);
        if (used > kSpMaxOrderedSpecText) return -1;  // too long to store
        std::memcpy(spec.mText, probe, sizeof(CharT) * static_cast<size_t>(used));
        spec.mText[used] = 0;
        segments[segmentCount++] = SpSegment{0, 0, specCount};
        ++specCount;
        // Passes '%', the digit and the separator, then the stored characters except their '%'.
        // For "%2:08x" the stored "%08x" has 4 characters, so p moves 3 + 3 = 6.
        p += 3 + (used - 1);
        literal = p;
    }
    if (!closeLiteral(p)) return -1;

    // Positions must be exactly 1..N, or 0..N-1 when any is 0.
    int base = 1;
    for (int i = 0; i < specCount; ++i) {
        if (specs[i].mPosition == 0) base = 0;
    }
    int byPosition[kSpMaxOrderedSpecs];
    for (int& b : byPosition) b = -1;
    for (int i = 0; i < specCount; ++i) {
        const int index = specs[i].mPosition - base;
        // Rejects gaps and duplicates: positions 1 and 3 in a two-directive format give index 2,
        // which is out of range. When the loop finishes, each index has exactly one directive, so
        // every entry read below is set.
        if (index < 0 || index >= specCount || byPosition[index] != -1) return -1;
        byPosition[index] = i;
    }

    SpArgs args;
    va_copy(args.mList, list);
    int result = 0;
    // Variable arguments can only be read forwards and with known types, so they are taken by
    // position, whatever the order in the text. Any '*' values of a directive come directly before
    // its own value.
    for (int pos = 0; pos < specCount && result == 0; ++pos) {
        SpOrderedSpec<CharT>& spec = specs[byPosition[pos]];
        const CharT* end = ReadFormat(static_cast<const CharT*>(spec.mText), spec.mFormat, &args);
        const int c = spec.mFormat.mConversion;
        const bool takesArgument = SpIsIntLetter(c) || SpIsFloatLetter(c) || c == 'c' || c == 'C' || c == 's' ||
                                   c == 'S' || c == 'n';
        // The parse must consume the whole stored text and end in a letter that takes an argument.
        // This also catches directives cut off by the end of the format, whose conversion is 0.
        if (*end != 0 || !takesArgument || spec.mFormat.mModifier == kSpModInt128) {
            result = -1;
            break;
        }
        spec.mValue.mWide = 0;
        if (SpIsIntLetter(c) && spec.mFormat.mModifier == kSpModLongDouble) {
            // "L" on an integer takes a 64-bit argument; the value prints as 32 bits.
            const long long x = va_arg(args.mList, long long);
            if (c == 'd' || c == 'i') spec.mValue.mSigned = static_cast<int32_t>(x);
            else spec.mValue.mUnsigned = static_cast<uint32_t>(x);
        } else {
            SpFetch(spec.mFormat, args, spec.mValue);
        }
    }
    va_end(args.mList);
    if (result != 0) return result;

    SpOutput<CharT> out{writer, context, 0};
    for (int s = 0; s < segmentCount; ++s) {
        const SpSegment& seg = segments[s];
        if (seg.mSpec < 0) {
            // Literal text; each "%%" stands for one "%".
            const CharT* q = format + seg.mStart;
            const CharT* end = q + seg.mLength;
            // For "a%%b" the first pass writes "a%" and skips the second '%', and the next pass
            // writes "b".
            while (q < end) {
                const CharT* run = q;
                while (q < end && !(q[0] == '%' && q + 1 < end && q[1] == '%')) ++q;
                if (q < end) ++q;  // keep one '%' of the pair
                if (!out.Write(run, static_cast<size_t>(q - run))) return -1;
                if (q < end) ++q;  // skip the second '%'
            }
        } else {
            SpOrderedSpec<CharT>& spec = specs[seg.mSpec];
            const CharT* text = spec.mText;
            size_t len = 0;
            while (text[len] != 0) ++len;
            // If the directive's own text has to be written, it is the stored form, without
            // position and separator.
            if (!SpFormatOne(spec.mFormat, spec.mValue, out, text, text + len)) return -1;
        }
    }
    return SpFinish(out);
}

// ---- front-end helpers ----

int SpCountWriter8(const char*, unsigned long count, void*) { return static_cast<int>(count); }
int SpCountWriter16(const char16_t*, unsigned long count, void*) { return static_cast<int>(count); }

using SpCore8 = int (*)(WriteFunction8, void*, const char*, va_list);
using SpCore16 = int (*)(WriteFunction16, void*, const char16_t*, va_list);

// Common base of the 8-bit functions that write to a buffer; `core` selects the engine. With no
// buffer or no capacity it only counts. Otherwise the result is the full length, so a value of
// `capacity` or more means the text was cut.
int SpBounded8(SpCore8 core, char* buffer, size_t capacity, const char* format, va_list args) {
    if (buffer == nullptr || capacity == 0) return core(SpCountWriter8, nullptr, format, args);
    // One unit is held back so that the terminator fits even when the text is cut.
    SnprintfContext8 ctx{buffer, 0, capacity - 1, false};
    const int c = core(StringWriter8, &ctx, format, args);
    // mPosition is the number of bytes actually stored, which can be less than c after a cut.
    if (c >= 0) buffer[ctx.mPosition] = 0;
    return c;
}

// The 16-bit counterpart of SpBounded8; capacity is in char16_t units, not bytes.
int SpBounded16(SpCore16 core, char16_t* buffer, size_t capacity, const char16_t* format, va_list args) {
    if (buffer == nullptr || capacity == 0) return core(SpCountWriter16, nullptr, format, args);
    SnprintfContext16 ctx{buffer, 0, capacity - 1};
    const int c = core(StringWriter16, &ctx, format, args);
    if (c >= 0) buffer[ctx.mPosition] = 0;
    return c;
}

// These four adapters select the engine, while SpBounded8 and SpBounded16 deal with the buffer, so
// each front end only has to pair the two.
int SpCore8Plain(WriteFunction8 w, void* c, const char* f, va_list a) { return VprintfCore(w, c, f, a); }
int SpCore16Plain(WriteFunction16 w, void* c, const char16_t* f, va_list a) { return VprintfCore(w, c, f, a); }
int SpCore8Ordered(WriteFunction8 w, void* c, const char* f, va_list a) { return OVprintfCore(w, c, f, a); }
int SpCore16Ordered(WriteFunction16 w, void* c, const char16_t* f, va_list a) { return OVprintfCore(w, c, f, a); }

}  // namespace

// Writer for a bounded 8-bit buffer. It reports success even when it drops data, so the engine
// continues and the total length stays correct.
int StringWriter8(const char* data, unsigned long count, void* context) {
    auto* ctx = static_cast<SnprintfContext8*>(context);
    // After the first cut everything later is dropped. A cut can leave a few bytes free, and a
    // short later piece would otherwise land there, after a gap in the text.
    if (ctx->mOverflow) return 0;
    const size_t room = ctx->mCapacity - ctx->mPosition;
    if (count <= room) {
        std::memcpy(ctx->mBuffer + ctx->mPosition, data, count);
        ctx->mPosition += count;
        return static_cast<int>(count);
    }
    ctx->mOverflow = true;
    // Finds the longest prefix of whole characters that fits. With room 4 and "ab" followed by a
    // three-byte character, n stops at 2 because 2 + 3 exceeds 4. The bytes examined exist, since
    // count is greater than room here.
    size_t n = 0;
    while (n < room) {
        const auto lead = static_cast<unsigned char>(data[n]);
        size_t len;
        if (lead < 0xC2) len = 1;
        else if (lead < 0xE0) len = 2;
        else if (lead < 0xF0) len = 3;
        else if (lead < 0xF5) len = 4;
        else break;
        if (n + len > room) break;
        n += len;
    }
    std::memcpy(ctx->mBuffer + ctx->mPosition, data, n);
    ctx->mPosition += n;
    return static_cast<int>(n);
}

// Needs no overflow flag: a cut uses up all the room, so later pieces copy 0 units.
int StringWriter16(const char16_t* data, unsigned long count, void* context) {
    auto* ctx = static_cast<SnprintfContext16*>(context);
    const size_t room = ctx->mCapacity - ctx->mPosition;
    const size_t n = count < room ? count : room;
    std::memcpy(ctx->mBuffer + ctx->mPosition, data, n * sizeof(char16_t));
    ctx->mPosition += n;
    return static_cast<int>(n);
}

// A short write counts as failure and makes the engine stop with -1.
int FILEWriter8(const char* data, unsigned long count, void* context) {
    return std::fwrite(data, 1, count, static_cast<std::FILE*>(context)) == count ? static_cast<int>(count) : -1;
}

// Writes the units as they lie in memory, in the byte order of the platform and without conversion
// to another encoding.
int FILEWriter16(const char16_t* data, unsigned long count, void* context) {
    return std::fwrite(data, sizeof(char16_t), count, static_cast<std::FILE*>(context)) == count
               ? static_cast<int>(count)
               : -1;
}

// These four overloads tie the templates to the two character types. Both the buffer functions and
// the direct front ends enter the engines here.
int VprintfCore(WriteFunction8 writer, void* context, const char* format, va_list args) {
    return SpVprintfCore<char>(writer, context, format, args);
}
int VprintfCore(WriteFunction16 writer, void* context, const char16_t* format, va_list args) {
    return SpVprintfCore<char16_t>(writer, context, format, args);
}
int OVprintfCore(WriteFunction8 writer, void* context, const char* format, va_list args) {
    return SpOVprintfCore<char>(writer, context, format, args);
}
int OVprintfCore(WriteFunction16 writer, void* context, const char16_t* format, va_list args) {
    return SpOVprintfCore<char16_t>(writer, context, format, args);
}

}  // namespace SprintfLocal

using namespace SprintfLocal;

// Forms the whole body of a variadic function. The last named parameter must be called `format`,
// because va_start names it, and `call` must pass `args`. The result is held in r so that va_end
// runs before the return.
#define QX_SP_VARIADIC(call)  \
    va_list args;             \
    va_start(args, format);   \
    const int r = call;       \
    va_end(args);             \
    return r

// The caller gives no size, so a very large capacity is passed and the buffer must hold the
// complete text and its terminator. A null buffer passes 0 and only counts.
int Vsprintf(char* b, const char* f, va_list a) { return SpBounded8(SpCore8Plain, b, b ? 4294967296u : 0, f, a); }
int Vsprintf(char16_t* b, const char16_t* f, va_list a) {
    return SpBounded16(SpCore16Plain, b, b ? 4294967296u : 0, f, a);
}
int Sprintf(char* b, const char* format, ...) { QX_SP_VARIADIC(SpBounded8(SpCore8Plain, b, b ? 2147483648u : 0, format, args)); }
int Sprintf(char16_t* b, const char16_t* format, ...) {
    QX_SP_VARIADIC(SpBounded16(SpCore16Plain, b, b ? 2147483648u : 0, format, args));
}
// n includes the terminator: with n = 4, "hello" is stored as "hel" and the result is 5.
int Vsnprintf(char* b, size_t n, const char* f, va_list a) { return SpBounded8(SpCore8Plain, b, n, f, a); }
int Vsnprintf(char16_t* b, size_t n, const char16_t* f, va_list a) { return SpBounded16(SpCore16Plain, b, n, f, a); }
int Snprintf(char* b, size_t n, const char* format, ...) { QX_SP_VARIADIC(SpBounded8(SpCore8Plain, b, n, format, args)); }
int Snprintf(char16_t* b, size_t n, const char16_t* format, ...) {
    QX_SP_VARIADIC(SpBounded16(SpCore16Plain, b, n, format, args));
}
// Returns the length without the terminator, so a buffer for the same text needs one unit more.
int Vscprintf(const char* f, va_list a) { return VprintfCore(SpCountWriter8, nullptr, f, a); }
int Vscprintf(const char16_t* f, va_list a) { return VprintfCore(SpCountWriter16, nullptr, f, a); }
int Vfprintf(std::FILE* file, const char* f, va_list a) { return VprintfCore(FILEWriter8, file, f, a); }
int Vfprintf(std::FILE* file, const char16_t* f, va_list a) { return VprintfCore(FILEWriter16, file, f, a); }
int Fprintf(std::FILE* file, const char* format, ...) { QX_SP_VARIADIC(VprintfCore(FILEWriter8, file, format, args)); }
int Fprintf(std::FILE* file, const char16_t* format, ...) {
    QX_SP_VARIADIC(VprintfCore(FILEWriter16, file, format, args));
}
int Vprintf(const char* f, va_list a) { return VprintfCore(FILEWriter8, stdout, f, a); }
int Vprintf(const char16_t* f, va_list a) { return VprintfCore(FILEWriter16, stdout, f, a); }
int Printf(const char* format, ...) { QX_SP_VARIADIC(VprintfCore(FILEWriter8, stdout, format, args)); }
int Printf(const char16_t* format, ...) { QX_SP_VARIADIC(VprintfCore(FILEWriter16, stdout, format, args)); }
// The caller's writer receives the text in pieces, such as literal runs, converted values and
// padding, without terminators. Returning -1 stops the formatting.
int Vcprintf(WriteFunction8 w, void* c, const char* f, va_list a) { return VprintfCore(w, c, f, a); }
int Vcprintf(WriteFunction16 w, void* c, const char16_t* f, va_list a) { return VprintfCore(w, c, f, a); }
int Cprintf(WriteFunction8 w, void* c, const char* format, ...) { QX_SP_VARIADIC(VprintfCore(w, c, format, args)); }
int Cprintf(WriteFunction16 w, void* c, const char16_t* format, ...) {
    QX_SP_VARIADIC(VprintfCore(w, c, format, args));
}

// From here on the same set of functions runs on the ordered engine, where a malformed format
// returns -1 instead of having the directive's text written.
int OVsprintf(char* b, const char* f, va_list a) { return SpBounded8(SpCore8Ordered, b, b ? 4294967296u : 0, f, a); }
int OVsprintf(char16_t* b, const char16_t* f, va_list a) {
    return SpBounded16(SpCore16Ordered, b, b ? 4294967296u : 0, f, a);
}
int OSprintf(char* b, const char* format, ...) {
    QX_SP_VARIADIC(SpBounded8(SpCore8Ordered, b, b ? 2147483648u : 0, format, args));
}
int OSprintf(char16_t* b, const char16_t* format, ...) {
    QX_SP_VARIADIC(SpBounded16(SpCore16Ordered, b, b ? 2147483648u : 0, format, args));
}
int OVsnprintf(char* b, size_t n, const char* f, va_list a) { return SpBounded8(SpCore8Ordered, b, n, f, a); }
int OVsnprintf(char16_t* b, size_t n, const char16_t* f, va_list a) { return SpBounded16(SpCore16Ordered, b, n, f, a); }
int OSnprintf(char* b, size_t n, const char* format, ...) {
    QX_SP_VARIADIC(SpBounded8(SpCore8Ordered, b, n, format, args));
}
int OSnprintf(char16_t* b, size_t n, const char16_t* format, ...) {
    QX_SP_VARIADIC(SpBounded16(SpCore16Ordered, b, n, format, args));
}
// Counting also checks the format: -1 means that the positions or directives were rejected or that
// the length exceeds INT_MAX.
int OVscprintf(const char* f, va_list a) { return OVprintfCore(SpCountWriter8, nullptr, f, a); }
int OVscprintf(const char16_t* f, va_list a) { return OVprintfCore(SpCountWriter16, nullptr, f, a); }
int OVfprintf(std::FILE* file, const char* f, va_list a) { return OVprintfCore(FILEWriter8, file, f, a); }
int OVfprintf(std::FILE* file, const char16_t* f, va_list a) { return OVprintfCore(FILEWriter16, file, f, a); }
int OFprintf(std::FILE* file, const char* format, ...) {
    QX_SP_VARIADIC(OVprintfCore(FILEWriter8, file, format, args));
}
int OFprintf(std::FILE* file, const char16_t* format, ...) {
    QX_SP_VARIADIC(OVprintfCore(FILEWriter16, file, format, args));
}
int OVprintf(const char* f, va_list a) { return OVprintfCore(FILEWriter8, stdout, f, a); }
int OVprintf(const char16_t* f, va_list a) { return OVprintfCore(FILEWriter16, stdout, f, a); }
int OPrintf(const char* format, ...) { QX_SP_VARIADIC(OVprintfCore(FILEWriter8, stdout, format, args)); }
int OPrintf(const char16_t* format, ...) { QX_SP_VARIADIC(OVprintfCore(FILEWriter16, stdout, format, args)); }
// The writer is first called after the whole format has been accepted, so it sees no text from a
// rejected one.
int OVcprintf(WriteFunction8 w, void* c, const char* f, va_list a) { return OVprintfCore(w, c, f, a); }
int OVcprintf(WriteFunction16 w, void* c, const char16_t* f, va_list a) { return OVprintfCore(w, c, f, a); }
int OCprintf(WriteFunction8 w, void* c, const char* format, ...) { QX_SP_VARIADIC(OVprintfCore(w, c, format, args)); }
int OCprintf(WriteFunction16 w, void* c, const char16_t* format, ...) {
    QX_SP_VARIADIC(OVprintfCore(w, c, format, args));
}

#undef QX_SP_VARIADIC

}  // namespace StdC
}  // namespace QX
