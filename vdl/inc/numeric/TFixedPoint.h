// Fixed-point number: an integer raw value holding value × 2^Bits.
#pragma once

#include <cmath>
#include <limits>

namespace vdl {
namespace numeric {

template <unsigned int Bits, class T>
struct TFixedPoint {
    static_assert(std::numeric_limits<T>::is_integer, "TFixedPoint stores an integer");
    static_assert(Bits < 31, "TFixedPoint's scale must fit a float exactly");

    T raw;

    TFixedPoint() : raw() {}

    static TFixedPoint FromRaw(T value) {
        TFixedPoint r;
        r.raw = value;
        return r;
    }

    // Nearest representable value (ties away from zero), saturated to the
    // storage range; NaN gives 0.
    static TFixedPoint FromFloat(float value) {
        TFixedPoint r;
        const double scaled = static_cast<double>(value) * static_cast<double>(1u << Bits);
        if (!(scaled == scaled)) return r;
        const double lo = static_cast<double>(std::numeric_limits<T>::min());
        const double hi = static_cast<double>(std::numeric_limits<T>::max());
        const double rounded = std::round(scaled);
        r.raw = rounded <= lo ? std::numeric_limits<T>::min()
                : rounded >= hi ? std::numeric_limits<T>::max()
                                : static_cast<T>(rounded);
        return r;
    }

    // value × 2^Bits in double, truncated towards zero, saturated to the
    // storage range; NaN gives 0.
    static TFixedPoint FromFloatTruncated(float value) {
        TFixedPoint r;
        const double scaled = static_cast<double>(value) * static_cast<double>(1u << Bits);
        if (!(scaled == scaled)) return r;
        const double lo = static_cast<double>(std::numeric_limits<T>::min());
        const double hi = static_cast<double>(std::numeric_limits<T>::max());
        r.raw = scaled <= lo ? std::numeric_limits<T>::min()
                : scaled >= hi ? std::numeric_limits<T>::max()
                               : static_cast<T>(scaled);
        return r;
    }
    // float(raw) × float(2^-Bits): exact scaling, one rounding of raw.
    static float Scale() { return 1.0f / static_cast<float>(1u << Bits); }
    float ToFloat() const { return static_cast<float>(raw) * Scale(); }
    operator float() const { return ToFloat(); }

    bool operator==(const TFixedPoint& o) const { return raw == o.raw; }
    bool operator!=(const TFixedPoint& o) const { return raw != o.raw; }
};

static_assert(sizeof(TFixedPoint<12u, int>) == 4, "TFixedPoint keeps its storage size");
static_assert(sizeof(TFixedPoint<14u, short>) == 2, "TFixedPoint keeps its storage size");

}  // namespace numeric
}  // namespace vdl
