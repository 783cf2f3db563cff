// Raw-memory fills, fill checks, searches and comparison. Counts are in
// elements for Memset16/32/64 and for Memchr, in bytes everywhere else. Fills
// lay their pattern relative to the destination start, whatever its alignment;
// a byte count that is not a multiple of the pattern ends mid-pattern.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QX {
namespace StdC {

// Store the value count times; return the destination.
void* Memset16(void* dst, uint16_t value, size_t count);
void* Memset32(void* dst, uint32_t value, size_t count);
void* Memset64(void* dst, uint64_t value, size_t count);
// Repeats the pattern over byteCount bytes; a pattern size of 0 writes nothing.
void* MemsetN(void* dst, const void* pattern, size_t patternSize, size_t byteCount);

// Repeat the value's bytes, least significant first.
void Memfill16(void* dst, uint16_t value, size_t byteCount);
void Memfill32(void* dst, uint32_t value, size_t byteCount);
void Memfill64(void* dst, uint64_t value, size_t byteCount);
// Repeats the low 24 bits most significant first: 0xRRGGBB gives RR GG BB RR ...
void Memfill24(void* dst, uint32_t value, size_t byteCount);
// As MemsetN (note the order of the two counts).
void MemfillSpecific(void* dst, const void* pattern, size_t byteCount, size_t patternSize);

// First byte that differs from the fill value, or null (also for a count of 0).
// The wider forms expect byte i of the value (little-endian) at addresses that
// are i modulo the value's size, which is the layout Memset16/32/64 and
// Memfill16/32/64 produce in a block aligned to the value's size.
void* Memcheck8(const void* p, uint8_t value, size_t byteCount);
void* Memcheck16(const void* p, uint16_t value, size_t byteCount);
void* Memcheck32(const void* p, uint32_t value, size_t byteCount);
void* Memcheck64(const void* p, uint64_t value, size_t byteCount);

// First element equal to the value among count elements, or null.
char* Memchr(const char* p, char value, size_t count);
char16_t* Memchr(const char16_t* p, char16_t value, size_t count);

// Compares bytes as signed 8-bit values (0x80-0xFF order before 0x00-0x7F);
// returns -1, 0 or 1.
int Memcmp(const void* a, const void* b, size_t byteCount);

}  // namespace StdC
}  // namespace QX
