/*
 * Draws the glyphs for codes 0 to 255 into texture pages of equal cells and records each code's
 * page and corner for text drawing. The two Init forms take a built-in bitmap font or a supplied
 * IDebugFont; both settle the cell and page size, create the pages and then call
 * _GenerateTextures. The generators fill a CPU buffer page by page and pass it to Upload, which
 * adds the stroke, keeps a copy and fills the texture. The same generation runs again when a
 * texture's reload callback fires, so it relies on nothing but members set by Init.
 */
#include "gfx/CGuiTextHandler.h"

#include <algorithm>
#include <cmath>

#include "DebugBitmapFonts.h"
#include "dtl/TBaseStrideIterator.h"
#include "dtl/any.h"
#include "gal/CRenderManager.h"
#include "gal/CTexture.h"
#include "gfx/IDebugFont.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace gfx {

namespace {

const krt::HashString<krt::CHStrMgrNS> kPageName("CGuiTextHandler::InitText");
// White and opaque. Stroke recognises glyph pixels by this exact value and empty ones by 0.
constexpr uint32_t kGlyphTexel = 0xFFFFFFFFu;

// Codes 128 to 159 are control codes in Latin-1. They get no glyph in the built-in fonts but still
// take up a cell.
bool InFont(uint32_t code) { return code < 128 || code >= 160; }

// Code k as the UTF-8 sequence of U+00kk.
void EncodeCode(uint32_t code, char (&out)[3]) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        out[1] = 0;
    } else {
        // Two bytes are enough up to 0x7FF, and callers stay below 256. Code 0xE9 becomes C3 A9:
        // 0xC0 | 3, then 0x80 | 0x29.
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        out[2] = 0;
    }
}

// Maps 0..1 to 0..255, cutting off the fraction, so 0.5 gives 127. The negated test also sends NaN
// to 0, which keeps it away from the integer cast.
uint8_t Channel(float c) {
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    return static_cast<uint8_t>(c * 255.0f);
}

}  // namespace

CGuiTextHandler::CGuiTextHandler()
    : mInitialised(false), mCellPages(), mCellWidth(0), mCellHeight(0), mFont(eFont8x13), mStroke(eStrokeNone) {}

CGuiTextHandler::~CGuiTextHandler() = default;

// Null for an index past the last page, and also for a page whose texture could not be created.
gal::CTextureBase* CGuiTextHandler::GetPage(uint32_t index) const {
    return index < mPages.size() ? mPages[index].Get() : nullptr;
}

// Keeps mTexels and mPages the same length, because Upload uses one index for both. A null texture
// is stored too, so later pages keep their numbers.
bool CGuiTextHandler::CreatePages(gal::CRenderManager* manager, uint32_t count) {
    mPages.clear();
    mTexels.assign(count, std::vector<uint32_t>());
    for (uint32_t i = 0; i < count; ++i) {
        // The reload function is bound to this object, and a reload of one page regenerates them
        // all.
        gal::CTexture* page = manager->CreateTexture(
            kPageName, gal::TReloadFn(this, &CGuiTextHandler::_GenerateTextureCallback), dtl::any(), false);
        mPages.emplace_back(page);
    }
    return true;
}

// Works once per object: a second call, or a null manager, returns false and changes nothing. Any
// font value other than eFont9x15 selects eFont8x13.
bool CGuiTextHandler::Init(const EFont& font, const GVec4<float>& strokeColour, const EStroke& stroke,
                           gal::CRenderManager* manager) {
    if (manager == nullptr || mInitialised || !mPages.empty()) return false;
    mGuiFont = dtl::CRefPtrConst<IDebugFont>();
    mFont = font == eFont9x15 ? eFont9x15 : eFont8x13;
    mStroke = stroke;
    mStrokeColour = strokeColour;
    mPageSize = GVec2<unsigned int>(256, 256);
    mInitialised = true;
    CreatePages(manager, 1);
    int widest = 0, tallest = 0;
    for (uint32_t code = 0; code < 256; ++code) {
        const TBitmapGlyph* glyph = BitmapGlyph(uint32_t(mFont), code);
        if (glyph == nullptr) continue;
        widest = std::max(widest, glyph->width);
        tallest = std::max(tallest, glyph->height);
    }
    // The margins leave room for the stroke: glyphs start 2 columns and at least 2 rows into the
    // cell. A widest glyph of 8 and a tallest of 13 give cells of 10 by 16, so a 256 page holds 25
    // by 16, or 400 cells.
    mCellWidth = uint32_t(widest + 2);
    mCellHeight = uint32_t(tallest + 3);
    return _GenerateTextures();
}

