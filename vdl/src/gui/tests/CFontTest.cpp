/*
 * Builds fonts in memory from a FontSpec, binds them to CFont, and checks lookup, UTF-8 decoding,
 * pixel unpacking, kerning, icons and the refusal of damaged data. A spec lists glyphs and can
 * replace, omit or add single entries, so each test states only what differs from a sound font. A
 * glyph's index is its position in the spec, and lookups turn a code point into that index, into
 * the code point itself for an icon, or into kNotFound. Expected values are worked out by hand, by
 * a plain scan, or read from a table on disk.
 */
#include "gui/CFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FontFixture.h"
#include "TestPaths.h"
#include "gui/guiGID.h"

using guitest::BuiltFont;
using guitest::FontSpec;
using guitest::Glyph;
using guitest::Solid;
using guitest::TStr;
using vdl::gui::CFont;

TEST(GuiIdentifiers, HoldTheInternedItemsOfTheirTexts) {
    EXPECT_EQ(vdl::gui::gid_center_hotspot, TStr("CENTER_HOTSPOT")) << "compared without regard to case";
    EXPECT_STREQ(vdl::gui::gid_wraparround.GetText(), "wraparround");
    EXPECT_STREQ(vdl::gui::gid_RLE565.GetConstantText(), "RLE565");
    // Comparing the items themselves shows that spellings differing only in case share one
    // interned entry.
    EXPECT_EQ(vdl::gui::gid_LEFT.GetItem(), vdl::gui::gid_left.GetItem()) << "one item for LEFT and left";
    EXPECT_EQ(vdl::gui::gid_images, TStr("images")) << "the last identifier of the table";
    EXPECT_EQ(vdl::gui::gid_language, TStr("language")) << "the first identifier of the table";
}

namespace {

// The order matters, as the tests expect these indices: A is 0, space 1, U+00B7 2, U+30FB 3, the
// second A 4 and U+0141 5. The numbers after the code are width, height, x offset, y offset and
// advance.
FontSpec Latin() {
    FontSpec s;
    s.glyphs = {Solid('A', 3, 4, 0, 4, 4), Solid(' ', 0, 0, 0, 0, 3), Solid(0xB7, 1, 1, 0, 2, 2),
                Solid(0x30FB, 2, 2, 0, 2, 3), Solid('A', 5, 5, 0, 5, 6), Solid(0x0141, 2, 3, 1, 3, 4)};
    return s;
}

}  // namespace

TEST(FontLookup, FindsGlyphsByBucketWithTheDocumentedSubstitutions) {
    BuiltFont f(Latin());
    ASSERT_TRUE(f.ok);
    struct Case {
        uint32_t code;
        uint32_t glyph;
        const char* why;
    } cases[] = {
        {'A', 0, "two glyphs for A: the lower index wins"},
        {' ', 1, "space"},
        {0x30FB, 2, "U+30FB is looked up as U+00B7 even though the font has its own"},
        {0xB7, 2, "middle dot"},
        {0x0141, 5, "bucket 1"},
        {0x0142, CFont::kNotFound, "same low byte, other bucket"},
        {0x10041, CFont::kNotFound, "above the BMP"},
        {0xE000, CFont::kNotFound, "no icons in this font"},
        {'B', CFont::kNotFound, "absent"},
    };
    // The high byte of a code picks the bucket and the low byte is matched inside it: 0x0141 and
    // 0x0142 share bucket 1, while 0x0141 and 'A' (0x41) share only the low byte. HasChar must
    // agree with _FindGlyph in every case.
    for (const Case& c : cases) {
        EXPECT_EQ(f->_FindGlyph(c.code), c.glyph) << c.why;
        EXPECT_EQ(f->HasChar(c.code), c.glyph != CFont::kNotFound) << c.why;
    }
    EXPECT_EQ(f->mSpaceAdvance, 3);
    EXPECT_EQ(f->mLineHeight, 16);
    EXPECT_EQ(f->mAscent, 13) << "height 16 - descender 3";
    EXPECT_EQ(f->mDescent, 4) << "height 16 - ascender 12";
    // The 5 x 5 maximum comes from the second 'A', which no lookup returns, so the maxima cover
    // all glyphs and not just the reachable ones.
    EXPECT_EQ(f->GetMaxWidth(), 5);
    EXPECT_EQ(f->GetMaxHeight(), 5);
    // The bytes C5 81 decode to (5 << 6) | 1 = 0x141, which is glyph 5 with width 2, height 3 and
    // offsets 1 and 3.
    EXPECT_EQ(f->GetCharWidth("\xC5\x81"), 2);
    EXPECT_EQ(f->GetCharHeight("\xC5\x81"), 3);
    EXPECT_EQ(f->GetCharOffsetX("\xC5\x81"), 1);
    EXPECT_EQ(f->GetCharOffsetY("\xC5\x81"), 3);
    EXPECT_EQ(f->GetCharWidth("B"), 0) << "an absent character reads no table";
}

