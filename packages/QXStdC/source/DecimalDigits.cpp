#include "DecimalDigits.h"

#include <cstdint>
#include <cstring>

namespace QX {
namespace StdC {
namespace DigitsLocal {
namespace {

using U128 = unsigned __int128;

// |value| split exactly into integer digits and a binary fraction 0.limbs
// (base 2^64, most significant limb first).
class ExactDecimal {
public:
    explicit ExactDecimal(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        const int biased = static_cast<int>((bits >> 52) & 0x7FF);
        uint64_t mant = bits & ((uint64_t(1) << 52) - 1);
        int exp;
        if (biased == 0) {
            exp = -1074;
        } else {
            mant |= uint64_t(1) << 52;
            exp = biased - 1075;
        }
        mIsZero = mant == 0;
        if (mIsZero) return;
        if (exp >= 0) {
            SetIntegerFromShifted(mant, exp);
        } else {
            const int k = -exp;  // fraction bits
            const uint64_t intPart = k >= 64 ? 0 : (mant >> k);
            SetIntegerSmall(intPart);
            // Fraction = (mant mod 2^k) / 2^k, placed as 0.limbs.
            const uint64_t frac = k >= 64 ? mant : (mant & ((uint64_t(1) << k) - 1));
            if (frac != 0) {
                // The fraction's bit i (value 2^(i-k)) goes to position (k - i) after the point.
                const int limbCount = (k + 63) / 64;
                mLimbCount = limbCount;
                std::memset(mLimbs, 0, sizeof mLimbs);
                // Shift frac left by (limbCount*64 - k) inside a limbCount-limb big number.
                const int shift = limbCount * 64 - k;
                // frac < 2^53; after shifting it spans at most two limbs at the bottom.
                const U128 shifted = static_cast<U128>(frac) << shift;
                mLimbs[limbCount - 1] = static_cast<uint64_t>(shifted);
                if (limbCount >= 2) mLimbs[limbCount - 2] = static_cast<uint64_t>(shifted >> 64);
                mFirstLimb = 0;
                while (mFirstLimb < mLimbCount && mLimbs[mFirstLimb] == 0) ++mFirstLimb;
                TrimTail();
            }
        }
    }

    bool IsZero() const { return mIsZero; }
    int IntegerDigitCount() const { return mIntCount; }
    const char* IntegerDigits() const { return mIntDigits; }

    // Next fraction digit (0 once the fraction is exhausted).
    int NextFractionDigit() {
        if (mLimbCount == 0) return 0;
        uint64_t carry = 0;
        for (int i = mLimbCount - 1; i >= mFirstLimb; --i) {
            const U128 p = static_cast<U128>(mLimbs[i]) * 10u + carry;
            mLimbs[i] = static_cast<uint64_t>(p);
            carry = static_cast<uint64_t>(p >> 64);
        }
        int digit = 0;
        if (mFirstLimb > 0) {
            // Leading zero limbs absorb the carry; the digit is still 0.
            if (carry != 0) mLimbs[--mFirstLimb] = carry;
        } else {
            // The part above the binary point is what the top limb overflowed into.
            digit = static_cast<int>(carry);
        }
        TrimTail();
        return digit;
    }

    // Skips fraction digits that are zero; returns how many were skipped.
    // Only meaningful when the integer part is empty.
    int SkipLeadingZeroDigits(int* firstNonZero) {
        int skipped = 0;
        for (;;) {
            const int d = NextFractionDigit();
            if (d != 0) {
                *firstNonZero = d;
                return skipped;
            }
            ++skipped;
        }
    }

private:
    void TrimTail() {
        while (mLimbCount > 0 && mLimbs[mLimbCount - 1] == 0) --mLimbCount;
        if (mLimbCount == 0) mFirstLimb = 0;
    }

