// 64-bit network identifiers: players, connections, services, matches and
// time-outs are named by a krtNetInt64, kept as two 32-bit words with the low
// word first (so its wire form is 8 little-endian bytes). The default value
// has all bits set and means "no id".
#pragma once

#include <cstdint>

namespace vdl {

class krtNetInt64 {
public:
    constexpr krtNetInt64() : mLow(0xFFFFFFFFu), mHigh(0xFFFFFFFFu) {}
    constexpr krtNetInt64(int64_t value)
        : mLow(static_cast<uint32_t>(static_cast<uint64_t>(value))),
          mHigh(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32)) {}

    void Reset() { mLow = mHigh = 0xFFFFFFFFu; }
    void Set(int64_t value) { *this = krtNetInt64(value); }
    int64_t Get() const { return static_cast<int64_t>((static_cast<uint64_t>(mHigh) << 32) | mLow); }

    bool operator==(const krtNetInt64& other) const { return mLow == other.mLow && mHigh == other.mHigh; }
    bool operator!=(const krtNetInt64& other) const { return !(*this == other); }
    // True when b's high word is less than a's, or the high words are equal and
    // b's low word is less than a's, both words compared as signed 32-bit
    // values: ids order from the larger down. Sorted containers keyed by ids
    // rely on this order.
    friend bool operator<(const krtNetInt64& a, const krtNetInt64& b) {
        const int32_t aHigh = static_cast<int32_t>(a.mHigh), bHigh = static_cast<int32_t>(b.mHigh);
        return bHigh < aHigh || (bHigh == aHigh && static_cast<int32_t>(b.mLow) < static_cast<int32_t>(a.mLow));
    }

    krtNetInt64& operator++() {
        Set(static_cast<int64_t>(static_cast<uint64_t>(Get()) + 1));
        return *this;
    }
    krtNetInt64 operator++(int) {
        const krtNetInt64 before = *this;
        ++*this;
        return before;
    }

    // The value as "0x%llx"; returns the buffer.
    char* ToStr(char* buffer, int size) const;

    uint32_t mLow;
    uint32_t mHigh;
};

static_assert(sizeof(krtNetInt64) == 8, "a network id is 8 bytes on the wire");

extern const krtNetInt64 krtNetUnicIdInvalid;
extern const krtNetInt64 krtNetConnectionIdInvalid;
extern const krtNetInt64 krtNetServiceIdInvalid;
extern const krtNetInt64 krtNetTimeOutIdInvalid;

// A new id, unique within the run: a counter seeded from the calendar time at
// its first use and advanced by one per call (ids of one run are consecutive;
// the all-bits-set value is skipped). Main thread only.
krtNetInt64 krtNetCreateUnicId();

// A random id from the system's generator (getrandom), never all bits set:
// the ids that admit a peer to a connection (connection ids) must not be
// guessable from an earlier one.
krtNetInt64 krtNetCreateRandomId();

}  // namespace vdl
