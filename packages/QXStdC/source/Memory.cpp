#include "QXStdC/Memory.h"

#include <atomic>
#include <cstring>

#include "MemoryKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include "StringKernels.h"

namespace QX {
namespace StdC {

namespace {
namespace MemoryImpl {

// Writes the period-byte pattern once, then doubles the filled prefix: the
// prefix is always a whole number of periods, so copying it extends the
// pattern relative to the start. log2(n) block copies after the first period.
void FillPeriodic(uint8_t* dst, const uint8_t* pattern, size_t period, size_t n) {
    if (period == 0 || n == 0)
        return;
    if (period == 1) {
        std::memset(dst, pattern[0], n);
        return;
    }
    size_t filled = period < n ? period : n;
    std::memcpy(dst, pattern, filled);
    while (filled < n) {
        const size_t chunk = filled < n - filled ? filled : n - filled;
        std::memcpy(dst + filled, dst, chunk);
        filled += chunk;
    }
}

// Sixteen bytes held in a vector register where the target has one; the
// compiler lowers it to two 8-byte halves elsewhere.
typedef uint64_t FillVector __attribute__((vector_size(16)));

// `word` repeated over the first n rounded down to 16 bytes of d, in 16-byte
// stores; returns that count.
__attribute__((always_inline)) inline size_t FillBlocks16(uint8_t* d, uint64_t word, size_t n) {
    const FillVector wide = {word, word};
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        std::memcpy(d + i, &wide, 16);
        std::memcpy(d + i + 16, &wide, 16);
        std::memcpy(d + i + 32, &wide, 16);
        std::memcpy(d + i + 48, &wide, 16);
    }
    for (; i + 16 <= n; i += 16)
        std::memcpy(d + i, &wide, 16);
    return i;
}

// All n >= 16 bytes: the blocks, then `last` (the pattern's phase at n - 16)
// in one store ending at n.
__attribute__((always_inline)) inline void Fill16(uint8_t* d, uint64_t word, uint64_t last, size_t n) {
    if (FillBlocks16(d, word, n) < n) {
        const FillVector lastWide = {last, last};
        std::memcpy(d + n - 16, &lastWide, 16);
    }
}

}  // namespace MemoryImpl
}  // namespace

namespace MemoryKernels {

size_t FillBlocksPortable(uint8_t* d, uint64_t word, size_t n) { return MemoryImpl::FillBlocks16(d, word, n); }

#if defined(__x86_64__)
typedef uint64_t FillVector32 __attribute__((vector_size(32)));

__attribute__((target("avx2"))) size_t FillBlocksAvx2(uint8_t* d, uint64_t word, size_t n) {
    const FillVector32 wide = {word, word, word, word};
    size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        std::memcpy(d + i, &wide, 32);
        std::memcpy(d + i + 32, &wide, 32);
        std::memcpy(d + i + 64, &wide, 32);
        std::memcpy(d + i + 96, &wide, 32);
    }
    for (; i + 32 <= n; i += 32)
        std::memcpy(d + i, &wide, 32);
    if (i + 16 <= n) {
        std::memcpy(d + i, &wide, 16);
        i += 16;
    }
    return i;
}
#endif

void FillMediumPortable(uint8_t* d, uint64_t word, uint64_t last, size_t n) { MemoryImpl::Fill16(d, word, last, n); }

#if defined(__x86_64__)
__attribute__((target("avx2"))) void FillMediumAvx2(uint8_t* d, uint64_t word, uint64_t last, size_t n) {
    const __m256i wide = _mm256_broadcastq_epi64(_mm_cvtsi64_si128(static_cast<long long>(word)));
    const __m256i lastWide = _mm256_broadcastq_epi64(_mm_cvtsi64_si128(static_cast<long long>(last)));
    __m256i* const head = reinterpret_cast<__m256i*>(d);
    __m256i* const tail = reinterpret_cast<__m256i*>(d + n - 128);
    // The last 128 bytes from their end (`last` is also the phase at
    // n - 128, n - 96 and n - 64); overlaps rewrite the same bytes.
    if (n <= 256) {
        _mm256_storeu_si256(head, wide);
        _mm256_storeu_si256(head + 1, wide);
        _mm256_storeu_si256(head + 2, wide);
        _mm256_storeu_si256(head + 3, wide);
    } else {
        for (size_t i = 0; i + 128 < n; i += 128) {
            __m256i* const at = reinterpret_cast<__m256i*>(d + i);
            _mm256_storeu_si256(at, wide);
            _mm256_storeu_si256(at + 1, wide);
            _mm256_storeu_si256(at + 2, wide);
            _mm256_storeu_si256(at + 3, wide);
        }
    }
    _mm256_storeu_si256(tail, lastWide);
    _mm256_storeu_si256(tail + 1, lastWide);
    _mm256_storeu_si256(tail + 2, lastWide);
    _mm256_storeu_si256(tail + 3, lastWide);
}
#endif

namespace {

using FillFunction = size_t (*)(uint8_t*, uint64_t, size_t);
using FillMediumFunction = void (*)(uint8_t*, uint64_t, uint64_t, size_t);

// Picks the medium fill on the first call, which it then forwards.
void ResolveFillMedium(uint8_t* d, uint64_t word, uint64_t last, size_t n);

// Starts at the resolver, so a call needs no test (also during static
// initialisation, where the resolver runs); every thread stores the same.
std::atomic<FillMediumFunction> sFillMedium{ResolveFillMedium};

void ResolveFillMedium(uint8_t* d, uint64_t word, uint64_t last, size_t n) {
    FillMediumFunction fill = FillMediumPortable;
#if defined(__x86_64__)
    if (StringKernels::HasAvx2())
        fill = FillMediumAvx2;
#endif
    sFillMedium.store(fill, std::memory_order_relaxed);
    fill(d, word, last, n);
}

// Chosen on first use (also during static initialisation); every thread picks the same.
std::atomic<FillFunction> sFillBlocks{nullptr};

}  // namespace

size_t FillBlocks(uint8_t* d, uint64_t word, size_t n) {
    FillFunction fill = sFillBlocks.load(std::memory_order_relaxed);
    if (__builtin_expect(fill == nullptr, 0)) {
        fill = FillBlocksPortable;
#if defined(__x86_64__)
        if (StringKernels::HasAvx2())
            fill = FillBlocksAvx2;
#endif
        sFillBlocks.store(fill, std::memory_order_relaxed);
    }
    return fill(d, word, n);
}

// FillMedium for the fills of this file: one load and one indirect call.
inline void FillMediumFast(uint8_t* d, uint64_t word, uint64_t last, size_t n) {
    sFillMedium.load(std::memory_order_relaxed)(d, word, last, n);
}

void FillMedium(uint8_t* d, uint64_t word, uint64_t last, size_t n) { FillMediumFast(d, word, last, n); }

}  // namespace MemoryKernels

