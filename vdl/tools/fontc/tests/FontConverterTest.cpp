// vdl-fontc against FreeType as the oracle, on the content's fonts list: the
// converted fonts are bound by the GUI's font and compared glyph by glyph,
// pixel by pixel and pair by pair with what FreeType renders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "TestPaths.h"
#include "dtl/CRefPtr.h"
#include "gui/CFont.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"

namespace {

using vdl::GVec2;
using vdl::gui::CFont;

// Runs the converter as a separate process on the fonts list and holds its output against a fresh
// FreeType rendering of the same faces. The fixture converts the whole list twice, into folders a
// and b, before the first test, and the tests then read those files. ReadList parses the list on
// its own, so the expected names, sizes and code ranges do not come from the tool. Bind loads a
// converted file into the GUI's font, Face opens the matching face at the same pixel size, and
// Level maps FreeType's coverage to the levels the format stores.
struct ListedFont {
    std::string name, face;
    int pixels;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    bool icons;
};

std::vector<ListedFont> ReadList() {
    std::vector<ListedFont> fonts;
    std::ifstream file(VDL_FONTS_LIST);
    std::string line;
    while (std::getline(file, line)) {
        // Everything from '#' on is a comment; without one, find gives npos and substr keeps the
        // whole line.
        line = line.substr(0, line.find('#'));
        std::stringstream in(line);
        ListedFont f;
        std::string ranges, icons;
        // A line needs all four fields. Blank lines and pure comments fail here and are skipped,
        // but so is a malformed line, which is why a test checks the number of fonts.
        if (!(in >> f.name >> f.face >> f.pixels >> ranges)) continue;
        f.icons = bool(in >> icons);
        std::stringstream rs(ranges);
        std::string item;
        while (std::getline(rs, item, ',')) {
            const size_t dash = item.find('-');
            // Base 0 lets stoul take 0x20 as well as 32. The item "0x20-0x7E" gives the pair (32,
            // 126), and the single code "0x20AC" gives (8364, 8364).
            const uint32_t a = uint32_t(std::stoul(item.substr(0, dash), nullptr, 0));
            const uint32_t b = dash == std::string::npos ? a : uint32_t(std::stoul(item.substr(dash + 1), nullptr, 0));
            f.ranges.emplace_back(a, b);
        }
        fonts.push_back(f);
    }
    return fonts;
}

// A file that is missing or cannot be opened reads as an empty string, so callers that need
// content must check for it.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The arguments go through the shell as one string, so a space in them separates two arguments.
// The result is the tool's exit status, or -1 when it did not exit normally, which matches none of
// the expected statuses.
int RunTool(const std::string& args) {
    const std::string command = std::string(VDL_FONTC) + " " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Nearest of the six levels, ties to the lower one: the oracle's side of the
// quantisation.
uint8_t Level(uint8_t coverage) {
    static const int kLevels[6] = {0x00, 0x40, 0x70, 0xA0, 0xD0, 0xFF};
    int best = 0;
    for (int level : kLevels) {
        // The strict comparison keeps the lower level on a tie: coverage 32 is 32 away from both
        // 0x00 and 0x40 and stays 0, while 33 becomes 0x40. Likewise 231 gives 0xD0 and 232 gives
        // 0xFF.
        if (std::abs(coverage - level) < std::abs(coverage - best)) best = level;
    }
    return uint8_t(best);
}

// The folder, both exit statuses and the FreeType library are static because the conversion runs
// once for the suite. Tests assert firstRun before they touch the converted files.
class Converter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        folder = "/tmp/vdlfontc-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder + "a");
        std::filesystem::create_directories(folder + "b");
        const std::string common = std::string("--list ") + VDL_FONTS_LIST + " --faces " + VDL_FONT_FACES + " --out ";
        firstRun = RunTool(common + folder + "a");
        // The second run has the same inputs and differs only in its output folder, so any
        // difference between the files comes from the converter itself.
        secondRun = RunTool(common + folder + "b");
        FT_Init_FreeType(&library);
    }
    static void TearDownTestSuite() {
        FT_Done_FreeType(library);
        std::error_code ignored;
        // With the error_code overload a failed removal does not throw out of the teardown.
        std::filesystem::remove_all(folder, ignored);
    }

