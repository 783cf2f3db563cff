// Pseudo-random generators with one drawing interface: a fast 32-bit linear
// congruential generator and MT19937. Neither is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QX {
namespace StdC {

// Seed value that asks for a seed from the processor clock.
constexpr uint32_t kRandomSeedFromClock = 0xFFFFFFFFu;

class RandomLinearCongruential {
public:
    explicit RandomLinearCongruential(uint32_t seed = kRandomSeedFromClock) { SetSeed(seed); }

    uint32_t GetSeed() const { return mnSeed; }
    // kRandomSeedFromClock reads the processor clock; 0 becomes 0xAAAAAAAA.
    void SetSeed(uint32_t seed);

    uint32_t RandomUint32Uniform();
    // 0 to limit - 1 (0 for a limit of 0).
    uint32_t RandomUint32Uniform(uint32_t limit);
    // 0 to 1 with 24 bits of resolution (a separate multiplicative step).
    double RandomDoubleUniform();

private:
    uint32_t mnSeed;
};

class RandomMersenneTwister {
public:
    enum : int { kStateCount = 624 };

    explicit RandomMersenneTwister(uint32_t seed = kRandomSeedFromClock) { SetSeed(seed); }
    // Seed array: word 0 is the count of words left before the next reload,
    // words 1 onward the state (repeated when short). Fewer than two words
    // seed as the single value 0.
    RandomMersenneTwister(const uint32_t* seedArray, unsigned count) { SetSeed(seedArray, count); }

    void SetSeed(uint32_t seed);
    void SetSeed(const uint32_t* seedArray, unsigned count);
    // Writes the count of words left and up to 624 state words, zero-fills the
    // rest of the array; returns the words written before the zero fill.
    unsigned GetSeed(uint32_t* seedArray, unsigned size) const;

    uint32_t RandomUint32Uniform();
    uint32_t RandomUint32Uniform(uint32_t limit);
    // 0 up to 1 - 2^-32.
    double RandomDoubleUniform();

    // Regenerates the state (the twist) and restarts at word 0.
    void Reload();

    // Mixes the bytes of a and b with a process-wide call counter.
    static int Hash(uint32_t a, uint32_t b);

private:
    uint32_t mState[kStateCount];
    int mnNext;  // index of the next state word to temper
    int mnLeft;  // words left before the next reload (negative forces one)
};

// Fills the buffer with seed material from the processor clock.
void GetRandomSeed(void* buffer, size_t count);

}  // namespace StdC
}  // namespace QX
