#include "TavvySDK/platform/platform.h"

#include <cctype>
#include <cstdio>
#include <cstring>

int32_t tv_vsnzprintf(char* buffer, int32_t size, const char* format, va_list args) {
    if (size <= 0)
        return 0;
    int written = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    if (written < 0 || written >= size) {
        buffer[0] = 0;
        return 0;
    }
    return written;
}

int32_t tv_snzprintf(char* buffer, int32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t written = tv_vsnzprintf(buffer, size, format, args);
    va_end(args);
    return written;
}

char* tv_strnzcpy(char* dest, const char* source, int32_t size) {
    if (size < 1)
        return dest;
    int32_t index = 0;
    for (; index < size - 1 && source[index] != 0; ++index)
        dest[index] = source[index];
    std::memset(dest + index, 0, static_cast<size_t>(size - index));
    return dest;
}

int32_t tv_strsubzcpy(char* dest, int32_t destSize, const char* source, int32_t sourceCount) {
    if (destSize < 1)
        return 0;
    int32_t index = 0;
    for (; index < sourceCount && index < destSize - 1 && source[index] != 0; ++index)
        dest[index] = source[index];
    dest[index] = 0;
    return index;
}

int32_t tv_strnzcat(char* dest, const char* source, int32_t size) {
    return tv_strsubzcat(dest, size, source, INT32_MAX);
}

int32_t tv_strsubzcat(char* dest, int32_t destSize, const char* source, int32_t sourceCount) {
    if (destSize < 1)
        return 0;
    int32_t length = 0;
    while (length < destSize - 1 && dest[length] != 0)
        ++length;
    for (int32_t index = 0; index < sourceCount && length < destSize - 1 && source[index] != 0; ++index)
        dest[length++] = source[index];
    dest[length] = 0;
    return length;
}

namespace {
int32_t FoldUpper(char c) {
    int32_t value = static_cast<signed char>(c);
    return (value >= 'A' && value <= 'Z') ? value + ('a' - 'A') : value;
}
}  // namespace

int32_t tv_stricmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int32_t difference = FoldUpper(*a) - FoldUpper(*b);
        if (difference != 0 || *a == 0)
            return difference;
    }
}

int32_t tv_strnicmp(const char* a, const char* b, uint32_t count) {
    for (; count > 0; --count, ++a, ++b) {
        int32_t difference = FoldUpper(*a) - FoldUpper(*b);
        if (difference != 0 || *a == 0)
            return difference;
    }
    return 0;
}

char* tv_stristr(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr || *text == 0 || *pattern == 0)
        return nullptr;
    for (; *text != 0; ++text) {
        size_t index = 0;
        while (pattern[index] != 0 && text[index] != 0 &&
               std::tolower(static_cast<unsigned char>(text[index])) ==
                   std::tolower(static_cast<unsigned char>(pattern[index])))
            ++index;
        if (pattern[index] == 0)
            return const_cast<char*>(text);
    }
    return nullptr;
}