    // The converted font `name` bound from its file.
    struct Bound {
        vdl::res::CUnmanagedRes res;
        // Members are destroyed in reverse order, so the font's reference is dropped before the
        // resource it was bound to goes away.
        vdl::dtl::CRefPtr<CFont> font{new CFont()};
        bool ok = false;
    };
    // The file's bytes and the stream end with this call, while the resource and font stay in b,
    // which the caller must keep for as long as it uses the font.
    static void Bind(const std::string& path, Bound& b) {
        const std::string bytes = ReadFile(path);
        vdl::krt::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
        b.ok = vdl::res::LoadRes(&in, b.res) && b.font->Init(vdl::res::CResLock(&b.res));
    }
    // Returns null when the face cannot be opened. The caller owns the face and ends it with
    // FT_Done_Face. A width of 0 in FT_Set_Pixel_Sizes means the same as the height.
    static FT_Face Face(const ListedFont& f) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, (std::string(VDL_FONT_FACES) + "/" + f.face).c_str(), 0, &face) != 0) return nullptr;
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(f.pixels));
        return face;
    }

    static std::string folder;
    static int firstRun, secondRun;
    static FT_Library library;
};

std::string Converter::folder;
// Starting at -1 keeps a run that never happened from passing for a successful one.
int Converter::firstRun = -1;
int Converter::secondRun = -1;
FT_Library Converter::library = nullptr;

}  // namespace

