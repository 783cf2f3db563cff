// 128-bit integers against GCC's __int128 on random operands.
#include <QXStdC/Int128.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

using namespace QX::StdC;

namespace {

using U128 = unsigned __int128;
using S128 = __int128;

// Part 0 is the low 64 bits and part 1 the high ones. Comparing through this function checks the
// raw bits, whatever the signedness of the operand.
U128 Native(const int128_t_base& v) {
    return (static_cast<U128>(v.GetPartUint64(1)) << 64) | v.GetPartUint64(0);
}
// The two-word constructors take the low half first.
uint128_t MakeU(U128 v) { return uint128_t(static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64)); }
int128_t MakeS(U128 v) { return int128_t(static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64)); }

std::string NativeDecimal(U128 v) {
    std::string s;
    // The loop body runs before the test, so 0 gives "0" rather than an empty string. Digits come
    // out lowest first and are therefore inserted at the front.
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return s;
}

// Operands of every size: full, 64-bit, 32-bit, tiny, and powers of two.
U128 RandomOperand(std::mt19937_64& rng) {
    const U128 full = (static_cast<U128>(rng()) << 64) | rng();
    // Uniform 128-bit values would hardly ever be small, so carries, short divisors and zero would
    // go untested. The cases give 128, 64 or 32 random bits, 0 to 16, or one set bit; zero is
    // possible, hence the guards before division in the tests.
    switch (rng() % 5) {
        case 0: return full;
        case 1: return full >> 64;
        case 2: return full >> 96;
        case 3: return full % 17;
        default: return static_cast<U128>(1) << (rng() % 128);
    }
}

}  // namespace

TEST(Int128, UnsignedArithmeticMatchesNative) {
    std::mt19937_64 rng(128);
    for (int i = 0; i < 3000; ++i) {
        const U128 a = RandomOperand(rng), b = RandomOperand(rng);
        const uint128_t x = MakeU(a), y = MakeU(b);
        ASSERT_EQ(Native(x + y), a + b);
        ASSERT_EQ(Native(x - y), a - b);
        ASSERT_EQ(Native(x * y), a * b);
        ASSERT_EQ(Native(x & y), a & b);
        ASSERT_EQ(Native(x | y), a | b);
        ASSERT_EQ(Native(x ^ y), a ^ b);
        ASSERT_EQ(Native(~x), ~a);
        ASSERT_EQ(Native(-x), -a);
        // Native division by zero is undefined, so it can't act as reference; the library's own
        // result for it is pinned in a later test.
        if (b != 0) {
            ASSERT_EQ(Native(x / y), a / b);
            ASSERT_EQ(Native(x % y), a % b);
        }
        // Counts reach 139 to cover shifts past the width. A native shift by 128 or more is
        // undefined, so the expected 0 is written out.
        const int s = static_cast<int>(rng() % 140);
        ASSERT_EQ(Native(x << s), s >= 128 ? 0 : a << s);
        ASSERT_EQ(Native(x >> s), s >= 128 ? 0 : a >> s);
        ASSERT_EQ(x < y, a < b);
        ASSERT_EQ(compare(x, y), a < b ? -1 : a > b ? 1 : 0);
        // Both conversions must round as the compiler's do, which matters once a value has more
        // than 53 or 24 significant bits.
        ASSERT_EQ(x.AsDouble(), static_cast<double>(a));
        ASSERT_EQ(x.AsFloat(), static_cast<float>(a));
        // Base 2 needs the most room: up to 128 digits and the terminator, 129 characters.
        char text[130];
        char* end;
        x.Int128ToStr(text, &end, 10);
        ASSERT_EQ(std::string(text), NativeDecimal(a));
        // The end pointer is left on the terminator, not past it.
        ASSERT_EQ(end, text + std::strlen(text));
        ASSERT_EQ(Native(uint128_t::StrToInt128(text, nullptr, 10)), a);
        // Base 16 text carries a 0x prefix, which the parser has to accept for this round trip to
        // work.
        x.Int128ToStr(text, nullptr, 16);
        ASSERT_EQ(Native(uint128_t::StrToInt128(text, nullptr, 16)), a);
        x.Int128ToStr(text, nullptr, 2);
        ASSERT_EQ(Native(uint128_t::StrToInt128(text, nullptr, 2)), a);
    }
}

