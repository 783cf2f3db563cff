#include "gui/CFont.h"

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gui/guiGID.h"
#include "krt/mem/Mem.h"
#include "res/BinArray.h"

namespace vdl {
namespace gui {

namespace {

inline uint32_t FontRead16(const unsigned char* p, uint32_t i) {
    return uint32_t(p[2 * i]) | (uint32_t(p[2 * i + 1]) << 8);
}
inline uint32_t FontRead32(const unsigned char* p, uint32_t i) {
    p += 4 * size_t(i);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A typed table of exactly `count` elements of `elemSize` bytes; an empty
// table may be missing. Null data with true means "no elements".
bool FontTable(const res::CResLock& cell, uint32_t elemSize, uint32_t count, const unsigned char*& data) {
    data = nullptr;
    const res::BinArray array = cell.AsBinArray(res::BinArray());
    if (array.mData == nullptr) return count == 0 && (!cell.IsOk() || cell.Size() == 0);
    if (array.mElemSize != elemSize || array.mCount != count) return false;
    data = static_cast<const unsigned char*>(array.mData);
    return true;
}

// An integer cell (signed or unsigned), taken unchanged.
bool FontInt(const res::CResLock& cell, int32_t& value) {
    if (cell.Type() != res::eInt && cell.Type() != res::eUInt) return false;
    if (cell.GetCell()->IsNumericVector()) return false;
    value = cell.AsInt(0);
    return true;
}

// Bits taken by a glyph's pixel code of `pixels` pixels starting at bit
// `start`, or -1 when the code runs past `bits`.
int64_t FontCodeBits(const unsigned char* data, uint64_t bits, uint64_t start, uint32_t pixels) {
    uint64_t pos = start;
    for (uint32_t i = 0; i < pixels; ++i) {
        if (pos >= bits) return -1;
        if (((data[pos >> 3] >> (pos & 7)) & 1u) == 0) {
            pos += 1;
            continue;
        }
        if (pos + 1 >= bits) return -1;
        const uint64_t second = pos + 1;
        pos += ((data[second >> 3] >> (second & 7)) & 1u) == 0 ? 2 : 4;
        if (pos > bits) return -1;
    }
    return int64_t(pos - start);
}

// Pixel codes are read a 64-bit window at a time: FontPeek gives the bits
// from `pos` on, LSB first, of which the low kFontView are always real data or
// zeros past the end of the data (never used: Init checked every code).
constexpr uint32_t kFontView = 57;

inline uint64_t FontPeek(const unsigned char* data, uint64_t bytes, uint64_t pos) {
    const uint64_t at = pos >> 3;
    uint64_t word = 0;
    if (at + 8 <= bytes) {
        std::memcpy(&word, data + at, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);
#endif
    } else {
        for (uint64_t i = 0; at + i < bytes; ++i) word |= uint64_t(data[at + i]) << (8 * i);
    }
    return word >> (pos & 7);
}

// The four low bits of a code starting with 1: its pixel as alpha << 24, and
// its length in bits (1 0: alpha 0xFF; 1 1 h l: one of four levels).
struct TFontCode {
    uint32_t mAlpha;
    uint32_t mBits;
};
constexpr TFontCode FontCodeOf(uint32_t t) {
    return (t & 2u) == 0 ? TFontCode{0xFF000000u, 2}
                         : TFontCode{(t & 4u) == 0 ? ((t & 8u) == 0 ? 0x40000000u : 0x70000000u)
                                                   : ((t & 8u) == 0 ? 0xA0000000u : 0xD0000000u),
                                     4};
}
constexpr TFontCode kFontCodes[16] = {
    FontCodeOf(0),  FontCodeOf(1),  FontCodeOf(2),  FontCodeOf(3),  FontCodeOf(4),  FontCodeOf(5),
    FontCodeOf(6),  FontCodeOf(7),  FontCodeOf(8),  FontCodeOf(9),  FontCodeOf(10), FontCodeOf(11),
    FontCodeOf(12), FontCodeOf(13), FontCodeOf(14), FontCodeOf(15)};

// Whole codes in a window of kFontWindow bits: the bits they take, their
// pixel count and their pixels' alphas (0: not coded). Every window holds at
// least one whole code. The bit counts are a table of their own: they alone
// lie on the decoder's critical path.
constexpr uint32_t kFontWindow = 10;
constexpr uint32_t kFontWindows = 1u << kFontWindow;
struct TFontRunTable {
    unsigned char mBits[kFontWindows];
    unsigned char mPixels[kFontWindows];
    unsigned char mAlphas[kFontWindows][16];
};
constexpr TFontRunTable FontMakeRunTable() {
    TFontRunTable table{};
    for (uint32_t window = 0; window < kFontWindows; ++window) {
        uint32_t pos = 0, pixels = 0;
        while (pos < kFontWindow) {
            uint32_t bits = 1;
            if (((window >> pos) & 1u) != 0) {
                bits = ((window >> (pos + 1)) & 1u) == 0 ? 2 : 4;
                if (pos + bits > kFontWindow) break;
            }
            const uint32_t t = (window >> pos) & 15u;
            table.mAlphas[window][pixels++] =
                (t & 1u) == 0 ? 0 : static_cast<unsigned char>(FontCodeOf(t).mAlpha >> 24);
            pos += bits;
        }
        table.mBits[window] = static_cast<unsigned char>(pos);
        table.mPixels[window] = static_cast<unsigned char>(pixels);
    }
    return table;
}
constexpr TFontRunTable kFontRuns = FontMakeRunTable();

// Decodes the alphas of the next `count` pixels into out (room for count + 16)
// and, unless `last`, moves pos past their codes.
void FontDecodeAlphas(const unsigned char* data, uint64_t bytes, uint64_t& pos, uint32_t count, unsigned char* out,
                      bool last) {
    while (count != 0) {
        uint64_t bits = FontPeek(data, bytes, pos);
        uint32_t view = kFontView;
        while (view >= kFontWindow) {
            const uint32_t window = uint32_t(bits) & (kFontWindows - 1);
            const uint32_t used = kFontRuns.mBits[window];
            const uint32_t pixels = kFontRuns.mPixels[window];
            std::memcpy(out, kFontRuns.mAlphas[window], 16);
            if (pixels >= count) {
                // The last pixels are a prefix of this window's codes.
                if (last) return;
                for (; count != 0; --count) {
                    const uint32_t bitsTaken = (bits & 1u) == 0 ? 1u : kFontCodes[bits & 15u].mBits;
                    bits >>= bitsTaken;
                    view -= bitsTaken;
                }
                pos += kFontView - view;
                return;
            }
            bits >>= used;
            view -= used;
            out += pixels;
            count -= pixels;
        }
        pos += kFontView - view;
    }
}

// Stores the coded pixels of alphas[begin, end) into row[begin, end).
inline void FontStoreRow(uint32_t* row, const unsigned char* alphas, uint32_t begin, uint32_t end, uint32_t color) {
    uint32_t c = begin;
#if defined(__SSE2__)
    // Four pixels a step: the old value where the alpha is 0, else colour and alpha.
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgb = _mm_set1_epi32(int(color));
    const auto store4 = [&](uint32_t at, __m128i alpha32) {
        __m128i* to = reinterpret_cast<__m128i*>(row + at);
        const __m128i keep = _mm_cmpeq_epi32(alpha32, zero);
        const __m128i coded = _mm_or_si128(_mm_slli_epi32(alpha32, 24), rgb);
        _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(keep, _mm_loadu_si128(to)), _mm_andnot_si128(keep, coded)));
    };
    for (; c + 8 <= end; c += 8) {
        uint64_t eight;
        std::memcpy(&eight, alphas + c, 8);
        const __m128i alpha16 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(eight)), zero);
        store4(c, _mm_unpacklo_epi16(alpha16, zero));
        store4(c + 4, _mm_unpackhi_epi16(alpha16, zero));
    }
    if (c + 4 <= end) {
        uint32_t four;
        std::memcpy(&four, alphas + c, 4);
        store4(c, _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero), zero));
        c += 4;
    }
