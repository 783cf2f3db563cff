// Runs of text: measurement and RGBA32 rendering on a hand-built font.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "FontFixture.h"
#include "TestPaths.h"
#include "gui/CFont.h"
#include "gui/guiGID.h"
#include "krt/streams/Streams.h"

using guitest::BuiltFont;
using guitest::FontSpec;
using guitest::Glyph;
using guitest::Solid;
using vdl::GVec2;
using vdl::gui::CFont;

namespace {

// No drawing in these tests produces this value, so a pixel equal to it counts as untouched.
constexpr uint32_t kBg = 0x01020304u;
const vdl::gal::TColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Glyphs 0..7 are 'a'..'h': 2 x 2 solid, standing on the baseline, advance 3.
// Glyph 8 is 'X': 3 x 1, only its middle pixel coded. Glyph 9 is U+00C0.
// Icon 0 is 3 x 2, icon 1 is 2 x 0. Kerning: d (3) then h (7) moves -2.
FontSpec RunFont(bool kerning) {
    // A glyph's index is its place in this vector, and the kerning record below names glyphs by
    // index: 'd' is 3 and 'h' is 7. A glyph inserted before them would move the record to another
    // pair.
    FontSpec s;
    for (int i = 0; i < 8; ++i) s.glyphs.push_back(Solid(uint16_t('a' + i), 2, 2, 0, 2, 3));
    Glyph x = Solid('X', 3, 1, 0, 1, 3);
    x.alpha = {0, 0xFF, 0};
    s.glyphs.push_back(x);
    s.glyphs.push_back(Solid(0xC0, 1, 1, 0, 1, 2));
    s.withKerning = kerning;
    s.kerning = {{3, 7, -2}};
    s.withIcons = true;
    s.icons = {{3, 2, {0xF001, 0xF002, 0xF003, 0x0004, 0xF005, 0xF006}}, {2, 0, {}}};
    return s;
}

// A W x H canvas with the run's origin at (ox, oy) and the whole canvas as clip.
struct Canvas {
    int w, h, ox, oy;
    std::vector<uint32_t> px;
    Canvas(int width, int height, int originX, int originY)
        : w(width), h(height), ox(originX), oy(originY), px(size_t(width) * height, kBg) {}
    // Hands the renderer a pointer to the origin pixel, not to the buffer's start, so both clip
    // corners are relative to the origin. They are inclusive: a 16 x 8 canvas with origin (2, 6)
    // is clipped to (-2, -6) through (13, 1). The origin has to lie inside the canvas, because px
    // is indexed with it.
    void Draw(const CFont& font, const char* text, const char* end = nullptr,
              const vdl::gal::TColor& color = kWhite) {
        font.RenderTextRGBA32(text, end, &px[size_t(oy) * w + ox], uint32_t(w), GVec2<int>(-ox, -oy),
                              GVec2<int>(w - 1 - ox, h - 1 - oy), color);
    }
    // Pixel at (x, y) relative to the origin.
    uint32_t At(int x, int y) const { return px[size_t(oy + y) * w + ox + x]; }
    // Columns touched (not background) in the row y relative to the origin.
    std::string Row(int y) const {
        std::string s;
        for (int x = -ox; x < w - ox; ++x) s += At(x, y) == kBg ? '.' : '#';
        return s;
    }
    size_t Written() const {
        size_t n = 0;
        for (uint32_t p : px) n += p != kBg;
        return n;
    }
};

}  // namespace

// A run without glyphs must still set all three outputs: the box collapses to the start point (7,
// 9) and the pen stays at 7. The pen begins at -1 so that a call which leaves it alone is noticed.
TEST(FontText, EmptyRunsMeasureAsTheStartPointAndDrawNothing) {
    BuiltFont f(RunFont(false));
    ASSERT_TRUE(f.ok);
    const char* text = "abc";
    struct Case {
        const char* begin;
        const char* end;
        const char* what;
    } cases[] = {{"", nullptr, "empty text"}, {text, text, "end equals start"}, {"\x01\x02", nullptr, "no glyphs"}};
    for (const Case& c : cases) {
        GVec2<int> mn, mx;
        int pen = -1;
        f->GetTextExtents(c.begin, c.end, 7, 9, mn, mx, pen);
        EXPECT_EQ(mn, GVec2<int>(7, 9)) << c.what;
        EXPECT_EQ(mx, GVec2<int>(7, 9)) << c.what;
        EXPECT_EQ(pen, 7) << c.what;
        Canvas cv(16, 8, 2, 6);
        cv.Draw(*f, c.begin, c.end);
        EXPECT_EQ(cv.Written(), 0u) << c.what;
    }
}

