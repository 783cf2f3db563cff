#include "TokenFile.h"

#include <cerrno>
#include <cstring>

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
    std::string reason;
    switch (vdl::sal::ReadInputFile(path.c_str(), 4096, text, reason)) {
        case vdl::sal::EInputFile::ABSENT:
            reason = std::string("cannot be read: ") + std::strerror(ENOENT);
            break;
        case vdl::sal::EInputFile::REFUSED:
            break;
        case vdl::sal::EInputFile::READ:
            if (ReadConsoleToken(text, token, reason)) return true;
            break;
    }
    error = path + ": " + reason;
    return false;
}

}  // namespace vdltool
