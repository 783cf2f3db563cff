// scanf-style formatted input for 8-bit (UTF-8) and 16-bit (UTF-16) text.
//
// Departures from the C library: "%b" reads binary; "I8".."I128" name sizes;
// in this 64-bit build "l", "z", "t" and "%p" are 64-bit; integers wrap
// instead of saturating; floating overflow and underflow set errno = ERANGE;
// "nan" reads as the NaN with all payload bits set; no hexadecimal floats;
// running out of input before the first conversion returns 0, not -1.
#pragma once

#include <QXStdC/QXStdCBase.h>

#include <cstdarg>
#include <cstdio>

namespace QX {
namespace StdC {

// Requests to a reader callback.
enum ReadAction {
    kReadActionBegin = 0,    // value: 1 for 8-bit, 2 for 16-bit engines
    kReadActionEnd = 1,      // once, when the engine returns
    kReadActionRead = 2,     // next character (>= 0), or -1 when there is none
    kReadActionPutBack = 3,  // the next read returns `value` again
    kReadActionAtEnd = 4,    // non-zero when the input is exhausted
    kReadActionError = 5,    // non-zero when the input failed
};

using ReadFunction = int (*)(ReadAction action, int value, void* context);

// All return the number of assignments made, or -1 when the input failed
// before any conversion completed.
int Sscanf(const char* text, const char* format, ...);
int Sscanf(const char16_t* text, const char16_t* format, ...);
int Vsscanf(const char* text, const char* format, va_list args);
int Vsscanf(const char16_t* text, const char16_t* format, va_list args);
int Scanf(const char* format, ...);
int Scanf(const char16_t* format, ...);
int Vscanf(const char* format, va_list args);
int Vscanf(const char16_t* format, va_list args);
int Fscanf(std::FILE* file, const char* format, ...);
int Fscanf(std::FILE* file, const char16_t* format, ...);
int Vfscanf(std::FILE* file, const char* format, va_list args);
int Vfscanf(std::FILE* file, const char16_t* format, va_list args);
int Cscanf(ReadFunction reader, void* context, const char* format, ...);
int Cscanf(ReadFunction reader, void* context, const char16_t* format, ...);
int Vcscanf(ReadFunction reader, void* context, const char* format, va_list args);
int Vcscanf(ReadFunction reader, void* context, const char16_t* format, va_list args);

namespace ScanfLocal {

// String-reader contexts.
struct SscanfContext8 {
    const char* mNext;
    bool mEnd;
};
struct SscanfContext16 {
    const char16_t* mNext;
    bool mEnd;
};

int StringReader8(ReadAction action, int value, void* context);
int StringReader16(ReadAction action, int value, void* context);
// `context` is a FILE*; both read one byte per character.
int FILEReader8(ReadAction action, int value, void* context);
int FILEReader16(ReadAction action, int value, void* context);

int VscanfCore(ReadFunction reader, void* context, const char* format, va_list args);
int VscanfCore(ReadFunction reader, void* context, const char16_t* format, va_list args);

}  // namespace ScanfLocal
}  // namespace StdC
}  // namespace QX
