// The debug text handler: the built-in fonts byte for byte against the
// published glyph rows, the cell grid, texel placement, outline strokes,
// rebuilds, and the page rule of GUI fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../gui/DebugBitmapFonts.h"
#include "DebugTestFonts.h"
#include "GfxLibraryFixture.h"
#include "gfx/CGuiTextHandler.h"

using namespace vdl;
using gfx::CGuiTextHandler;

namespace {

// One expected glyph record. The bitmap has one byte per row, bottom row first, with the leftmost
// column in the highest bit: 0x84 sets columns 0 and 5.
struct TTellingRow {
    uint32_t font, code;
    int width, height, xorig, yorig, advance;
    std::vector<uint8_t> bitmap;
};

class TextHandler : public gfxtest::GfxLibrary {
protected:
    gal::CRenderManager* Manager() { return mRender->GetRenderManager(); }
};

}  // namespace

// Compares selected records of both fonts with literal values, metrics as well as bytes, so a slip
// in the tables shows up without going through texture building.
TEST(DebugBitmapFonts, TellingRowsByteForByte) {
    const std::vector<TTellingRow> rows = {
        {0, 1, 7, 7, 0, -1, 8, {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10}},
        {0, 65, 6, 9, -1, 0, 8, {0x84, 0x84, 0x84, 0xFC, 0x84, 0x84, 0x84, 0x48, 0x30}},
        {0, 103, 6, 8, -1, 2, 8, {0x78, 0x84, 0x78, 0x80, 0x70, 0x88, 0x88, 0x74}},
        {0, 126, 5, 3, -1, -6, 8, {0x90, 0xA8, 0x48}},
        {1, 65, 7, 10, -1, 0, 9, {0x82, 0x82, 0x82, 0xFE, 0x82, 0x82, 0x82, 0x44, 0x28, 0x10}},
        {1, 103, 7, 10, -1, 3, 9, {0x7C, 0x82, 0x82, 0x7C, 0x80, 0x78, 0x84, 0x84, 0x84, 0x7A}},
        {1, 169, 8, 9, 0, -1, 9, {0x3C, 0x42, 0x99, 0xA5, 0xA1, 0xA5, 0x99, 0x42, 0x3C}},
    };
    for (const TTellingRow& row : rows) {
        const gfx::TBitmapGlyph* glyph = gfx::BitmapGlyph(row.font, row.code);
        // Ends the test on a missing record, because the lines below read through the pointer.
        ASSERT_NE(glyph, nullptr);
        const std::string what = "font " + std::to_string(row.font) + " code " + std::to_string(row.code);
        EXPECT_EQ(glyph->width, row.width) << what;
        EXPECT_EQ(glyph->height, row.height) << what;
        EXPECT_EQ(glyph->xorig, row.xorig) << what;
        EXPECT_EQ(glyph->yorig, row.yorig) << what;
        EXPECT_EQ(glyph->advance, row.advance) << what;
        // The length comes from the expected row, not from the glyph. One byte per row is enough
        // because none of these glyphs is wider than 8.
        EXPECT_EQ(std::vector<uint8_t>(glyph->bitmap, glyph->bitmap + row.bitmap.size()), row.bitmap) << what;
    }
    // These codes do have a record, of size zero, so the pointer can be read. A code without a
    // record gives null instead, as checked below.
    for (uint32_t code : {0u, 32u, 127u, 160u}) {
        EXPECT_EQ(gfx::BitmapGlyph(0, code)->width, 0) << "code " << code << " is an empty glyph";
        EXPECT_EQ(gfx::BitmapGlyph(1, code)->height, 0) << "code " << code << " is an empty glyph";
    }
    EXPECT_EQ(gfx::BitmapGlyph(0, 128), nullptr) << "codes 128 to 159 have no record";
    EXPECT_EQ(gfx::BitmapGlyph(1, 15)->width, 9) << "9x15 line-drawing pieces are 9 wide (two bytes a row)";
}