bool CGuiTextHandler::Init(const dtl::CRefPtrConst<IDebugFont>& font, const GVec4<float>& strokeColour,
                           const EStroke& stroke, gal::CRenderManager* manager) {
    if (manager == nullptr || mInitialised || !mPages.empty() || font.Get() == nullptr) return false;
    mGuiFont = font;
    mFont = eFontGui;
    mInitialised = true;
    mStroke = stroke;
    mStrokeColour = strokeColour;
    mCellWidth = uint32_t(std::max(0, font->GetMaxWidth()));
    mCellHeight = uint32_t(std::max(0, font->GetMaxHeight()));
    // Widened to 64 bits before multiplying, so large cells do not overflow.
    const uint64_t area = uint64_t(mCellWidth) * mCellHeight;
    uint32_t pages = 1;
    if (area == 0) {
        mPageSize = GVec2<unsigned int>(1, 1);
    } else {
        // Finds the smallest power of two whose square covers 256 cells by area. A cell of 8 by 13
        // needs 26624 texels, so 128 is too small and 256 is taken. Above 1024 the square is cut
        // into 1024 pages: a side of 2048 gives 4.
        uint64_t side = 2;
        while (side * side < 256u * area) side *= 2;
        if (side <= 1024) {
            mPageSize = GVec2<unsigned int>(unsigned(side), unsigned(side));
        } else {
            mPageSize = GVec2<unsigned int>(1024, 1024);
            pages = uint32_t((side / 1024) * (side / 1024));
        }
        // The rule above does not always leave room for 256 cells: add pages
        // until every code has a cell.
        const uint64_t perPage = uint64_t(mPageSize.x / mCellWidth) * (mPageSize.y / mCellHeight);
        // Area ignores the strips lost at page edges. Cells of 17 by 15 fit a 256 page by area,
        // but only 15 * 17 = 255 fit whole, so the count rounds up to 2 pages. A cell larger than
        // a page gives perPage 0, which must not be divided by.
        if (perPage > 0) pages = std::max<uint32_t>(pages, uint32_t((256 + perPage - 1) / perPage));
    }
    CreatePages(manager, pages);
    return _GenerateTextures();
}

bool CGuiTextHandler::_GenerateTextureCallback(gal::CResource*, const dtl::any&) { return _GenerateTextures(); }

bool CGuiTextHandler::_GenerateTextures() {
    // A reload callback that arrives before the first page is stored ends here.
    if (!mInitialised || mPages.empty()) return false;
    if (mFont == eFontGui) {
        GenerateGuiFont();
    } else {
        GenerateBuiltIn();
    }
    return true;
}