#endif
    for (; c < end; ++c) {
        if (alphas[c] != 0) row[c] = color | (uint32_t(alphas[c]) << 24);
    }
}

// Decodes a w x h glyph whose code starts at bit `pos` into dst, rows stride
// apart, a band of rows at a time; with kClip only the pixels of columns
// [colBegin, colEnd) and rows [rowBegin, rowEnd) are written.
template <bool kClip>
void FontDrawCode(const unsigned char* data, uint64_t bytes, uint64_t pos, uint32_t w, uint32_t h, uint32_t* dst,
                  ptrdiff_t stride, uint32_t color, uint32_t colBegin, uint32_t colEnd, uint32_t rowBegin,
                  uint32_t rowEnd) {
    constexpr uint32_t kBand = 2048;  // pixels: at least 8 rows of the widest glyph
    unsigned char alphas[kBand + 16];
    const uint32_t bandRows = kBand / w;
    uint32_t* row = dst;
    for (uint32_t top = 0; top < h; top += bandRows) {
        if (kClip && top >= rowEnd) return;
        const uint32_t rows = bandRows < h - top ? bandRows : h - top;
        FontDecodeAlphas(data, bytes, pos, rows * w, alphas, top + rows >= h);
        for (uint32_t r = 0; r < rows; ++r, row += stride) {
            if (kClip && (top + r < rowBegin || top + r >= rowEnd)) continue;
            FontStoreRow(row, alphas + size_t(r) * w, kClip ? colBegin : 0, kClip ? colEnd : w, color);
        }
    }
}

