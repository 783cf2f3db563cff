// Feeds arbitrary bytes to the UTF-8 decoders: the converting copies, the
// character reader, validation and the UTF-8 append. Checks that a 16-bit
// result converts back to UTF-8 and again to the same units.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QXStdC/String.h"
#include "QXStdC/UTF8.h"

using namespace QX::StdC;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    // Exact-size terminated copy so any over-read is caught by AddressSanitizer.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const char* s = text.data();

    UTF8Validate(s, size);
    UTF8Length(s);
    for (const char* p = s; *p != 0;) {
        const char* next = nullptr;
        UTF8ReadChar(p, &next);
        if (next <= p || next > s + size)
            abort();
        p = next;
    }

    const size_t capacity = size / 2 + 1;
    std::vector<char16_t> wide(capacity, u'q');
    const size_t units = Strlcpy(wide.data(), s, capacity, size);
    const size_t measured = Strlcpy(static_cast<char16_t*>(nullptr), s, 0, size);
    if (units != measured)
        abort();
    if (units != kSizeInvalid) {
        std::vector<char16_t> all(units + 1);
        if (Strlcpy(all.data(), s, all.size(), size) != units)
            abort();
        const size_t bytes = Strlcpy(static_cast<char*>(nullptr), all.data(), 0);
        std::vector<char> back(bytes + 1);
        Strlcpy(back.data(), all.data(), back.size());
        std::vector<char16_t> again(units + 1);
        if (Strlcpy(again.data(), back.data(), again.size()) != units ||
            std::memcmp(again.data(), all.data(), units * sizeof(char16_t)) != 0)
            abort();
    }

    char16_t tail[8] = u"ab";
    Strlcat(tail, s, 8);
    return 0;
}
