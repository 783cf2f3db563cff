// Bounded text and memory functions of the platform layer. Stateless; safe from
// any thread on distinct buffers. Capacities and counts are signed 32-bit; a count
// of -1 means the whole source text with its terminator.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdlib>

namespace vdl {
namespace sal {

void Init_libc();
void End_libc();

void* MemoryCopy(void* destination, const void* source, uint32_t byteCount);
void* MemoryMove(void* destination, const void* source, uint32_t byteCount);
void* MemorySet(void* destination, uint8_t value, uint32_t byteCount);
int MemoryCmp(const void* a, const void* b, uint32_t byteCount);
// Backing of the system memory pool; all other code allocates through krt::mem.
// Inline: the system pool calls them on every allocation and free.
inline void* MemoryAllocate(uint32_t size) { return std::malloc(size); }
inline void* MemoryReallocate(void* block, uint32_t newSize) { return std::realloc(block, newSize); }
inline void MemoryFree(void* block) { std::free(block); }

void PrintNumber(int32_t value);
void PrintString(const char* text);

int32_t StrLength(const char* text);
// Copies `count` bytes with strncpy's rule (-1: whole text with terminator).
// Refuses (returns null, destination untouched) when count > capacity.
char* StrCopy(char* destination, int32_t capacity, const char* source, int32_t count);
// Appends min(count, length) characters and a terminator, only when all of it fits
// in `capacity`; otherwise returns null and leaves the destination untouched.
char* StrCat(char* destination, int32_t capacity, const char* source, int32_t count);
int StrCompare(const char* a, const char* b, int32_t count);
// -1, 0 or 1. count -1: equal lengths required; count >= 0: prefix test of at most
// count characters; null on either side gives -1.
int StrCaseCompare(const char* a, const char* b, int32_t count);
const char* StrChr(const char* text, int character);
char* StrChr(char* text, int character);
const char* StrStr(const char* text, const char* pattern);
char* StrStr(char* text, const char* pattern);
char* StrLowerCase(char* text);
char* StrUpperCase(char* text);
int ToLower(int character);
int ToUpper(int character);
int StrToInt(const char* text);
// Short decimal numerals only: no exponent, no '+', accumulated in single precision.
float StrToFloat(const char* text);
// vsnprintf semantics: returns the length the whole output would have.
int SPrintf(char* buffer, int32_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// `arguments` is the address of the caller's list, which is left unconsumed.
int VSPrintf(char* buffer, int32_t capacity, const char* format, va_list* arguments);

}  // namespace sal
}  // namespace vdl
