// 128-bit integers built from four 32-bit words; every result is modulo 2^128.
#pragma once

#include <QXStdC/QXStdCBase.h>

namespace QX {
namespace StdC {

// Storage and the sign-independent operations. Part 0 is the least significant word.
class int128_t_base {
public:
    constexpr int128_t_base() : mPart0(0), mPart1(0), mPart2(0), mPart3(0) {}
    constexpr int128_t_base(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
        : mPart0(p0), mPart1(p1), mPart2(p2), mPart3(p3) {}
    constexpr int128_t_base(uint64_t low, uint64_t high)
        : mPart0(static_cast<uint32_t>(low)), mPart1(static_cast<uint32_t>(low >> 32)),
          mPart2(static_cast<uint32_t>(high)), mPart3(static_cast<uint32_t>(high >> 32)) {}
    constexpr int128_t_base(const int128_t_base&) = default;
    int128_t_base& operator=(const int128_t_base&) = default;
    constexpr int128_t_base(unsigned char v) : int128_t_base(static_cast<uint64_t>(v), uint64_t(0)) {}
    constexpr int128_t_base(unsigned short v) : int128_t_base(static_cast<uint64_t>(v), uint64_t(0)) {}
    constexpr int128_t_base(unsigned int v) : int128_t_base(static_cast<uint64_t>(v), uint64_t(0)) {}
    constexpr int128_t_base(unsigned long v) : int128_t_base(static_cast<uint64_t>(v), uint64_t(0)) {}
    constexpr int128_t_base(unsigned long long v) : int128_t_base(static_cast<uint64_t>(v), uint64_t(0)) {}

    static void operatorPlus(const int128_t_base& a, const int128_t_base& b, int128_t_base& out);
    static void operatorMinus(const int128_t_base& a, const int128_t_base& b, int128_t_base& out);
    static void operatorMul(const int128_t_base& a, const int128_t_base& b, int128_t_base& out);
    // Logical shifts; a negative count shifts the other way, 128 or more gives zero.
    static void operatorShiftLeft(const int128_t_base& a, int count, int128_t_base& out);
    static void operatorShiftRight(const int128_t_base& a, int count, int128_t_base& out);
    static void operatorXOR(const int128_t_base& a, const int128_t_base& b, int128_t_base& out);
    static void operatorOR(const int128_t_base& a, const int128_t_base& b, int128_t_base& out);
    static void operatorAND(const int128_t_base& a, const int128_t_base& b, int128_t_base& out);

    bool IsZero() const { return (mPart0 | mPart1 | mPart2 | mPart3) == 0; }
    void SetZero() { mPart0 = mPart1 = mPart2 = mPart3 = 0; }
    bool AsBool() const { return !IsZero(); }
    uint8_t AsUint8() const { return static_cast<uint8_t>(mPart0); }
    uint16_t AsUint16() const { return static_cast<uint16_t>(mPart0); }
    uint32_t AsUint32() const { return mPart0; }
    uint64_t AsUint64() const { return (static_cast<uint64_t>(mPart1) << 32) | mPart0; }

    // Bit 0 to 127; other indexes read 0 and write nothing.
    bool GetBit(int index) const;
    void SetBit(int index, int value);
    // Byte, half-word, word and double-word views; out-of-range indexes read 0
    // and write nothing.
    uint8_t GetPartUint8(int index) const;
    uint16_t GetPartUint16(int index) const;
    uint32_t GetPartUint32(int index) const;
    uint64_t GetPartUint64(int index) const;
    void SetPartUint8(int index, uint8_t value);
    void SetPartUint16(int index, uint16_t value);
    void SetPartUint32(int index, uint32_t value);
    void SetPartUint64(int index, uint64_t value);

    // Both turn x into -x modulo 2^128.
    void TwosComplement();
    void InverseTwosComplement();

    // As the uint128_t constructor from double.
    void DoubleToUint128(double value);

protected:
    // Unsigned long division; a zero divisor sets the quotient to zero and leaves
    // the remainder untouched.
    static void DivideUnsigned(const int128_t_base& dividend, const int128_t_base& divisor,
                               int128_t_base& quotient, int128_t_base& remainder);
    static int CompareUnsigned(const int128_t_base& a, const int128_t_base& b);
    // Base 2/10/16 text of the bit pattern read as unsigned (base 10 with an
    // optional leading '-'); any other base gives "". Returns the length.
    static int FormatUnsigned(const int128_t_base& v, char* out, int base, bool negative);
    // Shared text reader; see StrToInt128. `end` may be null.
    template <class CharT>
    static int128_t_base ParseText(const CharT* text, const CharT** end, int base);
    // Magnitude of a double below 2^128 (NaN 0, larger values saturate).
    static int128_t_base FromDoubleMagnitude(double magnitude, bool* saturated);
    static double ToDoubleUnsigned(const int128_t_base& v);

    uint32_t mPart0, mPart1, mPart2, mPart3;
};

class uint128_t;

// Two's-complement signed 128-bit integer.
class int128_t : public int128_t_base {
public:
    constexpr int128_t() : int128_t_base() {}
    constexpr int128_t(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) : int128_t_base(p0, p1, p2, p3) {}
    constexpr int128_t(uint64_t low, uint64_t high) : int128_t_base(low, high) {}
    constexpr int128_t(const int128_t&) = default;
    int128_t& operator=(const int128_t&) = default;
    int128_t& operator=(const int128_t_base& v) {
        int128_t_base::operator=(v);
        return *this;
    }
    constexpr int128_t(unsigned char v) : int128_t_base(v) {}
    constexpr int128_t(unsigned short v) : int128_t_base(v) {}
    constexpr int128_t(unsigned int v) : int128_t_base(v) {}
    constexpr int128_t(unsigned long v) : int128_t_base(v) {}
    constexpr int128_t(unsigned long long v) : int128_t_base(v) {}
    constexpr int128_t(signed char v) : int128_t(static_cast<long long>(v)) {}
    constexpr int128_t(short v) : int128_t(static_cast<long long>(v)) {}
    constexpr int128_t(int v) : int128_t(static_cast<long long>(v)) {}
    constexpr int128_t(long v) : int128_t(static_cast<long long>(v)) {}
    constexpr int128_t(long long v)
        : int128_t_base(static_cast<uint64_t>(v), v < 0 ? ~uint64_t(0) : uint64_t(0)) {}
    // Truncates toward zero; NaN gives 0, magnitudes of 2^127 or more saturate.
    int128_t(float v);
    int128_t(double v);
    int128_t(const char* text, int base);
    int128_t(const char16_t* text, int base);

