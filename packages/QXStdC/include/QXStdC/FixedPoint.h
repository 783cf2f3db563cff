// Fixed-point arithmetic on integers scaled by 2^FracBits (16.16 in a signed
// int or an unsigned int: FPTemplate<int32_t, 16, 16, 65536, 65536> and
// FPTemplate<uint32_t, 16, 16, 65536, 65536>). Products and quotients are
// taken in 64 bits and cut to the low 32 bits of the base type.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

namespace QX {
namespace StdC {

template <typename T, int IntBits, int FracBits, int64_t One, int64_t FracScale>
struct FPTemplate {
    static_assert(IntBits + FracBits == 8 * static_cast<int>(sizeof(T)), "bits must fill the base type");
    static_assert(One == (int64_t(1) << FracBits), "One is 1.0 in the fixed-point scale");

    using Wide = typename std::conditional<std::is_signed<T>::value, int64_t, uint64_t>::type;

    // Bits FracBits and up of the 64-bit product (signed: rounds toward minus infinity).
    static T FixedMul(T a, T b) { return static_cast<T>((static_cast<Wide>(a) * static_cast<Wide>(b)) >> FracBits); }

    // (a * One) / b, truncating toward zero. A zero divisor gives the same
    // result as FixedDivSafe instead of trapping.
    static T FixedDiv(T a, T b) { return FixedDivSafe(a, b); }
    static T FixedDivSafe(T a, T b) {
        if (b == 0)
            return std::numeric_limits<T>::max();
        return static_cast<T>(static_cast<Wide>(a) * static_cast<Wide>(FracScale) / static_cast<Wide>(b));
    }

    // (a * One) % b with the sign of a; a zero divisor as FixedModSafe.
    static T FixedMod(T a, T b) { return FixedModSafe(a, b); }
    static T FixedModSafe(T a, T b) {
        if (b == 0)
            return std::numeric_limits<T>::max();
        return static_cast<T>(static_cast<Wide>(a) * static_cast<Wide>(FracScale) % static_cast<Wide>(b));
    }

    // Not provided by this library: always 0.
    static T FixedMulDiv(T, T, T) { return 0; }
    static T FixedMulDivSafe(T, T, T) { return 0; }
};

}  // namespace StdC
}  // namespace QX
