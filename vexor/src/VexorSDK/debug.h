// The SDK's replaceable log and assert hooks. Hooks are process statics that
// outlive any hub; a null hook switches its output off.
#pragma once

#include <cstdint>

namespace Vexor {

typedef void (*LogFunction)(const char* text, void* data);
typedef void (*AssertFunction)(bool expression, const char* expressionText, const char* file,
                               uint32_t line, void* data);

void DefaultLogFunction(const char* text, void* data);

extern LogFunction sLogFunction;
extern void* sLogData;

class Debug {
public:
    static void SetLoggingHook(LogFunction function, void* data);
    static void Log(const char* text);
    // Formats into 1024 bytes on the stack; longer output is cut after 1023 characters.
    static void Logf(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;
    static void SetAssertHook(AssertFunction function, void* data);
    // The hook decides whether to report: it gets the expression whether it holds or not.
    static void Assert(bool expression, const char* expressionText, const char* file, uint32_t line);
    // Logs a failed expression; never stops the program.
    static void DefaultAssertFunction(bool expression, const char* expressionText, const char* file,
                                      uint32_t line, void* data);

    static AssertFunction sAssertFunction;
    static void* sAssertData;
};

}  // namespace Vexor