inline uint32_t IconPixel(uint32_t p) {
    return ((p & 0xFu) << 4) | (((p >> 4) & 0xFu) << 12) | (((p >> 8) & 0xFu) << 20) | (((p >> 12) & 0xFu) << 28);
}

}  // namespace

CFont::CFont() {
    for (uint32_t b = 0; b < 256; ++b) mPages[b] = nullptr;
    Clear();
}

CFont::~CFont() { Clear(); }

void CFont::Clear() {
    mSpaceAdvance = mLineHeight = mAscent = mDescent = 0;
    mCount = 0;
    mCodes = mOffsetsX = mOffsetsY = mWidths = mHeights = mAdvances = mDataOffsets = mData = nullptr;
    mDataBytes = 0;
    mKerning = nullptr;
    mKernCount = 0;
    mIconData = mIconSizes = nullptr;
    mIconCount = 0;
    for (uint32_t b = 0; b < 256; ++b) {
        if (mPages[b] != nullptr) krt::mem::Free(mPages[b]);
        mPages[b] = nullptr;
        mKernIndex[b] = -1;
    }
    mLock = res::CResLock();
}

bool CFont::Init(const res::CResLock& lock) {
    Clear();
    if (lock.GetRes() == nullptr || !lock.IsOk()) return false;
    const res::CResLock glyphs = lock(Key(gid_glyphs));
    const res::CResLock metrics = lock(Key(gid_metrics));
    const res::CResLock icons = lock(Key(gid_icons));
    if (glyphs.Type() != res::eDict || metrics.Type() != res::eDict) return false;

    const res::CResLock dataCell = lock(Key(gid_data));
    if (!dataCell.IsOk()) return false;
    const res::BinArray data = dataCell.AsBinArray(res::BinArray());
    const uint64_t dataBytes = data.mData != nullptr ? uint64_t(data.mElemSize) * data.mCount : 0u;

    int32_t count = 0, height = 0, ascender = 0, descender = 0;
    if (!FontInt(glyphs(Key(gid_count)), count) || count < 0 || count >= int32_t(kIconBase)) return false;
    if (!FontInt(metrics(Key(gid_height)), height) || !FontInt(metrics(Key(gid_ascender)), ascender) ||
        !FontInt(metrics(Key(gid_descender)), descender)) {
        return false;
    }
    // Line metrics are pixel distances; anything past 16 bits is damage and would overflow the layout's sums.
    const int32_t lineMetrics[3] = {height, ascender, descender};
    for (const int32_t m : lineMetrics) {
        if (m < -0x7FFF || m > 0x7FFF) return false;
    }
    const uint32_t n = uint32_t(count);
    const unsigned char *codes, *offX, *offY, *widths, *heights, *advances, *dataOffsets;
    if (!FontTable(glyphs(Key(gid_codes)), 2, n, codes) || !FontTable(glyphs(Key(gid_offsetsx)), 1, n, offX) ||
        !FontTable(glyphs(Key(gid_offsetsy)), 1, n, offY) || !FontTable(glyphs(Key(gid_widths)), 1, n, widths) ||
        !FontTable(glyphs(Key(gid_heights)), 1, n, heights) || !FontTable(glyphs(Key(gid_advances)), 1, n, advances) ||
        !FontTable(glyphs(Key(gid_dataoffsets)), 4, n, dataOffsets)) {
        return false;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data.mData);
    for (uint32_t g = 0; g < n; ++g) {
        const uint32_t pixels = uint32_t(widths[g]) * heights[g];
        if (pixels == 0) continue;
        if (FontCodeBits(bytes, dataBytes * 8, FontRead32(dataOffsets, g), pixels) < 0) return false;
    }

    const unsigned char* kerning = nullptr;
    uint32_t kernCount = 0;
    const res::CResLock kernCell = glyphs(Key(gid_kerning));
    if (kernCell.IsOk()) {
        const res::BinArray k = kernCell.AsBinArray(res::BinArray());
        if (k.mData != nullptr) {
            if (k.mElemSize != 8) return false;
            kerning = static_cast<const unsigned char*>(k.mData);
            kernCount = k.mCount;
        } else if (kernCell.Size() != 0) {
            return false;
        }
    }

    const unsigned char *iconData = nullptr, *iconSizes = nullptr;
    uint32_t iconCount = 0;
    if (icons.IsOk()) {
        if (icons.Type() != res::eDict) return false;
        const res::BinArray sizes = icons(Key(gid_sizes)).AsBinArray(res::BinArray());
        const res::BinArray pixels = icons(Key(gid_data)).AsBinArray(res::BinArray());
        if (sizes.mData != nullptr) {
            if (sizes.mElemSize != 2) return false;
            iconSizes = static_cast<const unsigned char*>(sizes.mData);
            iconCount = sizes.mCount;
        }
        uint64_t needed = 0;
        for (uint32_t k = 0; k < iconCount; ++k) {
            const uint32_t s = FontRead16(iconSizes, k);
            needed += uint64_t(s & 0xFFu) * (s >> 8);
        }
        if (needed != 0 && (pixels.mData == nullptr || pixels.mElemSize != 2 || pixels.mCount < needed)) return false;
        if (pixels.mData != nullptr && pixels.mElemSize == 2) iconData = static_cast<const unsigned char*>(pixels.mData);
    }

    mLock = lock;
    mCount = n;
    mCodes = codes;
    mOffsetsX = offX;
    mOffsetsY = offY;
    mWidths = widths;
    mHeights = heights;
    mAdvances = advances;
    mDataOffsets = dataOffsets;
    mData = bytes;
    mDataBytes = dataBytes;
    mKerning = kerning;
    mKernCount = kernCount;
    mIconData = iconData;
    mIconSizes = iconSizes;
    mIconCount = iconCount;
    mLineHeight = height;
    mAscent = height - descender;
    mDescent = height - ascender;
    BuildKerningIndex();
    _BuildPages();
    mSpaceAdvance = mPages[0] != nullptr && mPages[0][0x20] != 0 ? GetGlyphAdvance(mPages[0][0x20] - 1u) : 0;
    return true;
}

