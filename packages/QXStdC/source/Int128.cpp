#include <QXStdC/Int128.h>

#include <cctype>
#include <cmath>
#include <cstring>

namespace QX {
namespace StdC {
namespace {

// Words of a value, least significant first, for the loops below.
struct Words128 {
    uint32_t w[4];
};

inline Words128 ToWords(const int128_t_base& v) {
    Words128 r;
    for (int i = 0; i < 4; ++i) r.w[i] = v.GetPartUint32(i);
    return r;
}

inline void FromWords(const Words128& r, int128_t_base& out) {
    for (int i = 0; i < 4; ++i) out.SetPartUint32(i, r.w[i]);
}

const char kInt128MinText[] = "-170141183460469231731687303715884105728";

template <class CharT>
bool Int128IsSpace(CharT c);
template <>
bool Int128IsSpace<char>(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
template <>
bool Int128IsSpace<char16_t>(char16_t c) {
    return c >= 1 && c <= 126 && std::isspace(static_cast<int>(c)) != 0;
}

}  // namespace

void int128_t_base::operatorPlus(const int128_t_base& a, const int128_t_base& b, int128_t_base& out) {
    const Words128 x = ToWords(a), y = ToWords(b);
    Words128 r;
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        const uint64_t s = static_cast<uint64_t>(x.w[i]) + y.w[i] + carry;
        r.w[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    FromWords(r, out);
}

void int128_t_base::operatorMinus(const int128_t_base& a, const int128_t_base& b, int128_t_base& out) {
    const Words128 x = ToWords(a), y = ToWords(b);
    Words128 r;
    uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
        const uint64_t d = static_cast<uint64_t>(x.w[i]) - y.w[i] - borrow;
        r.w[i] = static_cast<uint32_t>(d);
        borrow = (d >> 32) & 1;
    }
    FromWords(r, out);
}

void int128_t_base::operatorMul(const int128_t_base& a, const int128_t_base& b, int128_t_base& out) {
    const Words128 x = ToWords(a), y = ToWords(b);
    int128_t_base sum(static_cast<uint64_t>(x.w[0]) * y.w[0], uint64_t(0));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; i + j <= 3; ++j) {
            if (i == 0 && j == 0) continue;
            const uint64_t p = static_cast<uint64_t>(x.w[i]) * y.w[j];
            if (p == 0) continue;
            int128_t_base term(p, uint64_t(0)), shifted;
            operatorShiftLeft(term, 32 * (i + j), shifted);
            operatorPlus(sum, shifted, sum);
        }
    }
    out = sum;
}

void int128_t_base::operatorShiftLeft(const int128_t_base& a, int count, int128_t_base& out) {
    if (count < 0) {
        if (count == -2147483647 - 1) {
            out.SetZero();
            return;
        }
        operatorShiftRight(a, -count, out);
        return;
    }
    if (count >= 128) {
        out.SetZero();
        return;
    }
    const Words128 x = ToWords(a);
    Words128 r = {{0, 0, 0, 0}};
    const int n = count / 32, m = count % 32;
    for (int k = 3; k >= n; --k) {
        uint32_t v = x.w[k - n] << m;
        if (m != 0 && k - n - 1 >= 0) v |= x.w[k - n - 1] >> (32 - m);
        r.w[k] = v;
    }
    FromWords(r, out);
}

void int128_t_base::operatorShiftRight(const int128_t_base& a, int count, int128_t_base& out) {
    if (count < 0) {
        if (count == -2147483647 - 1) {
            out.SetZero();
            return;
        }
        operatorShiftLeft(a, -count, out);
        return;
    }
    if (count >= 128) {
        out.SetZero();
        return;
    }
    const Words128 x = ToWords(a);
    Words128 r = {{0, 0, 0, 0}};
    const int n = count / 32, m = count % 32;
    for (int k = 0; k + n <= 3; ++k) {
        uint32_t v = x.w[k + n] >> m;
        if (m != 0 && k + n + 1 <= 3) v |= x.w[k + n + 1] << (32 - m);
        r.w[k] = v;
    }
    FromWords(r, out);
}

void int128_t_base::operatorXOR(const int128_t_base& a, const int128_t_base& b, int128_t_base& out) {
    out = int128_t_base(a.mPart0 ^ b.mPart0, a.mPart1 ^ b.mPart1, a.mPart2 ^ b.mPart2, a.mPart3 ^ b.mPart3);
}
void int128_t_base::operatorOR(const int128_t_base& a, const int128_t_base& b, int128_t_base& out) {
    out = int128_t_base(a.mPart0 | b.mPart0, a.mPart1 | b.mPart1, a.mPart2 | b.mPart2, a.mPart3 | b.mPart3);
}
void int128_t_base::operatorAND(const int128_t_base& a, const int128_t_base& b, int128_t_base& out) {
    out = int128_t_base(a.mPart0 & b.mPart0, a.mPart1 & b.mPart1, a.mPart2 & b.mPart2, a.mPart3 & b.mPart3);
}

bool int128_t_base::GetBit(int index) const {
    if (index < 0 || index > 127) return false;
    return (GetPartUint32(index / 32) >> (index % 32)) & 1u;
}

void int128_t_base::SetBit(int index, int value) {
    if (index < 0 || index > 127) return;
    uint32_t w = GetPartUint32(index / 32);
    const uint32_t bit = 1u << (index % 32);
    w = value ? (w | bit) : (w & ~bit);
    SetPartUint32(index / 32, w);
}

uint8_t int128_t_base::GetPartUint8(int index) const {
    if (index < 0 || index > 15) return 0;
    return static_cast<uint8_t>(GetPartUint32(index / 4) >> (8 * (index % 4)));
}
uint16_t int128_t_base::GetPartUint16(int index) const {
    if (index < 0 || index > 7) return 0;
    return static_cast<uint16_t>(GetPartUint32(index / 2) >> (16 * (index % 2)));
}
uint32_t int128_t_base::GetPartUint32(int index) const {
    switch (index) {
        case 0: return mPart0;
        case 1: return mPart1;
        case 2: return mPart2;
        case 3: return mPart3;
        default: return 0;
    }
}
uint64_t int128_t_base::GetPartUint64(int index) const {
    if (index == 0) return (static_cast<uint64_t>(mPart1) << 32) | mPart0;
    if (index == 1) return (static_cast<uint64_t>(mPart3) << 32) | mPart2;
    return 0;
}
void int128_t_base::SetPartUint8(int index, uint8_t value) {
    if (index < 0 || index > 15) return;
    const int shift = 8 * (index % 4);
    uint32_t w = GetPartUint32(index / 4);
    w = (w & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) << shift);
    SetPartUint32(index / 4, w);
}
void int128_t_base::SetPartUint16(int index, uint16_t value) {
    if (index < 0 || index > 7) return;
    const int shift = 16 * (index % 2);
    uint32_t w = GetPartUint32(index / 2);
    w = (w & ~(0xFFFFu << shift)) | (static_cast<uint32_t>(value) << shift);
    SetPartUint32(index / 2, w);
}
void int128_t_base::SetPartUint32(int index, uint32_t value) {
    switch (index) {
        case 0: mPart0 = value; break;
        case 1: mPart1 = value; break;
        case 2: mPart2 = value; break;
        case 3: mPart3 = value; break;
        default: break;
    }
}
void int128_t_base::SetPartUint64(int index, uint64_t value) {
    if (index == 0) {
        mPart0 = static_cast<uint32_t>(value);
        mPart1 = static_cast<uint32_t>(value >> 32);
    } else if (index == 1) {
        mPart2 = static_cast<uint32_t>(value);
        mPart3 = static_cast<uint32_t>(value >> 32);
    }
}

