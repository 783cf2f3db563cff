// Bounded text and calendar helpers shared by every module of the network
// library. Sizes are destination capacities in bytes, terminator included.
// Times in seconds are unsigned 32-bit counts since 1970-01-01 00:00:00 UTC.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>

// Formats like vsnprintf; text that does not fit gives the empty text and 0.
int32_t tv_vsnzprintf(char* buffer, int32_t size, const char* format, va_list args);
int32_t tv_snzprintf(char* buffer, int32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
char* tv_strnzcpy(char* dest, const char* source, int32_t size);
int32_t tv_strsubzcpy(char* dest, int32_t destSize, const char* source, int32_t sourceCount);
int32_t tv_strnzcat(char* dest, const char* source, int32_t size);
int32_t tv_strsubzcat(char* dest, int32_t destSize, const char* source, int32_t sourceCount);
int32_t tv_stricmp(const char* a, const char* b);
int32_t tv_strnicmp(const char* a, const char* b, uint32_t count);
char* tv_stristr(const char* text, const char* pattern);

// Current UTC seconds; reads the source set by tv_settimesource when there is one.
uint32_t tv_timeinsecs();
using TvTimeSourceT = uint32_t (*)(void* ref);
// Replaces the clock of tv_timeinsecs (null restores the system's); for tests.
void tv_settimesource(TvTimeSourceT source, void* ref);
int32_t tv_timezone();
struct tm* tv_localtime(struct tm* record, uint32_t seconds);
struct tm* tv_secstotime(struct tm* record, uint32_t seconds);
uint32_t tv_timetosecs(const struct tm* record);
// Reads the common HTTP date forms and mm/dd/yyyy hh:mm:ss as UTC; 0 when unreadable.
uint32_t tv_strtotime(const char* text);
