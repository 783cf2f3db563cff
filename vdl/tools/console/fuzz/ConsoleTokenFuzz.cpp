// vdl-console's token file is outside input: any bytes give a token or a
// reason, and a token is one word of 16 to 512 visible ASCII characters,
// the file's first line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TokenFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string token, error;
    if (!vdltool::ReadConsoleToken(text, token, error)) {
        if (error.empty() || !token.empty()) std::abort();
        return 0;
    }
    if (token.size() < 16 || token.size() > 512 || text.compare(0, token.size(), token) != 0) std::abort();
    for (const char c : token) {
        if (c <= ' ' || c >= 0x7F) std::abort();
    }
    const size_t end = token.size();
    if (end < text.size() && text[end] != '\n' && !(text[end] == '\r' && (end + 1 == text.size() || text[end + 1] == '\n'))) {
        std::abort();
    }
    return 0;
}