void int128_t_base::TwosComplement() {
    mPart0 = ~mPart0;
    mPart1 = ~mPart1;
    mPart2 = ~mPart2;
    mPart3 = ~mPart3;
    operatorPlus(*this, int128_t_base(1u, 0u, 0u, 0u), *this);
}

void int128_t_base::InverseTwosComplement() {
    operatorMinus(*this, int128_t_base(1u, 0u, 0u, 0u), *this);
    mPart0 = ~mPart0;
    mPart1 = ~mPart1;
    mPart2 = ~mPart2;
    mPart3 = ~mPart3;
}

int128_t_base int128_t_base::FromDoubleMagnitude(double magnitude, bool* saturated) {
    *saturated = false;
    if (std::isnan(magnitude)) return int128_t_base();
    magnitude = std::fabs(magnitude);
    if (magnitude >= 0x1p128) {
        *saturated = true;
        return int128_t_base(~uint64_t(0), ~uint64_t(0));
    }
    if (magnitude < 0x1p64) return int128_t_base(static_cast<uint64_t>(magnitude), uint64_t(0));
    // 2^64 <= m < 2^128: m = mant * 2^exp with a 53-bit integer mantissa, exact.
    int exp = 0;
    const double frac = std::frexp(magnitude, &exp);  // magnitude = frac * 2^exp, frac in [0.5, 1)
    const uint64_t mant = static_cast<uint64_t>(std::ldexp(frac, 53));
    int128_t_base r(mant, uint64_t(0)), out;
    operatorShiftLeft(r, exp - 53, out);
    return out;
}