TEST(FontLookup, BucketsOfEverySizeFindTheFirstGlyphOfEachCode) {
    // Bucket b (b = 1..40) holds b glyphs, some codes given twice or three
    // times in scattered order; every code of those buckets is looked up and
    // compared with the lowest glyph index carrying it.
    std::mt19937 random(77);
    FontSpec s;
    for (uint32_t b = 1; b <= 40; ++b) {
        for (uint32_t i = 0; i < b; ++i) {
            // Small buckets draw from 16 low bytes so that repeated codes are likely even among a
            // few glyphs. Large ones draw from 256 and get repeats by their size.
            const uint32_t low = b < 8 ? random() % 16 : random() % 256;
            s.glyphs.push_back(Solid(uint16_t((b << 8) | low), 1, 1, 0, 1, 1));
        }
    }
    // After shuffling, glyph order says nothing about code order. The order may differ between
    // standard libraries, which does no harm because the expected index is computed from the built
    // font.
    std::shuffle(s.glyphs.begin(), s.glyphs.end(), random);
    BuiltFont f(s);
    ASSERT_TRUE(f.ok);
    // The range 0x100 to 0x28FF covers buckets 1 to 40 completely, including codes that no glyph
    // carries, for which both sides must give kNotFound.
    for (uint32_t code = 0x100; code < 0x2900; ++code) {
        uint32_t first = CFont::kNotFound;
        // This scan is the reference: it walks the glyphs upwards and stops at the first match,
        // hence at the lowest index.
        for (uint32_t g = 0; g < f->GetGlyphCount() && first == CFont::kNotFound; ++g) {
            if (f->GetGlyphCode(g) == code) first = g;
        }
        ASSERT_EQ(f->_FindGlyph(code), first) << std::hex << "code " << code;
    }
}

TEST(FontLookup, SpaceAdvanceIsZeroWithoutASpaceGlyphAndNegativeOffsetsAreSignExtended) {
    FontSpec s;
    s.glyphs = {Solid('j', 2, 3, -1, -2, -3)};
    BuiltFont f(s);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f->mSpaceAdvance, 0);
    EXPECT_EQ(f->GetCharOffsetX("j"), -1);
    EXPECT_EQ(f->GetCharOffsetY("j"), -2);
    // The advance is read by glyph index, whereas the offsets above are read by UTF-8 text.
    EXPECT_EQ(f->GetGlyphAdvance(0), -3);
}