void CFont::BuildKerningIndex() {
    for (uint32_t f = 0; f < 256; ++f) mKernIndex[f] = -1;
    uint32_t cursor = 0;
    for (uint32_t j = 0; j < mKernCount; ++j) {
        const uint32_t first = FontRead16(mKerning + 8 * size_t(j), 0);
        if (first < cursor || first > 255) continue;
        mKernIndex[first] = int32_t(j);
        cursor = first + 1;
    }
}

void CFont::_BuildPages() {
    // Init refused fonts of 0xE000 glyphs or more: 1 + a glyph index fits.
    for (uint32_t g = 0; g < mCount; ++g) {
        const uint32_t code = FontRead16(mCodes, g);
        uint16_t*& page = mPages[code >> 8];
        if (page == nullptr) {
            page = static_cast<uint16_t*>(krt::mem::Alloc(256 * uint32_t(sizeof(uint16_t)), krt::mem::POOL_DEFAULT));
            if (page == nullptr) continue;
            std::memset(page, 0, 256 * sizeof(uint16_t));
        }
        // Ascending glyphs: the first of a code stays.
        if (page[code & 0xFFu] == 0) page[code & 0xFFu] = uint16_t(g + 1);
    }
}

uint32_t CFont::_FindGlyph(uint32_t code) const {
    if (code == 0x30FBu) code = 0x00B7u;
    if (code > 0xFFFFu) return kNotFound;
    if (code >= kIconBase && code - kIconBase < mIconCount) return code;
    const uint16_t* page = mPages[code >> 8];
    if (page == nullptr || page[code & 0xFFu] == 0) return kNotFound;
    return page[code & 0xFFu] - 1u;
}

