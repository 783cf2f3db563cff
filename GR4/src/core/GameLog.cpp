#include "core/GameLog.h"

#include <cstdio>

namespace vdl {
namespace GR4 {

namespace {
TGameLogSink sGameLogSink = nullptr;
}  // namespace

bool FormatLogLine(char* line, unsigned size, const char* format, va_list arguments) {
    const int length = std::vsnprintf(line, size, format, arguments);
    if (length < 0) return false;
    const unsigned end = unsigned(length) < size ? unsigned(length) : size - 1;
    for (unsigned i = 0; i < end; ++i) {
        const unsigned char byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte == 0x7F) line[i] = ' ';
    }
    line[end] = 0;
    return true;
}

void GameLog(const char* format, ...) {
    if (sGameLogSink == nullptr) return;
    char line[kGameLogLineBytes];
    va_list arguments;
    va_start(arguments, format);
    const bool formatted = FormatLogLine(line, sizeof line, format, arguments);
    va_end(arguments);
    if (formatted) sGameLogSink(line);
}

void SetGameLogSink(TGameLogSink sink) { sGameLogSink = sink; }

}  // namespace GR4
}  // namespace vdl