TEST_F(Converter, EveryGlyphPixelAndKerningPairEqualsFreeType) {
    ASSERT_EQ(firstRun, 0) << "converting the fonts list";
    const std::vector<ListedFont> fonts = ReadList();
    // ReadList drops lines it cannot parse without a word, so the count makes sure the loop below
    // really covers the whole list. It must change together with the list.
    ASSERT_EQ(fonts.size(), 13u) << "the European standard and large sets";
    for (const ListedFont& lf : fonts) {
        SCOPED_TRACE(lf.name);
        Bound b;
        Bind(folder + "a/" + lf.name + ".font", b);
        ASSERT_TRUE(b.ok) << "the converted font binds";
        const CFont& font = *b.font;
        FT_Face face = Face(lf);
        ASSERT_NE(face, nullptr);
        // FreeType's size metrics are 26.6 fixed point, so shifting by 6 gives whole pixels. The
        // descender is negative below the baseline: a height of 17, an ascender of 13 and a
        // descender of -4 make mDescent 4 and mAscent 13.
        EXPECT_EQ(font.mLineHeight, face->size->metrics.height >> 6);
        EXPECT_EQ(font.mDescent, font.mLineHeight - (face->size->metrics.ascender >> 6));
        EXPECT_EQ(font.mAscent, font.mLineHeight + (face->size->metrics.descender >> 6));
        std::vector<FT_UInt> faceIndex;  // by our glyph index
        uint32_t expectedGlyph = 0;
        for (const auto& r : lf.ranges) {
            for (uint32_t code = r.first; code <= r.second; ++code) {
                const FT_UInt index = FT_Get_Char_Index(face, code);
                // Index 0 is FreeType's answer for a code the face lacks. The converted font must
                // lack it too, and expectedGlyph does not advance, so the glyph indices stay
                // dense.
                if (index == 0) {
                    EXPECT_FALSE(font.HasChar(code)) << "U+" << std::hex << code << " is not in the face";
                    continue;
                }
                // This holds only while the list's ranges ascend without overlap: a code visited
                // twice would be expected under two indices. Stopping on failure keeps faceIndex
                // in step with the font's glyph indices for the kerning check.
                ASSERT_EQ(font._FindGlyph(code), expectedGlyph) << "glyphs in code-point order, U+" << std::hex << code;
                ++expectedGlyph;
                faceIndex.push_back(index);
                // Each load overwrites the face's single glyph slot, so everything needed from
                // this glyph is compared before the next one is loaded.
                ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_RENDER), 0);
                const FT_GlyphSlot slot = face->glyph;
                const uint32_t g = font._FindGlyph(code);
                // Width and height are asserted, not just expected, because the pixel buffer below
                // is sized from FreeType's bitmap while GetCharData fills it from the converted
                // font.
                ASSERT_EQ(font.GetGlyphWidth(g), int(slot->bitmap.width)) << "U+" << std::hex << code;
                ASSERT_EQ(font.GetGlyphHeight(g), int(slot->bitmap.rows)) << "U+" << std::hex << code;
                EXPECT_EQ(font.GetGlyphOffsetX(g), slot->bitmap_left) << "U+" << std::hex << code;
                EXPECT_EQ(font.GetGlyphOffsetY(g), slot->bitmap_top) << "U+" << std::hex << code;
                EXPECT_EQ(font.GetGlyphAdvance(g), int(slot->advance.x >> 6)) << "U+" << std::hex << code;
                const int w = int(slot->bitmap.width), h = int(slot->bitmap.rows);
                // The extra last element is a guard that must stay 0. It also gives a glyph
                // without pixels, such as the space, a buffer that is not empty.
                std::vector<uint32_t> pixels(size_t(w) * h + 1, 0u);
                std::string utf8;
                // The font takes UTF-8, and codes of the Basic Multilingual Plane need at most
                // three bytes: U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
                if (code < 0x80) {
                    utf8 = char(code);
                } else if (code < 0x800) {
                    utf8 = {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
                } else {
                    utf8 = {char(0xE0 | (code >> 12)), char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
                }
                font.GetCharData(utf8.c_str(), pixels.data(), uint32_t(w), 0u);
                int wrong = 0;
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        // Rows are pitch bytes apart in FreeType's bitmap, which may be more than
                        // the width, whereas our buffer is packed at w pixels per row. The level
                        // sits in the top byte of our pixel.
                        const uint8_t coverage = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
                        wrong += (pixels[size_t(y) * w + x] >> 24) != Level(coverage);
                    }
                }
                EXPECT_EQ(wrong, 0) << "quantised pixels of U+" << std::hex << code;
                EXPECT_EQ(pixels.back(), 0u) << "nothing written past the glyph";
            }
        }
        EXPECT_EQ(font.GetGlyphCount(), expectedGlyph);
        uint32_t pairs = 0;
        // Kerning is compared among the first 256 glyphs only. The count check after the loops
        // therefore also fails if the font holds a pair beyond them.
        const uint32_t limit = std::min<uint32_t>(expectedGlyph, 256);
        for (uint32_t i = 0; i < limit; ++i) {
            for (uint32_t j = 0; j < limit; ++j) {
                FT_Vector delta{0, 0};
                FT_Get_Kerning(face, faceIndex[i], faceIndex[j], FT_KERNING_DEFAULT, &delta);
                pairs += (delta.x >> 6) != 0;
                ASSERT_EQ(font.KerningAmount(i, j), int(delta.x >> 6)) << "pair " << i << ", " << j;
            }
        }
        EXPECT_EQ(font.GetKerningCount(), pairs);
        if (lf.name == "euro14") {
            EXPECT_GT(pairs, 150u) << "DejaVu Sans at 14 px kerns a couple of hundred Latin-1 pairs";
            EXPECT_EQ(font.GetIconCount(), 2u) << "euro14 carries the two icons";
            EXPECT_EQ(font.GetIconWidth(0), 11);
        } else {
            EXPECT_EQ(font.GetIconCount(), 0u);
        }
        FT_Done_Face(face);
    }
}

