#include "QXStdC/Memory.h"

#include <cstring>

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

// A pattern of 2, 4 or 8 bytes (a divisor of 8), `value` least significant
// byte first, laid from dst on: 16-byte stores of the repeated pattern, then
// 8, 4 and single bytes. Every store starts at a multiple of the period from
// dst, so the repeated pattern lines up without rotation.
void FillLittleEndian(void* dst, uint64_t value, size_t size, size_t n) {
    uint8_t pattern[16];
    for (size_t i = 0; i < 16; ++i)
        pattern[i] = static_cast<uint8_t>(value >> (8 * (i % size)));
    uint8_t* d = static_cast<uint8_t*>(dst);
    size_t i = 0;
    if (n >= 16) {
        for (; i + 64 <= n; i += 64) {
            std::memcpy(d + i, pattern, 16);
            std::memcpy(d + i + 16, pattern, 16);
            std::memcpy(d + i + 32, pattern, 16);
            std::memcpy(d + i + 48, pattern, 16);
        }
        for (; i + 16 <= n; i += 16)
            std::memcpy(d + i, pattern, 16);
    }
    if (n - i >= 8) {
        std::memcpy(d + i, pattern, 8);
        i += 8;
    }
    if (n - i >= 4) {
        std::memcpy(d + i, pattern + (i % size), 4);
        i += 4;
    }
    for (; i < n; ++i)
        d[i] = pattern[i % size];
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
    FillLittleEndian(dst, value, 2, count * 2);
    return dst;
}

void* Memset32(void* dst, uint32_t value, size_t count) {
    FillLittleEndian(dst, value, 4, count * 4);
    return dst;
}

void* Memset64(void* dst, uint64_t value, size_t count) {
    FillLittleEndian(dst, value, 8, count * 8);
    return dst;
}

void* MemsetN(void* dst, const void* pattern, size_t patternSize, size_t byteCount) {
    FillPeriodic(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(pattern), patternSize, byteCount);
    return dst;
}

void Memfill16(void* dst, uint16_t value, size_t byteCount) { FillLittleEndian(dst, value, 2, byteCount); }
void Memfill32(void* dst, uint32_t value, size_t byteCount) { FillLittleEndian(dst, value, 4, byteCount); }
void Memfill64(void* dst, uint64_t value, size_t byteCount) { FillLittleEndian(dst, value, 8, byteCount); }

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
