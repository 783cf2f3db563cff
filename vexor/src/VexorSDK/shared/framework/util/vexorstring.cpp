#include "VexorSDK/shared/framework/util/vexorstring.h"

#include "VexorSDK/debug.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

int signedByte(const char* p) {
    return static_cast<int>(static_cast<signed char>(*p));
}

char foldAsciiUpper(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

char lowerByte(char c) {
    return static_cast<char>(tolower(static_cast<unsigned char>(c)));
}

char* searchText(const char* haystack, const char* needle, unsigned long limit, bool bounded, bool fold) {
    if (!haystack || !needle || !*haystack || !*needle)
        return nullptr;
    size_t needleLength = strlen(needle);
    size_t haystackLength = bounded ? strnlen(haystack, limit) : strlen(haystack);
    if (bounded && haystackLength < limit)
        limit = haystackLength;
    size_t span = bounded ? limit : haystackLength;
    for (size_t start = 0; start + needleLength <= span; ++start) {
        size_t i = 0;
        for (; i < needleLength; ++i) {
            char a = haystack[start + i];
            char b = needle[i];
            if (fold ? lowerByte(a) != lowerByte(b) : a != b)
                break;
        }
        if (i == needleLength)
            return const_cast<char*>(haystack + start);
    }
    return nullptr;
}

}  // namespace

char* vexor_strnzcpy(char* destination, const char* source, unsigned long size) {
    if (size == 0)
        return destination;
    if (!source) {
        destination[0] = 0;
        return destination;
    }
    strncpy(destination, source, size);
    destination[size - 1] = 0;
    return destination;
}

int vexor_strsubzcpy(char* destination, unsigned long size, const char* source, unsigned long count) {
    if (size == 0)
        return 0;
    unsigned long copied = 0;
    while (source && copied < count && copied < size - 1 && source[copied]) {
        destination[copied] = source[copied];
        ++copied;
    }
    destination[copied] = 0;
    return static_cast<int>(copied);
}

int vexor_strsubzcat(char* destination, unsigned long size, const char* source, unsigned long count) {
    if (size == 0)
        return 0;
    unsigned long length = strnlen(destination, size - 1);
    unsigned long appended = 0;
    while (source && appended < count && length < size - 1 && source[appended])
        destination[length++] = source[appended++];
    destination[length] = 0;
    return static_cast<int>(length);
}

int vexor_strnzcat(char* destination, const char* source, unsigned long size) {
    return vexor_strsubzcat(destination, size, source, ~0ul);
}

void vexor_strcpyFixedLengthToNullTerminated(char* destination, unsigned long size, const char* source,
                                             unsigned long count) {
    if (size == 0)
        return;
    unsigned long n = count < size - 1 ? count : size - 1;
    if (n)
        memcpy(destination, source, n);
    destination[n] = 0;
}

char* vexor_strdup(const char* text, Vexor::MemoryGroupId memGroupId) {
    if (!text)
        return nullptr;
    QX::Allocator::ICoreAllocator* allocator = Vexor::Allocator::getAllocator(memGroupId);
    size_t length = strlen(text);
    if (!allocator || length >= UINT32_MAX)
        return nullptr;
    char* copy = static_cast<char*>(allocator->Alloc(static_cast<uint32_t>(length + 1), nullptr,
                                                     Vexor::allocationFlags(memGroupId)));
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}

int vexor_strncmp(const char* first, const char* second, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
        int difference = signedByte(first + i) - signedByte(second + i);
        if (difference != 0 || first[i] == 0)
            return difference;
    }
    return 0;
}

int vexor_strnicmp(const char* first, const char* second, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
        char a = foldAsciiUpper(first[i]);
        char b = foldAsciiUpper(second[i]);
        int difference = signedByte(&a) - signedByte(&b);
        if (difference != 0 || a == 0)
            return difference;
    }
    return 0;
}

int vexor_strcmp(const char* first, const char* second) {
    return vexor_strncmp(first, second, ~0ul);
}

int vexor_stricmp(const char* first, const char* second) {
    return vexor_strnicmp(first, second, ~0ul);
}

char* vexor_strstr(const char* haystack, const char* needle) {
    return searchText(haystack, needle, 0, false, false);
}
char* vexor_stristr(const char* haystack, const char* needle) {
    return searchText(haystack, needle, 0, false, true);
}
char* vexor_strnstr(const char* haystack, const char* needle, unsigned long limit) {
    return searchText(haystack, needle, limit, true, false);
}
char* vexor_strnistr(const char* haystack, const char* needle, unsigned long limit) {
    return searchText(haystack, needle, limit, true, true);
}

