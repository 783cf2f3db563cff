/*
 * Produces pseudo-random numbers from two generators and fills seed buffers. The linear
 * congruential one keeps a single 32-bit word; the Mersenne Twister keeps kStateCount words with a
 * read index and a count of words left, and renews them through Reload. Clock seeds come from
 * PlatformClock, so replacing its processor clock source makes them repeatable.
 */
#include "QXStdC/Random.h"

#include <atomic>

#include "PlatformClock.h"

namespace QX {
namespace StdC {

namespace {
namespace RandomImpl {

uint32_t ClockSeed() { return static_cast<uint32_t>(PlatformClock::ProcessorClock()); }

std::atomic<uint32_t> gHashCounter{0};

// Folds the bytes in base 257, lowest first: 0x0201 gives 1, 259, 66563, then 17106691.
uint32_t ByteHash(uint32_t v) {
    uint32_t h = v & 0xFF;
    h = h * 257u + ((v >> 8) & 0xFF);
    h = h * 257u + ((v >> 16) & 0xFF);
    h = h * 257u + (v >> 24);
    return h;
}

}  // namespace RandomImpl
}  // namespace

using namespace RandomImpl;

void RandomLinearCongruential::SetSeed(uint32_t seed) {
    if (seed == kRandomSeedFromClock)
        seed = ClockSeed();
    // RandomDoubleUniform takes a zero state as unseeded and reseeds it from the clock, so a zero
    // seed is swapped for a fixed value.
    mnSeed = seed == 0 ? 0xAAAAAAAAu : seed;
}

uint32_t RandomLinearCongruential::RandomUint32Uniform() {
    const uint64_t t = uint64_t(mnSeed) * 1103515245u + 12345u;
    mnSeed = static_cast<uint32_t>(t);
    return static_cast<uint32_t>(t >> 16);
}

uint32_t RandomLinearCongruential::RandomUint32Uniform(uint32_t limit) {
    // The high half of the product is below limit, or 0 when limit is 0: a draw of 0x80000000 with
    // limit 10 gives 5.
    return static_cast<uint32_t>((uint64_t(RandomUint32Uniform()) * limit) >> 32);
}

double RandomLinearCongruential::RandomDoubleUniform() {
    if (mnSeed == 0)
        mnSeed = ClockSeed();
    mnSeed *= 663608941u;
    const float f = static_cast<float>(static_cast<int32_t>(mnSeed)) * (1.0f / 4294967296.0f);
    return static_cast<double>(f) + 0.5;
}

void RandomMersenneTwister::SetSeed(uint32_t seed) {
    if (seed == kRandomSeedFromClock)
        seed = ClockSeed();
    uint32_t x = seed | 1u;
    for (int i = 0; i < kStateCount; ++i) {
        const uint32_t y = x * 69069u;
        mState[i] = (x & 0xFFFF0000u) | (y >> 16);
        x = (y + 1u) * 69069u + 1u;
    }
    Reload();
}

void RandomMersenneTwister::SetSeed(const uint32_t* seedArray, unsigned count) {
    if (seedArray == nullptr || count < 2) {
        SetSeed(0u);
        return;
    }
    // Reads the layout GetSeed writes: words left first, then state. A count of 0 puts mnNext at
    // the end, and the next draw reloads.
    int left = static_cast<int32_t>(seedArray[0]);
    if (left > kStateCount)
        left = kStateCount;
    mnLeft = left;
    mnNext = left >= 0 ? kStateCount - left : 0;
    unsigned source = 1;
    for (int i = 0; i < kStateCount; ++i) {
        mState[i] = seedArray[source];
        if (++source == count)
            source = 1;
    }
}

unsigned RandomMersenneTwister::GetSeed(uint32_t* seedArray, unsigned size) const {
    if (size == 0)
        return 0;
    // The result counts this word and the state words copied, not the zero padding after them.
    seedArray[0] = static_cast<uint32_t>(mnLeft);
    const unsigned m = size - 1 < unsigned(kStateCount) ? size - 1 : unsigned(kStateCount);
    for (unsigned i = 0; i < m; ++i)
        seedArray[1 + i] = mState[i];
    for (unsigned i = m + 1; i < size; ++i)
        seedArray[i] = 0;
    return m + 1;
}

void RandomMersenneTwister::Reload() {
    for (int i = 0; i < kStateCount; ++i) {
        const uint32_t y = (mState[i] & 0x80000000u) | (mState[(i + 1) % kStateCount] & 0x7FFFFFFFu);
        // The update is in place and must run upwards, as the wrapped index i + 397 reads words
        // already renewed in this pass.
        mState[i] = mState[(i + 397) % kStateCount] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    mnNext = 0;
    mnLeft = kStateCount;
}

uint32_t RandomMersenneTwister::RandomUint32Uniform() {
    if (--mnLeft < 0) {
        Reload();
        // One of the reloaded words is spent on the current draw.
        mnLeft = kStateCount - 1;
    }
    uint32_t y = mState[mnNext++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

uint32_t RandomMersenneTwister::RandomUint32Uniform(uint32_t limit) {
    return static_cast<uint32_t>((uint64_t(RandomUint32Uniform()) * limit) >> 32);
}

double RandomMersenneTwister::RandomDoubleUniform() {
    return 0.5 + static_cast<int32_t>(RandomUint32Uniform()) * (1.0 / 4294967296.0);
}

int RandomMersenneTwister::Hash(uint32_t a, uint32_t b) {
    // The shared counter makes repeated calls with equal arguments differ.
    const uint32_t counter = gHashCounter.fetch_add(1, std::memory_order_relaxed);
    return static_cast<int>((ByteHash(a) + counter) ^ ByteHash(b));
}

void GetRandomSeed(void* buffer, size_t count) {
    const uint64_t c = static_cast<uint64_t>(PlatformClock::ProcessorClock());
    uint8_t* p = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < count; ++i)
        p[i] = static_cast<uint8_t>(c >> (8 * (i % 8)));
}

}  // namespace StdC
}  // namespace QX