// Uses page 0 alone. Codes without a glyph still get a corner and use up a cell, so the lookup
// tables are filled for all 256 codes.
void CGuiTextHandler::GenerateBuiltIn() {
    const uint32_t pw = mPageSize.x, ph = mPageSize.y;
    std::vector<uint32_t> buffer(size_t(pw) * ph, 0u);
    // Baseline row within a cell: the lowest descender lands on row 2.
    int baseline = 0;
    for (uint32_t code = 0; code < 256; ++code) {
        const TBitmapGlyph* glyph = BitmapGlyph(uint32_t(mFont), code);
        if (glyph != nullptr && glyph->height > 0) baseline = std::max(baseline, glyph->yorig);
    }
    baseline += 2;
    uint32_t x = 0, y = 0;
    for (uint32_t code = 0; code < 256; ++code) {
        mCellPages[code] = 0;
        mCellCorners[code] = GVec2<float>(float(x) / float(pw), float(y) / float(ph));
        const TBitmapGlyph* glyph = InFont(code) ? BitmapGlyph(uint32_t(mFont), code) : nullptr;
        if (glyph != nullptr && glyph->height > 0 && glyph->bitmap != nullptr) {
            // Bitmap rows are padded to whole bytes, leftmost pixel in the highest bit. A width of
            // 9 takes 2 bytes per row, and pixel 8 is bit 0x80 of the second.
            const int rowBytes = (glyph->width + 7) / 8;
            const int columns = std::min<int>(glyph->width, int(mCellWidth));
            for (int j = 0; j < glyph->height; ++j) {
                for (int i = 0; i < columns; ++i) {
                    if ((glyph->bitmap[j * rowBytes + i / 8] & (0x80 >> (i % 8))) == 0) continue;
                    const int64_t tx = int64_t(x) + 2 + i;
                    const int64_t ty = int64_t(y) + baseline + j - glyph->yorig;
                    if (tx < 0 || ty < 0 || tx >= pw || ty >= ph) continue;
                    buffer[size_t(ty) * pw + size_t(tx)] = kGlyphTexel;
                }
            }
        }
        x += mCellWidth;
        // The values are unsigned, so once x is past pw the subtraction wraps to a huge number;
        // the second test catches that case.
        if (pw - x < mCellWidth || x > pw) {
            x = 0;
            y += mCellHeight;
        }
    }
    Upload(0, buffer);
}

// Fills pages in turn, uploading each when its last row is full and then reusing the buffer for
// the next.
void CGuiTextHandler::GenerateGuiFont() {
    const uint32_t pw = mPageSize.x, ph = mPageSize.y;
    const uint32_t cw = mCellWidth, ch = mCellHeight;
    std::vector<uint32_t> buffer(size_t(pw) * ph, 0u);
    std::vector<uint32_t> scratch(size_t(cw) * ch, 0u);
    const IDebugFont* font = mGuiFont.Get();
    uint32_t page = 0;
    uint32_t x = 0, y = 0;
    bool uploaded = false;
    for (uint32_t code = 0; code < 256; ++code) {
        mCellPages[code] = int32_t(page);
        mCellCorners[code] = GVec2<float>(float(x) / float(pw), float(y) / float(ph));
        char text[3];
        EncodeCode(code, text);
        if (font != nullptr && font->IsValidChar(text)) {
            const int width = font->GetCharWidth(text);
            const int height = font->GetCharHeight(text);
            const int offsetX = font->GetCharOffsetX(text);
            const int offsetY = font->GetCharOffsetY(text);
            // A character larger than the font's maximum would not fit its scratch cell.
            if (width > 0 && height > 0 && uint32_t(width) <= cw && uint32_t(height) <= ch) {
                // Cleared for each character so that pixels of the previous one do not show
                // through.
                std::fill(scratch.begin(), scratch.end(), 0u);
                font->GetCharData(text, scratch.data(), cw, 0xFFFFFFFFu);
                for (int c = 0; c < width; ++c) {
                    for (int r = 0; r < height; ++r) {
                        const int64_t tx = int64_t(x) + offsetX + c + 2;
                        // Turns the glyph upside down: with offsetY 0, source row 0 lands on y + 7
                        // and row 7 on y.
                        const int64_t ty = int64_t(y) + offsetY + 7 - r;
                        if (tx < 0 || ty < 0 || tx >= pw || ty >= ph) continue;
                        // Any non-zero source pixel becomes the full glyph value, so partial
                        // shades are lost.
                        buffer[size_t(ty) * pw + size_t(tx)] = scratch[size_t(c) + size_t(r) * cw] != 0 ? kGlyphTexel : 0u;
                    }
                }
            }
        }
        uploaded = false;
        x += cw;
        if (x > pw || pw - x < cw) {
            x = 0;
            y += ch;
            if (y > ph || ph - y < ch) {
                if (page < mPages.size()) Upload(page, buffer);
                std::fill(buffer.begin(), buffer.end(), 0u);
                uploaded = true;
                // Cells that fit no page (a cell wider or taller than a page) stay on the last one.
                if (page + 1 < mPages.size()) ++page;
                y = 0;
            }
        }
    }
    // Skipped when code 255 has just filled a page. With 16 by 16 cells on a 256 page that happens
    // on page 0, the page number cannot advance, and a second upload would replace the glyphs with
    // the cleared buffer.
    if (!uploaded && page < mPages.size()) Upload(page, buffer);
}

