// Runs of text in one font on one line: measurement and RGBA32 rendering.
#include "gui/CFont.h"

namespace vdl {
namespace gui {

namespace {

// Truncates instead of rounding, so 0.5 gives 127. The two bounds keep the value inside 0 to 255
// before the cast, since converting an out-of-range float to an integer is undefined.
inline uint32_t FontColorByte(float component) {
    const float v = component * 255.0f;
    if (!(v > 0.0f)) return 0u;  // also NaN
    if (v >= 255.0f) return 255u;
    return uint32_t(v);
}

inline int FontMax0(int v) { return v > 0 ? v : 0; }

// Walks a run: stops at a zero byte or at `end` (compared before each character).
struct TFontRun {
    const unsigned char* mPos;
    const unsigned char* mEnd;
    bool Next(uint32_t& code) {
        // Null text counts as an empty run, and a null mEnd leaves the zero byte as the only
        // terminator.
        if (mPos == nullptr || *mPos == 0 || (mEnd != nullptr && mPos >= mEnd)) return false;
        code = CFont::DecodeUTF8(mPos);
        return true;
    }
};

}  // namespace

// Red takes the lowest byte and alpha is left out, so the top byte stays zero: (1, 0.5, 0) packs
// to 0x00007FFF.
uint32_t CFont::PackColor(const gal::TColor& color) {
    return FontColorByte(color.r) | (FontColorByte(color.g) << 8) | (FontColorByte(color.b) << 16);
}

// Looks up the pair in 8-byte little-endian records: first glyph, second glyph, signed amount.
// mKernIndex gives the first record for prev, and the scan ends at a record with another first
// glyph, so records sharing one must be adjacent. Pairs without a record give 0.
int CFont::KerningAmount(uint32_t prev, uint32_t glyph) const {
    if (mKernCount == 0 || prev > 255 || glyph > 255) return 0;
    int32_t j = mKernIndex[prev];
    if (j < 0) return 0;
    for (uint32_t i = uint32_t(j); i < mKernCount; ++i) {
        const unsigned char* record = mKerning + 8 * size_t(i);
        const uint32_t first = uint32_t(record[0]) | (uint32_t(record[1]) << 8);
        if (first != prev) break;
        const uint32_t second = uint32_t(record[2]) | (uint32_t(record[3]) << 8);
        // The int16_t step restores the sign: bytes 0xFE 0xFF become -2.
        if (second == glyph) return int(int16_t(uint16_t(record[4] | (record[5] << 8))));
    }
    return 0;
}

// The box starts as the point (x, y) and only grows, so an empty run returns that point and penX
// equal to x. Right and bottom edges lie one past the last pixel, whereas clipMax in
// RenderTextRGBA32 names the last pixel that may be drawn.
void CFont::GetTextExtents(const char* text, const char* end, int x, int y, GVec2<int>& min, GVec2<int>& max,
                           int& penX) const {
    min = GVec2<int>(x, y);
    max = GVec2<int>(x, y);
    int pen = x;
    TFontRun run{reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(end)};
    uint32_t code;
    while (run.Next(code)) {
        const uint32_t g = _FindGlyph(code);
        if (g == kNotFound) continue;
        if (g >= kIconBase && g - kIconBase < mIconCount) {
            const int w = GetIconWidth(g - kIconBase);
            const int h = GetIconHeight(g - kIconBase);
            if (pen < min.x) min.x = pen;
            if (y - h < min.y) min.y = y - h;
            if (pen + w > max.x) max.x = pen + w;
            if (y > max.y) max.y = y;
            pen += w;
            continue;
        }
        const int x0 = pen + GetGlyphOffsetX(g);
        const int y0 = y - GetGlyphOffsetY(g);
        if (x0 < min.x) min.x = x0;
        if (y0 < min.y) min.y = y0;
        if (x0 + GetGlyphWidth(g) > max.x) max.x = x0 + GetGlyphWidth(g);
        if (y0 + GetGlyphHeight(g) > max.y) max.y = y0 + GetGlyphHeight(g);
        pen += GetGlyphAdvance(g);
    }
    penX = pen;
}

// dst is the baseline pixel at pen 0, and stride counts pixels, not bytes. Clip coordinates are
// relative to dst, so rows above the baseline are negative.
void CFont::RenderTextRGBA32(const char* text, const char* end, uint32_t* dst, uint32_t stride,
                             const GVec2<int>& clipMin, const GVec2<int>& clipMax, const gal::TColor& color) const {
    if (dst == nullptr) return;
    const uint32_t packed = PackColor(color);
    // Signed, because top is usually negative and multiplying it by an unsigned stride could wrap.
    const ptrdiff_t pitch = ptrdiff_t(stride);
    int pen = 0;
    uint32_t prev = kNotFound;
    TFontRun run{reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(end)};
    uint32_t code;
    while (run.Next(code)) {
        const uint32_t g = _FindGlyph(code);
        if (g == kNotFound) {
            prev = kNotFound;
            continue;
        }
        if (g >= kIconBase && g - kIconBase < mIconCount) {
            const int w = GetIconWidth(g - kIconBase);
            const int h = GetIconHeight(g - kIconBase);
            const int cutLeft = FontMax0(clipMin.x - pen);
            // An icon stands on the baseline, covering rows -h to -1. With h 16 and clipMin.y -10,
            // the top 6 rows are cut.
            const int cutTop = FontMax0(clipMin.y + h);
            const int cutRight = FontMax0(pen + w - 1 - clipMax.x);
            const int cutBottom = FontMax0(-1 - clipMax.y);
            if (h != 0) {
                if ((cutLeft | cutTop | cutRight | cutBottom) == 0) {
                    _DrawIconRGBA32NoClip(g, dst + pen, stride);
                } else {
                    _DrawIconRGBA32Clip(g, dst + pen, stride, cutLeft, cutRight, cutTop, cutBottom);
                }
            }
            pen += w;
            prev = kNotFound;
            continue;
        }
        // Kerning moves the pen before left is computed, so it shifts this glyph and all that
        // follow. Icons and missing glyphs reset prev, so no pair spans them.
        if (prev != kNotFound) pen += KerningAmount(prev, g);
        const int left = pen + GetGlyphOffsetX(g);
        const int top = -GetGlyphOffsetY(g);
        const int w = GetGlyphWidth(g);
        const int h = GetGlyphHeight(g);
        const int cutLeft = FontMax0(clipMin.x - left);
        const int cutTop = FontMax0(clipMin.y - top);
        // Both clip edges are inclusive. A glyph at left -2 with width 8 covers columns -2 to 5;
        // clipped to 0 to 3 it loses 2 on each side and keeps 4.
        const int cutRight = FontMax0(left + w - 1 - clipMax.x);
        const int cutBottom = FontMax0(top + h - 1 - clipMax.y);
        uint32_t* at = dst + ptrdiff_t(top) * pitch + left;
        if ((cutLeft | cutTop | cutRight | cutBottom) == 0) {
            _DrawGlyphRGBA32NoClip(g, at, stride, packed);
        } else if (h > cutTop + cutBottom && w > cutLeft + cutRight) {
            _DrawGlyphRGBA32Clip(g, at, stride, packed, cutLeft, cutRight, cutTop, cutBottom);
        }
        pen += GetGlyphAdvance(g);
        prev = g;
    }
}

}  // namespace gui
}  // namespace vdl
