// Correctly rounded conversion of decimal digits to binary floating point.
#pragma once

namespace QX {
namespace StdC {
namespace ParseLocal {

// Collects the significant digits of a decimal number and its exponent.
// Keeps enough digits for correct rounding: any digits beyond are folded into
// one sticky digit, which decides every halfway case the same way.
class DecimalAccumulator {
public:
    // Digits kept exactly; a double's halfway points need at most 768.
    static constexpr int kMaxKeptDigits = 800;

    // `digit` 0-9; `afterPoint` when it follows the decimal point.
    void AddDigit(int digit, bool afterPoint);
    // Adds an explicit exponent ("e" part); saturates far outside the double range.
    void AddExponent(long exponent);

    // True when at least one non-zero digit was read.
    bool HasValue() const { return mCount > 0; }

    // |value| correctly rounded to nearest-even; `*rangeError` is set on overflow
    // to infinity and on a result below the smallest normal value (zero included).
    double ToDouble(bool* rangeError) const;
    float ToFloat(bool* rangeError) const;

private:
    int BuildText(char* out) const;
    template <class Traits, class Real>
    Real Convert(bool* rangeError) const;

    char mDigits[kMaxKeptDigits];
    int mCount = 0;
    bool mSticky = false;
    long mExponent = 0;  // value = digits * 10^mExponent
};

}  // namespace ParseLocal
}  // namespace StdC
}  // namespace QX
