// A digest of N 32-bit words kept as its 4 × N bytes in digest order (for MD5,
// N = 4: exactly the 16 bytes of the digest). Compares bytewise.
#pragma once

#include <cstdint>
#include <cstring>

namespace vdl {
namespace krt {

template <unsigned N>
struct THashValue {
    static constexpr unsigned kSize = 4 * N;

    uint8_t mBytes[kSize];

    // All bytes zero: also the "no digest" result.
    void Clear() { std::memset(mBytes, 0, kSize); }
    bool IsZero() const {
        for (unsigned i = 0; i < kSize; ++i) {
            if (mBytes[i] != 0) return false;
        }
        return true;
    }
    const uint8_t* GetBytes() const { return mBytes; }
    uint8_t* GetBytes() { return mBytes; }

    bool operator==(const THashValue& other) const {
        return std::memcmp(mBytes, other.mBytes, kSize) == 0;
    }
    bool operator!=(const THashValue& other) const { return !(*this == other); }
    // Lexicographic order of the bytes.
    bool operator<(const THashValue& other) const {
        return std::memcmp(mBytes, other.mBytes, kSize) < 0;
    }
};

static_assert(sizeof(THashValue<4>) == 16, "an MD5 digest is stored as 16 bytes");

}  // namespace krt
}  // namespace vdl
