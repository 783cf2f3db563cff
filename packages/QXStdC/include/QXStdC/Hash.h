// Table-driven CRCs and the DJB2 and FNV-1 hashes. Every function takes the
// running value (the algorithm's start value, or a previous non-finalised
// result to continue over the next piece) and returns the new one; the CRCs
// invert their result only when finalise is true.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QX {
namespace StdC {

// Case choice of the string hashes: ASCII letters only; 16-bit units of 256
// and above are never folded. Other values hash nothing.
enum CharCase { kCharCaseAny = 0, kCharCaseLower = 1, kCharCaseUpper = 2 };

// Reflected polynomial 0x8005: from 0xFFFF finalised CRC-16/USB, from 0 not finalised CRC-16/ARC.
uint16_t CRC16(const void* data, size_t count, uint16_t value, bool finalise);
// Reflected polynomial 0xAD85DD; value and result fit in 24 bits.
uint32_t CRC24(const void* data, size_t count, uint32_t value, bool finalise);
// 0x04C11DB7 most significant bit first: from 0xFFFFFFFF finalised CRC-32/BZIP2,
// not finalised CRC-32/MPEG-2.
uint32_t CRC32(const void* data, size_t count, uint32_t value, bool finalise);
// 0x04C11DB7 reflected: from 0xFFFFFFFF finalised the CRC-32 of zip and PNG.
uint32_t CRC32Reverse(const void* data, size_t count, uint32_t value, bool finalise);
// String hash built on the CRC-32 table; a count of 0 gives 0.
uint32_t CRC32Rwstdc(const void* data, size_t count);
// 0x42F0E1EBA9EA3693 most significant bit first: from 0 not finalised
// CRC-64/ECMA-182; from all ones finalised CRC-64/WE.
uint64_t CRC64(const void* data, size_t count, uint64_t value, bool finalise);

// value = value * 33 + byte (start 5381).
uint32_t DJB2(const void* data, size_t count, uint32_t value);
uint32_t DJB2_String8(const char* s, uint32_t value, CharCase charCase);
uint32_t DJB2_String16(const char16_t* s, uint32_t value, CharCase charCase);

// FNV-1: multiply by the prime, then XOR (start 0x811C9DC5 / 0xCBF29CE484222325).
uint32_t FNV1(const void* data, size_t count, uint32_t value);
uint32_t FNV1_String8(const char* s, uint32_t value, CharCase charCase);
uint32_t FNV1_String16(const char16_t* s, uint32_t value, CharCase charCase);
uint64_t FNV64(const void* data, size_t count, uint64_t value);
uint64_t FNV64_String8(const char* s, uint64_t value, CharCase charCase);
uint64_t FNV64_String16(const char16_t* s, uint64_t value, CharCase charCase);

}  // namespace StdC
}  // namespace QX