TEST(FontUtf8, DecodesSingleCharactersByTheLeadByteTable) {
    struct Case {
        std::string bytes;
        uint32_t code;
        size_t length;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\x80", 0x3F, 1},
        {"\xFF", 0x3F, 1},
        {"\xF8\x80", 0x3F, 1},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xC0\x80", 0x0, 2},            // overlong forms are not rejected
        {"\xED\xA0\x80", 0xD800, 3},     // nor surrogates
        {"\xC3", 0xC0, 1},               // cut short by the zero byte
        {"\xE2\x82", 0x2080, 2},         // likewise, one byte missing
        {"\xC3\x41", 0xC1, 2},           // continuation bytes are not tested
    };
    // A byte that cannot lead a sequence gives 0x3F, the question mark, and uses up one byte, so
    // decoding still moves on. A cut sequence keeps the bits it has: E2 82 gives 2 << 12 | 2 << 6
    // = 0x2080. A wrong continuation byte gives its low six bits: C3 41 gives 0xC0 | 0x01 = 0xC1.
    for (const Case& c : cases) {
        // The zero that c_str() guarantees stops the cut sequences, so the decoder needs
        // zero-terminated input. It takes the pointer by reference and advances it.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(c.bytes.c_str());
        const unsigned char* start = p;
        EXPECT_EQ(CFont::DecodeUTF8(p), c.code) << "bytes of length " << c.bytes.size();
        EXPECT_EQ(size_t(p - start), c.length) << "never steps over the zero byte";
    }
}

TEST(FontPixels, CodeOfByte0x0DGivesAnOpaqueThenAQuarterPixel) {
    FontSpec s;
    s.glyphs = {Solid('x', 2, 1, 0, 1, 2)};
    // Being static, the byte can be used by the lambda without a capture and stays valid for as
    // long as the font may read it.
    static const uint8_t byte = 0x0D;
    // Bits are taken from the lowest upwards: 0x0D is 0000 1101, which reads 1 0, then 1 1 0 0,
    // and leaves two bits unused.
    s.replace["data"] = [](vdl::res::EditRes& r) { return r.Create(vdl::res::BinArray{&byte, 1, 1}); };
    BuiltFont f(s);
    ASSERT_TRUE(f.ok);
    // The glyph has two pixels, and the third element is there to show an overrun.
    uint32_t out[3] = {0x11111111u, 0x11111111u, 0x11111111u};
    f->GetCharData("x", out, 2, 0xAB123456u);
    EXPECT_EQ(out[0], 0xFF123456u) << "1 0: alpha 0xFF, the colour's top byte dropped";
    EXPECT_EQ(out[1], 0x40123456u) << "1 1 0 0: alpha 0x40";
    EXPECT_EQ(out[2], 0x11111111u) << "nothing past the glyph";
}

TEST(FontPixels, AllSixCodesRoundTripAndTransparentPixelsKeepTheDestination) {
    FontSpec s;
    Glyph g = Solid('q', 3, 2, 0, 2, 3);
    g.alpha = {0, 0xFF, 0x40, 0x70, 0xA0, 0xD0};
    // Placing 'p' in front gives 'q' a data offset other than the start, so the decoder has to
    // follow the offset table.
    s.glyphs = {Solid('p', 1, 1, 0, 1, 1, 0x70), g};
    BuiltFont f(s);
    ASSERT_TRUE(f.ok);
    // The background 7 is a value no drawn pixel can have, so finding it at pixel 0 proves that
    // alpha 0 writes nothing. The stride passed below counts pixels, here 3 per row.
    std::vector<uint32_t> out(3 * 2, 0x00000007u);
    f->GetCharData("q", out.data(), 3, 0x000102u);
    const uint32_t expected[] = {0x00000007u, 0xFF000102u, 0x40000102u, 0x70000102u, 0xA0000102u, 0xD0000102u};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << "pixel " << i;
}

TEST(FontKerning, IndexPointsAtTheFirstRecordOfEachFirstGlyph) {
    FontSpec s;
    for (int i = 0; i < 8; ++i) s.glyphs.push_back(Solid(uint16_t('a' + i), 1, 1, 0, 1, 2));
    s.withKerning = true;
    // Each record is first glyph, second glyph, amount. Glyph 2 has records 0 and 1 and is indexed
    // at 0, and glyph 5 is at record 2. The record for 4 comes after that for 5 and breaks the
    // ascending order, and 300 does not fit the 256 entries, so both leave their entries at -1.
    s.kerning = {{2, 3, -1}, {2, 4, -2}, {5, 1, 1}, {4, 1, 1}, {300, 1, 1}};
    BuiltFont f(s);
    ASSERT_TRUE(f.ok);
    for (uint32_t i = 0; i < 256; ++i) {
        const int32_t expected = i == 2 ? 0 : i == 5 ? 2 : -1;
        EXPECT_EQ(f->GetKerningIndex(i), expected) << "entry " << i << " (out-of-order and >255 records skipped)";
    }
}

