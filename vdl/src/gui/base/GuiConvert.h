// Conversions of reals that come from data (screens, settings, providers).
#pragma once

#include <cmath>
#include <cstdint>

namespace vdl {
namespace gui {

// Truncation toward zero into 32 bits that saturates; NaN gives 0.
inline int32_t SaturateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

}  // namespace gui
}  // namespace vdl
