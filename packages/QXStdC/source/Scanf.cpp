/*
 * Parses text against scanf-style formats in 8-bit and 16-bit characters. The public functions
 * pick a reader callback and meet in ScVscanfCore, which walks the format, has ScReadFormat decode
 * each directive into a FormatData and hands that to the integer, floating or character-run
 * reader. Characters are drawn through ScInput with one character of lookahead, and the one that
 * ends a field is put back for the next directive. The reader gets kReadActionBegin before the
 * first read and kReadActionEnd after the last.
 */
#include <QXStdC/Scanf.h>

#include <QXStdC/Int128.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <type_traits>

#include "DecimalParse.h"

namespace QX {
namespace StdC {
namespace ScanfLocal {
namespace {

// Holds the length prefix at first, then the destination type once ScReadFormat knows the
// conversion: "l" stays kScModLong for d, becomes kScModDouble for f and kScModWide for s.
enum : int {
    kScModNone = 0,
    kScModChar = 1,  // "hh"; also 8-bit character destinations
    kScModShort = 2,
    kScModLong = 4,
    kScModLongLong = 5,
    kScModMax = 6,
    kScModSize = 7,
    kScModPtrdiff = 8,
    kScModDouble = 9,  // "l" with a floating conversion
    kScModLongDouble = 10,
    kScModWide = 11,
    kScModInt8 = 12,
    kScModInt16 = 13,
    kScModInt32 = 14,
    kScModInt64 = 15,
    kScModInt128 = 16,
};

// Large enough to act as no limit, so the readers can count a width down without a special case.
constexpr int kScNoWidth = 0x7FFFFFFF;

struct FormatData {
    int mWidth;
    int mModifier;
    // Zero marks an invalid directive, on which ScVscanfCore stops.
    int mConversion;
    // Tells a written width from the default: %c falls back to 1 without it, and a 16-bit run
    // stored as bytes is bounded only with it.
    bool mWidthGiven;
    bool mSuppress;
    // One bit for each code from 0 to 255.
    uint32_t mCharSet[8];
    int mDecimalPoint;

