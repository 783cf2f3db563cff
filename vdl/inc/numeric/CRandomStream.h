// A pseudo-random stream of its own: the permuted congruential generator
// PCG32 (64 bits of state, an odd increment chosen by the sequence number,
// 32-bit outputs through an xorshift and a random rotation). Whoever owns a
// stream draws without moving any other one, the C library's rand() among
// them; equal seed and sequence give equal draws on every platform. A copy
// replays the original from where it was copied. Not synchronised: one
// thread per stream.
#pragma once

#include <cstdint>

namespace vdl {
namespace numeric {

class CRandomStream {
public:
    static constexpr uint64_t kDefaultSeed = 0x853C49E6748FEA9Bull;
    static constexpr uint64_t kDefaultSequence = 0xDA3E39CB94B95BDBull;

    CRandomStream() { Seed(kDefaultSeed, kDefaultSequence); }
    explicit CRandomStream(uint64_t seed, uint64_t sequence = kDefaultSequence) { Seed(seed, sequence); }

    // Starts the stream anew; streams of different sequence numbers do not
    // overlap whatever their seeds.
    void Seed(uint64_t seed, uint64_t sequence = kDefaultSequence) {
        mState = 0;
        mIncrement = (sequence << 1) | 1u;
        Next32();
        mState += seed;
        Next32();
    }

    uint32_t Next32() {
        const uint64_t old = mState;
        mState = old * 6364136223846793005ull + mIncrement;
        const uint32_t shifted = uint32_t(((old >> 18) ^ old) >> 27);
        const uint32_t rotation = uint32_t(old >> 59);
        return (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
    }

    // 0 to 2^31 - 1: the range of the platform's rand(), so that code written
    // for rand() keeps its scaling.
    uint32_t Next31() { return Next32() >> 1; }

    // Next31() x 2^-31 in single precision: 0 to 1, the largest draws round
    // to 1 as rand()'s do.
    float Unit() { return float(Next31()) * (1.0f / 2147483648.0f); }

    bool operator==(const CRandomStream& other) const {
        return mState == other.mState && mIncrement == other.mIncrement;
    }
    bool operator!=(const CRandomStream& other) const { return !(*this == other); }

private:
    uint64_t mState = 0;
    uint64_t mIncrement = 1;
};

}  // namespace numeric
}  // namespace vdl
