/*
 * Computes table-driven CRCs and multiplicative hashes over byte buffers and zero-terminated
 * strings. The CRC tables are built at compile time, and most functions take a starting value, so
 * a buffer can be hashed in pieces by passing each result on to the next call; for the CRCs, only
 * the last piece may be finalised. The string variants share HashString, which folds case before
 * handing each unit to the same step function the buffer variants use.
 */
#include "QXStdC/Hash.h"

#include <array>

#include "QXStdC/String.h"

namespace QX {
namespace StdC {

namespace {
namespace HashImpl {

// Entry i is what eight single-bit steps make of byte i, lowest bit first. The polynomial must be
// given bit-reversed, and users of the table must shift right.
template <typename T>
constexpr std::array<T, 256> ReflectedTable(T poly) {
    std::array<T, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        T v = static_cast<T>(i);
        for (int k = 0; k < 8; ++k)
            v = (v & 1) ? static_cast<T>((v >> 1) ^ poly) : static_cast<T>(v >> 1);
        t[i] = v;
    }
    return t;
}

// Highest-bit-first counterpart: the byte starts at the top of the word, and users of the table
// must shift left.
template <typename T>
constexpr std::array<T, 256> NormalTable(T poly) {
    constexpr int kBits = sizeof(T) * 8;
    std::array<T, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        T v = static_cast<T>(static_cast<T>(i) << (kBits - 8));
        for (int k = 0; k < 8; ++k)
            v = (v >> (kBits - 1)) ? static_cast<T>((v << 1) ^ poly) : static_cast<T>(v << 1);
        t[i] = v;
    }
    return t;
}

constexpr std::array<uint16_t, 256> crc16Table = ReflectedTable<uint16_t>(0xA001);
constexpr std::array<uint32_t, 256> crc24Table = ReflectedTable<uint32_t>(0xAD85DD);
constexpr std::array<uint32_t, 256> crc32Table = NormalTable<uint32_t>(0x04C11DB7u);
// The same polynomial as crc32Table with its bits reversed. The two bit orders give different
// checksums for the same data, so the tables are not interchangeable.
constexpr std::array<uint32_t, 256> crc32TableReverse = ReflectedTable<uint32_t>(0xEDB88320u);
constexpr std::array<uint64_t, 256> crc64Table = NormalTable<uint64_t>(0x42F0E1EBA9EA3693ull);

// The maps are consulted only for units below 256; higher ones keep their case and still hash
// differently.
inline uint32_t Fold(uint32_t c, CharCase charCase) {
    if (c >= 256)
        return c;
    return charCase == kCharCaseLower ? QXSTDC_WLOWER_MAP[c] : charCase == kCharCaseUpper ? QXSTDC_WUPPER_MAP[c] : c;
}

// Going through uint8_t stops a signed char from being sign-extended: byte 0xE9 becomes 233, the
// same value as the char16_t unit.
inline uint32_t Unit(char c) { return static_cast<uint8_t>(c); }
inline uint32_t Unit(char16_t c) { return c; }

// An unknown charCase returns the starting value without reading the string, and so does an empty
// string. The terminator is not hashed.
template <typename V, typename T, typename Step>
V HashString(const T* s, V value, CharCase charCase, Step step) {
    if (charCase != kCharCaseAny && charCase != kCharCaseLower && charCase != kCharCaseUpper)
        return value;
    for (; *s != 0; ++s)
        value = step(value, Fold(Unit(*s), charCase));
    return value;
}

// Wraps modulo 2^32. From 5381, the letter 'a' (97) gives 5381 * 33 + 97 = 177670.
inline uint32_t DJB2Step(uint32_t v, uint32_t c) { return v * 33u + c; }
// Multiplies before the XOR, as FNV-1 requires; the opposite order is FNV-1a and gives other
// hashes.
inline uint32_t FNV1Step(uint32_t v, uint32_t c) { return (v * 16777619u) ^ c; }
inline uint64_t FNV64Step(uint64_t v, uint32_t c) { return (v * 1099511628211ull) ^ c; }

}  // namespace HashImpl
}  // namespace

using namespace HashImpl;

uint16_t CRC16(const void* data, size_t count, uint16_t value, bool finalise) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t v = value;
    for (size_t i = 0; i < count; ++i)
        v = crc16Table[(v ^ p[i]) & 0xFF] ^ (v >> 8);
    return static_cast<uint16_t>(finalise ? ~v : v);
}

uint32_t CRC24(const void* data, size_t count, uint32_t value, bool finalise) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The state is kept to 24 bits from the start, and the final mask clears the high byte that ~v
    // would set.
    uint32_t v = value & 0xFFFFFF;
    for (size_t i = 0; i < count; ++i)
        v = crc24Table[(v ^ p[i]) & 0xFF] ^ (v >> 8);
    return (finalise ? ~v : v) & 0xFFFFFF;
}