TEST(Int128, SignedArithmeticMatchesNative) {
    std::mt19937_64 rng(129);
    for (int i = 0; i < 3000; ++i) {
        const U128 ua = RandomOperand(rng), ub = RandomOperand(rng);
        // Negation happens in the unsigned type, where it wraps. Negating 2^127 as a signed value
        // would overflow; here it gives the bit pattern of the minimum.
        const S128 a = static_cast<S128>((rng() & 1) ? -ua : ua), b = static_cast<S128>((rng() & 1) ? -ub : ub);
        const int128_t x = MakeS(static_cast<U128>(a)), y = MakeS(static_cast<U128>(b));
        // The reference sum and product are computed unsigned because signed overflow is
        // undefined, while the low 128 bits are the same either way.
        ASSERT_EQ(Native(x + y), static_cast<U128>(a) + static_cast<U128>(b));
        ASSERT_EQ(Native(x * y), static_cast<U128>(a) * static_cast<U128>(b));
        ASSERT_EQ(x < y, a < b);
        ASSERT_EQ(x >= y, a >= b);
        const S128 minimum = static_cast<S128>(static_cast<U128>(1) << 127);
        // The minimum is left out because its division by -1 has no native result: 2^127 doesn't
        // fit. The next test covers that value by hand.
        if (b != 0 && a != minimum && b != minimum) {
            ASSERT_EQ(static_cast<S128>(Native(x / y)), a / b);
            // The remainder is that of the magnitudes (never negative).
            const S128 r = a % b;
            ASSERT_EQ(static_cast<S128>(Native(x % y)), r < 0 ? -r : r);
        }
        ASSERT_EQ(x.AsDouble(), static_cast<double>(a));
        char text[64];
        x.Int128ToStr(text, nullptr, 10);
        // The magnitude is formed unsigned so that the minimum also works: its negation is 2^127,
        // which fits in U128 but not in S128.
        ASSERT_EQ(std::string(text), (a < 0 ? "-" : "") + NativeDecimal(a < 0 ? -static_cast<U128>(a) : static_cast<U128>(a)));
        ASSERT_EQ(static_cast<S128>(Native(int128_t::StrToInt128(text, nullptr, 10))), a);
    }
}

// Division truncates toward zero but the remainder ignores signs, so quotient * divisor +
// remainder need not rebuild a negative dividend: -7 / 2 gives -3 and 1, and -3 * 2 + 1 is -5.
TEST(Int128, DeparturesFromNativeIntegers) {
    EXPECT_EQ(Native(int128_t(-7) % int128_t(2)), 1u) << "native gives -1";
    EXPECT_EQ(int128_t(-7) / int128_t(2), int128_t(-3));
    EXPECT_EQ(int128_t(7) / int128_t(-2), int128_t(-3));
    EXPECT_EQ(int128_t(7) % int128_t(-2), int128_t(1));
    EXPECT_EQ(int128_t(-7) / int128_t(-2), int128_t(3));
    EXPECT_EQ(int128_t(-7) % int128_t(-2), int128_t(1));
    // A zero bit enters at the top, turning 128 ones into 127, which is the signed maximum. Don't
    // use >> to halve negative values.
    EXPECT_EQ(int128_t(-1) >> 1, INT128_MAX) << "right shifts are logical (native gives -1)";
    EXPECT_EQ(int128_t(1) << 128, int128_t(0)) << "shifts of 128 or more give zero";
    EXPECT_EQ(uint128_t(5u) << 200, uint128_t(0u));
    // A right shift by -128 is a left shift by 128, so it empties the value like any full-width
    // shift.
    EXPECT_EQ(uint128_t(5u) >> -128, uint128_t(0u));
    EXPECT_EQ(uint128_t(40u) << -3, uint128_t(5u)) << "a negative count shifts the other way";
    // Only conversion from floating point drops the sign; the integer -1 is sign-extended and
    // becomes UINT128_MAX, as the next test shows.
    EXPECT_EQ(uint128_t(-2.5), uint128_t(2u)) << "the sign of a double is dropped";
    EXPECT_EQ(int128_t(-2.5), int128_t(-2));
    EXPECT_EQ(uint128_t(7u) / uint128_t(0u), uint128_t(0u)) << "division by zero gives 0";
    EXPECT_EQ(int128_t(5) / INT128_MIN, int128_t(0));
    // The true quotient, 2^127, is one above the signed maximum, and its bit pattern is that of
    // the minimum again.
    EXPECT_EQ(INT128_MIN / int128_t(-1), INT128_MIN) << "wraps";
    // 1e40 lies above 2^127, about 1.7e38.
    EXPECT_EQ(int128_t(1e40), INT128_MAX) << "saturates above the range";
    EXPECT_EQ(uint128_t(NAN), uint128_t(0u));
}