    int128_t operator+(const int128_t& b) const;
    int128_t operator-(const int128_t& b) const;
    int128_t operator*(const int128_t& b) const;
    // Quotient truncated toward zero; the remainder is that of the magnitudes
    // (never negative). Division by zero gives 0.
    int128_t operator/(const int128_t& b) const;
    int128_t operator%(const int128_t& b) const;
    int128_t& operator+=(const int128_t& b);
    int128_t& operator-=(const int128_t& b);
    int128_t& operator*=(const int128_t& b);
    int128_t& operator/=(const int128_t& b);
    int128_t& operator%=(const int128_t& b);
    int128_t& operator++();
    int128_t& operator--();
    int128_t operator++(int);  // returns the old value
    int128_t operator--(int);
    int128_t operator+() const { return *this; }
    int128_t operator-() const;
    int128_t operator~() const;
    int128_t operator&(const int128_t& b) const;
    int128_t operator|(const int128_t& b) const;
    int128_t operator^(const int128_t& b) const;
    int128_t& operator&=(const int128_t& b);
    int128_t& operator|=(const int128_t& b);
    int128_t& operator^=(const int128_t& b);
    // Logical shifts: a negative value loses its sign when shifted right.
    int128_t operator<<(int count) const;
    int128_t operator>>(int count) const;
    int128_t& operator<<=(int count);
    int128_t& operator>>=(int count);
    bool operator!() const { return IsZero(); }
    bool operator==(const int128_t& b) const;
    bool operator!=(const int128_t& b) const;
    bool operator<(const int128_t& b) const;
    bool operator<=(const int128_t& b) const;
    bool operator>(const int128_t& b) const;
    bool operator>=(const int128_t& b) const;

    bool IsNegative() const { return (mPart3 & 0x80000000u) != 0; }
    bool IsPositive() const { return !IsNegative(); }
    void Negate();
    void Modulus(const int128_t& divisor, int128_t& quotient, int128_t& remainder) const;
    int8_t AsInt8() const { return static_cast<int8_t>(mPart0); }
    int16_t AsInt16() const { return static_cast<int16_t>(mPart0); }
    int32_t AsInt32() const { return static_cast<int32_t>(mPart0); }
    int64_t AsInt64() const { return static_cast<int64_t>(AsUint64()); }
    float AsFloat() const;
    double AsDouble() const;

