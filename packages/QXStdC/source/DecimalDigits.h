// Exact decimal digits of a finite double, rounded half up on the next digit.
#pragma once

namespace QX {
namespace StdC {
namespace DigitsLocal {

// Largest number of integer digits of a finite double.
constexpr int kMaxIntegerDigits = 309;

// Significant-digit form: the first `count` significant digits of |value| (no
// leading zeros), rounded half up on the digit after them. `*decimalPos` is the
// position of the decimal point relative to the first digit. Zero gives `count`
// zeros and position 0. Writes exactly max(count, 0) digits, no terminator.
void SignificantDigits(double value, int count, char* out, int* decimalPos);

// Fixed form: every integer digit of |value| (none below 1) then `fractionCount`
// fraction digits; at most 16 fraction digits are computed, the 17th rounds half
// up, the rest are '0'. Writes the digits, no terminator, and returns how many;
// `out` must hold kMaxIntegerDigits + 1 + fractionCount.
int FixedDigits(double value, int fractionCount, char* out, int* decimalPos);

}  // namespace DigitsLocal
}  // namespace StdC
}  // namespace QX