void vexor_strlwr(char* text) {
    for (; text && *text; ++text)
        *text = static_cast<char>(tolower(static_cast<unsigned char>(*text)));
}

void vexor_strupr(char* text) {
    for (; text && *text; ++text)
        *text = static_cast<char>(toupper(static_cast<unsigned char>(*text)));
}

char* vexor_strtok(char*, const char*, char**) {
    return nullptr;
}

int vexor_vsnzprintf(char* buffer, unsigned long size, const char* format, va_list args) {
    if (size == 0)
        return 0;
    int length = vsnprintf(buffer, size, format, args);
    if (length < 0 || static_cast<unsigned long>(length) >= size) {
        buffer[0] = 0;
        return 0;
    }
    return length;
}

int vexor_snzprintf(char* buffer, unsigned long size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = vexor_vsnzprintf(buffer, size, format, args);
    va_end(args);
    return length;
}

int vexor_snprintf(char* buffer, unsigned long size, const char* format, ...) {
    if (size == 0)
        return 0;
    va_list args;
    va_start(args, format);
    int length = vsnprintf(buffer, size, format, args);
    va_end(args);
    if (length < 0) {
        buffer[0] = 0;
        return 0;
    }
    if (static_cast<unsigned long>(length) >= size) {
        buffer[size - 1] = 0;
        return static_cast<int>(size - 1);
    }
    return length;
}

void vexor_char2hex(char* high, char* low, uint8_t byte) {
    static const char kDigits[] = "0123456789abcdef";
    *high = kDigits[byte >> 4];
    *low = kDigits[byte & 15];
}

char* vexor_bin2hex(char* output, unsigned long outputSize, const uint8_t* bytes, unsigned long count) {
    if (!output || !bytes || outputSize < count * 2 + 1)
        return nullptr;
    for (unsigned long i = 0; i < count; ++i)
        vexor_char2hex(output + 2 * i, output + 2 * i + 1, bytes[i]);
    output[count * 2] = 0;
    return output;
}

uint32_t vexor_strhex2int(const char* text) {
    uint32_t value = 0;
    for (; text && *text; ++text) {
        char c = *text;
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        value = (value << 4) | digit;
    }
    return value;
}

uint32_t CaseInsensitiveStringHash::operator()(const char* text) const {
    uint32_t hash = 0x811C9DC5u;
    for (; text && *text; ++text) {
        hash *= 0x01000193u;
        hash ^= static_cast<uint8_t>(tolower(static_cast<unsigned char>(*text)));
    }
    return hash;
}

namespace Vexor {

void dumphex(const void* bytes, uint32_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    Debug::Logf("hexdump: dumping memory (%d bytes)\n", static_cast<int>(count));
    char line[64];
    uint32_t k = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (k == 0)
            memset(line, ' ', sizeof(line));
        uint32_t h = 2 + 2 * k + k / 4;
        uint8_t byte = data[i];
        line[h] = kDigits[byte >> 4];
        line[h + 1] = kDigits[byte & 15];
        line[h / 2 + 40] = (byte >= 0x20 && byte <= 0x7E) ? static_cast<char>(byte) : '.';
        ++k;
        if (k == 16) {
            line[58] = 0;
            Debug::Logf("%s\n", line);
            k = 0;
        }
    }
    if (k > 0) {
        uint32_t end = (2 + 2 * k + k / 4) / 2 + 40 + 1;
        line[end] = 0;
        Debug::Logf("%s\n", line);
    }
}

int logBinary(char* output, uint32_t outputSize, const uint8_t* bytes, uint32_t count, int32_t indent) {
    uint32_t indentChars = indent > 0 ? 2u * static_cast<uint32_t>(indent < 32 ? indent : 32) : 0u;
    char line[64 + 48 + 16 + 2];
    uint32_t written = 0;
    for (uint32_t start = 0; start < count; start += 16) {
        uint32_t n = count - start < 16 ? count - start : 16;
        char* p = line;
        memset(p, ' ', indentChars);
        p += indentChars;
        for (uint32_t k = 0; k < 16; ++k) {
            if (k < n)
                vexor_char2hex(p, p + 1, bytes[start + k]);
            else
                p[0] = p[1] = ' ';
            p[2] = ' ';
            p += 3;
        }
        for (uint32_t k = 0; k < 16; ++k) {
            uint8_t byte = k < n ? bytes[start + k] : ' ';
            *p++ = (byte >= 0x20 && byte <= 0x7E) ? static_cast<char>(byte) : '.';
        }
        *p++ = '\n';
        *p = 0;
        if (written >= outputSize)
            break;
        written += static_cast<uint32_t>(vexor_snzprintf(output + written, outputSize - written, "%s", line));
    }
    return static_cast<int>(written);
}

}  // namespace Vexor
