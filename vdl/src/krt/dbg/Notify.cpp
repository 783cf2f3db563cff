#include "krt/dbg/Notify.h"

#include <cstdarg>

#include "sal/dbg/OnNotify.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace dbg {

static NotifyCallback sNotify = &sal::dbg::sDefaultNotifyCallback;

void OnNotify(bool* ignoreAll, int first, int second, unsigned libraryCode, const char* file,
              int line, const char* expression, const char* format, ...) {
    if (sNotify == nullptr) {
        return;
    }
    // Not reentrant: reports come from the main thread only.
    static char lMessage[1024];
    if (format == nullptr) {
        sal::StrCopy(lMessage, sizeof lMessage, "Assertion failed!", -1);
    } else {
        va_list arguments;
        va_start(arguments, format);
        sal::VSPrintf(lMessage, sizeof lMessage, format, &arguments);
        va_end(arguments);
    }
    sNotify(ignoreAll, first, second, libraryCode, file, line, expression, lMessage);
}

NotifyCallback SetNotifyCallback(NotifyCallback callback) {
    NotifyCallback previous = sNotify;
    sNotify = callback;
    return previous;
}

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
