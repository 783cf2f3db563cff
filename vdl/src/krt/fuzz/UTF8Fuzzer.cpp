// Decodes, upper-cases and re-encodes arbitrary bytes as NUL-terminated text
// held in blocks of exactly the sizes the functions promise to need.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "krt/strings/UTF8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const size_t length = std::strlen(text.data());
    text.resize(length + 1);
    text.shrink_to_fit();

    std::vector<char16_t> units(length + 1);
    vdl::krt::ConvertUTF8ToUnicode(units.data(), text.data());

    size_t unitCount = 0;
    while (units[unitCount] != 0) ++unitCount;
    std::vector<char> encoded(unitCount * 3 + 1);
    vdl::krt::ConvertUnicodeToUTF8(encoded.data(), units.data());

    std::vector<char> upper(length + 4);
    vdl::krt::UTF8ToUpper(text.data(), upper.data());
    return 0;
}
