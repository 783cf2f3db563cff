// vdl-fontc's fonts lists are outside input: every line of any bytes must
// read or be refused with a reason, and a line read names a font without a
// folder, a size of at most 255 pixels and code ranges in order inside the
// Basic Multilingual Plane.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FontConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16 * 1024) return 0;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string text;
    while (std::getline(lines, text)) {
        vdltool::TFontListLine line;
        std::string error;
        if (!vdltool::ParseFontListLine(text, line, error)) {
            if (error.empty()) std::abort();
            continue;
        }
        if (!line.used) continue;
        if (line.name.empty() || line.name.find('/') != std::string::npos || line.name[0] == '.') std::abort();
        if (line.face.empty() || line.pixels < 0 || line.pixels > 255 || line.ranges.empty()) std::abort();
        for (const auto& range : line.ranges) {
            if (range.first > range.second || range.second > 0xFFFFu) std::abort();
        }
    }
    return 0;
}