namespace {
namespace MemoryImpl {

using MemoryKernels::FillBlocks;
using MemoryKernels::FillMedium;

// The 8 pattern bytes that start `offset` bytes into a fill whose 8-byte
// word (period dividing 8) is `word`.
template <size_t size>
inline uint64_t WordAt(uint64_t word, size_t offset) {
    const unsigned shift = static_cast<unsigned>(offset % size) * 8;
    if (shift == 0)
        return word;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return (word << shift) | (word >> (64 - shift));
#else
    return (word >> shift) | (word << (64 - shift));
#endif
}

// Fills of 16 bytes and more through the dispatched block loop, ending with
// one store at the block's end in the phase the pattern has there.
template <size_t size>
__attribute__((noinline)) void FillLong(uint8_t* d, uint64_t word, size_t n) {
    const size_t i = FillBlocks(d, word, n);
    if (i < n) {
        const uint64_t last = WordAt<size>(word, n - 16);
        const FillVector lastWide = {last, last};
        std::memcpy(d + n - 16, &lastWide, 16);
    }
}

// A pattern of 2, 4 or 8 bytes (a divisor of 8), `value` least significant
// byte first, laid relative to dst: 16-byte stores of the repeated pattern,
// and one last store that ends at the block's end with the pattern turned to
// the phase it has there (it may overlap bytes already written with the same
// values). Short blocks take two overlapping 8- or 4-byte stores.
template <size_t size>
void FillLittleEndian(void* dst, uint64_t value, size_t n) {
    static_assert(size == 2 || size == 4 || size == 8, "the period must divide 8");
    // The pattern repeated over 8 bytes, built in a register (a byte-wise
    // build in memory would stall the first wide load).
    uint64_t word = value;
    if (size == 2)
        word = (value & 0xFFFFu) * 0x0001000100010001ull;
    if (size == 4)
        word = (value & 0xFFFFFFFFu) * 0x0000000100000001ull;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    uint8_t* d = static_cast<uint8_t*>(dst);
    // Long fills go to the widest block loop the processor has, medium ones
    // to 32-byte stores where it has them (one indirect call, which short
    // fills would not repay).
    if (n >= 512)
        return FillLong<size>(d, word, n);
    if (n >= 128)
        return MemoryKernels::FillMediumFast(d, word, WordAt<size>(word, n - 32), n);
    if (n >= 16) {
        Fill16(d, word, WordAt<size>(word, n - 16), n);
    } else if (n >= 8) {
        const uint64_t last = WordAt<size>(word, n - 8);
        std::memcpy(d, &word, 8);
        std::memcpy(d + n - 8, &last, 8);
    } else if (n >= 4) {
        const uint64_t last = WordAt<size>(word, n - 4);
        std::memcpy(d, &word, 4);
        std::memcpy(d + n - 4, &last, 4);
    } else {
        uint8_t bytes[8];
        std::memcpy(bytes, &word, 8);
        for (size_t i = 0; i < n; ++i)
            d[i] = bytes[i];
    }
}

// word: the expected bytes for an 8-byte-aligned address, little-endian.
void* Check(const void* block, uint64_t word, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(block);
    const uint8_t* end = p + n;
    auto expected = [word](const uint8_t* a) {
        return static_cast<uint8_t>(word >> (8 * (reinterpret_cast<uintptr_t>(a) & 7)));
    };
    while (p < end && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
        if (*p != expected(p))
            return const_cast<uint8_t*>(p);
        ++p;
    }
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (w != word)
            break;  // the byte loop below finds the differing byte
        p += 8;
    }
    for (; p < end; ++p)
        if (*p != expected(p))
            return const_cast<uint8_t*>(p);
    return nullptr;
}

}  // namespace MemoryImpl
}  // namespace

