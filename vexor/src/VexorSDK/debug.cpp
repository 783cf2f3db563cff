/*
 * Sends log text and assert results through two process-wide hooks, each a function plus the data
 * pointer handed back to it on every call. Logf formats and passes its line to Log, and the
 * default assert hook reports through Logf, so a replaced log hook also receives failed asserts.
 */
#include "VexorSDK/debug.h"

#include <cstdarg>
#include <cstdio>

namespace Vexor {

LogFunction sLogFunction = DefaultLogFunction;
void* sLogData = nullptr;
AssertFunction Debug::sAssertFunction = Debug::DefaultAssertFunction;
void* Debug::sAssertData = nullptr;

void DefaultLogFunction(const char* text, void*) {
    // Printing through "%s" keeps a percent sign in the already formatted text from being read as
    // a conversion.
    printf("%s", text);
}

void Debug::SetLoggingHook(LogFunction function, void* data) {
    sLogFunction = function;
    sLogData = data;
}

void Debug::Log(const char* text) {
    if (sLogFunction)
        sLogFunction(text, sLogData);
}

void Debug::Logf(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    line[sizeof(line) - 1] = 0;
    Log(line);
}

void Debug::SetAssertHook(AssertFunction function, void* data) {
    sAssertFunction = function;
    sAssertData = data;
}

void Debug::Assert(bool expression, const char* expressionText, const char* file, uint32_t line) {
    if (sAssertFunction)
        sAssertFunction(expression, expressionText, file, line, sAssertData);
}

void Debug::DefaultAssertFunction(bool expression, const char* expressionText, const char* file,
                                  uint32_t line, void*) {
    if (!expression)
        Logf("ERROR: VexorAssert failed! VexorAssert(%s)\n%s(%lu)\n", expressionText, file,
             static_cast<unsigned long>(line));
}

}  // namespace Vexor