void int128_t_base::DoubleToUint128(double value) {
    bool saturated;
    *this = FromDoubleMagnitude(value, &saturated);
}

double int128_t_base::ToDoubleUnsigned(const int128_t_base& v) {
    const uint64_t high = v.GetPartUint64(1), low = v.GetPartUint64(0);
    if (high == 0) return static_cast<double>(low);
    // The top 64 bits and a sticky bit for the rest: one rounding, to nearest even.
    int top = 127;
    while (!v.GetBit(top)) --top;
    const int drop = top - 63;  // >= 1
    int128_t_base shifted, back, rest;
    operatorShiftRight(v, drop, shifted);
    operatorShiftLeft(shifted, drop, back);
    operatorMinus(v, back, rest);
    const uint64_t head = shifted.GetPartUint64(0);  // bit 63 set
    uint64_t mant = head >> 11;                      // 53 bits
    const bool roundBit = (head >> 10) & 1;
    const bool lowerBits = (head & 0x3FF) != 0 || !rest.IsZero();
    if (roundBit && (lowerBits || (mant & 1))) ++mant;
    return std::ldexp(static_cast<double>(mant), drop + 11);
}

int int128_t_base::CompareUnsigned(const int128_t_base& a, const int128_t_base& b) {
    for (int i = 3; i >= 0; --i) {
        const uint32_t x = a.GetPartUint32(i), y = b.GetPartUint32(i);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

void int128_t_base::DivideUnsigned(const int128_t_base& dividend, const int128_t_base& divisor,
                                   int128_t_base& quotient, int128_t_base& remainder) {
    if (divisor.IsZero()) {
        quotient.SetZero();
        return;
    }
    if (dividend.IsZero()) {
        quotient.SetZero();
        remainder.SetZero();
        return;
    }
    int128_t_base q, r;
    for (int bit = 127; bit >= 0; --bit) {
        // A remainder that shifts out of bit 127 is certainly above the divisor;
        // the subtraction below wraps back to the right value.
        const bool carried = r.GetBit(127);
        operatorShiftLeft(r, 1, r);
        if (dividend.GetBit(bit)) r.mPart0 |= 1u;
        if (carried || CompareUnsigned(r, divisor) >= 0) {
            operatorMinus(r, divisor, r);
            q.SetBit(bit, 1);
        }
    }
    quotient = q;
    remainder = r;
}

int int128_t_base::FormatUnsigned(const int128_t_base& value, char* out, int base, bool negative) {
    int n = 0;
    if (base == 2) {
        int top = 127;
        while (top > 0 && !value.GetBit(top)) --top;
        for (int b = top; b >= 0; --b) out[n++] = value.GetBit(b) ? '1' : '0';
    } else if (base == 16) {
        static const char kHex[] = "0123456789abcdef";
        out[n++] = '0';
        out[n++] = 'x';
        for (int i = 31; i >= 0; --i) out[n++] = kHex[(value.GetPartUint32(i / 8) >> (4 * (i % 8))) & 0xF];
    } else if (base == 10) {
        if (negative) out[n++] = '-';
        // Short division by 10 word by word, least significant digit first.
        uint32_t w[4] = {value.mPart0, value.mPart1, value.mPart2, value.mPart3};
        char rev[40];
        int nr = 0;
        do {
            uint64_t rem = 0;
            for (int i = 3; i >= 0; --i) {
                const uint64_t cur = (rem << 32) | w[i];
                w[i] = static_cast<uint32_t>(cur / 10);
                rem = cur % 10;
            }
            rev[nr++] = static_cast<char>('0' + rem);
        } while ((w[0] | w[1] | w[2] | w[3]) != 0);
        while (nr > 0) out[n++] = rev[--nr];
    }
    out[n] = 0;
    return n;
}

template <class CharT>
int128_t_base int128_t_base::ParseText(const CharT* text, const CharT** end, int base) {
    const CharT* p = text;
    while (Int128IsSpace<CharT>(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (base == 1 || base < 0 || base > 36) {
        if (end) *end = text;
        return int128_t_base();
    }
    if (base == 0) {
        if (*p == '0') {
            if (end) *end = nullptr;
            return int128_t_base();
        }
        base = 10;
    }
    int128_t_base result;
    if (base == 10) {
        const int128_t_base ten(10u);
        int taken = 0;
        while (taken < 39 && *p >= '0' && *p <= '9') {
            operatorMul(result, ten, result);
            operatorPlus(result, int128_t_base(static_cast<uint32_t>(*p - '0')), result);
            ++p;
            ++taken;
        }
    } else if (base == 2) {
        const CharT* start = p;
        while (p - start < 128 && (*p == '0' || *p == '1')) ++p;
        for (const CharT* q = start; q < p; ++q) {
            if (*q == '1') result.SetBit(static_cast<int>(p - 1 - q), 1);
        }
    } else if (base == 16) {
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
        auto hexValue = [](CharT c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const CharT* start = p;
        while (p - start < 32 && hexValue(*p) >= 0) ++p;
        for (const CharT* q = start; q < p; ++q) {
            const int shift = 4 * static_cast<int>(p - 1 - q);
            const int idx = shift / 32;
            result.SetPartUint32(idx, result.GetPartUint32(idx) | (static_cast<uint32_t>(hexValue(*q)) << (shift % 32)));
        }
    } else {
        if (end) *end = nullptr;
        return int128_t_base();
    }
    if (end) *end = p;
    if (negative) result.TwosComplement();
    return result;
}

// ---- int128_t ----

int128_t::int128_t(float v) : int128_t(static_cast<double>(v)) {}

int128_t::int128_t(double v) : int128_t_base() {
    bool saturated;
    int128_t_base m = FromDoubleMagnitude(v, &saturated);
    if (saturated || (m.GetPartUint32(3) & 0x80000000u)) {
        *this = v < 0 ? INT128_MIN : INT128_MAX;
        return;
    }
    *this = m;
    if (v < 0) TwosComplement();
}

int128_t::int128_t(const char* text, int base) : int128_t(StrToInt128(text, nullptr, base)) {}
int128_t::int128_t(const char16_t* text, int base) : int128_t(StrToInt128(text, nullptr, base)) {}

int128_t int128_t::operator+(const int128_t& b) const {
    int128_t r;
    operatorPlus(*this, b, r);
    return r;
}
int128_t int128_t::operator-(const int128_t& b) const {
    int128_t r;
    operatorMinus(*this, b, r);
    return r;
}
int128_t int128_t::operator*(const int128_t& b) const {
    int128_t x = *this, y = b;
    const bool negative = x.IsNegative() != y.IsNegative();
    if (x.IsNegative()) x.Negate();
    if (y.IsNegative()) y.Negate();
    int128_t r;
    operatorMul(x, y, r);
    if (negative) r.Negate();
    return r;
}
void int128_t::Modulus(const int128_t& divisor, int128_t& quotient, int128_t& remainder) const {
    if (divisor.IsZero()) {
        quotient.SetZero();
        return;
    }
    int128_t x = *this, y = divisor;
    const bool negative = x.IsNegative() != y.IsNegative();
    if (x.IsNegative()) x.Negate();
    if (y.IsNegative()) y.Negate();
    // Magnitudes are divided unsigned, so INT128_MIN's magnitude 2^127 is exact.
    DivideUnsigned(x, y, quotient, remainder);
    if (negative) quotient.Negate();
}
int128_t int128_t::operator/(const int128_t& b) const {
    int128_t q, r;
    Modulus(b, q, r);
    return q;
}
int128_t int128_t::operator%(const int128_t& b) const {
    int128_t q, r;
    Modulus(b, q, r);
    return r;
}
int128_t& int128_t::operator+=(const int128_t& b) { return *this = *this + b; }
int128_t& int128_t::operator-=(const int128_t& b) { return *this = *this - b; }
int128_t& int128_t::operator*=(const int128_t& b) { return *this = *this * b; }
int128_t& int128_t::operator/=(const int128_t& b) { return *this = *this / b; }
int128_t& int128_t::operator%=(const int128_t& b) { return *this = *this % b; }
int128_t& int128_t::operator++() { return *this = *this + int128_t(1); }
int128_t& int128_t::operator--() { return *this = *this - int128_t(1); }
int128_t int128_t::operator++(int) {
    const int128_t old = *this;
    ++*this;
    return old;
}
int128_t int128_t::operator--(int) {
    const int128_t old = *this;
    --*this;
    return old;
}
int128_t int128_t::operator-() const {
    int128_t r = *this;
    r.Negate();
    return r;
}
int128_t int128_t::operator~() const { return int128_t(~mPart0, ~mPart1, ~mPart2, ~mPart3); }
int128_t int128_t::operator&(const int128_t& b) const {
    int128_t r;
    operatorAND(*this, b, r);
    return r;
}
int128_t int128_t::operator|(const int128_t& b) const {
    int128_t r;
    operatorOR(*this, b, r);
    return r;
}
int128_t int128_t::operator^(const int128_t& b) const {
    int128_t r;
    operatorXOR(*this, b, r);
    return r;
}
int128_t& int128_t::operator&=(const int128_t& b) { return *this = *this & b; }
int128_t& int128_t::operator|=(const int128_t& b) { return *this = *this | b; }
int128_t& int128_t::operator^=(const int128_t& b) { return *this = *this ^ b; }
int128_t int128_t::operator<<(int count) const {
    int128_t r;
    operatorShiftLeft(*this, count, r);
    return r;
}
int128_t int128_t::operator>>(int count) const {
    int128_t r;
    operatorShiftRight(*this, count, r);
    return r;
}
int128_t& int128_t::operator<<=(int count) { return *this = *this << count; }
int128_t& int128_t::operator>>=(int count) { return *this = *this >> count; }
bool int128_t::operator==(const int128_t& b) const { return compare(*this, b) == 0; }
bool int128_t::operator!=(const int128_t& b) const { return compare(*this, b) != 0; }
bool int128_t::operator<(const int128_t& b) const { return compare(*this, b) < 0; }
bool int128_t::operator<=(const int128_t& b) const { return compare(*this, b) <= 0; }
bool int128_t::operator>(const int128_t& b) const { return compare(*this, b) > 0; }
bool int128_t::operator>=(const int128_t& b) const { return compare(*this, b) >= 0; }

void int128_t::Negate() {
    if (IsNegative()) {
        InverseTwosComplement();
    } else {
        TwosComplement();
    }
}

float int128_t::AsFloat() const { return static_cast<float>(AsDouble()); }

double int128_t::AsDouble() const {
    if (!IsNegative()) return ToDoubleUnsigned(*this);
    int128_t m = *this;
    m.Negate();  // INT128_MIN stays 2^127 read unsigned
    return -ToDoubleUnsigned(m);
}

void int128_t::Int128ToStr(char* buffer, char** end, int base) const {
    int n;
    if (base == 10 && *this == INT128_MIN) {
        std::memcpy(buffer, kInt128MinText, sizeof kInt128MinText);
        n = static_cast<int>(sizeof kInt128MinText) - 1;
    } else if (base == 10 && IsNegative()) {
        n = FormatUnsigned(-*this, buffer, 10, true);
    } else {
        n = FormatUnsigned(*this, buffer, base, false);
    }
    if (end) *end = buffer + n;
}

void int128_t::Int128ToStr(char16_t* buffer, char16_t** end, int base) const {
    char local[130];
    char* localEnd;
    Int128ToStr(local, &localEnd, base);
    const int n = static_cast<int>(localEnd - local);
    for (int i = 0; i <= n; ++i) buffer[i] = static_cast<char16_t>(local[i]);
    if (end) *end = buffer + n;
}

int128_t int128_t::StrToInt128(const char* text, char** end, int base) {
    const char* e = nullptr;
    int128_t r;
    r = ParseText(text, end ? &e : nullptr, base);
    if (end) *end = const_cast<char*>(e);
    return r;
}

int128_t int128_t::StrToInt128(const char16_t* text, char16_t** end, int base) {
    const char16_t* e = nullptr;
    int128_t r;
    r = ParseText(text, end ? &e : nullptr, base);
    if (end) *end = const_cast<char16_t*>(e);
    return r;
}

// ---- uint128_t ----

uint128_t::uint128_t(float v) : uint128_t(static_cast<double>(v)) {}
uint128_t::uint128_t(double v) : int128_t_base() { DoubleToUint128(v); }
uint128_t::uint128_t(const char* text, int base) : uint128_t(StrToInt128(text, nullptr, base)) {}
uint128_t::uint128_t(const char16_t* text, int base) : uint128_t(StrToInt128(text, nullptr, base)) {}

uint128_t uint128_t::operator+(const uint128_t& b) const {
    uint128_t r;
    operatorPlus(*this, b, r);
    return r;
}
uint128_t uint128_t::operator-(const uint128_t& b) const {
    uint128_t r;
    operatorMinus(*this, b, r);
    return r;
}
uint128_t uint128_t::operator*(const uint128_t& b) const {
    uint128_t r;
    operatorMul(*this, b, r);
    return r;
}
void uint128_t::Modulus(const uint128_t& divisor, uint128_t& quotient, uint128_t& remainder) const {
    DivideUnsigned(*this, divisor, quotient, remainder);
}
uint128_t uint128_t::operator/(const uint128_t& b) const {
    uint128_t q, r;
    Modulus(b, q, r);
    return q;
}
uint128_t uint128_t::operator%(const uint128_t& b) const {
    uint128_t q, r;
    Modulus(b, q, r);
    return r;
}
uint128_t& uint128_t::operator+=(const uint128_t& b) { return *this = *this + b; }
uint128_t& uint128_t::operator-=(const uint128_t& b) { return *this = *this - b; }
uint128_t& uint128_t::operator*=(const uint128_t& b) { return *this = *this * b; }
uint128_t& uint128_t::operator/=(const uint128_t& b) { return *this = *this / b; }
uint128_t& uint128_t::operator%=(const uint128_t& b) { return *this = *this % b; }
uint128_t& uint128_t::operator++() { return *this = *this + uint128_t(1u); }
uint128_t& uint128_t::operator--() { return *this = *this - uint128_t(1u); }
uint128_t uint128_t::operator++(int) {
    const uint128_t old = *this;
    ++*this;
    return old;
}
uint128_t uint128_t::operator--(int) {
    const uint128_t old = *this;
    --*this;
    return old;
}
uint128_t uint128_t::operator-() const {
    uint128_t r = *this;
    r.Negate();
    return r;
}
uint128_t uint128_t::operator~() const { return uint128_t(~mPart0, ~mPart1, ~mPart2, ~mPart3); }
uint128_t uint128_t::operator&(const uint128_t& b) const {
    uint128_t r;
    operatorAND(*this, b, r);
    return r;
}
uint128_t uint128_t::operator|(const uint128_t& b) const {
    uint128_t r;
    operatorOR(*this, b, r);
    return r;
}
uint128_t uint128_t::operator^(const uint128_t& b) const {
    uint128_t r;
    operatorXOR(*this, b, r);
    return r;
}
uint128_t& uint128_t::operator&=(const uint128_t& b) { return *this = *this & b; }
uint128_t& uint128_t::operator|=(const uint128_t& b) { return *this = *this | b; }
uint128_t& uint128_t::operator^=(const uint128_t& b) { return *this = *this ^ b; }
uint128_t uint128_t::operator<<(int count) const {
    uint128_t r;
    operatorShiftLeft(*this, count, r);
    return r;
}
uint128_t uint128_t::operator>>(int count) const {
    uint128_t r;
    operatorShiftRight(*this, count, r);
    return r;
}
uint128_t& uint128_t::operator<<=(int count) { return *this = *this << count; }
uint128_t& uint128_t::operator>>=(int count) { return *this = *this >> count; }
bool uint128_t::operator==(const uint128_t& b) const { return compare(*this, b) == 0; }
bool uint128_t::operator!=(const uint128_t& b) const { return compare(*this, b) != 0; }
bool uint128_t::operator<(const uint128_t& b) const { return compare(*this, b) < 0; }
bool uint128_t::operator<=(const uint128_t& b) const { return compare(*this, b) <= 0; }
bool uint128_t::operator>(const uint128_t& b) const { return compare(*this, b) > 0; }
bool uint128_t::operator>=(const uint128_t& b) const { return compare(*this, b) >= 0; }

void uint128_t::Negate() { TwosComplement(); }

float uint128_t::AsFloat() const { return static_cast<float>(ToDoubleUnsigned(*this)); }
double uint128_t::AsDouble() const { return ToDoubleUnsigned(*this); }

void uint128_t::Int128ToStr(char* buffer, char** end, int base) const {
    const int n = FormatUnsigned(*this, buffer, base, false);
    if (end) *end = buffer + n;
}

void uint128_t::Int128ToStr(char16_t* buffer, char16_t** end, int base) const {
    char local[130];
    const int n = FormatUnsigned(*this, local, base, false);
    for (int i = 0; i <= n; ++i) buffer[i] = static_cast<char16_t>(local[i]);
    if (end) *end = buffer + n;
}

uint128_t uint128_t::StrToInt128(const char* text, char** end, int base) {
    const char* e = nullptr;
    uint128_t r;
    r = ParseText(text, end ? &e : nullptr, base);
    if (end) *end = const_cast<char*>(e);
    return r;
}

uint128_t uint128_t::StrToInt128(const char16_t* text, char16_t** end, int base) {
    const char16_t* e = nullptr;
    uint128_t r;
    r = ParseText(text, end ? &e : nullptr, base);
    if (end) *end = const_cast<char16_t*>(e);
    return r;
}

int compare(const int128_t& a, const int128_t& b) {
    if (a.IsNegative() != b.IsNegative()) return a.IsNegative() ? -1 : 1;
    for (int i = 3; i >= 0; --i) {
        const uint32_t x = a.GetPartUint32(i), y = b.GetPartUint32(i);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

int compare(const uint128_t& a, const uint128_t& b) {
    for (int i = 3; i >= 0; --i) {
        const uint32_t x = a.GetPartUint32(i), y = b.GetPartUint32(i);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace StdC
}  // namespace QX
