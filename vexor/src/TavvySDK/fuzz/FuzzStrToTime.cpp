// Reads arbitrary text as a date.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TavvySDK/platform/platform.h"

// Hands tv_strtotime a NUL-terminated heap copy of the input and ignores the time it returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    tv_strtotime(text.data());
    return 0;
}