bool CFont::HasChar(uint32_t code) const { return _FindGlyph(code) != kNotFound; }

uint32_t CFont::DecodeUTF8(const unsigned char*& text) {
    const uint32_t lead = *text++;
    uint32_t code;
    uint32_t more;
    if (lead < 0x80u) {
        return lead;
    } else if ((lead & 0xE0u) == 0xC0u) {
        code = (lead & 0x1Fu) << 6;
        more = 1;
    } else if ((lead & 0xF0u) == 0xE0u) {
        code = (lead & 0x0Fu) << 12;
        more = 2;
    } else if ((lead & 0xF8u) == 0xF0u) {
        code = (lead & 0x07u) << 18;
        more = 3;
    } else {
        return 0x3Fu;
    }
    while (more-- > 0) {
        const uint32_t b = *text;
        if (b == 0) break;  // cut short: the missing bits stay zero
        ++text;
        code |= (b & 0x3Fu) << (6 * more);
    }
    return code;
}

namespace {
uint32_t FontCharAt(const char* text) {
    if (text == nullptr) return CFont::kNotFound;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    return CFont::DecodeUTF8(p);
}
}  // namespace

bool CFont::IsValidChar(const char* text) const { return _FindGlyph(FontCharAt(text)) < mCount; }

uint32_t CFont::GetGlyphCode(uint32_t g) const { return g < mCount ? FontRead16(mCodes, g) : 0u; }
int CFont::GetGlyphWidth(uint32_t g) const { return g < mCount ? int(mWidths[g]) : 0; }
int CFont::GetGlyphHeight(uint32_t g) const { return g < mCount ? int(mHeights[g]) : 0; }
int CFont::GetGlyphOffsetX(uint32_t g) const { return g < mCount ? int(int8_t(mOffsetsX[g])) : 0; }
int CFont::GetGlyphOffsetY(uint32_t g) const { return g < mCount ? int(int8_t(mOffsetsY[g])) : 0; }
int CFont::GetGlyphAdvance(uint32_t g) const { return g < mCount ? int(int8_t(mAdvances[g])) : 0; }
int CFont::GetIconWidth(uint32_t k) const { return k < mIconCount ? int(FontRead16(mIconSizes, k) & 0xFFu) : 0; }
int CFont::GetIconHeight(uint32_t k) const { return k < mIconCount ? int(FontRead16(mIconSizes, k) >> 8) : 0; }

