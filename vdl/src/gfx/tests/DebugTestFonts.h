// Synthetic GUI fonts for the debug text tests: every accepted character is
// a solid rectangle of the font's cell size (or of a given size).
#pragma once

#include <cstdint>

#include "gfx/IDebugFont.h"

namespace gfxtest {

class CBoxFont : public vdl::gfx::IDebugFont {
public:
    // Characters from `first` to `last` (byte codes) are accepted.
    CBoxFont(int width, int height, int first = 0, int last = 255) : mW(width), mH(height), mFirst(first), mLast(last) {}
    int GetMaxWidth() const override { return mW; }
    int GetMaxHeight() const override { return mH; }
    bool IsValidChar(const char* text) const override {
        const int code = Code(text);
        return code >= mFirst && code <= mLast;
    }
    int GetCharWidth(const char*) const override { return mW; }
    int GetCharHeight(const char*) const override { return mH; }
    int GetCharOffsetX(const char*) const override { return 0; }
    int GetCharOffsetY(const char*) const override { return 0; }
    void GetCharData(const char*, uint32_t* dst, uint32_t stride, uint32_t colour) const override {
        for (int r = 0; r < mH; ++r) {
            for (int c = 0; c < mW; ++c) dst[uint32_t(r) * stride + uint32_t(c)] = colour;
        }
    }

private:
    // The code point of one UTF-8 sequence of at most two bytes.
    static int Code(const char* text) {
        const auto* b = reinterpret_cast<const unsigned char*>(text);
        if (b[0] < 0x80) return b[0];
        return ((b[0] & 0x1F) << 6) | (b[1] & 0x3F);
    }
    int mW, mH, mFirst, mLast;
};

}  // namespace gfxtest