TEST_F(Converter, ADrawnLineEqualsFreeTypesBitmapsAtTheSamePens) {
    ASSERT_EQ(firstRun, 0);
    for (const char* name : {"euro14", "euro24bold"}) {
        SCOPED_TRACE(name);
        ListedFont lf;
        // ReadList is the only source of the face and size, so a name absent from the list leaves
        // lf empty and the binding below fails.
        for (const ListedFont& f : ReadList()) {
            if (f.name == name) lf = f;
        }
        Bound b;
        Bind(folder + "a/" + lf.name + ".font", b);
        ASSERT_TRUE(b.ok);
        FT_Face face = Face(lf);
        ASSERT_NE(face, nullptr);
        // Kerned pairs (AV, Wa, To, r.), Latin-1, the euro sign, the ellipsis
        // and the right quotation mark.
        const std::u32string codes = U"AVATAR Wave, To r. \u00C9t\u00E9 12\u20AC\u2026 l\u2019\u00FF";
        std::string text;
        for (char32_t c : codes) {
            if (c < 0x80) {
                text += char(c);
            } else if (c < 0x800) {
                text += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
            } else {
                text += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
            }
        }
        const int W = 640, H = 96, ox = 8, oy = 64;
        const uint32_t colour = 0x00336699u;  // as packed from (0.6, 0.4, 0.2)
        // Both canvases start with the same nonzero pattern, so a pixel that is wrongly cleared,
        // blended or left out shows up as a difference.
        std::vector<uint32_t> ours(size_t(W) * H, 0x11111111u), oracle = ours;
        // The destination pointer is the pen origin, pixel (8, 64), and the clip corners are
        // relative to it and inclusive: x from -8 to 631 and y from -64 to 31 cover the whole
        // canvas. The packed colour has red lowest, since 0.6 * 255 is 153, or 0x99.
        b.font->RenderTextRGBA32(text.c_str(), nullptr, &ours[size_t(oy) * W + ox], W, GVec2<int>(-ox, -oy),
                                 GVec2<int>(W - 1 - ox, H - 1 - oy), vdl::gal::TColor(0.6f, 0.4f, 0.2f, 1.0f));
        // Two pens run side by side: pen includes kerning and places the drawn pixels, plainPen
        // leaves it out and gives the measured extents.
        int pen = 0, plainPen = 0;
        int minX = 0, minY = 0, maxX = 0, maxY = 0;  // the unkerned box, relative to the origin
        FT_UInt previous = 0;
        for (char32_t c : codes) {
            const FT_UInt index = FT_Get_Char_Index(face, c);
            ASSERT_NE(index, 0u);
            // Kerning moves the pen before the second glyph of a pair is drawn. The first glyph
            // has no predecessor, and 0 can mark that because no code of the line may map to index
            // 0.
            if (previous != 0) {
                FT_Vector delta{0, 0};
                FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta);
                pen += int(delta.x >> 6);
            }
            ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_RENDER), 0);
            const FT_GlyphSlot slot = face->glyph;
            for (unsigned y = 0; y < slot->bitmap.rows; ++y) {
                for (unsigned x = 0; x < slot->bitmap.width; ++x) {
                    const uint8_t level = Level(slot->bitmap.buffer[int(y) * slot->bitmap.pitch + int(x)]);
                    if (level == 0) continue;  // replacing, not blending: uncoded pixels stay
                    // bitmap_top counts upwards from the baseline while canvas rows count
                    // downwards: a top of 10 puts the first row at 64 - 10 = 54.
                    const int px = ox + pen + slot->bitmap_left + int(x), py = oy - slot->bitmap_top + int(y);
                    oracle[size_t(py) * W + px] = colour | (uint32_t(level) << 24);
                }
            }
            // The box starts as the origin point, so it contains the origin even when every bitmap
            // lies to its right.
            const int x0 = plainPen + slot->bitmap_left, y0 = -slot->bitmap_top;
            minX = std::min(minX, x0);
            minY = std::min(minY, y0);
            maxX = std::max(maxX, x0 + int(slot->bitmap.width));
            maxY = std::max(maxY, y0 + int(slot->bitmap.rows));
            pen += int(slot->advance.x >> 6);
            plainPen += int(slot->advance.x >> 6);
            previous = index;
        }
        // Without a kerned pair in the line, the comparison below could not tell a renderer that
        // kerns from one that does not.
        EXPECT_NE(pen, plainPen) << "the line has kerned pairs";
        int differing = 0;
        for (size_t i = 0; i < ours.size(); ++i) differing += ours[i] != oracle[i];
        EXPECT_EQ(differing, 0) << "pixels differing from FreeType's composition";
        GVec2<int> mn, mx;
        int penX = 0;
        b.font->GetTextExtents(text.c_str(), nullptr, 0, 0, mn, mx, penX);
        EXPECT_EQ(mn, GVec2<int>(minX, minY));
        EXPECT_EQ(mx, GVec2<int>(maxX, maxY));
        EXPECT_EQ(penX, plainPen) << "measurement applies no kerning";
        FT_Done_Face(face);
    }
}

