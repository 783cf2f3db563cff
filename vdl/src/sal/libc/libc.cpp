/*
 * Thin wrappers over the C library for memory blocks, console output and formatted text. The
 * memory calls return early on a byte count of 0, so null pointers are allowed then. Printed
 * strings also go to one process-wide hook when it is set, and SPrintf does its work through
 * VSPrintf.
 */
#include "sal/libc/libc.h"
#include "sal/libc/PrintHook.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vdl {
namespace sal {

void Init_libc() {}
void End_libc() {}

void* MemoryCopy(void* destination, const void* source, uint32_t byteCount) {
    return byteCount ? std::memcpy(destination, source, byteCount) : destination;
}

void* MemoryMove(void* destination, const void* source, uint32_t byteCount) {
    return byteCount ? std::memmove(destination, source, byteCount) : destination;
}

void* MemorySet(void* destination, uint8_t value, uint32_t byteCount) {
    return byteCount ? std::memset(destination, value, byteCount) : destination;
}

int MemoryCmp(const void* a, const void* b, uint32_t byteCount) {
    return byteCount ? std::memcmp(a, b, byteCount) : 0;
}

void PrintNumber(int32_t value) {
    std::printf("%d", value);
    std::fflush(stdout);
}

static TPrintHook sPrintHook = nullptr;

void SetPrintHook(TPrintHook hook) { sPrintHook = hook; }

void PrintString(const char* text) {
    std::printf("%s", text);
    // Flushed before the hook runs, so the text is already out if the hook prints as well.
    std::fflush(stdout);
    if (sPrintHook != nullptr) {
        sPrintHook(text);
    }
}

int SPrintf(char* buffer, int32_t capacity, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = VSPrintf(buffer, capacity, format, &arguments);
    va_end(arguments);
    return length;
}

// Returns the full length wanted even when the text is cut: "hello" into a capacity of 4 stores
// "hel" and returns 5.
int VSPrintf(char* buffer, int32_t capacity, const char* format, va_list* arguments) {
    va_list copy;
    // vsnprintf uses up the list it is given; the copy keeps the caller's list usable.
    va_copy(copy, *arguments);
    const int length =
        std::vsnprintf(buffer, capacity > 0 ? static_cast<size_t>(capacity) : 0, format, copy);
    va_end(copy);
    return length;
}

}  // namespace sal
}  // namespace vdl