uint32_t CRC32(const void* data, size_t count, uint32_t value, bool finalise) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t v = value;
    for (size_t i = 0; i < count; ++i)
        v = crc32Table[(v >> 24) ^ p[i]] ^ (v << 8);
    return finalise ? ~v : v;
}

uint32_t CRC32Reverse(const void* data, size_t count, uint32_t value, bool finalise) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t v = value;
    size_t i = 0;
    // Unrolled form of the byte loop below, with the same result; that loop handles the last 0-7
    // bytes.
    for (; i + 8 <= count; i += 8) {
        v = crc32TableReverse[(v ^ p[i + 0]) & 0xFF] ^ (v >> 8);
        v = crc32TableReverse[(v ^ p[i + 1]) & 0xFF] ^ (v >> 8);
        v = crc32TableReverse[(v ^ p[i + 2]) & 0xFF] ^ (v >> 8);
        v = crc32TableReverse[(v ^ p[i + 3]) & 0xFF] ^ (v >> 8);
        v = crc32TableReverse[(v ^ p[i + 4]) & 0xFF] ^ (v >> 8);
        v = crc32TableReverse[(v ^ p[i + 5]) & 0xFF] ^ (v >> 8);
        v = crc32TableReverse[(v ^ p[i + 6]) & 0xFF] ^ (v >> 8);
        v = crc32TableReverse[(v ^ p[i + 7]) & 0xFF] ^ (v >> 8);
    }
    for (; i < count; ++i)
        v = crc32TableReverse[(v ^ p[i]) & 0xFF] ^ (v >> 8);
    return finalise ? ~v : v;
}

uint32_t CRC32Rwstdc(const void* data, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Must come before the short path, which reads p[0] unconditionally.
    if (count == 0)
        return 0;
    if (count >= 4) {
        // The first four bytes are loaded as the initial state and later ones enter at the low
        // end. With exactly four bytes the two complements cancel, so 12 34 56 78 in hex returns
        // 0x12345678.
        uint32_t r = ~((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
        for (size_t i = 4; i < count; ++i)
            r = ((r << 8) | p[i]) ^ crc32Table[r >> 24];
        return ~r;
    }
    uint32_t r = p[0];
    for (size_t i = 0; i < count; ++i)
        r = (p[i] | (r << 8)) ^ crc32Table[r & 0xFF];
    return r;
}

uint64_t CRC64(const void* data, size_t count, uint64_t value, bool finalise) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t v = value;
    for (size_t i = 0; i < count; ++i)
        v = crc64Table[(v >> 56) ^ p[i]] ^ (v << 8);
    return finalise ? ~v : v;
}

uint32_t DJB2(const void* data, size_t count, uint32_t value) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        value = DJB2Step(value, p[i]);
    return value;
}

uint32_t DJB2_String8(const char* s, uint32_t value, CharCase charCase) {
    return HashString(s, value, charCase, DJB2Step);
}

uint32_t DJB2_String16(const char16_t* s, uint32_t value, CharCase charCase) {
    if (charCase == kCharCaseAny) {
        // Two units per round: v * 33 * 33 + a * 33 + b equals two single steps.
        for (; s[0] != 0 && s[1] != 0; s += 2)
            value = value * 1089u + uint32_t(s[0]) * 33u + s[1];
    }
    // Hashes the last unit of an odd-length string, or the whole string when case is folded, since
    // the paired loop works on raw units.
    return HashString(s, value, charCase, DJB2Step);
}

uint32_t FNV1(const void* data, size_t count, uint32_t value) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        value = FNV1Step(value, p[i]);
    return value;
}

uint32_t FNV1_String8(const char* s, uint32_t value, CharCase charCase) {
    return HashString(s, value, charCase, FNV1Step);
}
// Each 16-bit unit is one step, so text with units below 256 hashes as in FNV1_String8, but not as
// FNV1 over the raw bytes.
uint32_t FNV1_String16(const char16_t* s, uint32_t value, CharCase charCase) {
    return HashString(s, value, charCase, FNV1Step);
}

uint64_t FNV64(const void* data, size_t count, uint64_t value) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        value = FNV64Step(value, p[i]);
    return value;
}

uint64_t FNV64_String8(const char* s, uint64_t value, CharCase charCase) {
    return HashString(s, value, charCase, FNV64Step);
}
uint64_t FNV64_String16(const char16_t* s, uint64_t value, CharCase charCase) {
    return HashString(s, value, charCase, FNV64Step);
}

}  // namespace StdC
}  // namespace QX
