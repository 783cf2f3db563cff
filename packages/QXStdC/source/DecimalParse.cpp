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
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

const double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const float kExactPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

}  // namespace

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
    if (mSticky) {
        out[n++] = '1';
        --exponent;
    }
    n += std::snprintf(out + n, 24, "e%ld", exponent);
    return n;
}

double DecimalAccumulator::ToDouble(bool* rangeError) const {
    *rangeError = false;
    if (mCount == 0) return 0.0;
    int count = mCount;
    long exponent = mExponent;
    if (!mSticky) {
        while (count > 1 && mDigits[count - 1] == '0') {
            --count;
            ++exponent;
        }
    }
    const long magnitude = count + exponent;  // value < 10^magnitude
    if (magnitude > 310) {
        *rangeError = true;
        return HUGE_VAL;
    }
    if (magnitude < -330) {
        *rangeError = true;
        return 0.0;
    }
    if (!mSticky && count <= 15 && exponent >= -22 && exponent <= 22) {
        uint64_t d = 0;
        for (int i = 0; i < count; ++i) d = d * 10 + static_cast<uint64_t>(mDigits[i] - '0');
        // One correctly rounded operation on exact operands.
        const double v = static_cast<double>(d);
        const double r = exponent >= 0 ? v * kExactPow10[exponent] : v / kExactPow10[-exponent];
        if (std::isinf(r) || r < DBL_MIN) *rangeError = true;
        return r;
    }
    char text[kMaxKeptDigits + 32];
    BuildText(text);
    const locale_t loc = CLocale();
    const double r = loc ? strtod_l(text, nullptr, loc) : std::strtod(text, nullptr);
    if (std::isinf(r) || r < DBL_MIN) *rangeError = true;
    return r;
}

float DecimalAccumulator::ToFloat(bool* rangeError) const {
    *rangeError = false;
    if (mCount == 0) return 0.0f;
    int count = mCount;
    long exponent = mExponent;
    if (!mSticky) {
        while (count > 1 && mDigits[count - 1] == '0') {
            --count;
            ++exponent;
        }
    }
    const long magnitude = count + exponent;
    if (magnitude > 40) {
        *rangeError = true;
        return HUGE_VALF;
    }
    if (magnitude < -60) {
        *rangeError = true;
        return 0.0f;
    }
    if (!mSticky && count <= 7 && exponent >= -10 && exponent <= 10) {
        uint32_t d = 0;
        for (int i = 0; i < count; ++i) d = d * 10 + static_cast<uint32_t>(mDigits[i] - '0');
        const float v = static_cast<float>(d);
        const float r = exponent >= 0 ? v * kExactPow10f[exponent] : v / kExactPow10f[-exponent];
        if (std::isinf(r) || r < FLT_MIN) *rangeError = true;
        return r;
    }
    char text[kMaxKeptDigits + 32];
    BuildText(text);
    const locale_t loc = CLocale();
    const float r = loc ? strtof_l(text, nullptr, loc) : std::strtof(text, nullptr);
    if (std::isinf(r) || r < FLT_MIN) *rangeError = true;
    return r;
}

}  // namespace ParseLocal
}  // namespace StdC
}  // namespace QX