    // c must be below 256. A comma, code 44, is bit 12 of word 1.
    bool InSet(uint32_t c) const { return (mCharSet[c >> 5] >> (c & 31)) & 1u; }
    void AddToSet(uint32_t c) { mCharSet[c >> 5] |= 1u << (c & 31); }
};

// A fixed set that ignores the locale. The negative end marker is not a space, so skipping stops
// at the end of input.
bool ScIsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

template <class CharT>
int ScOwnWidth() {
    return sizeof(CharT) == 1 ? kScModChar : kScModWide;
}

// Goes through the unsigned type so that a byte such as 0xE9 becomes 233, the form the string
// readers return, and not a negative number.
template <class CharT>
uint32_t ScUnit(CharT c) {
    return static_cast<uint32_t>(static_cast<typename std::conditional<sizeof(CharT) == 1, unsigned char, char16_t>::type>(c));
}

// Parses one specification at `p` (a '%'); returns the position after it.
template <class CharT>
const CharT* ScReadFormat(const CharT* p, FormatData& fd) {
    fd.mWidth = kScNoWidth;
    fd.mModifier = kScModNone;
    // Stays 0 until the directive is accepted, so each early return below reports an invalid one.
    fd.mConversion = 0;
    fd.mWidthGiven = false;
    fd.mSuppress = false;
    std::memset(fd.mCharSet, 0, sizeof fd.mCharSet);
    fd.mDecimalPoint = '.';
    ++p;
    if (*p == '%') {
        fd.mConversion = '%';
        return p + 1;
    }
    if (*p == '*') {
        fd.mSuppress = true;
        ++p;
    } else if (*p >= '0' && *p <= '9') {
        long w = 0;
        while (*p >= '0' && *p <= '9') {
            // Growth stops at nine digits, so the width fits an int; further digits are skipped
            // without effect.
            if (w < 100000000) w = w * 10 + (*p - '0');
            ++p;
        }
        fd.mWidth = static_cast<int>(w);
        fd.mWidthGiven = true;
    }
    switch (*p) {
        case 'h':
            if (p[1] == 'h') {
                fd.mModifier = kScModChar;
                p += 2;
            } else {
                fd.mModifier = kScModShort;
                ++p;
            }
            break;
        case 'l':
            if (p[1] == 'l') {
                fd.mModifier = kScModLongLong;
                p += 2;
            } else {
                fd.mModifier = kScModLong;
                ++p;
            }
            break;
        case 'j': fd.mModifier = kScModMax; ++p; break;
        case 'z': fd.mModifier = kScModSize; ++p; break;
        case 't': fd.mModifier = kScModPtrdiff; ++p; break;
        case 'L': fd.mModifier = kScModLongDouble; ++p; break;
        // Each test runs only if the one before it matched, so the lookahead cannot pass the
        // terminator.
        case 'I':
            if (p[1] == '8') {
                fd.mModifier = kScModInt8;
                p += 2;
            } else if (p[1] == '1' && p[2] == '6') {
                fd.mModifier = kScModInt16;
                p += 3;
            } else if (p[1] == '3' && p[2] == '2') {
                fd.mModifier = kScModInt32;
                p += 3;
            } else if (p[1] == '6' && p[2] == '4') {
                fd.mModifier = kScModInt64;
                p += 3;
            } else if (p[1] == '1' && p[2] == '2' && p[3] == '8') {
                fd.mModifier = kScModInt128;
                p += 4;
            } else {
                return p + 1;  // invalid
            }
            break;
        default: break;
    }
    const int c = *p;
    if (c == 0) return p;  // invalid: the format ends inside a directive
    ++p;
    switch (c) {
        case 'a': case 'A': case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
            // No prefix means float and "l" means double; a prefix other than "l" or "L" rejects
            // the directive.
            if (fd.mModifier == kScModLong) fd.mModifier = kScModDouble;
            else if (fd.mModifier != kScModNone && fd.mModifier != kScModLongDouble) return p;
            fd.mConversion = c;
            return p;
        case 'c': case 's': case 'C': case 'S': {
            if (fd.mModifier == kScModLong) {
                fd.mModifier = kScModWide;
            } else if (fd.mModifier == kScModShort) {
                fd.mModifier = kScModChar;
            } else if (fd.mModifier == kScModNone) {
                const int own = ScOwnWidth<CharT>();
                // Lower case follows the format's own character width and upper case takes the
                // other: %S in an 8-bit format writes char16_t.
                fd.mModifier = (c == 'c' || c == 's') ? own : (own == kScModChar ? kScModWide : kScModChar);
            } else {
                return p;
            }
            if (c == 's' || c == 'S') {
                // %s becomes a set of everything but the six spaces, so ScReadRun treats it like a
                // scan set. Bit 0 stays on, which also admits units of 256 and above.
                std::memset(fd.mCharSet, 0xFF, sizeof fd.mCharSet);
                for (int w : {' ', '\t', '\n', '\v', '\f', '\r'}) fd.mCharSet[w >> 5] &= ~(1u << (w & 31));
            }
            fd.mConversion = (c == 'C') ? 'c' : (c == 'S') ? 's' : c;
            return p;
        }
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'b':
            if (fd.mModifier == kScModLongDouble) return p;
            fd.mConversion = c;
            return p;
        case 'p':
            fd.mModifier = kScModInt64;  // pointers are 64-bit here
            fd.mConversion = 'x';
            return p;
        case 'n':
            fd.mConversion = 'n';
            return p;
        case '[': {
            bool negate = false;
            // The caret is a negation only in first place; later it is an ordinary member.
            if (*p == '^') {
                negate = true;
                ++p;
            }
            // A bracket in first place is a member, not the end: "[]a]" matches ']' and 'a'.
            if (*p == ']') {
                fd.AddToSet(']');
                ++p;
            }
            while (*p != ']') {
                if (*p == 0) return p;  // no closing ']': invalid
                const uint32_t first = ScUnit(*p);
                // A '-' just before the closing bracket is literal: "[a-]" holds 'a' and '-',
                // while "[a-f]" adds six letters.
                if (p[1] == '-' && p[2] != ']' && p[2] != 0) {
                    const uint32_t last = ScUnit(p[2]);
                    // The bound of 256 keeps AddToSet inside the bit array when a 16-bit format
                    // names higher units. A reversed range adds nothing.
                    for (uint32_t u = first; u <= last && u < 256; ++u) fd.AddToSet(u);
                    p += 3;
                } else {
                    if (first < 256) fd.AddToSet(first);
                    ++p;
                }
            }
            ++p;
            if (negate) {
                // Inverting also turns bit 0 on unless the set held code 0, and that bit decides
                // for units of 256 and above.
                for (uint32_t& w : fd.mCharSet) w = ~w;
            }
            if (fd.mModifier == kScModLong) fd.mModifier = kScModWide;
            else if (fd.mModifier == kScModNone) fd.mModifier = ScOwnWidth<CharT>();
            else return p;
            fd.mConversion = '[';
            return p;
        }
        default: return p;
    }
}

// The reader and the count of characters consumed.
struct ScInput {
    ReadFunction mReader;
    void* mContext;
    // Characters read less those put back; this is the value %n stores.
    int64_t mConsumed;

