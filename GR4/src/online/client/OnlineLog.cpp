/*
 * Formats a line, trims its end, keeps it as the last line and prints it flushed.
 */
#include "online/client/OnlineLog.h"

#include <cstdio>
#include <cstring>

namespace vdl {
namespace GR4 {

namespace {

char sLastLine[kOnlineLogLineBytes];

}  // namespace

void OnlineLogV(const char* format, va_list arguments) {
    // A local buffer, so an argument may be LastOnlineLogLine's own text.
    char line[kOnlineLogLineBytes];
    int written = std::vsnprintf(line, sizeof line, format, arguments);
    if (written < 0)
        line[0] = 0;
    size_t length = std::strlen(line);
    // Compared as unsigned, or bytes above 127 could count as negative and be trimmed.
    while (length > 0 && static_cast<unsigned char>(line[length - 1]) <= 32)
        line[--length] = 0;
    std::memcpy(sLastLine, line, length + 1);
    std::printf("Vexor: %s\n", line);
    std::fflush(stdout);
}

void OnlineLog(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    OnlineLogV(format, arguments);
    va_end(arguments);
}

const char* LastOnlineLogLine() { return sLastLine; }

}  // namespace GR4
}  // namespace vdl