TEST_F(Converter, TwoRunsWriteIdenticalFilesAndTheTextFormReadsTheSame) {
    ASSERT_EQ(firstRun, 0);
    ASSERT_EQ(secondRun, 0);
    for (const ListedFont& f : ReadList()) {
        const std::string a = ReadFile(folder + "a/" + f.name + ".font");
        // Two missing files would compare equal as empty strings, so emptiness is checked first.
        EXPECT_FALSE(a.empty()) << f.name;
        EXPECT_TRUE(a == ReadFile(folder + "b/" + f.name + ".font")) << f.name << ": the runs differ";
    }
    const std::string face = std::string(VDL_FONT_FACES) + "/DejaVuSans.ttf";
    const std::string icons = std::filesystem::path(VDL_FONTS_LIST).parent_path().string() + "/icons.txt";
    // Size, ranges and icons must match euro14's line in the fonts list, because the result is
    // compared with the font converted from that line.
    ASSERT_EQ(RunTool("--text --icons " + icons + " --size 14 --ranges 0x20-0x7E,0xA0-0xFF,0x2019,0x2026,0x20AC " +
                      face + " " + folder + "euro14.txt"),
              0);
    const std::string text = ReadFile(folder + "euro14.txt");
    vdl::krt::CMemInputStream in(text.data(), unsigned(text.size()));
    vdl::res::CUnmanagedRes fromText;
    ASSERT_TRUE(vdl::res::CTextParser::Load(&in, fromText));
    Bound binary;
    Bind(folder + "a/euro14.font", binary);
    ASSERT_TRUE(binary.ok);
    EXPECT_TRUE(vdl::res::CResLock(&fromText) == vdl::res::CResLock(&binary.res)) << "text and binary forms agree";
}

// Status 2 stands for a command line that is refused, 1 for a conversion that fails on its inputs
// or output, and 0 for help.
TEST_F(Converter, RefusesBadArgumentsAndValuesTheFormatCannotHold) {
    const std::string face = std::string(VDL_FONT_FACES) + "/DejaVuSans.ttf";
    const std::string out = folder + "bad.font";
    struct Case {
        std::string args;
        int status;
        const char* what;
    } cases[] = {
        {"--help", 0, "help"},
        {"", 2, "no arguments"},
        {"--size 14 " + face + " " + out, 2, "no ranges"},
        {"--size 0 --ranges 0x41 " + face + " " + out, 2, "size 0"},
        {"--size 14 --ranges 0x41-0x10000 " + face + " " + out, 2, "a range past the BMP"},
        {"--size 14 --ranges 0x5A-0x41 " + face + " " + out, 2, "a reversed range"},
        {"--bogus", 2, "unknown option"},
        {"--size 14 --ranges 0x41 " + folder + "missing.ttf " + out, 1, "a missing face"},
        {"--size 14 --ranges 0x41 " + std::string(VDL_FONTS_LIST) + " " + out, 1, "not a face"},
        {"--size 250 --ranges 0x41-0x5A " + face + " " + out, 1, "glyphs too tall for signed 8-bit offsets"},
        {"--size 14 --ranges 0x41 " + face + " " + folder, 1, "the output is a folder"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunTool(c.args), c.status) << c.what;
    // All cases but help, the empty one, the unknown option and the folder name this same path, so
    // one check after the loop covers them.
    EXPECT_FALSE(std::filesystem::exists(out)) << "no file from failed runs";
}