TEST(Int128, PartEdgeCases) {
    EXPECT_EQ(uint128_t(-1), UINT128_MAX);
    const int128_t m2(static_cast<short>(-2));
    EXPECT_EQ(Native(m2), ~static_cast<U128>(1));
    // (2^128 - 1)^2 = 2^256 - 2^129 + 1, of which only the 1 remains modulo 2^128.
    EXPECT_EQ(UINT128_MAX * UINT128_MAX, uint128_t(1u));
    char text[130];
    char* end = nullptr;
    // Bases 16 and 2 print the two's complement bits without a sign, whereas base 10 prints a
    // minus and the magnitude.
    int128_t(-1).Int128ToStr(text, nullptr, 16);
    EXPECT_EQ(std::string(text), "0x" + std::string(32, 'f'));
    int128_t(-1).Int128ToStr(text, nullptr, 2);
    EXPECT_EQ(std::string(text), std::string(128, '1'));
    int128_t(-1).Int128ToStr(text, nullptr, 10);
    EXPECT_STREQ(text, "-1");
    INT128_MIN.Int128ToStr(text, nullptr, 10);
    EXPECT_STREQ(text, "-170141183460469231731687303715884105728");
    // Hexadecimal output is padded to 32 digits, even for zero.
    int128_t(0).Int128ToStr(text, nullptr, 16);
    EXPECT_EQ(std::string(text), "0x" + std::string(32, '0'));
    // Base 8 isn't supported for output: the buffer becomes an empty string and the end pointer
    // stays at its start.
    int128_t(5).Int128ToStr(text, &end, 8);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(end, text);
    char16_t wide[64];
    char16_t* wend = nullptr;
    int128_t(-42).Int128ToStr(wide, &wend, 10);
    EXPECT_EQ(std::u16string(wide), u"-42");
    EXPECT_EQ(wend, wide + 3);
    struct Row {
        const char* text;
        int base;
        long long value;
        int end;  // -1: null end
    };
    // Two kinds of refusal differ. Octal, whether asked for by base 8 or by a leading 0 under base
    // 0, gives 0 with a null end, while base 37 gives 0 with the end at the start. A sign or 0x
    // prefix without digits is still consumed, unlike in strtol: "  -" ends at 3 and "0x" at 2.
    const Row rows[] = {{"   -0x1F", 16, -31, 8}, {"0777", 0, 0, -1}, {"123", 8, 0, -1}, {"  +1011z", 2, 11, 7},
                        {"42", 0, 42, 2},        {"  -", 10, 0, 3},   {"5", 37, 0, 0},     {"0x", 16, 0, 2}};
    for (const Row& r : rows) {
        // Preset to a value that is neither null nor inside the text, so that a null end proves
        // the parser stored it.
        char* e = reinterpret_cast<char*>(1);
        const int128_t v = int128_t::StrToInt128(r.text, &e, r.base);
        EXPECT_EQ(v, int128_t(r.value)) << r.text;
        if (r.end < 0) EXPECT_EQ(e, nullptr) << r.text;
        else EXPECT_EQ(e - r.text, r.end) << r.text;
    }
    // Parsing stops after 39 digits, the length of the largest 128-bit value, even though more
    // digits follow. The 39 nines exceed 2^128, so the value wraps instead of saturating.
    const std::string digits45(45, '9');
    char* e = nullptr;
    const uint128_t v = uint128_t::StrToInt128(digits45.c_str(), &e, 10);
    EXPECT_EQ(e - digits45.c_str(), 39);
    U128 wrapped = 0;
    for (int i = 0; i < 39; ++i) wrapped = wrapped * 10 + 9;
    EXPECT_EQ(Native(v), wrapped) << "39 digits of 9, modulo 2^128";
    EXPECT_EQ(int128_t(u"  -12", 10), int128_t(-12));
    uint128_t parts;
    // Only the low 32 bits are written; the equality below therefore also requires a
    // default-constructed value to be zero.
    parts.SetPartUint32(0, 0xAABBCCDDu);
    EXPECT_EQ(parts, uint128_t(0xAABBCCDDu));
    // Byte 15 is the most significant, so 0x80 there sets bit 127, seen as 0x80000000 in 32-bit
    // part 3.
    parts.SetPartUint8(15, 0x80);
    EXPECT_EQ(parts.GetPartUint32(3), 0x80000000u);
    EXPECT_EQ(parts.GetPartUint16(1), 0xAABBu);
    // An index past the last part reads as 0, and setting bit 200 further down changes nothing.
    EXPECT_EQ(parts.GetPartUint8(16), 0u);
    EXPECT_TRUE(parts.GetBit(127));
    parts.SetBit(127, 0);
    parts.SetBit(200, 1);
    EXPECT_EQ(parts, uint128_t(0xAABBCCDDu));
    // Narrowing keeps the low 32 bits, which are all zero in the minimum.
    EXPECT_EQ(INT128_MIN.AsInt32(), 0);
    EXPECT_EQ(INT128_MIN.AsDouble(), -std::ldexp(1.0, 127));
    int128_t counter(5);
    EXPECT_EQ(counter++, int128_t(5));
    EXPECT_EQ(counter, int128_t(6));
    EXPECT_EQ(--counter, int128_t(5));
    EXPECT_TRUE(!int128_t(0));
    EXPECT_TRUE(int128_t(-1).IsNegative());
    // Zero counts as positive.
    EXPECT_TRUE(int128_t(0).IsPositive());
}