    int Read() {
        const int c = mReader(kReadActionRead, 0, mContext);
        // The end marker is negative and is not counted.
        if (c >= 0) ++mConsumed;
        return c;
    }
    void PutBack(int c) {
        // Callers may pass whatever they read last. An end marker is dropped here, so a string
        // reader keeps its end flag and the next kReadActionAtEnd still reports it.
        if (c < 0) return;
        mReader(kReadActionPutBack, c, mContext);
        --mConsumed;
    }
    // The character returned is already consumed; the caller must use it or put it back.
    int SkipSpace() {
        int c = Read();
        while (ScIsSpace(c)) c = Read();
        return c;
    }
};

// Letters count from 10 in either case. The result 99 is above every accepted base, so a digit
// loop stops on it.
int ScDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// Reads an integer of at most `width` characters (sign, prefix and digits);
// the value wraps modulo 2^128. Returns false when no digit was read.
bool ScReadInteger(ScInput& in, int base, int width, unsigned __int128* value, bool* negative) {
    *value = 0;
    *negative = false;
    if (base == 1 || base > 36) return false;
    int remaining = width;
    int c = in.SkipSpace();
    if (c < 0) return false;
    bool anyDigit = false;
    if (c == '+' || c == '-') {
        *negative = c == '-';
        // The sign counts against the width: %1d on "-5" takes the '-' and fails.
        if (--remaining == 0) return false;
        c = in.Read();
    }
    // Base 0 picks the base from the prefix: "0x12" gives 18, "012" gives 10 and "12" gives 12.
    // Base 16 accepts the 0x prefix but does not need it.
    if ((base == 0 || base == 16) && c == '0') {
        anyDigit = true;  // a lone "0" prefix is the digit zero
        // The width ran out on the zero itself, so no character was read ahead and none needs
        // putting back.
        if (--remaining == 0) return true;
        c = in.Read();
        if (c == 'x' || c == 'X') {
            base = 16;
            if (--remaining == 0) return true;
            // The 'x' is not given back if no hexadecimal digit follows: "0xg" yields 0 and leaves
            // 'g' as the next character.
            c = in.Read();
        } else if (base == 0) {
            base = 8;
        }
    }
    if (base == 0) base = 10;
    unsigned __int128 v = 0;
    while (c >= 0 && ScDigitValue(c) < base) {
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(ScDigitValue(c));
        anyDigit = true;
        if (--remaining == 0) {
            // The last digit is already part of the value, so it must not be put back below. Width
            // 2 on "123" gives 12 and leaves '3' unread.
            c = -1;
            break;
        }
        c = in.Read();
    }
    in.PutBack(c);
    *value = v;
    return anyDigit;
}

// Reads a floating value of at most `width` characters. Returns false when no
// number was read.
bool ScReadDouble(ScInput& in, int width, bool asFloat, double* value) {
    int remaining = width;
    int c = in.SkipSpace();
    // Yields the end marker without reading once the width is used up, so every loop below stops
    // there and the final PutBack does nothing.
    auto next = [&]() -> int {
        if (--remaining == 0) return -1;
        return in.Read();
    };
    auto lower = [](int ch) { return (ch >= 'A' && ch <= 'Z') ? ch - 'A' + 'a' : ch; };
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = next();
    }
    if (lower(c) == 'i' || lower(c) == 'n') {
        const bool isInf = lower(c) == 'i';
        const char* word = isInf ? "inf" : "nan";
        for (int i = 0; i < 3; ++i) {
            if (lower(c) != word[i]) {
                // Only the mismatching character goes back; letters matched before it stay
                // consumed, as the lookahead is one character.
                in.PutBack(c);
                return false;
            }
            c = next();
        }
        if (isInf) {
            if (lower(c) == 'i') {
                // Takes the rest of "infinity" as far as it matches. A partial tail such as
                // "infin" still gives infinity, with the extra letters consumed.
                for (const char* rest = "inity"; *rest && lower(c) == *rest; ++rest) c = next();
            }
            in.PutBack(c);
            *value = negative ? -HUGE_VAL : HUGE_VAL;
            return true;
        }
        // A payload as in "nan(12ab)" is read, up to 32 letters or digits, and ignored.
        if (c == '(') {
            c = next();
            for (int i = 0; i < 32 && c >= 0 && ScDigitValue(c) < 36; ++i) c = next();
            if (c == ')') c = next();
        }
        in.PutBack(c);
        // Every bit but the sign is set, which is a quiet NaN; the bits are copied so that no
        // arithmetic touches them.
        uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
        if (negative) bits |= 0x8000000000000000ull;
        std::memcpy(value, &bits, sizeof bits);
        return true;
    }
    // Digits go in one by one with a flag for those after the point, so the number needs no text
    // buffer: "1.25" adds 1 with false, then 2 and 5 with true.
    ParseLocal::DecimalAccumulator acc;
    bool anyDigit = false;
    while (c >= '0' && c <= '9') {
        acc.AddDigit(c - '0', false);
        anyDigit = true;
        c = next();
    }
    if (c == '.') {
        c = next();
        while (c >= '0' && c <= '9') {
            acc.AddDigit(c - '0', true);
            anyDigit = true;
            c = next();
        }
    }
    // Either side of the point may be empty, but not both: "5." and ".5" are numbers, "." is not.
    if (!anyDigit) {
        in.PutBack(c);
        return false;
    }
    if (c == 'e' || c == 'E') {
        c = next();
        bool expNegative = false;
        if (c == '+' || c == '-') {
            expNegative = c == '-';
            c = next();
        }
        // Stays 0 when no digits follow, so "5ex" reads as 5 with the 'e' consumed and 'x' put
        // back.
        long e = 0;
        while (c >= '0' && c <= '9') {
            // Capped at seven digits to prevent overflow; the remaining digits are still consumed.
            if (e < 1000000) e = e * 10 + (c - '0');
            c = next();
        }
        acc.AddExponent(expNegative ? -e : e);
    }
    in.PutBack(c);
    bool range = false;
    // A float is rounded straight from the decimal digits; going through double first could round
    // twice.
    double v = asFloat ? static_cast<double>(acc.ToFloat(&range)) : acc.ToDouble(&range);
    // A value out of range sets errno but still counts as read.
    if (range) errno = ERANGE;
    *value = negative ? -v : v;
    return true;
}

// Unsigned stores serve signed destinations too, because the low bits are the same in two's
// complement. Higher bits are dropped: 300 stored through "hh" is 44.
void ScStoreInteger(void* dest, int modifier, unsigned __int128 v) {
    switch (modifier) {
        case kScModChar:
        case kScModInt8: *static_cast<uint8_t*>(dest) = static_cast<uint8_t>(v); break;
        case kScModShort:
        case kScModInt16: *static_cast<uint16_t*>(dest) = static_cast<uint16_t>(v); break;
        // long, size_t and ptrdiff_t destinations are all written as 64 bits.
        case kScModLong:
        case kScModLongLong:
        case kScModMax:
        case kScModSize:
        case kScModPtrdiff:
        case kScModInt64: *static_cast<uint64_t*>(dest) = static_cast<uint64_t>(v); break;
        case kScModInt128:
            *static_cast<uint128_t*>(dest) = uint128_t(static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64));
            break;
        default: *static_cast<uint32_t*>(dest) = static_cast<uint32_t>(v); break;
    }
}

void ScStoreCount(void* dest, int modifier, int64_t count) {
    switch (modifier) {
        case kScModChar:
        case kScModInt8: *static_cast<signed char*>(dest) = static_cast<signed char>(count); break;
        case kScModShort:
        case kScModInt16: *static_cast<short*>(dest) = static_cast<short>(count); break;
        case kScModLong:
        case kScModLongLong:
        case kScModMax:
        case kScModSize:
        case kScModPtrdiff:
        case kScModInt64: *static_cast<long long*>(dest) = count; break;
        case kScModNone:
        case kScModInt32: *static_cast<int*>(dest) = static_cast<int>(count); break;
        // A 128-bit modifier stores no count.
        default: break;
    }
}

// A byte that cannot lead a sequence gets length 1, and ScReadRun then stores it under its own
// value.
int ScUtf8Length(int lead) {
    if (lead >= 0xC2 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF5) return 4;
    return 1;
}

// The UTF-8 form of one 16-bit unit in `out`; its length.
int ScUtf8Of(uint32_t u, char out[3]) {
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    // Example: 0x20AC becomes E2 82 AC. Surrogates are encoded singly, as three bytes each.
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

// The units of a run, gathered before any reaches the destination: a run
// that fails leaves the destination as it was. Short runs stay on the stack;
// longer ones move to the heap.
template <class Unit>
class ScRunUnits {
public:
    ScRunUnits() = default;
    // The object owns mHeap, so a copy would free it twice.
    ScRunUnits(const ScRunUnits&) = delete;
    ScRunUnits& operator=(const ScRunUnits&) = delete;
    ~ScRunUnits() { std::free(mHeap); }
    // False when no memory is left for the unit.
    bool Push(Unit unit) {
        // mLocal serves until its 256 units are full; from then on Grow doubles the space each
        // time.
        if (mCount == mCapacity && !Grow()) return false;
        (mHeap != nullptr ? mHeap : mLocal)[mCount++] = unit;
        return true;
    }
    size_t Size() const { return mCount; }
    const Unit* Data() const { return mHeap != nullptr ? mHeap : mLocal; }

private:
    bool Grow() {
        const size_t capacity = mCapacity * 2;
        Unit* grown = static_cast<Unit*>(std::malloc(capacity * sizeof(Unit)));
        if (grown == nullptr) return false;
        // Data() still points at the old storage here, so the copy must come before the free and
        // the switch to the new block.
        std::memcpy(grown, Data(), mCount * sizeof(Unit));
        std::free(mHeap);
        mHeap = grown;
        mCapacity = capacity;
        return true;
    }

    Unit mLocal[256];
    // Null while the units are in mLocal; Push and Data choose the storage by it.
    Unit* mHeap = nullptr;
    size_t mCount = 0;
    size_t mCapacity = 256;
};

// Outcome of a character-run conversion.
enum ScRunResult { kScRunMatched, kScRunNoMatch, kScRunInputError };

// %c, %s and scan sets. `isSet` selects set matching (s and [) over %c.
// Nothing reaches `dest` unless the run matches.
template <class CharT>
ScRunResult ScReadRun(ScInput& in, const FormatData& fd, void* dest, bool isSet) {
    // ScReadFormat has settled the modifier by now. Equal widths copy units, 8-bit input to a wide
    // destination decodes UTF-8, and 16-bit input to bytes encodes UTF-8 for sets but keeps only
    // the low byte for %c.
    const bool wideDest = fd.mModifier == kScModWide;
    const int width = fd.mWidth;
    ScRunUnits<char> bytes;      // an 8-bit destination's
    ScRunUnits<char16_t> units;  // a wide destination's
    size_t n = 0;  // units stored
    int used = 0;  // characters counted against the width
    // Without a destination (an assignment suppressed) nothing is kept.
    auto put8 = [&](char unit) { return dest == nullptr || bytes.Push(unit); };
    auto put16 = [&](char16_t unit) { return dest == nullptr || units.Push(unit); };
    auto member = [&](int c) {
        if (!isSet) return true;
        const uint32_t u = static_cast<uint32_t>(c);
        // Units of 256 and above have no bit of their own and follow bit 0: "[^a]" and %s accept
        // them, "[a-z]" does not.
        return u < 256 ? fd.InSet(u) : fd.InSet(0);
    };
    // Holds a character only while it is read but not stored. It returns to -1 after each store,
    // so the PutBack after the loop gives back just a rejected one.
    int c = -1;
    while (used < width) {
        c = in.Read();
        if (c < 0 || !member(c)) break;
        if (sizeof(CharT) == 1 && wideDest && c >= 0x80) {
            // UTF-8 sequence to one 16-bit unit (or a surrogate pair); every byte counts.
            const int len = ScUtf8Length(c);
            // A sequence that would overrun the width is left alone: its lead byte goes back and
            // the run ends.
            if (isSet && used + len > width) break;
            // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2,
            // 3 and 4. C3 A9 gives 3, then 0xE9.
            uint32_t cp = len == 1 ? static_cast<uint32_t>(c) : static_cast<uint32_t>(c) & (0x7Fu >> len);
            bool bad = false;
            for (int k = 1; k < len; ++k) {
                const int b = in.Read();
                if (b < 0) return kScRunInputError;
                if ((b & 0xC0) != 0x80) {
                    // The byte may begin the next character, so it goes back, and the broken
                    // sequence is stored as U+FFFD.
                    in.PutBack(b);
                    bad = true;
                    break;
                }
                cp = (cp << 6) | (static_cast<uint32_t>(b) & 0x3F);
            }
            if (bad) cp = 0xFFFD;
            // Sets count bytes against the width, %c counts decoded characters.
            used += isSet ? len : 1;
            if (cp >= 0x10000 && isSet) {
                // U+1F600 splits into D83D and DE00.
                if (!put16(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10))) ||
                    !put16(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)))) {
                    return kScRunInputError;
                }
                n += 2;
            } else {
                // %c stores one unit per character, so a code point that needs two becomes U+FFFD.
                if (!put16(static_cast<char16_t>(cp >= 0x10000 ? 0xFFFD : cp))) return kScRunInputError;
                ++n;
            }
            c = -1;
            continue;
        }
        if (sizeof(CharT) == 2 && !wideDest) {
            if (!isSet) {
                if (!put8(static_cast<char>(c))) return kScRunInputError;  // one byte per character
                ++n;
            } else {
                // The width bounds the bytes stored, so a width-sized destination holds them.
                const size_t limit = fd.mWidthGiven ? static_cast<size_t>(width) : SIZE_MAX;
                char utf8[3];
                const int length = ScUtf8Of(static_cast<uint32_t>(c), utf8);
                // Stops before a character that would only fit in part: with %4s and two 3-byte
                // characters, the first is stored and the second put back.
                if (n + static_cast<size_t>(length) > limit) break;
                for (int k = 0; k < length; ++k) {
                    if (!put8(utf8[k])) return kScRunInputError;
                }
                n += static_cast<size_t>(length);
            }
        } else if (wideDest) {
            if (!put16(static_cast<char16_t>(c))) return kScRunInputError;
            ++n;
        } else {
            if (!put8(static_cast<char>(c))) return kScRunInputError;
            ++n;
        }
        ++used;
        c = -1;
    }
    in.PutBack(c);
    // n is tested and not the buffer size, since a suppressed run counts units without keeping
    // them.
    if (n == 0) return kScRunNoMatch;
    if (dest != nullptr) {
        if (wideDest) {
            auto* dest16 = static_cast<char16_t*>(dest);
            std::memcpy(dest16, units.Data(), units.Size() * sizeof(char16_t));
            // Sets and %s need room for one unit beyond the run; %c writes no terminator.
            if (isSet) dest16[units.Size()] = 0;
        } else {
            auto* dest8 = static_cast<char*>(dest);
            std::memcpy(dest8, bytes.Data(), bytes.Size());
            if (isSet) dest8[bytes.Size()] = 0;
        }
    }
    return kScRunMatched;
}