TEST(FontIcons, AddressedFromE000AndConvertedNibbleByNibble) {
    FontSpec s;
    s.glyphs = {Solid('a', 1, 1, 0, 1, 1)};
    s.withIcons = true;
    s.icons = {{1, 1, {0xF0A5}}, {2, 1, {0x1234, 0x0000}}};
    BuiltFont f(s);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f->GetIconCount(), 2u);
    EXPECT_TRUE(f->HasChar(0xE000));
    EXPECT_TRUE(f->HasChar(0xE001));
    EXPECT_FALSE(f->HasChar(0xE002));
    EXPECT_EQ(f->_FindGlyph(0xE001), 0xE001u) << "an icon's lookup gives its code point";
    EXPECT_FALSE(f->IsValidChar("\xEE\x80\x80")) << "icons are not glyphs";
    uint32_t buffer[2 * 4] = {};
    // The target pointer names the row below these one-row icons: with a stride of 4, passing
    // buffer + 4 puts the pixel into buffer[0].
    f->_DrawIconRGBA32NoClip(0xE000, buffer + 4, 4);
    // Each nibble becomes the high half of a byte, with the alpha nibble on top: F, 0, A, 5 turn
    // into F0, 00, A0, 50.
    EXPECT_EQ(buffer[0], 0xF000A050u) << "0xF0A5: red 0x50, green 0xA0, blue 0, alpha 0xF0";
    f->_DrawIconRGBA32NoClip(0xE001, buffer + 4 + 1, 4);
    EXPECT_EQ(buffer[1], 0x10203040u) << "the second icon's pixels follow the first icon's";
}