// For "ab" from (10, 20), a covers columns 10 and 11, the advance of 3 puts b on 13 and 14, and
// the pen ends at 16. The maximum is exclusive, hence 15; the pen lies one further because the
// advance is larger than the glyph's width.
TEST(FontText, MeasuresGlyphsAndIconsAsHalfOpenBoxes) {
    BuiltFont f(RunFont(false));
    struct Case {
        const char* text;
        const char* endAt;  // null: up to the zero byte
        GVec2<int> mn, mx;
        int pen;
        const char* what;
    } cases[] = {
        {"ab", nullptr, {10, 18}, {15, 20}, 16, "two glyphs from (10, 20)"},
        {"abc", "c", {10, 18}, {15, 20}, 16, "the end pointer stops before c"},
        {"a\xEE\x80\x80", nullptr, {10, 18}, {16, 20}, 16, "an icon stands on the baseline"},
        {"\xEE\x80\x81", nullptr, {10, 20}, {12, 20}, 12, "a 2 x 0 icon widens the box and moves the pen"},
        {"a\xC3", nullptr, {10, 18}, {14, 20}, 15, "the lone lead byte C3 decodes as U+00C0 and the run ends"},
        {"X", nullptr, {10, 19}, {13, 20}, 13, "the whole box counts, not only coded pixels"},
    };
    for (const Case& c : cases) {
        const char* end = c.endAt != nullptr ? c.text + std::string(c.text).find(c.endAt) : nullptr;
        GVec2<int> mn, mx;
        int pen = 0;
        f->GetTextExtents(c.text, end, 10, 20, mn, mx, pen);
        EXPECT_EQ(mn, c.mn) << c.what << " (min " << mn.x << ", " << mn.y << ")";
        EXPECT_EQ(mx, c.mx) << c.what << " (max " << mx.x << ", " << mx.y << ")";
        EXPECT_EQ(pen, c.pen) << c.what;
    }
}

// With ox = -3, a covers columns -3 and -2 and is skipped, then b lands on 0 and c on 3, the same
// picture as "ab" at 0. The literal with the absent character is split in two because the hex
// escape would otherwise take the b as a digit.
TEST(FontText, DrawsGlyphsAtTheirPensAndClipsAtTheBufferEdges) {
    BuiltFont f(RunFont(false));
    struct Case {
        const char* text;
        int ox;
        std::vector<std::string> rows;  // rows -2 and -1
        const char* what;
    } cases[] = {
        {"ab", 0, {"##.##...", "##.##..."}, "two glyphs, one column apart"},
        {"ab", 1, {".##.##..", ".##.##.."}, "origin moved right"},
        {"abc", -3, {"##.##...", "##.##..."}, "a wholly left of the clip is skipped and the pen still advances"},
        {"abc", -1, {"#.##.##.", "#.##.##."}, "a crosses clipMin.x: its first column is cut"},
        {"abc", 1, {".##.##.#", ".##.##.#"}, "c crosses clipMax.x: its last column is cut"},
        {"a\x01" "b", 0, {"##.##...", "##.##..."}, "an absent character draws nothing and keeps the pen"},
    };
    for (const Case& c : cases) {
        // An 8 x 4 buffer with the origin on row 2, possibly left of the
        // buffer: the clip (the whole buffer) keeps every write inside.
        std::vector<uint32_t> px(8 * 4, kBg);
        const int ox = c.ox;
        // For ox = -3 this is index 13, which lies on the row above. The clip minimum of 3 keeps
        // the columns left of the buffer from being written there.
        uint32_t* origin = px.data() + 2 * 8 + ox;
        f->RenderTextRGBA32(c.text, nullptr, origin, 8, GVec2<int>(-ox, -2), GVec2<int>(7 - ox, 1), kWhite);
        for (int r = 0; r < 2; ++r) {
            std::string row;
            for (int x = 0; x < 8; ++x) row += px[size_t(r) * 8 + x] == kBg ? '.' : '#';
            EXPECT_EQ(row, c.rows[r]) << c.what << ", row " << r - 2;
        }
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(px[2 * 8 + x], kBg) << c.what << ": nothing below the baseline";
        }
    }
}