// Returns the number of values assigned. The result is -1 when a run fails on input or memory, or
// when the reader reports an error before any conversion succeeded.
template <class CharT>
int ScVscanfCore(ReadFunction reader, void* context, const CharT* format, va_list list) {
    va_list args;
    // Works on a copy, so the caller's list does not advance.
    va_copy(args, list);
    ScInput in{reader, context, 0};
    reader(kReadActionBegin, sizeof(CharT) == 1 ? 1 : 2, context);
    int assignments = 0;
    bool anyConversion = false;
    bool inputError = false;
    const CharT* f = format;
    while (*f != 0) {
        if (ScIsSpace(static_cast<int>(ScUnit(*f)))) {
            while (ScIsSpace(static_cast<int>(ScUnit(*f)))) ++f;
            // Spaces in the format match any number of input spaces, even none; the first other
            // character is returned to the reader.
            in.PutBack(in.SkipSpace());
            continue;
        }
        if (*f != '%') {
            const int c = in.Read();
            // The end marker is negative and equals no format unit, so the end of input also stops
            // here.
            if (c != static_cast<int>(ScUnit(*f))) {
                in.PutBack(c);
                break;
            }
            ++f;
            continue;
        }
        FormatData fd;
        f = ScReadFormat(f, fd);
        if (fd.mConversion == 0) break;
        void* dest = nullptr;
        // Takes the argument before any input is read; suppressed directives and %% have none. The
        // pointer's real type follows from the modifier when the value is stored.
        if (fd.mConversion != '%' && !fd.mSuppress) dest = va_arg(args, void*);
        // Handled before the error and end checks, so %n works at the end of input. It adds
        // nothing to the result.
        if (fd.mConversion == 'n') {
            if (dest) ScStoreCount(dest, fd.mModifier, in.mConsumed);
            continue;
        }
        if (reader(kReadActionError, 0, context) != 0) {
            inputError = true;
            break;
        }
        if (reader(kReadActionAtEnd, 0, context) != 0) break;
        const int conv = fd.mConversion;
        if (conv == '%') {
            // Unlike an ordinary literal, %% skips leading spaces.
            const int c = in.SkipSpace();
            if (c != '%') {
                in.PutBack(c);
                break;
            }
            continue;
        }
        if (conv == 'd' || conv == 'i' || conv == 'o' || conv == 'u' || conv == 'x' || conv == 'X' || conv == 'b') {
            // Base 0, for i, lets the prefix decide; %p arrives here as x.
            const int base = conv == 'd' || conv == 'u' ? 10 : conv == 'o' ? 8 : conv == 'i' ? 0 : conv == 'b' ? 2 : 16;
            unsigned __int128 v;
            bool negative;
            if (!ScReadInteger(in, base, fd.mWidth, &v, &negative)) break;
            // The reader returns a magnitude. Negating modulo 2^128 turns 5 into 2^128 - 5, whose
            // low bits are -5 in each narrower type.
            if (negative) v = ~v + 1;
            if (fd.mModifier != kScModInt128 && negative) {
                // Two's complement of the 64-bit value, sign-extended.
                v = static_cast<unsigned __int128>(static_cast<__int128>(static_cast<int64_t>(static_cast<uint64_t>(v))));
            }
            // A null destination is treated like a suppressed one: the input is consumed and the
            // result does not grow.
            if (dest) {
                ScStoreInteger(dest, fd.mModifier, v);
                ++assignments;
            }
            // Set for suppressed conversions too, so a later reader error no longer turns the
            // result into -1.
            anyConversion = true;
            continue;
        }
        if (conv == 'a' || conv == 'A' || conv == 'e' || conv == 'E' || conv == 'f' || conv == 'F' || conv == 'g' ||
            conv == 'G') {
            const bool asFloat = fd.mModifier == kScModNone;
            double v;
            if (!ScReadDouble(in, fd.mWidth, asFloat, &v)) break;
            if (dest) {
                if (asFloat) *static_cast<float*>(dest) = static_cast<float>(v);
                else *static_cast<double*>(dest) = v;
                ++assignments;
            }
            anyConversion = true;
            continue;
        }
        FormatData run = fd;
        bool isSet = true;
        if (conv == 'c') {
            // Works on the copy in run; %c without a width reads exactly one character and, like a
            // scan set, does not skip spaces.
            if (!run.mWidthGiven) run.mWidth = 1;
            isSet = false;
        } else if (conv == 's') {
            in.PutBack(in.SkipSpace());
        }
        const ScRunResult r = ScReadRun<CharT>(in, run, dest, isSet);
        // Ends the call with -1 even if earlier directives were assigned, so both cleanup steps
        // are repeated here.
        if (r == kScRunInputError) {
            va_end(args);
            reader(kReadActionEnd, 0, context);
            return -1;
        }
        if (r == kScRunNoMatch) break;
        if (dest) ++assignments;
        anyConversion = true;
    }
    va_end(args);
    reader(kReadActionEnd, 0, context);
    if (!anyConversion && inputError) return -1;
    return assignments;
}

}  // namespace