TEST_F(TextHandler, BuiltInCells) {
    struct TCase {
        CGuiTextHandler::EFont font;
        uint32_t cellW, cellH;
        float u65, v65, u255, v255;
    };
    // Codes fill the page row by row. With 10-wide cells 25 fit across 256, so code 65 = 2 * 25 +
    // 15 starts at x 150, y 32. With 11-wide cells 23 fit, so 65 = 2 * 23 + 19 starts at x 209, y
    // 36.
    const TCase cases[] = {
        {CGuiTextHandler::eFont8x13, 10, 16, 150.f / 256, 32.f / 256, 50.f / 256, 160.f / 256},
        {CGuiTextHandler::eFont9x15, 11, 18, 11.f * 19 / 256, 18.f * 2 / 256, 11.f * 2 / 256, 18.f * 11 / 256},
    };
    for (const TCase& c : cases) {
        // A new handler for each font, since one that is initialised refuses another Init.
        CGuiTextHandler handler;
        ASSERT_TRUE(handler.Init(c.font, GVec4<float>(0, 0, 0, 1), CGuiTextHandler::eStrokeNone, Manager()));
        EXPECT_EQ(handler.GetCellWidth(), c.cellW);
        EXPECT_EQ(handler.GetCellHeight(), c.cellH);
        EXPECT_EQ(handler.GetPageCount(), 1u);
        EXPECT_EQ(handler.GetPageSize(), GVec2<unsigned int>(256, 256));
        // Compared for equality: whole texel numbers divided by 256 are exact in float.
        EXPECT_EQ(handler.GetCellCorner(65), GVec2<float>(c.u65, c.v65)) << "font " << int(c.font) << " code 65";
        EXPECT_EQ(handler.GetCellCorner(255), GVec2<float>(c.u255, c.v255)) << "font " << int(c.font) << " code 255";
        EXPECT_NE(handler.GetPage(0), nullptr);
    }
}

// A refused Init must leave the handler unused, so that the next call with a manager can still
// succeed. After that success, further calls are refused.
TEST_F(TextHandler, InitGuards) {
    CGuiTextHandler handler;
    EXPECT_FALSE(handler.Init(CGuiTextHandler::eFont8x13, {}, CGuiTextHandler::eStrokeNone, nullptr));
    EXPECT_FALSE(handler.IsInitialised()) << "refused without a render manager";
    ASSERT_TRUE(handler.Init(CGuiTextHandler::eFont8x13, {}, CGuiTextHandler::eStrokeNone, Manager()));
    EXPECT_FALSE(handler.Init(CGuiTextHandler::eFont9x15, {}, CGuiTextHandler::eStrokeNone, Manager()));
    // The other font would give 11, so 10 shows that the refused call did not alter the cell grid.
    EXPECT_EQ(handler.GetCellWidth(), 10u) << "a second Init changes nothing";
}

TEST_F(TextHandler, GlyphTexelsAndOutline) {
    CGuiTextHandler plain, outlined;
    ASSERT_TRUE(plain.Init(CGuiTextHandler::eFont8x13, GVec4<float>(0, 0, 0, 1), CGuiTextHandler::eStrokeNone, Manager()));
    // The stroke colour has one component between 0 and 1 and one above 1, to exercise both the
    // scaling and the clamping.
    ASSERT_TRUE(outlined.Init(CGuiTextHandler::eFont8x13, GVec4<float>(1, 0.5f, 2, 1), CGuiTextHandler::eStrokeOutline,
                              Manager()));
    const std::vector<uint32_t>& texels = plain.GetPageTexels(0);
    const auto at = [](const std::vector<uint32_t>& t, int x, int y) { return t[size_t(y) * 256 + size_t(x)]; };
    // 'A' (code 65) at cell (150, 32); its bottom row 0x84 sits on the baseline row 4 of the cell.
    EXPECT_EQ(at(texels, 152, 36), 0xFFFFFFFFu) << "column 2 + 0 of the bottom row";
    EXPECT_EQ(at(texels, 157, 36), 0xFFFFFFFFu) << "column 2 + 5 of the bottom row";
    // Column 1 of 0x84 is clear, and without an outline the texel stays fully zero.
    EXPECT_EQ(at(texels, 153, 36), 0u);
    // 0x30 sets columns 2 and 3. The cell starts at x 150 and the glyph two columns in, so column
    // 2 is x 154; the ninth row up is 32 + 4 + 8 = 44.
    EXPECT_EQ(at(texels, 154, 44), 0xFFFFFFFFu) << "top row 0x30 of 'A' at row 4 + 8";
    // 'g' (code 103 = cell column 3 of row 4) descends two rows: its bottom is cell row 2.
    EXPECT_EQ(at(texels, 30 + 2 + 1, 64 + 2), 0xFFFFFFFFu) << "0x78 bottom row of 'g'";

    const std::vector<uint32_t>& stroked = outlined.GetPageTexels(0);
    // One byte per channel with alpha on top. The component 0.5 gives 127.5, cut to 127, and 2
    // gives 510, clamped to 255.
    const uint32_t stroke = 0xFF000000u | (127u << 8) | 255u | (255u << 16);
    EXPECT_EQ(at(stroked, 151, 36), stroke) << "left of a glyph texel in cell column 2, channels c * 255 clamped";
    EXPECT_EQ(at(stroked, 152, 36), 0xFFFFFFFFu) << "strokes never cover glyph texels";
    for (int y = 0; y < 256; ++y) {
        // Stops at 250 because 25 cells of 10 texels fill that much; the last six columns of the
        // page belong to no cell.
        for (int x = 0; x < 250; ++x) {
            // Column 0 of each cell must stay empty, so a stroke never reaches the cell's left
            // edge.
            if (x % 10 == 0) {
                ASSERT_EQ(at(stroked, x, y), 0u) << "nothing in cell column 0: " << x << ", " << y;
            }
            // Column 1 may hold strokes but no glyph texels, since glyphs start at column 2.
            if (x % 10 == 1) {
                ASSERT_NE(at(stroked, x, y), 0xFFFFFFFFu) << "no glyph in cell column 1: " << x << ", " << y;
                if (at(stroked, x, y) != 0u) {
                    bool besideGlyph = false;
                    for (int dy = -1; dy <= 1; ++dy) {
                        // The stroke may touch the glyph diagonally, so three rows are tried. The
                        // range test must come first: at y 0 a row of -1 would become a huge index
                        // in the lambda.
                        besideGlyph = besideGlyph || (y + dy >= 0 && y + dy < 256 && at(stroked, x + 1, y + dy) == 0xFFFFFFFFu);
                    }
                    ASSERT_TRUE(besideGlyph) << "column 1 is stroked only beside a glyph texel of column 2";
                }
            }
        }
    }
    // A copy, not a reference: stroked refers to the handler's own texels, which the rebuild
    // writes again, and comparing those with themselves would prove nothing.
    const std::vector<uint32_t> first = stroked;
    ASSERT_TRUE(outlined._GenerateTextures());
    EXPECT_EQ(outlined.GetPageTexels(0), first) << "a rebuild gives the same texels";
}

