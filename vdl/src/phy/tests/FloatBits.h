// Bit patterns of floats, for checks that two computations agree to the bit.
#pragma once

#include <cstdint>
#include <cstring>

namespace phytest {

inline uint32_t BitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace phytest