int CFont::GetCharWidth(const char* text) const { return GetGlyphWidth(_FindGlyph(FontCharAt(text))); }
int CFont::GetCharHeight(const char* text) const { return GetGlyphHeight(_FindGlyph(FontCharAt(text))); }
int CFont::GetCharOffsetX(const char* text) const { return GetGlyphOffsetX(_FindGlyph(FontCharAt(text))); }
int CFont::GetCharOffsetY(const char* text) const { return GetGlyphOffsetY(_FindGlyph(FontCharAt(text))); }

void CFont::GetCharData(const char* text, uint32_t* dst, uint32_t stride, uint32_t color) const {
    const uint32_t g = _FindGlyph(FontCharAt(text));
    if (g >= mCount || dst == nullptr) return;
    _DrawGlyphRGBA32NoClip(g, dst, stride, color & 0xFFFFFFu);
}

int CFont::GetMaxWidth() const {
    int best = 0;
    for (uint32_t g = 0; g < mCount; ++g) best = mWidths[g] > best ? mWidths[g] : best;
    return best;
}

int CFont::GetMaxHeight() const {
    int best = 0;
    for (uint32_t g = 0; g < mCount; ++g) best = mHeights[g] > best ? mHeights[g] : best;
    return best;
}

void CFont::_DrawGlyphRGBA32NoClip(uint32_t glyph, uint32_t* dst, uint32_t stride, uint32_t color) const {
    const uint32_t w = mWidths[glyph];
    const uint32_t h = mHeights[glyph];
    if (w == 0 || h == 0) return;
    FontDrawCode<false>(mData, mDataBytes, FontRead32(mDataOffsets, glyph), w, h, dst, ptrdiff_t(stride), color, 0, 0,
                        0, 0);
}

void CFont::_DrawGlyphRGBA32Clip(uint32_t glyph, uint32_t* dst, uint32_t stride, uint32_t color, int cutLeft,
                                 int cutRight, int cutTop, int cutBottom) const {
    const int w = mWidths[glyph];
    const int h = mHeights[glyph];
    const int colBegin = cutLeft > 0 ? cutLeft : 0;
    const int rowBegin = cutTop > 0 ? cutTop : 0;
    const int colEnd = cutRight > 0 ? w - cutRight : w;
    const int rowEnd = cutBottom > 0 ? h - cutBottom : h;
    if (colEnd <= colBegin || rowEnd <= rowBegin) return;
    FontDrawCode<true>(mData, mDataBytes, FontRead32(mDataOffsets, glyph), uint32_t(w), uint32_t(h), dst,
                       ptrdiff_t(stride), color, uint32_t(colBegin), uint32_t(colEnd), uint32_t(rowBegin),
                       uint32_t(rowEnd));
}

uint32_t CFont::IconPixelStart(uint32_t k) const {
    uint32_t start = 0;
    for (uint32_t i = 0; i < k; ++i) {
        const uint32_t s = FontRead16(mIconSizes, i);
        start += (s & 0xFFu) * (s >> 8);
    }
    return start;
}

void CFont::_DrawIconRGBA32NoClip(uint32_t icon, uint32_t* dst, uint32_t stride) const {
    _DrawIconRGBA32Clip(icon, dst, stride, 0, 0, 0, 0);
}

void CFont::_DrawIconRGBA32Clip(uint32_t icon, uint32_t* dst, uint32_t stride, int cutLeft, int cutRight, int cutTop,
                                int cutBottom) const {
    const uint32_t k = icon - kIconBase;
    if (k >= mIconCount) return;
    const int w = GetIconWidth(k);
    const int h = GetIconHeight(k);
    const unsigned char* pixels = mIconData + 2 * size_t(IconPixelStart(k));
    for (int r = cutTop; r < h - cutBottom; ++r) {
        uint32_t* row = dst + ptrdiff_t(r - h) * ptrdiff_t(stride);
        for (int c = cutLeft; c < w - cutRight; ++c) row[c] = IconPixel(FontRead16(pixels, uint32_t(r * w + c)));
    }
}

}  // namespace gui
}  // namespace vdl