// Both fonts draw the same text, so any difference in where the last glyph lands is kerning alone.
// For "dh" the plain row begins "..##.##" and the kerned one "..###", since h moves left by 2 and
// overlaps d. The last "##" is then found at 5 and at 3, a shift of -2.
TEST(FontText, KerningMovesTheSecondGlyphOnlyWhenDrawnAndOnlyBetweenAdjacentGlyphs) {
    BuiltFont plain(RunFont(false));
    BuiltFont kerned(RunFont(true));
    ASSERT_TRUE(kerned.ok);
    struct Case {
        const char* text;
        int shift;  // of h against the unkerned drawing
        const char* what;
    } cases[] = {
        {"dh", -2, "d then h: the record applies"},
        {"d\x01h", 0, "an absent character between them"},
        {"d\xEE\x80\x81h", 0, "an icon between them"},
        {"d\xF0\x9F\x98\x80h", 0, "a code point above the BMP between them"},
        {"hd", 0, "the other order has no record"},
    };
    for (const Case& c : cases) {
        Canvas a(24, 4, 2, 2), b(24, 4, 2, 2);
        a.Draw(*plain, c.text);
        b.Draw(*kerned, c.text);
        const std::string rowA = a.Row(-1), rowB = b.Row(-1);
        // h is the last glyph drawn: its left column is the last "##" pair.
        const int hA = int(rowA.rfind("##")), hB = int(rowB.rfind("##"));
        EXPECT_EQ(hB - hA, c.shift) << c.what << ": " << rowA << " / " << rowB;
        // Measuring leaves kerning out, so "dh" measures 5 columns wide in both fonts although the
        // kerned drawing covers 3.
        GVec2<int> mn1, mx1, mn2, mx2;
        int p1, p2;
        plain->GetTextExtents(c.text, nullptr, 0, 0, mn1, mx1, p1);
        kerned->GetTextExtents(c.text, nullptr, 0, 0, mn2, mx2, p2);
        EXPECT_TRUE(mn1 == mn2 && mx1 == mx2 && p1 == p2) << c.what << ": measurement applies no kerning";
    }
}

// Glyph 299 is U+0100 + 299 = U+022B, and its index does not fit in 8 bits. Its record must have
// no effect, while the one for glyph 2 must: the second pixel then moves from column 2 to column
// 1.
TEST(FontText, KerningIgnoresGlyphIndicesAbove255) {
    FontSpec s;
    for (int i = 0; i < 300; ++i) s.glyphs.push_back(Solid(uint16_t(0x100 + i), 1, 1, 0, 1, 2));
    s.withKerning = true;
    s.kerning = {{1, 299, -1}, {1, 2, -1}};
    BuiltFont f(s);
    ASSERT_TRUE(f.ok);
    auto firstColumns = [&](const char* text) {
        Canvas cv(16, 2, 0, 1);
        cv.Draw(*f, text);
        return cv.Row(-1);
    };
    EXPECT_EQ(firstColumns("\xC4\x81\xC8\xAB"), "#.#............." ) << "glyph 299 (U+022B) takes no kerning";
    EXPECT_EQ(firstColumns("\xC4\x81\xC4\x82"), "##.............." ) << "glyph 2 (U+0102) moves left by 1";
}

