// The debug drawing object's two built-in fixed-width bitmap fonts (0: 8x13,
// 1: 9x15, ISO 8859-1), 224 records each: codes 0 to 127 and 160 to 255.
#pragma once

#include <cstdint>

namespace vdl {
namespace gfx {

struct TBitmapGlyph {
    int32_t width;    // pixels; 0 for an empty glyph
    int32_t height;   // rows; 0 for an empty glyph
    int32_t xorig;    // horizontal origin offset
    int32_t yorig;    // rows the glyph's bottom lies below the baseline
    int32_t advance;  // pen advance of the font
    const uint8_t* bitmap;  // height rows, bottom first, (width + 7) / 8 bytes each, MSB leftmost
};

constexpr uint32_t kBitmapGlyphCount = 224;

// The record of a code, null for codes 128 to 159 and above 255; font 1 is
// 9x15, any other value 8x13.
const TBitmapGlyph* BitmapGlyph(uint32_t font, uint32_t code);

}  // namespace gfx
}  // namespace vdl