TEST_F(TextHandler, GuiFontPages) {
    struct TCase {
        int w, h;
        uint32_t side, pages;
        int lastPage;
    };
    // On the second row, 1024 / 64 = 16 across and 1024 / 80 = 12 down give 192 cells, so code 255
    // is on page 1 although four pages exist. On the third row 255 cells fit, and code 255 is the
    // 256th.
    const TCase cases[] = {
        {20, 30, 512, 1, 0},    // 17 x 25 cells on one page
        {64, 80, 1024, 4, 1},   // d = 2048: four pages, 192 cells each
        {17, 15, 256, 2, 1},    // 15 x 17 = 255 cells: one more page for code 255
    };
    for (const TCase& c : cases) {
        const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h);
        CGuiTextHandler handler;
        // The font is made for the range A to Z only, while the loop below asks for a cell corner
        // for each of the 256 codes.
        const dtl::CRefPtrConst<gfx::IDebugFont> font(new gfxtest::CBoxFont(c.w, c.h, 'A', 'Z'));
        ASSERT_TRUE(handler.Init(font, GVec4<float>(0, 0, 0, 1), CGuiTextHandler::eStrokeOutline, Manager())) << what;
        EXPECT_EQ(handler.GetFont(), CGuiTextHandler::eFontGui);
        EXPECT_EQ(handler.GetPageSize(), GVec2<unsigned int>(c.side, c.side)) << what;
        EXPECT_EQ(handler.GetPageCount(), c.pages) << what;
        EXPECT_EQ(handler.GetCellPage(255), c.lastPage) << what << ": every code has a cell";
        for (int code = 0; code < 256; ++code) {
            const GVec2<float> corner = handler.GetCellCorner(uint8_t(code));
            // The corner is a fraction of the page, so multiplying by the side gives texels.
            // Equality is allowed: a cell may end exactly at the page edge, as 16 cells of 64 do
            // at 1024.
            EXPECT_LE(corner.x * c.side + c.w, float(c.side)) << what << " code " << code << " inside its page";
            EXPECT_LE(corner.y * c.side + c.h, float(c.side)) << what << " code " << code << " inside its page";
        }
        // 'A' is drawn: its cell holds glyph texels.
        const std::vector<uint32_t>& texels = handler.GetPageTexels(uint32_t(handler.GetCellPage('A')));
        const GVec2<float> a = handler.GetCellCorner('A');
        const size_t x = size_t(a.x * c.side) + 2, y = size_t(a.y * c.side) + 7;
        // The outline is black here, so a stroke texel would read 0xFF000000; only the glyph
        // itself gives all ones.
        EXPECT_EQ(texels[y * c.side + x], 0xFFFFFFFFu) << what << ": 'A' at (2, 7) of its cell";
    }
}