// A 4-bit channel goes to the high half of its byte and the low half stays zero: 0xF001 becomes
// 0xF0000010. Icon pixels overwrite the buffer whatever their alpha, unlike glyph pixels, where an
// empty one leaves it alone.
TEST(FontText, IconsStandOnTheBaselineReplaceTheDestinationAndClipInclusively) {
    BuiltFont f(RunFont(false));
    Canvas cv(12, 4, 0, 3);
    cv.Draw(*f, "\x01\x01\x01" "aa\xEE\x80\x80");  // pen at 6 when the icon comes
    // Glyph pixels are written with the colour; icon pixels converted 4:4:4:4.
    EXPECT_EQ(cv.At(6, -2), 0xF0000010u) << "icon pixel (row 0, col 0) at column 6, row -2";
    EXPECT_EQ(cv.At(8, -2), 0xF0000030u);
    EXPECT_EQ(cv.At(6, -1), 0x00000040u) << "an icon pixel of alpha 0 replaces the destination too";
    EXPECT_EQ(cv.At(9, -1), kBg) << "the pen moved by the icon's width";
    EXPECT_EQ(cv.At(6, -3), kBg) << "nothing above the icon";
    EXPECT_EQ(cv.At(6, 0), kBg) << "nothing on the baseline row";

    // An icon whose last column lands on clipMax.x is drawn whole; one
    // column further it is cut, and nothing past clipMax.x is written.
    struct Case {
        const char* text;
        // The column where the last icon starts: three X of advance 3 give 9, two X and two icons
        // of width 2 give 10. That icon is 3 wide, so it ends on column 11 or 12, with the clip
        // ending at 11.
        int pen;
    } cases[] = {{"XXX\xEE\x80\x80", 9}, {"XX\xEE\x80\x81\xEE\x80\x81\xEE\x80\x80", 10}};
    for (const Case& c : cases) {
        std::vector<uint32_t> px(12 * 3, kBg);
        f->RenderTextRGBA32(c.text, nullptr, px.data() + 2 * 12, 12, GVec2<int>(0, -2), GVec2<int>(11, 0), kWhite);
        EXPECT_EQ(px[c.pen], 0xF0000010u) << "pen " << c.pen << ": first column";
        EXPECT_EQ(px[11], c.pen == 9 ? 0xF0000030u : 0xF0000020u) << "pen " << c.pen << ": column 11";
        // Index 12 is column 0 of the next row, where a write one past column 11 would land. X
        // leaves its first pixel empty, so the text itself does not touch this place; a solid
        // glyph would.
        EXPECT_EQ(px[12], kBg) << "pen " << c.pen << ": no write past clipMax.x (wrapping into the next row)";
        EXPECT_EQ(px[1 * 12 + 11], c.pen == 9 ? 0xF0000060u : 0xF0000050u)
            << "pen " << c.pen << ": second icon row";
    }
}

TEST(FontText, ColourIsPackedOnceWithClampingAndItsAlphaIgnored) {
    BuiltFont f(RunFont(false));
    struct Case {
        vdl::gal::TColor color;
        uint32_t pixel;
        const char* what;
    } cases[] = {
        {{1.0f, 0.5f, 0.0f, 0.0f}, 0xFF007FFFu, "red 0xFF, green 0x7F, blue 0; alpha from the glyph"},
        {{2.0f, -1.0f, 0.25f, 1.0f}, 0xFF3F00FFu, "components outside 0..1 clamp without spilling"},
    };
    for (const Case& c : cases) {
        Canvas cv(4, 3, 0, 2);
        cv.Draw(*f, "a", nullptr, c.color);
        EXPECT_EQ(cv.At(0, -2), c.pixel) << c.what;
    }
}

TEST(FontText, TransparentGlyphPixelsKeepTheBuffer) {
    BuiltFont f(RunFont(false));
    Canvas cv(4, 2, 0, 1);
    cv.Draw(*f, "X");
    EXPECT_EQ(cv.Row(-1), ".#..");
    EXPECT_EQ(cv.At(0, -1), kBg);
}

namespace {

// The glyph blitters checked against a plain decoder that reads the pixel
// code one bit at a time and tests every pixel against the kept rectangle.
struct GlyphCode {
    // Both pointers borrow the font resource's arrays, so that resource has to outlive this
    // object.
    const uint8_t* data;
    size_t bytes;
    const uint8_t* offsets;  // u32 per glyph, little-endian