using namespace MemoryImpl;

void* Memset16(void* dst, uint16_t value, size_t count) {
    FillLittleEndian<2>(dst, value, count * 2);
    return dst;
}

void* Memset32(void* dst, uint32_t value, size_t count) {
    FillLittleEndian<4>(dst, value, count * 4);
    return dst;
}

void* Memset64(void* dst, uint64_t value, size_t count) {
    FillLittleEndian<8>(dst, value, count * 8);
    return dst;
}

void* MemsetN(void* dst, const void* pattern, size_t patternSize, size_t byteCount) {
    FillPeriodic(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(pattern), patternSize, byteCount);
    return dst;
}

void Memfill16(void* dst, uint16_t value, size_t byteCount) { FillLittleEndian<2>(dst, value, byteCount); }
void Memfill32(void* dst, uint32_t value, size_t byteCount) { FillLittleEndian<4>(dst, value, byteCount); }
void Memfill64(void* dst, uint64_t value, size_t byteCount) { FillLittleEndian<8>(dst, value, byteCount); }

void Memfill24(void* dst, uint32_t value, size_t byteCount) {
    const uint8_t bytes[3] = {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value)};
    FillPeriodic(static_cast<uint8_t*>(dst), bytes, 3, byteCount);
}

void MemfillSpecific(void* dst, const void* pattern, size_t byteCount, size_t patternSize) {
    FillPeriodic(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(pattern), patternSize, byteCount);
}

void* Memcheck8(const void* p, uint8_t value, size_t byteCount) {
    return Check(p, value * 0x0101010101010101ull, byteCount);
}
void* Memcheck16(const void* p, uint16_t value, size_t byteCount) {
    return Check(p, value * 0x0001000100010001ull, byteCount);
}
void* Memcheck32(const void* p, uint32_t value, size_t byteCount) {
    return Check(p, value * 0x0000000100000001ull, byteCount);
}
void* Memcheck64(const void* p, uint64_t value, size_t byteCount) { return Check(p, value, byteCount); }

char* Memchr(const char* p, char value, size_t count) {
    return count == 0 ? nullptr : static_cast<char*>(const_cast<void*>(std::memchr(p, value, count)));
}

char16_t* Memchr(const char16_t* p, char16_t value, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (p[i] == value)
            return const_cast<char16_t*>(p + i);
    return nullptr;
}

int Memcmp(const void* a, const void* b, size_t byteCount) {
    const int8_t* pa = static_cast<const int8_t*>(a);
    const int8_t* pb = static_cast<const int8_t*>(b);
    for (size_t i = 0; i < byteCount; ++i)
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    return 0;
}

}  // namespace StdC
}  // namespace QX