// At the terminator a read sets mEnd and leaves mNext in place. Putting back therefore either
// clears mEnd or steps back one character, and value is not needed.
int StringReader8(ReadAction action, int value, void* context) {
    auto* ctx = static_cast<SscanfContext8*>(context);
    switch (action) {
        case kReadActionRead:
            if (*ctx->mNext == 0) {
                ctx->mEnd = true;
                return -1;
            }
            // The unsigned cast keeps byte 0xFF apart from the end marker -1.
            return static_cast<unsigned char>(*ctx->mNext++);
        case kReadActionPutBack:
            if (ctx->mEnd) ctx->mEnd = false;
            else --ctx->mNext;
            return 0;
        case kReadActionAtEnd: return ctx->mEnd ? 1 : 0;
        default: return 0;
    }
}

// Same scheme as StringReader8; a 16-bit unit is never negative as an int, so -1 stays free for
// the end.
int StringReader16(ReadAction action, int value, void* context) {
    auto* ctx = static_cast<SscanfContext16*>(context);
    switch (action) {
        case kReadActionRead:
            if (*ctx->mNext == 0) {
                ctx->mEnd = true;
                return -1;
            }
            return static_cast<int>(*ctx->mNext++);
        case kReadActionPutBack:
            if (ctx->mEnd) ctx->mEnd = false;
            else --ctx->mNext;
            return 0;
        case kReadActionAtEnd: return ctx->mEnd ? 1 : 0;
        default: return 0;
    }
}

