// Bounded string functions of the SDK. A destination size counts bytes with the
// terminator; a size of 0 is never written; every written destination is
// terminated. Comparisons take bytes as signed 8-bit values.
#pragma once

#include "VexorSDK/allocator.h"

#include <cstdarg>
#include <cstdint>

char* vexor_strnzcpy(char* destination, const char* source, unsigned long size);
int vexor_strsubzcpy(char* destination, unsigned long size, const char* source, unsigned long count);
int vexor_strnzcat(char* destination, const char* source, unsigned long size);
int vexor_strsubzcat(char* destination, unsigned long size, const char* source, unsigned long count);
void vexor_strcpyFixedLengthToNullTerminated(char* destination, unsigned long size, const char* source,
                                             unsigned long count);
// Null when the copy cannot be allocated; free through the group's allocator.
char* vexor_strdup(const char* text, Vexor::MemoryGroupId memGroupId);

int vexor_strcmp(const char* first, const char* second);
int vexor_stricmp(const char* first, const char* second);
int vexor_strncmp(const char* first, const char* second, unsigned long count);
int vexor_strnicmp(const char* first, const char* second, unsigned long count);

char* vexor_strstr(const char* haystack, const char* needle);
char* vexor_stristr(const char* haystack, const char* needle);
char* vexor_strnstr(const char* haystack, const char* needle, unsigned long limit);
char* vexor_strnistr(const char* haystack, const char* needle, unsigned long limit);

void vexor_strlwr(char* text);
void vexor_strupr(char* text);
char* vexor_strtok(char* text, const char* delimiters, char** context);

// All or nothing: a text that does not fit leaves the empty text and yields 0.
int vexor_snzprintf(char* buffer, unsigned long size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
int vexor_vsnzprintf(char* buffer, unsigned long size, const char* format, va_list args);
// Cuts a text that does not fit.
int vexor_snprintf(char* buffer, unsigned long size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

void vexor_char2hex(char* high, char* low, uint8_t byte);
char* vexor_bin2hex(char* output, unsigned long outputSize, const uint8_t* bytes, unsigned long count);
uint32_t vexor_strhex2int(const char* text);

// 32-bit FNV-1 over the lower-cased bytes.
struct CaseInsensitiveStringHash {
    uint32_t operator()(const char* text) const;
};

namespace Vexor {

namespace CensusData {
inline uint32_t getCensusDataMapIndex(uint16_t componentId, uint16_t dataIndex) {
    return (uint32_t(componentId) << 16) | dataIndex;
}
inline void getCensusDataEnumIndex(uint32_t key, uint16_t& componentId, uint16_t& dataIndex) {
    componentId = static_cast<uint16_t>(key >> 16);
    dataIndex = static_cast<uint16_t>(key & 0xFFFF);
}
}  // namespace CensusData

// Diagnostic dumps: never to be run over traffic that may hold secrets.
void dumphex(const void* bytes, uint32_t count);
int logBinary(char* output, uint32_t outputSize, const uint8_t* bytes, uint32_t count, int32_t indent);

}  // namespace Vexor