    // The result counts bits, not bytes, so a glyph's code can begin in the middle of a byte.
    // Reading single bytes makes it independent of the host's byte order and of the array's
    // alignment.
    uint64_t Offset(uint32_t g) const {
        const uint8_t* p = offsets + 4 * size_t(g);
        return uint64_t(p[0]) | (uint64_t(p[1]) << 8) | (uint64_t(p[2]) << 16) | (uint64_t(p[3]) << 24);
    }
    // Walks the glyph row by row from its bit offset. A 0 bit is an empty pixel, 1 0 an opaque
    // one, and 1 1 is followed by two bits, high one first, that pick a level: 1 1 1 0 is index 2,
    // alpha 0xA0. The colour needs a zero top byte, since alpha is merged in with OR.
    void Draw(uint32_t g, int w, int h, uint32_t* dst, int stride, uint32_t color, int cutLeft, int cutRight,
              int cutTop, int cutBottom) const {
        uint64_t bit = Offset(g);
        const auto next = [&] {
            EXPECT_LT(bit >> 3, bytes) << "glyph " << g << " reads past the data";
            const uint32_t b = (data[bit >> 3] >> (bit & 7)) & 1u;
            ++bit;
            return b;
        };
        static const uint32_t kLevels[4] = {0x40, 0x70, 0xA0, 0xD0};
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                uint32_t alpha = 0;
                // Codes are one, two or four bits long, so a cut pixel has to be decoded too;
                // skipping it would lose the start of the next one.
                if (next() != 0) {
                    if (next() == 0) {
                        alpha = 0xFF;
                    } else {
                        // Read in its own statement because the operands of + have no fixed order
                        // of evaluation, and two calls in one expression could swap the bits.
                        const uint32_t hi = next();
                        alpha = kLevels[hi * 2 + next()];
                    }
                }
                if (alpha != 0 && r >= cutTop && r < h - cutBottom && c >= cutLeft && c < w - cutRight) {
                    dst[r * stride + c] = color | (alpha << 24);
                }
            }
        }
    }
};

GlyphCode CodeOf(const vdl::res::CResLock& root) {
    using vdl::gui::Key;
    const vdl::res::BinArray data = root(Key(vdl::gui::gid_data)).AsBinArray(vdl::res::BinArray());
    const vdl::res::BinArray offsets =
        root(Key(vdl::gui::gid_glyphs))(Key(vdl::gui::gid_dataoffsets)).AsBinArray(vdl::res::BinArray());
    return {static_cast<const uint8_t*>(data.mData), size_t(data.mElemSize) * data.mCount,
            static_cast<const uint8_t*>(offsets.mData)};
}

// Every glyph of `font` drawn unclipped and with a table of cuts, at an odd
// place of a patterned buffer, compared pixel by pixel with the reference.
void ExpectBlittersMatchTheReference(const CFont& font, const GlyphCode& code, const std::string& name) {
    constexpr uint32_t kColor = 0x00A1B2C3u;
    for (uint32_t g = 0; g < font.GetGlyphCount(); ++g) {
        const int w = font.GetGlyphWidth(g), h = font.GetGlyphHeight(g);
        // Leaves 3 columns to the left of the glyph, 2 to the right, 2 rows above and 1 below, so
        // a stray write beside it shows in the comparison.
        const int stride = w + 5, rows = h + 3;
        std::vector<uint32_t> pattern(size_t(stride) * rows);
        for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = 0x01000000u * uint32_t(i % 7) + uint32_t(i);
        // The order is left, right, top, bottom. The entry with w - 1 and h - 1 leaves just the
        // top right pixel, and those with a full w or h leave nothing to draw.
        const int cuts[][4] = {{0, 0, 0, 0},         {1, 0, 0, 0},         {0, 1, 0, 0},
                               {0, 0, 1, 0},         {0, 0, 0, 1},         {w / 2, 0, h / 3, 0},
                               {0, w / 2, 0, h / 2}, {w - 1, 0, 0, h - 1}, {1, 1, 1, 1},
                               {0, w, 0, 0},         {0, 0, h, 0},         {w / 3, w / 3, h / 3, h / 3}};
        for (const auto& cut : cuts) {
            // Goes by the numbers, not by the table entry: for a 1 x 1 glyph w / 2, h / 3 and w -
            // 1 are all 0, so those entries take the unclipped blitter too.
            const bool clipped = (cut[0] | cut[1] | cut[2] | cut[3]) != 0;
            std::vector<uint32_t> ours = pattern, reference = pattern;
            uint32_t* at = ours.data() + 2 * stride + 3;
            if (clipped) {
                font._DrawGlyphRGBA32Clip(g, at, uint32_t(stride), kColor, cut[0], cut[1], cut[2], cut[3]);
            } else {
                font._DrawGlyphRGBA32NoClip(g, at, uint32_t(stride), kColor);
            }
            code.Draw(g, w, h, reference.data() + 2 * stride + 3, stride, kColor, cut[0], cut[1], cut[2], cut[3]);
            // ASSERT leaves this helper and not the calling test, so the first mismatch ends the
            // current font and the caller's loop goes on with the next.
            ASSERT_EQ(ours, reference) << name << ", glyph " << g << " (" << w << " x " << h << "), cuts " << cut[0]
                                       << " " << cut[1] << " " << cut[2] << " " << cut[3];
        }
    }
}

}  // namespace