// Red goes in the lowest byte. Alpha is forced to 255 and mStrokeColour.w is not used, so even a
// black stroke differs from an empty texel.
uint32_t CGuiTextHandler::StrokeTexel() const {
    return uint32_t(Channel(mStrokeColour.x)) | uint32_t(Channel(mStrokeColour.y)) << 8 |
           uint32_t(Channel(mStrokeColour.z)) << 16 | 0xFF000000u;
}

void CGuiTextHandler::Stroke(std::vector<uint32_t>& buffer) const {
    const uint32_t pw = mPageSize.x, ph = mPageSize.y, cw = mCellWidth;
    if (cw == 0) return;
    const uint32_t s = StrokeTexel();
    const auto at = [&](uint32_t cx, uint32_t cy) -> uint32_t& { return buffer[size_t(cy) * pw + cx]; };
    // Fills only empty texels, so a stroke never covers a glyph.
    const auto put = [&](uint32_t cx, uint32_t cy) {
        if (at(cx, cy) == 0u) at(cx, cy) = s;
    };
    for (uint32_t cx = 0; cx < pw; ++cx) {
        // Column within the cell. The left and right limits keep the stroke from spilling into the
        // neighbouring cell, while rows are limited only by the page edge.
        const uint32_t a = cx % cw;
        const bool left = a >= 2 && cx > 0;
        const bool right = a + 1 < cw && cx + 1 < pw;
        for (uint32_t cy = 0; cy < ph; ++cy) {
            if (at(cx, cy) != kGlyphTexel) continue;
            const bool above = cy > 0;
            const bool below = cy + 1 < ph;
            if (mStroke == eStrokeOutline) {
                if (left) put(cx - 1, cy);
                if (right) put(cx + 1, cy);
                if (above) put(cx, cy - 1);
                if (below) put(cx, cy + 1);
                if (left && above) put(cx - 1, cy - 1);
                if (left && below) put(cx - 1, cy + 1);
                if (right && above) put(cx + 1, cy - 1);
                if (right && below) put(cx + 1, cy + 1);
            } else {
                // Any other stroke kind is a shadow shifted by one texel instead of a full ring: a
                // glyph texel at (5, 9) marks (6, 8).
                if (right && above) put(cx + 1, cy - 1);
                if (right && below && at(cx, cy + 1) == kGlyphTexel) put(cx + 1, cy);
                if (above && left && at(cx - 1, cy) == kGlyphTexel) put(cx, cy - 1);
            }
        }
    }
}

// Changes the caller's buffer by stroking it in place. The copy in mTexels is taken after the
// stroke and before the null check, so it exists even when the page has no texture.
void CGuiTextHandler::Upload(uint32_t page, std::vector<uint32_t>& buffer) {
    if (mStroke != eStrokeNone) Stroke(buffer);
    mTexels[page] = buffer;
    gal::CTextureBase* texture = mPages[page].Get();
    if (texture == nullptr) return;
    const dtl::TBaseStrideIterator data = dtl::TBaseStrideIterator::Of(
        reinterpret_cast<const uint8_t*>(buffer.data()), uint32_t(buffer.size() * sizeof(uint32_t)), 1);
    texture->Init2D(mPageSize.x, mPageSize.y, 1, gal::TResName("R8G8B8A8"), gal::EFilterType(0), gal::EFilterType(0),
                    gal::EWrapType(0), gal::EWrapType(0), &data);
}

}  // namespace gfx
}  // namespace vdl
