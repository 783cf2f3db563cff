// Conversions between numbers and text, for 8-bit (UTF-8) and 16-bit (UTF-16)
// text. Locale-independent: the decimal point is always '.'.
#pragma once

#include <QXStdC/QXStdCBase.h>

namespace QX {
namespace StdC {

// Text to integer. White space (blank, \t, \n, \v, \f, \r) and one sign are
// skipped; base 0 picks 16 for "0x", 8 for a leading "0", else 10; base 16
// accepts an optional "0x". Bases 1, below 0 and above 36 give 0 with *end at
// `text`. Overflow sets errno = ERANGE and saturates (see StrtoU64Common).
// *end (when end is given) is just past the last digit, or `text` when none.
uint64_t StrtoU64Common(const char* text, char** end, int base, bool isUnsigned);
uint64_t StrtoU64Common(const char16_t* text, char16_t** end, int base, bool isUnsigned);
uint64_t StrtoU64(const char* text, char** end, int base);
uint64_t StrtoU64(const char16_t* text, char16_t** end, int base);
int64_t StrtoI64(const char* text, char** end, int base);
int64_t StrtoI64(const char16_t* text, char16_t** end, int base);
// The low 32 bits of the 64-bit conversions; 32-bit overflow is not reported.
uint32_t StrtoU32(const char* text, char** end, int base);
uint32_t StrtoU32(const char16_t* text, char16_t** end, int base);
int32_t StrtoI32(const char* text, char** end, int base);
int32_t StrtoI32(const char16_t* text, char16_t** end, int base);

// Integer to text in `base` (2 to 36, lower-case letters); '-' only for base 10.
// Returns `buffer`, which must hold 66 units for 64-bit values in base 2.
char* U32toa(uint32_t value, char* buffer, int base);
char16_t* U32toa(uint32_t value, char16_t* buffer, int base);
char* I32toa(int32_t value, char* buffer, int base);
char16_t* I32toa(int32_t value, char16_t* buffer, int base);
char* U64toa(uint64_t value, char* buffer, int base);
char16_t* U64toa(uint64_t value, char16_t* buffer, int base);
char* I64toa(int64_t value, char* buffer, int base);
char16_t* I64toa(int64_t value, char16_t* buffer, int base);

// The first `digitCount` significant decimal digits of |value|, exact and rounded
// half up, terminated; *decimalPos is the decimal point's position relative to
// the first digit; *sign is 1 for a value below zero (not for -0.0). NaN gives
// "NAN", infinity "INF" (position 0, *sign untouched). `buffer` holds
// digitCount + 1 units. The 16-bit form handles at most kMaxCvtDigits digits.
char* EcvtBuf(double value, int digitCount, int* decimalPos, int* sign, char* buffer);
char16_t* EcvtBuf(double value, int digitCount, int* decimalPos, int* sign, char16_t* buffer);

// Every integer digit of |value| and `fractionCount` fraction digits (at most 16
// computed, the 17th rounds half up, the rest '0'), terminated; *decimalPos is
// the number of integer digits. `buffer` holds 309 + fractionCount + 2 units.
char* FcvtBuf(double value, int fractionCount, int* decimalPos, int* sign, char* buffer);
char16_t* FcvtBuf(double value, int fractionCount, int* decimalPos, int* sign, char16_t* buffer);

// Largest digit count of the 16-bit EcvtBuf and FcvtBuf; larger requests are cut to it.
constexpr int kMaxCvtDigits = 1100;

// Shortest plain text of `value` with at most `precision` fraction digits (no
// trailing zeros), or d.ddde+X form when `useExponent` and the decimal exponent
// is >= precision or < -4. Returns `buffer`, or null when the text and its
// terminator did not fit in `capacity` (the buffer then holds a cut text).
char* FtoaEnglish(double value, char* buffer, int capacity, int precision, bool useExponent);
char16_t* FtoaEnglish(double value, char16_t* buffer, int capacity, int precision, bool useExponent);

// Decimal text to double, correctly rounded: white space, sign, digits, '.',
// digits, optional exponent. An "e" without digits is consumed; with no digits
// *end is just after the white space and sign. No "inf", "nan" or hexadecimal.
double StrtodEnglish(const char* text, char** end);
double StrtodEnglish(const char16_t* text, char16_t** end);

// Removes redundant zeros, a bare point and a leading "0" of "0.x" in place;
// returns the new length. `length` -1 means the text's own length. The 16-bit
// form works on at most the first 63 units.
int ReduceFloatString(char* text, int length = -1);
int ReduceFloatString(char16_t* text, int length = -1);

// Tokenisers. Strtok overwrites each delimiter that ends a token and keeps its
// position in *context; pass null text to continue. Strtok2 leaves the text
// alone: returns the next token's start and length, skipping the token at
// `position` first unless `first`.
char* Strtok(char* text, const char* delimiters, char** context);
char16_t* Strtok(char16_t* text, const char16_t* delimiters, char16_t** context);
const char* Strtok2(const char* position, const char* delimiters, size_t* tokenLength, bool first);
const char16_t* Strtok2(const char16_t* position, const char16_t* delimiters, size_t* tokenLength,
                        bool first);

}  // namespace StdC
}  // namespace QX
