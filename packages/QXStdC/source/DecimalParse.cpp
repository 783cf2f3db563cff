/*
 * Gathers decimal digits one at a time and turns them into a double or float. AddDigit and
 * AddExponent maintain a digit string and a power of ten; Convert then settles clear overflow and
 * underflow by magnitude, computes short numbers with one floating-point operation, and passes the
 * rest as text to the C library. The traits structs hold the limits that differ between the two
 * types.
 */
#include "DecimalParse.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace QX {
namespace StdC {
namespace ParseLocal {
namespace {

constexpr long kExponentClamp = 100000;

// The "C" locale, so that the decimal point is '.' whatever the process locale.
locale_t CLocale() {
    // Created once and kept for the life of the process. If creation fails the handle is null, and
    // Parse falls back to the plain library call.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// 10^22 is the largest power of ten a double holds exactly, and 10^10 the largest for a float, so
// neither table can grow.
const double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const float kExactPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

}  // namespace

// Leading zeros are not stored; after the point they only lower the exponent. "0.05" ends as digit
// 5 with exponent -2. Once the buffer is full, a digit before the point raises the exponent to
// keep the place value.
void DecimalAccumulator::AddDigit(int digit, bool afterPoint) {
    if (mCount == 0 && digit == 0) {
        if (afterPoint && mExponent > -kExponentClamp) --mExponent;
        return;
    }
    if (mCount < kMaxKeptDigits) {
        mDigits[mCount++] = static_cast<char>('0' + digit);
        if (afterPoint) --mExponent;
    } else {
        if (digit != 0) mSticky = true;
        if (!afterPoint && mExponent < kExponentClamp) ++mExponent;
    }
}

void DecimalAccumulator::AddExponent(long exponent) {
    if (exponent > kExponentClamp) exponent = kExponentClamp;
    if (exponent < -kExponentClamp) exponent = -kExponentClamp;
    mExponent += exponent;
}

int DecimalAccumulator::BuildText(char* out) const {
    int n = 0;
    for (int i = 0; i < mCount; ++i) out[n++] = mDigits[i];
    long exponent = mExponent;
    // The extra 1 sits one place below the kept digits, so a tie followed by a non-zero tail
    // rounds up.
    if (mSticky) {
        out[n++] = '1';
        --exponent;
    }
    n += std::snprintf(out + n, 24, "e%ld", exponent);
    return n;
}

namespace {

// What the conversion needs of each binary type: magnitude bounds (in decimal
// digits) outside of which the result is infinity or zero, the exact fast path
// (significands of up to kFastDigits digits times an exact power of ten), and
// the correctly rounded library conversion for everything else.
struct DoubleTraits {
    using Word = uint64_t;
    static constexpr long kMaxMagnitude = 310;
    static constexpr long kMinMagnitude = -330;
    // Any 15-digit integer is below 2^53 and therefore exact in a double; for floats, 7 digits
    // stay below 2^24.
    static constexpr int kFastDigits = 15;
    static constexpr long kFastExponent = 22;
    static double Pow10(long e) { return kExactPow10[e]; }
    static double Huge() { return HUGE_VAL; }
    static double Smallest() { return DBL_MIN; }
    static double Parse(const char* text, locale_t loc) {
        return loc ? strtod_l(text, nullptr, loc) : std::strtod(text, nullptr);
    }
};
struct FloatTraits {
    using Word = uint32_t;
    static constexpr long kMaxMagnitude = 40;
    static constexpr long kMinMagnitude = -60;
    static constexpr int kFastDigits = 7;
    static constexpr long kFastExponent = 10;
    static float Pow10(long e) { return kExactPow10f[e]; }
    static float Huge() { return HUGE_VALF; }
    static float Smallest() { return FLT_MIN; }
    static float Parse(const char* text, locale_t loc) {
        return loc ? strtof_l(text, nullptr, loc) : std::strtof(text, nullptr);
    }
};

}  // namespace

template <class Traits, class Real>
Real DecimalAccumulator::Convert(bool* rangeError) const {
    *rangeError = false;
    if (mCount == 0) return Real(0);
    int count = mCount;
    long exponent = mExponent;
    // Dropping trailing zeros opens the fast path to inputs such as 1000, which becomes 1 with
    // exponent 3. The magnitude below is unaffected.
    if (!mSticky) {
        while (count > 1 && mDigits[count - 1] == '0') {
            --count;
            ++exponent;
        }
    }
    const long magnitude = count + exponent;  // value < 10^magnitude
    if (magnitude > Traits::kMaxMagnitude) {
        *rangeError = true;
        return Traits::Huge();
    }
    if (magnitude < Traits::kMinMagnitude) {
        *rangeError = true;
        return Real(0);
    }
    Real r;
    if (!mSticky && count <= Traits::kFastDigits && exponent >= -Traits::kFastExponent &&
        exponent <= Traits::kFastExponent) {
        typename Traits::Word d = 0;
        for (int i = 0; i < count; ++i) d = d * 10 + static_cast<typename Traits::Word>(mDigits[i] - '0');
        // One correctly rounded operation on exact operands.
        const Real v = static_cast<Real>(d);
        // Divides for negative exponents because 10^-2 has no exact binary form: 1.25 is computed
        // as 125 / 100.
        r = exponent >= 0 ? v * Traits::Pow10(exponent) : v / Traits::Pow10(-exponent);
    } else {
        char text[kMaxKeptDigits + 32];
        BuildText(text);
        r = Traits::Parse(text, CLocale());
    }
    if (std::isinf(r) || r < Traits::Smallest()) *rangeError = true;
    return r;
}

double DecimalAccumulator::ToDouble(bool* rangeError) const { return Convert<DoubleTraits, double>(rangeError); }

// Converts straight to float, since going through double would round twice.
float DecimalAccumulator::ToFloat(bool* rangeError) const { return Convert<FloatTraits, float>(rangeError); }

}  // namespace ParseLocal
}  // namespace StdC
}  // namespace QX
