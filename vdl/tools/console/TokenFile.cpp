#include "TokenFile.h"

#include "sal/platform/InputFile.h"

namespace vdltool {

bool ReadConsoleToken(const std::string& text, std::string& token, std::string& error) {
    token.clear();
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        error = "holds no token on its first line";
        return false;
    }
    if (line.size() < 16 || line.size() > 512) {
        error = "the token must be 16 to 512 characters long";
        return false;
    }
    for (const char c : line) {
        if (c <= ' ' || c >= 0x7F) {
            error = "the token must be one word of visible ASCII characters";
            return false;
        }
    }
    token = line;
    return true;
}

bool LoadConsoleToken(const std::string& path, std::string& token, std::string& error) {
    std::string text;
    if (!vdl::sal::ReadNeededInputFile(path, 4096, text, error)) return false;
    std::string reason;
    if (ReadConsoleToken(text, token, reason)) return true;
    error = path + ": " + reason;
    return false;
}

}  // namespace vdltool