namespace {
int ScFileReader(ReadAction action, int value, void* context, int orientation) {
    auto* file = static_cast<std::FILE*>(context);
    switch (action) {
        // orientation is -1 for bytes and 1 for wide characters; the product is positive when the
        // stream has the wanted one.
        case kReadActionBegin: return std::fwide(file, orientation) * orientation > 0 ? 1 : 0;
        case kReadActionRead: {
            const int c = std::fgetc(file);
            return c == EOF ? -1 : c;
        }
        // The C library guarantees a single pushed-back character, which is all the one-character
        // lookahead needs.
        case kReadActionPutBack: std::ungetc(value, file); return 0;
        // True only after a read has hit the end, not when the next one would.
        case kReadActionAtEnd: return std::feof(file) ? 1 : 0;
        case kReadActionError: return std::ferror(file) ? 1 : 0;
        default: return 0;
    }
}
}  // namespace

int FILEReader8(ReadAction action, int value, void* context) { return ScFileReader(action, value, context, -1); }
int FILEReader16(ReadAction action, int value, void* context) { return ScFileReader(action, value, context, 1); }

// These two overloads are the way into the template, which the unnamed namespace keeps local.
int VscanfCore(ReadFunction reader, void* context, const char* format, va_list args) {
    return ScVscanfCore<char>(reader, context, format, args);
}
int VscanfCore(ReadFunction reader, void* context, const char16_t* format, va_list args) {
    return ScVscanfCore<char16_t>(reader, context, format, args);
}

}  // namespace ScanfLocal

