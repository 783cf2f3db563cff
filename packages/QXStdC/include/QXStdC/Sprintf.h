// printf-style formatted output for 8-bit (UTF-8) and 16-bit (UTF-16) text.
//
// Departures from the C library: "%b" is binary; "%5%" pads; "#" gives 0x/0X/0b
// also for zero; "%p" is lower-case hexadecimal without a prefix unless "#";
// floating digits are exact and rounded half up; "%g" keeps `precision` fraction
// digits; "%a" is "%g"-like; -0.0 prints without a sign; "f" computes at most 16
// fraction digits; a negative "*" precision counts as 0; width and precision
// above 1024 make the directive print as written. In this 64-bit build
// "l", "z", "t" and "%p" are 64-bit; "I8", "I16", "I32", "I64" and "I128" name
// sizes ("I128" takes one int128_t / uint128_t argument).
#pragma once

#include <QXStdC/QXStdCBase.h>

#include <cstdarg>
#include <cstdio>

namespace QX {
namespace StdC {

// Writer callbacks: a run of `count` units (not terminated). Return -1 to stop
// the formatting with -1; any other value means success.
using WriteFunction8 = int (*)(const char* data, unsigned long count, void* context);
using WriteFunction16 = int (*)(const char16_t* data, unsigned long count, void* context);

// All return the number of units the whole text needs (bounded forms too),
// or -1 on writer failure, a malformed ordered format, or a count above INT_MAX.
int Sprintf(char* buffer, const char* format, ...);
int Sprintf(char16_t* buffer, const char16_t* format, ...);
int Vsprintf(char* buffer, const char* format, va_list args);
int Vsprintf(char16_t* buffer, const char16_t* format, va_list args);
// Always terminated within `capacity` (8-bit: cut at a whole UTF-8 character);
// a null buffer or capacity 0 writes nothing.
int Snprintf(char* buffer, size_t capacity, const char* format, ...);
int Snprintf(char16_t* buffer, size_t capacity, const char16_t* format, ...);
int Vsnprintf(char* buffer, size_t capacity, const char* format, va_list args);
int Vsnprintf(char16_t* buffer, size_t capacity, const char16_t* format, va_list args);
int Vscprintf(const char* format, va_list args);
int Vscprintf(const char16_t* format, va_list args);
int Fprintf(std::FILE* file, const char* format, ...);
int Fprintf(std::FILE* file, const char16_t* format, ...);
int Vfprintf(std::FILE* file, const char* format, va_list args);
int Vfprintf(std::FILE* file, const char16_t* format, va_list args);
int Printf(const char* format, ...);
int Printf(const char16_t* format, ...);
int Vprintf(const char* format, va_list args);
int Vprintf(const char16_t* format, va_list args);
int Cprintf(WriteFunction8 writer, void* context, const char* format, ...);
int Cprintf(WriteFunction16 writer, void* context, const char16_t* format, ...);
int Vcprintf(WriteFunction8 writer, void* context, const char* format, va_list args);
int Vcprintf(WriteFunction16 writer, void* context, const char16_t* format, va_list args);

// Ordered forms: each specification is "%", its argument's position (one digit,
// from 1, or from 0 when any position is 0), one separator character, then an
// ordinary specification, e.g. "%2:s-%1:s". At most 9 specifications.
int OSprintf(char* buffer, const char* format, ...);
int OSprintf(char16_t* buffer, const char16_t* format, ...);
int OVsprintf(char* buffer, const char* format, va_list args);
int OVsprintf(char16_t* buffer, const char16_t* format, va_list args);
int OSnprintf(char* buffer, size_t capacity, const char* format, ...);
int OSnprintf(char16_t* buffer, size_t capacity, const char16_t* format, ...);
int OVsnprintf(char* buffer, size_t capacity, const char* format, va_list args);
int OVsnprintf(char16_t* buffer, size_t capacity, const char16_t* format, va_list args);
int OVscprintf(const char* format, va_list args);
int OVscprintf(const char16_t* format, va_list args);
int OFprintf(std::FILE* file, const char* format, ...);
int OFprintf(std::FILE* file, const char16_t* format, ...);
int OVfprintf(std::FILE* file, const char* format, va_list args);
int OVfprintf(std::FILE* file, const char16_t* format, va_list args);
int OPrintf(const char* format, ...);
int OPrintf(const char16_t* format, ...);
int OVprintf(const char* format, va_list args);
int OVprintf(const char16_t* format, va_list args);
int OCprintf(WriteFunction8 writer, void* context, const char* format, ...);
int OCprintf(WriteFunction16 writer, void* context, const char16_t* format, ...);
int OVcprintf(WriteFunction8 writer, void* context, const char* format, va_list args);
int OVcprintf(WriteFunction16 writer, void* context, const char16_t* format, va_list args);

namespace SprintfLocal {

// String-writer contexts: `mPosition` units written of `mCapacity`.
struct SnprintfContext8 {
    char* mBuffer;
    size_t mPosition;
    size_t mCapacity;
    bool mOverflow;
};
struct SnprintfContext16 {
    char16_t* mBuffer;
    size_t mPosition;
    size_t mCapacity;
};

// Copies what fits; on overflow keeps the longest prefix of whole UTF-8
// characters and drops every later run.
int StringWriter8(const char* data, unsigned long count, void* context);
int StringWriter16(const char16_t* data, unsigned long count, void* context);
// `context` is a FILE*; 16-bit text is written as native 16-bit units.
int FILEWriter8(const char* data, unsigned long count, void* context);
int FILEWriter16(const char16_t* data, unsigned long count, void* context);

// The engines: the count of units given to the writer, or -1.
int VprintfCore(WriteFunction8 writer, void* context, const char* format, va_list args);
int VprintfCore(WriteFunction16 writer, void* context, const char16_t* format, va_list args);
int OVprintfCore(WriteFunction8 writer, void* context, const char* format, va_list args);
int OVprintfCore(WriteFunction16 writer, void* context, const char16_t* format, va_list args);

}  // namespace SprintfLocal
}  // namespace StdC
}  // namespace QX
