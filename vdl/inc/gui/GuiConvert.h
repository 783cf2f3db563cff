// Conversions of values that come from data (screens, settings, providers).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "krt/strings/UTF8.h"

namespace vdl {
namespace gui {

// Truncation toward zero into 32 bits that saturates; NaN gives 0.
inline int32_t SaturateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

// Truncation into 32 unsigned bits that saturates; NaN and negatives give 0.
inline uint32_t SaturateToUnsigned(double value) {
    if (std::isnan(value) || value <= 0.0) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(value);
}

// `text` upper-cased into `buffer`, sized to the text (upper-casing needs
// its length plus 4 bytes), so texts of any length are upper-cased whole.
inline const char* UpperCaseInto(const char* text, std::vector<char>& buffer) {
    buffer.assign(std::strlen(text) + 5, '\0');
    krt::UTF8ToUpper(text, buffer.data());
    return buffer.data();
}

}  // namespace gui
}  // namespace vdl
