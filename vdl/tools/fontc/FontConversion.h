// What vdl-fontc reads from outside and makes of it: the fonts list's lines,
// the code ranges, a TrueType face (through FreeType) turned into the GUI's
// bitmap font resource, and the icons text. Shared by the tool and its fuzz
// targets; needs the shared-string manager running.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "res/EditRes.h"

namespace vdltool {

struct TFontJob {
    std::string face;
    int pixels = 0;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::string icons;
    std::string output;
    bool text = false;
};

// One line of a fonts list: "<name> <face> <pixels> <ranges> [<icons>]",
// '#' to its end a comment. `used` is false for a blank or comment line.
struct TFontListLine {
    bool used = false;
    std::string name;
    std::string face;
    int pixels = 0;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::string icons;
};

// A whole number in C notation (decimal, 0x hexadecimal, 0 octal) below 2^32.
bool ParseNumber(const std::string& text, uint32_t& value);
// "0x20-0x7E,0xA0,..." into inclusive ranges inside the Basic Multilingual
// Plane; false with the reason.
bool ParseRanges(const std::string& text, std::vector<std::pair<uint32_t, uint32_t>>& ranges, std::string& error);
// False with the reason (the caller names the list and line).
bool ParseFontListLine(const std::string& text, TFontListLine& line, std::string& error);

// Renders the job's code ranges of `face` at the job's size into `out` (a
// dictionary: "glyphs", "metrics") and the pixel code into `data`, which the
// caller adds as "data" after any icons. False with the reason for what the
// format cannot hold.
bool BuildFontResource(FT_Face face, const TFontJob& job, vdl::res::EditRes& out, std::vector<uint8_t>& data,
                       std::string& error);
// Adds the icons of an icons text ("sizes" and "data" arrays of 16-bit
// elements whose sizes account for every pixel) to `out` as "icons".
bool AddIcons(const std::string& text, vdl::res::EditRes& out, std::string& error);

}  // namespace vdltool