using namespace ScanfLocal;

// Expects the enclosing function's last named parameter to be format, and call to use the list
// args. It declares variables and returns, so it must be the whole body.
#define QX_SC_VARIADIC(call) \
    va_list args;            \
    va_start(args, format);  \
    const int r = call;      \
    va_end(args);            \
    return r

int Vsscanf(const char* text, const char* format, va_list args) {
    // The context lives on the stack for this one call; text must be terminated, since the reader
    // finds its end by the zero unit.
    SscanfContext8 ctx{text, false};
    return VscanfCore(StringReader8, &ctx, format, args);
}
int Vsscanf(const char16_t* text, const char16_t* format, va_list args) {
    SscanfContext16 ctx{text, false};
    return VscanfCore(StringReader16, &ctx, format, args);
}
int Sscanf(const char* text, const char* format, ...) { QX_SC_VARIADIC(Vsscanf(text, format, args)); }
int Sscanf(const char16_t* text, const char16_t* format, ...) { QX_SC_VARIADIC(Vsscanf(text, format, args)); }
int Vfscanf(std::FILE* file, const char* format, va_list args) { return VscanfCore(FILEReader8, file, format, args); }
int Vfscanf(std::FILE* file, const char16_t* format, va_list args) {
    return VscanfCore(FILEReader16, file, format, args);
}
int Fscanf(std::FILE* file, const char* format, ...) { QX_SC_VARIADIC(Vfscanf(file, format, args)); }
int Fscanf(std::FILE* file, const char16_t* format, ...) { QX_SC_VARIADIC(Vfscanf(file, format, args)); }
int Vscanf(const char* format, va_list args) { return Vfscanf(stdin, format, args); }
int Vscanf(const char16_t* format, va_list args) { return Vfscanf(stdin, format, args); }
int Scanf(const char* format, ...) { QX_SC_VARIADIC(Vfscanf(stdin, format, args)); }
int Scanf(const char16_t* format, ...) { QX_SC_VARIADIC(Vfscanf(stdin, format, args)); }
// The caller's reader must return a negative value at the end of input and a non-negative
// character otherwise, accept one character put back, and answer 0 to the error and end queries
// while reading can go on.
int Vcscanf(ReadFunction reader, void* context, const char* format, va_list args) {
    return VscanfCore(reader, context, format, args);
}
int Vcscanf(ReadFunction reader, void* context, const char16_t* format, va_list args) {
    return VscanfCore(reader, context, format, args);
}
int Cscanf(ReadFunction reader, void* context, const char* format, ...) {
    QX_SC_VARIADIC(VscanfCore(reader, context, format, args));
}
int Cscanf(ReadFunction reader, void* context, const char16_t* format, ...) {
    QX_SC_VARIADIC(VscanfCore(reader, context, format, args));
}

#undef QX_SC_VARIADIC

}  // namespace StdC
}  // namespace QX