TEST(FontInit, RefusesDamagedFontsAndStaysEmpty) {
    using vdl::res::BinArray;
    using vdl::res::EditRes;
    using vdl::res::EditResRef;
    using TMake = std::function<EditResRef(EditRes&)>;
    static const uint8_t tooShort[1] = {0xFF};
    static const uint8_t widths3[3] = {2, 2, 2};
    // An offset this close to the top of 32 bits wraps when a size is added: 0xFFFFFFF0 + 16 is 0.
    // A bounds check that adds first would let it pass.
    static const uint32_t farOffset[2] = {0xFFFFFFF0u, 0};
    // One value serves twice below, as the size entry of a 4 x 4 icon and as the only pixel
    // supplied for it.
    static const uint16_t bigIcon = 0x0404;
    static const uint8_t badKerning[6] = {};
    struct Case {
        const char* what;
        const char* key;
        TMake make;  // null: the key is left out
    };
    // Each row damages one entry of a sound font, named by its dotted path. The tables hold two
    // glyphs, so a count of 3 is one too many. The lowest ascender would make the descent 16 +
    // 2147483635 = 2147483651, which no longer fits a 32-bit int. The byte offsets have the right
    // number of elements but the wrong element size.
    const Case cases[] = {
        {"no glyphs", "glyphs", nullptr},
        {"no metrics", "metrics", nullptr},
        {"no data", "data", nullptr},
        {"no count", "glyphs.count", nullptr},
        {"no codes", "glyphs.codes", nullptr},
        {"no dataoffsets", "glyphs.dataoffsets", nullptr},
        {"no ascender", "metrics.ascender", nullptr},
        {"count as a real", "glyphs.count", [](EditRes& r) { return r.Create(2.0f); }},
        {"count above the tables", "glyphs.count", [](EditRes& r) { return r.Create(3); }},
        {"count 0xE000", "glyphs.count", [](EditRes& r) { return r.Create(0xE000); }},
        {"negative count", "glyphs.count", [](EditRes& r) { return r.Create(-1); }},
        {"widths of three", "glyphs.widths", [](EditRes& r) { return r.Create(BinArray{widths3, 1, 3}); }},
        {"offsets as bytes", "glyphs.dataoffsets", [](EditRes& r) { return r.Create(BinArray{widths3, 1, 2}); }},
        {"pixel code past the data", "data", [](EditRes& r) { return r.Create(BinArray{tooShort, 1, 1}); }},
        {"offset far past the data", "glyphs.dataoffsets", [](EditRes& r) { return r.Create(BinArray{farOffset, 4, 2}); }},
        {"glyphs not a dictionary", "glyphs", [](EditRes& r) { return r.Create(7); }},
        {"ascender far below zero", "metrics.ascender", [](EditRes& r) { return r.Create(-2147483635); }},
        {"descender past 16 bits", "metrics.descender", [](EditRes& r) { return r.Create(0x8000); }},
        {"height past 16 bits", "metrics.height", [](EditRes& r) { return r.Create(-0x8000); }},
    };
    // The space glyph has advance 2, so the zero expected after a refusal cannot be mistaken for a
    // font that simply has no space.
    auto base = [] {
        FontSpec s;
        s.glyphs = {Solid('a', 2, 2, 0, 2, 3), Solid(' ', 0, 0, 0, 0, 2)};
        return s;
    };
    // Returning false is not enough: a refused font must also keep nothing it read before the
    // damage was found, so glyphs, line height and space advance are checked too.
    auto expectRefused = [](const FontSpec& s, const char* what) {
        BuiltFont f(s);
        EXPECT_FALSE(f.ok) << what;
        EXPECT_FALSE(f->HasChar('a')) << what << ": the refused font has no glyphs";
        EXPECT_EQ(f->mLineHeight, 0) << what;
        EXPECT_EQ(f->mSpaceAdvance, 0) << what;
    };
    for (const Case& c : cases) {
        FontSpec s = base();
        if (c.make) {
            s.replace[c.key] = c.make;
        } else {
            s.omit.insert(c.key);
        }
        expectRefused(s, c.what);
    }
    // Kerning and icons are absent from the base font, so these two cases add a bad table through
    // the edit hook instead of replacing one.
    FontSpec kern = base();
    kern.edit = [](EditRes&, EditResRef, EditResRef g) { g.AddPair(TStr("kerning"), BinArray{badKerning, 6, 1}); };
    expectRefused(kern, "kerning of 6-byte records");
    FontSpec icons = base();
    icons.edit = [](EditRes& res, EditResRef r, EditResRef) {
        EditResRef d = res.Create(vdl::res::eDict);
        d.AddPair(TStr("sizes"), BinArray{&bigIcon, 2, 1});
        d.AddPair(TStr("data"), BinArray{&bigIcon, 2, 1});
        r.AddPair(TStr("icons"), d);
    };
    expectRefused(icons, "a 4 x 4 icon with one pixel of data");

    // This is the control: without it, a fault in the base font itself would make every refusal
    // above pass for the wrong reason.
    EXPECT_TRUE(BuiltFont(base()).ok) << "the undamaged font binds";
    CFont empty;
    EXPECT_FALSE(empty.Init(vdl::res::CResLock())) << "an empty lock";
}

TEST(FontUtf8, ValidSequencesDecodeAsPythonsCodecsDo) {
    std::ifstream file(std::string(VDL_TEST_SOURCE_DIR) + "/tests/fixtures/utf8_valid.txt");
    ASSERT_TRUE(file) << "the committed table";
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string hex, codeText;
        in >> hex >> codeText;
        std::string bytes;
        // Two hex digits make one byte, so the text C3A9 becomes the bytes C3 and A9.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoul(hex.substr(i, 2), nullptr, 16));
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.c_str());
        const unsigned char* start = p;
        EXPECT_EQ(CFont::DecodeUTF8(p), uint32_t(std::stoul(codeText, nullptr, 16))) << hex;
        EXPECT_EQ(size_t(p - start), bytes.size()) << hex << ": consumes the whole sequence";
        ++checked;
    }
    // Without this floor, an empty or misread table would let the test pass with nothing compared.
    EXPECT_GT(checked, 100) << "the table was read";
}
