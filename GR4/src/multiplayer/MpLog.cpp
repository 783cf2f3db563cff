/*
 * Formats a message into a fixed line, blanks its control characters and hands it to the installed
 * sink, or to standard output when there is none.
 */
#include "GR4/multiplayer/MpLog.h"

#include <cstdarg>
#include <cstdio>

namespace vdl {
namespace GR4 {

namespace {
TMpLogSink sMpLogSink = nullptr;
}  // namespace

void MpLog(const char* format, ...) {
    char line[kMpLogLineBytes];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    // vsnprintf returns the length the whole text would need, so a longer text is clamped to the
    // last byte, which holds the terminator.
    const unsigned end = unsigned(length) < sizeof line ? unsigned(length) : unsigned(sizeof line) - 1;
    for (unsigned i = 0; i < end; ++i) {
        const unsigned char byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte == 0x7F) line[i] = ' ';
    }
    line[end] = 0;
    if (sMpLogSink != nullptr) {
        sMpLogSink(line);
    } else {
        std::printf("GR4: mp: %s\n", line);
    }
}

void SetMpLogSink(TMpLogSink sink) { sMpLogSink = sink; }

}  // namespace GR4
}  // namespace vdl