TEST(FontBlitters, EveryGlyphOfThePackageFontsMatchesABitByBitDecoder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(VDL_FONT_STAGE_DIR)) {
        if (entry.path().extension() == ".font") files.push_back(entry.path());
    }
    // Without this an empty folder would pass, since the loop below would have nothing to compare.
    ASSERT_FALSE(files.empty()) << "the content's fonts were staged in " << VDL_FONT_STAGE_DIR;
    for (const fs::path& path : files) {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        vdl::krt::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
        vdl::res::CUnmanagedRes res;
        vdl::res::LoadRes(&in, res);
        const vdl::res::CResLock root(&res);
        CFont font;
        ASSERT_TRUE(font.Init(root)) << path;
        ASSERT_GT(font.GetGlyphCount(), 90u) << path;
        ExpectBlittersMatchTheReference(font, CodeOf(root), path.filename().string());
    }
}

TEST(FontBlitters, LargeNarrowAndSparseGlyphsMatchABitByBitDecoder) {
    // Random alphas of every level, long runs of empty pixels (more than one
    // 64-bit window), glyphs too big for one decoding band, and the last code
    // ending in the data's last byte.
    std::mt19937 random(1234);
    const uint8_t levels[] = {0, 0, 0, 0xFF, 0x40, 0x70, 0xA0, 0xD0};
    const auto glyph = [&](uint16_t code, uint8_t w, uint8_t h, int emptyPercent) {
        Glyph g = Solid(code, w, h, 0, int8_t(h > 127 ? 127 : h), 1);
        for (uint8_t& a : g.alpha) {
            a = int(random() % 100) < emptyPercent ? 0 : levels[random() % 8];
        }
        return g;
    };
    FontSpec s;
    uint16_t code = 0x100;
    for (uint8_t w = 1; w <= 20; ++w) s.glyphs.push_back(glyph(code++, w, uint8_t(1 + w % 7), 30));
    s.glyphs.push_back(glyph(code++, 255, 255, 40));
    s.glyphs.push_back(glyph(code++, 200, 30, 97));
    // At 100 percent the draw of 0..99 is below the limit for every pixel, so the glyph is 270
    // single 0 bits, more than four 64-bit windows in a row.
    s.glyphs.push_back(glyph(code++, 3, 90, 100));
    s.glyphs.push_back(glyph(code++, 255, 1, 0));
    Glyph last = glyph(code++, 7, 3, 0);
    last.alpha.back() = 0xD0;  // a four-bit code in the final byte
    s.glyphs.push_back(last);
    BuiltFont f(s);
    ASSERT_TRUE(f.ok);
    ExpectBlittersMatchTheReference(*f, CodeOf(vdl::res::CResLock(&f.res)), "hand-built");
}
