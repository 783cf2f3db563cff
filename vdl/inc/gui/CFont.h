// The GUI's bitmap font: one face at one pixel size, bound to a locked font
// resource ("glyphs", "metrics", optional "icons", "data") whose tables are
// read in place, element by element, little-endian. Glyph pixels are a bit
// stream of six alpha levels; icons are 4:4:4:4 colour pictures addressed by
// the code points 0xE000 + k. Counted object (CRefPtr<CFont>), main thread
// only; read-only once bound.
//
// Text is UTF-8; only characters of the Basic Multilingual Plane have glyphs.
// Pixel buffers are RGBA32 (red in the low byte, alpha in the top byte) with
// a row stride counted in pixels.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "gfx/IDebugFont.h"
#include "gal/TColor.h"
#include "res/CResLock.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {

// Also the debug text handler's GUI font (gfx::IDebugFont).
class CFont : public gfx::IDebugFont {
public:
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;
    static constexpr uint32_t kIconBase = 0xE000u;

    CFont();
    ~CFont() override;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Binds the font resource whose root `lock` names. The resource is checked
    // first (tables of their element size and "count" elements, every glyph's
    // pixel code inside "data", icons inside their data, fewer than 0xE000
    // glyphs); false, with the font left empty, when the lock is empty or the
    // check fails. Kerning records out of order or with a first glyph index
    // above 255 are ignored. Call once, on a new font.
    bool Init(const res::CResLock& lock);

    // Glyph index of `code`, the code point itself for an icon, or kNotFound.
    // U+30FB is looked up as U+00B7.
    uint32_t _FindGlyph(uint32_t code) const;
    bool HasChar(uint32_t code) const;

    // Single characters at `text` (one UTF-8 sequence; a zero byte ends it).
    bool IsValidChar(const char* text) const override;
    int GetCharWidth(const char* text) const override;
    int GetCharHeight(const char* text) const override;
    int GetCharOffsetX(const char* text) const override;
    int GetCharOffsetY(const char* text) const override;
    // Decodes the glyph into dst (row r, column c at r * stride + c); coded
    // pixels get the low 24 bits of `color` and the code's alpha, the others
    // are left alone. Nothing is written for a character without a glyph.
    void GetCharData(const char* text, uint32_t* dst, uint32_t stride, uint32_t color) const override;
    int GetMaxWidth() const override;
    int GetMaxHeight() const override;

    // Measures a one-line run from `text` up to `end` (null: up to the zero
    // byte) with the pen starting at (x, y). The box [min, max) always holds
    // the start point; no kerning is applied.
    void GetTextExtents(const char* text, const char* end, int x, int y, GVec2<int>& min, GVec2<int>& max,
                        int& penX) const;
    // Draws the run with kerning, the pen starting at `dst` on the baseline.
    // Only pixels inside the inclusive clip [clipMin, clipMax] (relative to
    // dst) are written. Glyph pixels replace the destination (no blending).
    void RenderTextRGBA32(const char* text, const char* end, uint32_t* dst, uint32_t stride,
                          const GVec2<int>& clipMin, const GVec2<int>& clipMax, const gal::TColor& color) const;

    // Blitters. `dst` is the glyph's top-left pixel, or for icons the pen
    // pixel on the baseline (the icon covers the h rows above it).
    void _DrawGlyphRGBA32NoClip(uint32_t glyph, uint32_t* dst, uint32_t stride, uint32_t color) const;
    void _DrawGlyphRGBA32Clip(uint32_t glyph, uint32_t* dst, uint32_t stride, uint32_t color, int cutLeft,
                              int cutRight, int cutTop, int cutBottom) const;
    void _DrawIconRGBA32NoClip(uint32_t icon, uint32_t* dst, uint32_t stride) const;
    void _DrawIconRGBA32Clip(uint32_t icon, uint32_t* dst, uint32_t stride, int cutLeft, int cutRight, int cutTop,
                             int cutBottom) const;

    // Decodes the character at *text and moves past it, never past a zero
    // byte (missing continuation bytes count as zero). Lead bytes 0x80-0xBF
    // and 0xF8-0xFF give U+003F.
    static uint32_t DecodeUTF8(const unsigned char*& text);
    // 24-bit colour of `color`: each component times 255, truncated and
    // clamped to 0..255; red in the low byte.
    static uint32_t PackColor(const gal::TColor& color);

    uint32_t GetGlyphCount() const { return mCount; }
    uint32_t GetIconCount() const { return mIconCount; }
    uint32_t GetKerningCount() const { return mKernCount; }
    // Kerning index entry f (0..255): first record with first glyph f, or -1.
    int32_t GetKerningIndex(uint32_t f) const { return f < 256 && mKernCount != 0 ? mKernIndex[f] : -1; }
    uint32_t GetGlyphCode(uint32_t g) const;
    int GetGlyphWidth(uint32_t g) const;
    int GetGlyphHeight(uint32_t g) const;
    int GetGlyphOffsetX(uint32_t g) const;
    int GetGlyphOffsetY(uint32_t g) const;
    int GetGlyphAdvance(uint32_t g) const;
    // Pen move drawn between glyphs `prev` and `glyph` (0 when either is
    // above 255 or no record pairs them).
    int KerningAmount(uint32_t prev, uint32_t glyph) const;
    // Icon k's width and height; 0 when there is no such icon.
    int GetIconWidth(uint32_t k) const;
    int GetIconHeight(uint32_t k) const;

    int32_t mSpaceAdvance;
    int32_t mLineHeight;
    int32_t mAscent;
    int32_t mDescent;

private:
    void Clear();
    void _BuildPages();
    void BuildKerningIndex();
    uint32_t IconPixelStart(uint32_t k) const;

    res::CResLock mLock;
    uint32_t mCount;
    const unsigned char* mCodes;        // u16 per glyph
    const unsigned char* mOffsetsX;     // s8
    const unsigned char* mOffsetsY;     // s8
    const unsigned char* mWidths;       // u8
    const unsigned char* mHeights;      // u8
    const unsigned char* mAdvances;     // s8
    const unsigned char* mDataOffsets;  // u32, bit offsets into mData
    const unsigned char* mData;
    uint64_t mDataBytes;
    const unsigned char* mKerning;  // 8-byte records
    uint32_t mKernCount;
    const unsigned char* mIconData;   // u16 pixels
    const unsigned char* mIconSizes;  // u16: width low byte, height high byte
    uint32_t mIconCount;
    // Page b: for each low byte, 1 + the lowest glyph index whose code has
    // high byte b and that low byte, 0 for none; null for a page without glyphs.
    uint16_t* mPages[256];
    int32_t mKernIndex[256];
};

}  // namespace gui
}  // namespace vdl
