#include "dtl/TTypeInfo.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vdl {
namespace dtl {

char* CopyTextIfFits(const char* text, char* buffer, int size) {
    const size_t length = std::strlen(text);
    if (buffer != nullptr && size > 0 && length < size_t(size)) std::memcpy(buffer, text, length + 1);
    return buffer;
}

// Formats into buffer, cut to size - 1 characters and terminated.
static char* FormatCut(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
static char* FormatCut(char* buffer, int size, const char* format, ...) {
    if (buffer == nullptr || size <= 0) return buffer;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, size_t(size), format, args);
    va_end(args);
    return buffer;
}

char* TToStr<int>::Do(char* buffer, int size, const int& value) {
    return FormatCut(buffer, size, "%d", value);
}
char* TToStr<unsigned int>::Do(char* buffer, int size, const unsigned int& value) {
    return FormatCut(buffer, size, "%u", value);
}
char* TToStr<float>::Do(char* buffer, int size, const float& value) {
    return FormatCut(buffer, size, "%.3f", static_cast<double>(value));
}
char* TToStr<void*>::Do(char* buffer, int size, void* const& value) {
    return FormatCut(buffer, size, "%p", value);
}

}  // namespace dtl
}  // namespace vdl
