// The additive feedback generator of the GNU C library's rand() (its default
// 31-word state: x[i] = x[i-31] + x[i-3] mod 2^32 over a table filled from
// the seed by Park and Miller's minimal standard, the first 310 sums
// discarded, each draw the sum's top 31 bits), as a value of its own. Seeded
// as srand seeds rand() (0 as 1), it draws what rand() would, without the
// draws of any other code in between; a copy replays the original from where
// it was copied. Not synchronised: one thread per generator.
#pragma once

#include <cstdint>

namespace vdl {
namespace numeric {

class CAdditiveRandom {
public:
    static constexpr uint32_t kDefaultSeed = 1;

    CAdditiveRandom() { Seed(kDefaultSeed); }
    explicit CAdditiveRandom(uint32_t seed) { Seed(seed); }

    void Seed(uint32_t seed) {
        int32_t word = seed == 0 ? 1 : int32_t(seed);
        mTable[0] = uint32_t(word);
        for (uint32_t i = 1; i < kDegree; ++i) {
            // 16807 x mod 2^31 - 1 without overflow (Schrage's method).
            const int32_t hi = word / 127773;
            const int32_t lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0) word += 2147483647;
            mTable[i] = uint32_t(word);
        }
        mFront = kSeparation;
        mRear = 0;
        for (uint32_t i = 0; i < 10 * kDegree; ++i) Next31();
    }

    // 0 to 2^31 - 1, as rand().
    uint32_t Next31() {
        mTable[mFront] += mTable[mRear];
        const uint32_t result = mTable[mFront] >> 1;
        if (++mFront == kDegree) mFront = 0;
        if (++mRear == kDegree) mRear = 0;
        return result;
    }

    bool operator==(const CAdditiveRandom& other) const {
        for (uint32_t i = 0; i < kDegree; ++i) {
            if (mTable[(mFront + i) % kDegree] != other.mTable[(other.mFront + i) % kDegree]) return false;
        }
        return (mFront + kDegree - mRear) % kDegree == (other.mFront + kDegree - other.mRear) % kDegree;
    }
    bool operator!=(const CAdditiveRandom& other) const { return !(*this == other); }

private:
    static constexpr uint32_t kDegree = 31;
    static constexpr uint32_t kSeparation = 3;

    uint32_t mTable[kDegree] = {};
    uint32_t mFront = kSeparation;
    uint32_t mRear = 0;
};

}  // namespace numeric
}  // namespace vdl
