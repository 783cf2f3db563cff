// Little-endian fields of the online layer's wire formats, read and written
// byte by byte (no alignment needed).
#pragma once

#include <cstdint>

namespace vdl {
namespace GR4 {

inline void PutLittleInt32(uint8_t* out, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline int32_t GetLittleInt32(const uint8_t* in) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(in[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

}  // namespace GR4
}  // namespace vdl
