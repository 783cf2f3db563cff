#include "core/MpLog.h"

#include <cstdarg>
#include <cstdio>

#include "core/GameLog.h"

namespace vdl {
namespace GR4 {

namespace {
TMpLogSink sMpLogSink = nullptr;
}  // namespace

void MpLog(const char* format, ...) {
    char line[kMpLogLineBytes];
    va_list arguments;
    va_start(arguments, format);
    const bool formatted = FormatLogLine(line, sizeof line, format, arguments);
    va_end(arguments);
    if (!formatted) return;
    if (sMpLogSink != nullptr) {
        sMpLogSink(line);
    } else {
        std::printf("GR4: mp: %s\n", line);
    }
}

void SetMpLogSink(TMpLogSink sink) { sMpLogSink = sink; }

}  // namespace GR4
}  // namespace vdl