    void SetIntegerSmall(uint64_t v) {
        char tmp[24];
        int n = 0;
        while (v != 0) {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        mIntCount = n;
        for (int i = 0; i < n; ++i) mIntDigits[i] = tmp[n - 1 - i];
    }

    void SetIntegerFromShifted(uint64_t mant, int exp) {
        if (exp <= 11) {  // mant < 2^53, so the result stays below 2^64.
            SetIntegerSmall(mant << exp);
            return;
        }
        // Big integer in 32-bit limbs, least significant first: at most 2^1024.
        uint32_t limbs[34] = {};
        int count = 0;
        const int wordShift = exp / 32, bitShift = exp % 32;
        const U128 v = static_cast<U128>(mant) << bitShift;
        for (int i = 0; i < 3; ++i) {
            limbs[wordShift + i] = static_cast<uint32_t>(v >> (32 * i));
        }
        count = wordShift + 3;
        while (count > 0 && limbs[count - 1] == 0) --count;
        // Repeated division by 10^9; groups come out least significant first.
        uint32_t groups[40];
        int groupCount = 0;
        while (count > 0) {
            uint64_t rem = 0;
            for (int i = count - 1; i >= 0; --i) {
                const uint64_t cur = (rem << 32) | limbs[i];
                limbs[i] = static_cast<uint32_t>(cur / 1000000000u);
                rem = cur % 1000000000u;
            }
            groups[groupCount++] = static_cast<uint32_t>(rem);
            while (count > 0 && limbs[count - 1] == 0) --count;
        }
        int n = 0;
        for (int g = groupCount - 1; g >= 0; --g) {
            char tmp[9];
            uint32_t x = groups[g];
            for (int i = 8; i >= 0; --i) {
                tmp[i] = static_cast<char>('0' + x % 10);
                x /= 10;
            }
            int start = 0;
            if (g == groupCount - 1) {
                while (start < 8 && tmp[start] == '0') ++start;
            }
            for (int i = start; i < 9; ++i) mIntDigits[n++] = tmp[i];
        }
        mIntCount = n;
    }

    bool mIsZero = false;
    char mIntDigits[kMaxIntegerDigits + 8];
    int mIntCount = 0;
    uint64_t mLimbs[18];  // up to 1074 fraction bits
    int mLimbCount = 0;
    int mFirstLimb = 0;
};

// Adds one to the digit string; returns true when the carry left the first digit
// (the digits are then all '0').
bool RoundUp(char* digits, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

}  // namespace

void SignificantDigits(double value, int count, char* out, int* decimalPos) {
    if (count < 0) count = 0;
    ExactDecimal x(value);
    if (x.IsZero()) {
        std::memset(out, '0', static_cast<size_t>(count));
        *decimalPos = 0;
        return;
    }
    int n = 0;
    int next;
    int decpt;
    const int intCount = x.IntegerDigitCount();
    if (intCount > 0) {
        decpt = intCount;
        const int take = intCount < count ? intCount : count;
        std::memcpy(out, x.IntegerDigits(), static_cast<size_t>(take));
        n = take;
        if (intCount > count) {
            next = x.IntegerDigits()[count] - '0';
        } else {
            while (n < count) out[n++] = static_cast<char>('0' + x.NextFractionDigit());
            next = x.NextFractionDigit();
        }
    } else {
        int first = 0;
        decpt = -x.SkipLeadingZeroDigits(&first);
        if (count > 0) {
            out[n++] = static_cast<char>('0' + first);
            while (n < count) out[n++] = static_cast<char>('0' + x.NextFractionDigit());
            next = x.NextFractionDigit();
        } else {
            next = first;
        }
    }
    if (next >= 5 && count > 0) {
        if (RoundUp(out, count)) {
            out[0] = '1';
            ++decpt;
        }
    } else if (next >= 5) {
        ++decpt;  // No digit kept: the value rounds to the next power of ten.
    }
    *decimalPos = decpt;
}

int FixedDigits(double value, int fractionCount, char* out, int* decimalPos) {
    if (fractionCount < 0) fractionCount = 0;
    ExactDecimal x(value);
    const int intCount = x.IsZero() ? 0 : x.IntegerDigitCount();
    std::memcpy(out, x.IntegerDigits(), static_cast<size_t>(intCount));
    int n = intCount;
    const int computed = fractionCount < 16 ? fractionCount : 16;
    for (int i = 0; i < computed; ++i) out[n++] = static_cast<char>('0' + (x.IsZero() ? 0 : x.NextFractionDigit()));
    const int next = x.IsZero() ? 0 : x.NextFractionDigit();
    int decpt = intCount;
    if (next >= 5) {
        if (n == 0 || RoundUp(out, n)) {
            // Carry out of the first digit: a leading '1' and one more integer digit.
            std::memmove(out + 1, out, static_cast<size_t>(n));
            out[0] = '1';
            ++n;
            ++decpt;
        }
    }
    for (int i = computed; i < fractionCount; ++i) out[n++] = '0';
    *decimalPos = decpt;
    return n;
}

}  // namespace DigitsLocal
}  // namespace StdC
}  // namespace QX