    // Base 2, 10 or 16 text (see the .cpp); other bases write "". `buffer` holds
    // 129 units for base 2, 41 for base 10, 35 for base 16. *end (if given)
    // receives the terminator's position.
    void Int128ToStr(char* buffer, char** end, int base) const;
    void Int128ToStr(char16_t* buffer, char16_t** end, int base) const;
    // Reads base 0, 2, 10 or 16 text; see the .cpp for the end-pointer rules.
    static int128_t StrToInt128(const char* text, char** end, int base);
    static int128_t StrToInt128(const char16_t* text, char16_t** end, int base);
};

// Unsigned 128-bit integer.
class uint128_t : public int128_t_base {
public:
    constexpr uint128_t() : int128_t_base() {}
    constexpr uint128_t(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) : int128_t_base(p0, p1, p2, p3) {}
    constexpr uint128_t(uint64_t low, uint64_t high) : int128_t_base(low, high) {}
    constexpr uint128_t(const uint128_t&) = default;
    constexpr uint128_t(const int128_t& v) : int128_t_base(v) {}
    uint128_t& operator=(const uint128_t&) = default;
    uint128_t& operator=(const int128_t_base& v) {
        int128_t_base::operator=(v);
        return *this;
    }
    constexpr uint128_t(unsigned char v) : int128_t_base(v) {}
    constexpr uint128_t(unsigned short v) : int128_t_base(v) {}
    constexpr uint128_t(unsigned int v) : int128_t_base(v) {}
    constexpr uint128_t(unsigned long v) : int128_t_base(v) {}
    constexpr uint128_t(unsigned long long v) : int128_t_base(v) {}
    constexpr uint128_t(signed char v) : uint128_t(static_cast<long long>(v)) {}
    constexpr uint128_t(short v) : uint128_t(static_cast<long long>(v)) {}
    constexpr uint128_t(int v) : uint128_t(static_cast<long long>(v)) {}
    constexpr uint128_t(long v) : uint128_t(static_cast<long long>(v)) {}
    constexpr uint128_t(long long v)
        : int128_t_base(static_cast<uint64_t>(v), v < 0 ? ~uint64_t(0) : uint64_t(0)) {}
    // Magnitude truncated toward zero (the sign is dropped); NaN gives 0,
    // magnitudes of 2^128 or more saturate.
    uint128_t(float v);
    uint128_t(double v);
    uint128_t(const char* text, int base);
    uint128_t(const char16_t* text, int base);

    uint128_t operator+(const uint128_t& b) const;
    uint128_t operator-(const uint128_t& b) const;
    uint128_t operator*(const uint128_t& b) const;
    uint128_t operator/(const uint128_t& b) const;  // division by zero gives 0
    uint128_t operator%(const uint128_t& b) const;
    uint128_t& operator+=(const uint128_t& b);
    uint128_t& operator-=(const uint128_t& b);
    uint128_t& operator*=(const uint128_t& b);
    uint128_t& operator/=(const uint128_t& b);
    uint128_t& operator%=(const uint128_t& b);
    uint128_t& operator++();
    uint128_t& operator--();
    uint128_t operator++(int);  // returns the old value
    uint128_t operator--(int);
    uint128_t operator+() const { return *this; }
    uint128_t operator-() const;
    uint128_t operator~() const;
    uint128_t operator&(const uint128_t& b) const;
    uint128_t operator|(const uint128_t& b) const;
    uint128_t operator^(const uint128_t& b) const;
    uint128_t& operator&=(const uint128_t& b);
    uint128_t& operator|=(const uint128_t& b);
    uint128_t& operator^=(const uint128_t& b);
    uint128_t operator<<(int count) const;
    uint128_t operator>>(int count) const;
    uint128_t& operator<<=(int count);
    uint128_t& operator>>=(int count);
    bool operator!() const { return IsZero(); }
    bool operator==(const uint128_t& b) const;
    bool operator!=(const uint128_t& b) const;
    bool operator<(const uint128_t& b) const;
    bool operator<=(const uint128_t& b) const;
    bool operator>(const uint128_t& b) const;
    bool operator>=(const uint128_t& b) const;

    bool IsNegative() const { return false; }
    bool IsPositive() const { return true; }
    void Negate();
    void Modulus(const uint128_t& divisor, uint128_t& quotient, uint128_t& remainder) const;
    int8_t AsInt8() const { return static_cast<int8_t>(mPart0); }
    int16_t AsInt16() const { return static_cast<int16_t>(mPart0); }
    int32_t AsInt32() const { return static_cast<int32_t>(mPart0); }
    int64_t AsInt64() const { return static_cast<int64_t>(AsUint64()); }
    float AsFloat() const;
    double AsDouble() const;

    void Int128ToStr(char* buffer, char** end, int base) const;
    void Int128ToStr(char16_t* buffer, char16_t** end, int base) const;
    static uint128_t StrToInt128(const char* text, char** end, int base);
    static uint128_t StrToInt128(const char16_t* text, char16_t** end, int base);
};

// -1, 0 or 1 as a is less than, equal to or greater than b.
int compare(const int128_t& a, const int128_t& b);
int compare(const uint128_t& a, const uint128_t& b);

inline constexpr int128_t INT128_MIN(0u, 0u, 0u, 0x80000000u);
inline constexpr int128_t INT128_MAX(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFFu);
inline constexpr uint128_t UINT128_MIN(0u, 0u, 0u, 0u);
inline constexpr uint128_t UINT128_MAX(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);

}  // namespace StdC
}  // namespace QX
