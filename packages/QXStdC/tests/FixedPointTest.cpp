/*
 * Pins 16.16 fixed-point multiply, divide, modulo and multiply-divide, signed and unsigned. A
 * table of worked values covers rounding, sign and zero divisors, then seeded random operands are
 * compared with the same formulas in 64-bit arithmetic. Results that don't fit in 32 bits are
 * expected to wrap, and a zero divisor to give the largest value of the type.
 */
#include "QXStdC/FixedPoint.h"

#include <gtest/gtest.h>

#include <random>

using namespace QX::StdC;

namespace {
using FPSigned = FPTemplate<int32_t, 16, 16, 65536, 65536>;
using FPUnsigned = FPTemplate<uint32_t, 16, 16, 65536, 65536>;

// Lets negative operands be written as bit patterns: 0xFFFE0000 is -2.0, since -0x20000 / 65536 =
// -2.
int32_t S(uint32_t bits) { return static_cast<int32_t>(bits); }
}  // namespace

TEST(FixedPoint, SignedPartExamples) {
    struct Case { const char* what; int32_t got, expect; };
    // Modulo is taken after the dividend is scaled by 65536, so it isn't the everyday remainder:
    // 0.5 mod 3 is 0x8000 * 65536 % 0x30000 = 0x20000, which reads as 2.0. Division truncates
    // toward zero, while multiplication shifts and so rounds down: -1 * 1 >> 16 stays -1.
    const Case cases[] = {
        {"1.5 * -2.0", FPSigned::FixedMul(0x18000, S(0xFFFE0000)), S(0xFFFD0000)},
        {"1 / 3", FPSigned::FixedDiv(0x10000, 0x30000), 0x5555},
        {"-1 / 3", FPSigned::FixedDiv(S(0xFFFF0000), 0x30000), S(0xFFFFAAAB)},
        {"-1 mod 3", FPSigned::FixedMod(S(0xFFFF0000), 0x30000), S(0xFFFF0000)},
        {"5 mod 3", FPSigned::FixedMod(0x50000, 0x30000), 0x20000},
        {"0.5 mod 3", FPSigned::FixedMod(0x8000, 0x30000), 0x20000},
        {"div by 0", FPSigned::FixedDivSafe(0x10000, 0), 0x7FFFFFFF},
        {"mod by 0", FPSigned::FixedModSafe(0x10000, 0), 0x7FFFFFFF},
        {"unsafe div by 0", FPSigned::FixedDiv(0x10000, 0), 0x7FFFFFFF},
        {"mul rounds down", FPSigned::FixedMul(-1, 1), -1},
        {"muldiv", FPSigned::FixedMulDiv(1, 2, 3), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expect) << c.what;
    EXPECT_EQ(FPUnsigned::FixedDivSafe(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(FPUnsigned::FixedModSafe(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(FPUnsigned::FixedMul(0x18000u, 0x20000u), 0x30000u);
    EXPECT_EQ(FPUnsigned::FixedMulDivSafe(1u, 2u, 3u), 0u);
}

TEST(FixedPoint, AgreesWithWideArithmetic) {
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        // The shift of 0 to 30 bits varies the size of b, so that quotients both fit and overflow
        // 32 bits; it can also leave b at 0.
        const int32_t a = static_cast<int32_t>(rng()), b = static_cast<int32_t>(rng()) >> (rng() % 31);
        ASSERT_EQ(FPSigned::FixedMul(a, b), static_cast<int32_t>((int64_t(a) * b) >> 16));
        if (b != 0) {
            // The scaled dividend needs at most 48 bits, so the 64-bit reference can't overflow;
            // the cast then keeps the low 32 bits of the quotient.
            ASSERT_EQ(FPSigned::FixedDiv(a, b), static_cast<int32_t>(int64_t(a) * 65536 / b));
            ASSERT_EQ(FPSigned::FixedMod(a, b), static_cast<int32_t>(int64_t(a) * 65536 % b));
        }
        const uint32_t ua = rng(), ub = rng() >> (rng() % 31);
        ASSERT_EQ(FPUnsigned::FixedMul(ua, ub), static_cast<uint32_t>((uint64_t(ua) * ub) >> 16));
        if (ub != 0) {
            ASSERT_EQ(FPUnsigned::FixedDiv(ua, ub), static_cast<uint32_t>(uint64_t(ua) * 65536 / ub));
        }
    }
}
