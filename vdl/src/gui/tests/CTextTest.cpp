// Text layout on a fixed-metric font: letters 5 x 7 standing on the baseline,
// advance 6 (a run of n letters measures 6n - 1); space advance 3; 'M' 9 wide,
// advance 10; line height 10, ascent 8.
#include "gui/CText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontFixture.h"

using guitest::BuiltFont;
using guitest::FontSpec;
using guitest::Solid;
using vdl::GVec2;
using vdl::gal::TColor;
using vdl::gui::CText;

namespace {

// Builds the font whose round numbers the expected positions below are worked out from. There is
// no glyph for a lower-case m, so the sample texts do without it. The space has an empty box and
// adds nothing but its advance.
FontSpec FixedFont() {
    FontSpec s;
    s.height = 10;
    s.ascender = 9;
    s.descender = 2;
    s.glyphs.push_back(Solid(' ', 0, 0, 0, 0, 3));
    for (char c = 'a'; c <= 'z'; ++c) {
        if (c != 'm') s.glyphs.push_back(Solid(uint16_t(c), 5, 7, 0, 7, 6));
    }
    s.glyphs.push_back(Solid('M', 9, 7, 0, 7, 10));
    // Needed because the byte 0xFF is laid out and drawn as this glyph.
    s.glyphs.push_back(Solid('?', 5, 7, 0, 7, 6));
    return s;
}

// Keeps the font, the source string and the finished layout together for the length of a test, so
// that pointers read from the chunks can still be followed after Init.
struct Laid {
    BuiltFont font{FixedFont()};
    CText text;
    std::string source;
    Laid(const std::string& s, int box, vdl::gui::ETextEffect effect = vdl::gui::eTextEffectNone,
         vdl::gui::ETextAlignment align = vdl::gui::eTextAlignLeft, const TColor& color = TColor(1, 1, 1, 1))
        : source(s) {
        // The end passed here lies one past the terminating zero, so the zero is part of the
        // input; AnyBytesLayOutAndEnd passes ranges without it. The box height of 50 is the same
        // for all layouts made here.
        text.Init(source.c_str(), source.c_str() + source.size() + 1, nullptr, font.font, color, effect, align,
                  GVec2<int>(box, 50));
    }
    // mStart and mEnd form a half-open range: mEnd is one past the chunk's last byte.
    std::string Chunk(uint32_t i) const {
        const auto& c = text.GetChunks()[i];
        return std::string(c.mStart, c.mEnd);
    }
};

}  // namespace

TEST(TextLayout, ChunksWordsAndPlacesThemOnLines) {
    struct Case {
        const char* text;
        int box;
        // Per chunk: text, separator code, x, y, line.
        struct C {
            const char* text;
            // sep counts the blanks before the chunk in its low part and adds 256 for each line
            // feed: two feeds give 512, one feed and three blanks 256 + 3 = 259. Blanks count even
            // where wrapping drops them. x continues from the right edge of the chunk before: "ab"
            // ends at 11, and two spaces of 3 put "cd" at 17.
            int sep, x, y, line;
        };
        std::vector<C> chunks;
        // Tops of the lines, then the bottom of the layout. The last line adds 8 and not the full
        // line height of 10, so three wrapped lines would read 0, 10, 20, 28.
        std::vector<int> lineY;  // closing entry included
        const char* what;
        bool wider = false;  // a chunk is one character wider than the box: its right edge may pass it
    } cases[] = {
        {"ab  cd", 1000, {{"ab", 0, 0, 8, 0}, {"cd", 2, 17, 8, 0}}, {0, 8}, "two spaces: two space advances after ab's right edge"},
        {"ab cd", 15, {{"ab", 0, 0, 8, 0}, {"cd", 1, 0, 18, 1}}, {0, 10, 18}, "wrapped: the leading space is dropped"},
        {"a\n\nb", 1000, {{"a", 0, 0, 8, 0}, {"b", 512, 0, 28, 1}}, {0, 20, 28}, "two line feeds: two line heights"},
        {"\n\na", 1000, {{"a", 512, 0, 8, 1}}, {0, 0, 8}, "leading line breaks open lines of height 0"},
        {"  ab cd", 1000, {{"ab", 2, 6, 8, 0}, {"cd", 1, 20, 8, 0}}, {0, 8}, "leading spaces move the first chunk"},
        {"abcdefghij", 17, {{"abc", 0, 0, 8, 0}, {"def", 0, 0, 18, 1}, {"ghi", 0, 0, 28, 2}, {"j", 0, 0, 38, 3}},
         {0, 10, 20, 30, 38}, "a word split into pieces of exactly the box width, the first on line 0"},
        {"ab", 3, {{"a", 0, 0, 8, 0}, {"b", 0, 0, 18, 1}}, {0, 10, 18}, "letters wider than the box keep one each", true},
        {"   abc", 20, {{"abc", 3, 0, 8, 1}}, {0, 0, 8},
         "leading blanks push abc (9 + 17) past the box: a line of its own, at x 0, the blank line 0 of height 0"},
        {"   abc", 40, {{"abc", 3, 9, 8, 0}}, {0, 8}, "leading blanks and abc fit the box: both on line 0"},
        {"ab\n   abc", 20, {{"ab", 0, 0, 8, 0}, {"abc", 259, 0, 18, 1}}, {0, 10, 18},
         "after a line feed the blanks are dropped"},
        {"M", 5, {{"M", 0, 0, 8, 0}}, {0, 8}, "one character wider than the box keeps line 0", true},
        {"a\xFF", 1000, {{"a\xFF", 0, 0, 8, 0}}, {0, 8}, "0xFF reads as ? and belongs to the word"},
    };
    for (const auto& c : cases) {
        Laid l(c.text, c.box);
        const auto& chunks = l.text.GetChunks();
        // Must stop the test on a mismatch, because the loop below indexes the expected chunks by
        // the actual count.
        ASSERT_EQ(chunks.size(), c.chunks.size()) << c.what;
        for (uint32_t i = 0; i < chunks.size(); ++i) {
            const auto& e = c.chunks[i];
            EXPECT_EQ(l.Chunk(i), e.text) << c.what << ", chunk " << i;
            EXPECT_EQ(chunks[i].mSeparator, e.sep) << c.what << ", chunk " << i;
            EXPECT_EQ(chunks[i].mPos, GVec2<int>(e.x, e.y)) << c.what << ", chunk " << i << " at " << chunks[i].mPos.x
                                                            << ", " << chunks[i].mPos.y;
            EXPECT_EQ(chunks[i].mLine, e.line) << c.what << ", chunk " << i;
        }
        for (uint32_t i = 0; i < chunks.size() && !c.wider; ++i) {
            // The right edge may equal the box: "abc" measures 6 x 3 - 1 = 17 and fits a box of
            // 17.
            EXPECT_LE(chunks[i].mPos.x + chunks[i].mExtentMax.x, c.box) << c.what << ": chunk " << i << " past the box";
        }
        std::vector<int> ys;
        for (const auto& line : l.text.GetLines()) ys.push_back(line.mY);
        EXPECT_EQ(ys, c.lineY) << c.what;
        // The list holds one entry more than there are lines; a null mStart marks it as the end.
        EXPECT_EQ(l.text.GetLines()[l.text.GetLines().size() - 1].mStart, nullptr) << c.what << ": closing entry";
    }
}

// Checks that the margin moves the text down as well as sideways: the baseline of 8 becomes 12
// with margin 4 and 10 with margin 2.
TEST(TextLayout, AlignmentOffsetsTheLineByItsWidthAndTheMargin) {
    // "aaaaaM": max.x = 5 x 6 + 9 = 39, line width 39 + 2 = 41.
    struct Case {
        vdl::gui::ETextAlignment align;
        vdl::gui::ETextEffect effect;
        int x, y;
        const char* what;
    } cases[] = {
        {vdl::gui::eTextAlignCenter, vdl::gui::eTextEffectNone, 29, 8, "centre: (100 - 41 - 1) / 2"},
        {vdl::gui::eTextAlignRight, vdl::gui::eTextEffectStroke, 55, 12, "right with margin 4: 100 - 4 - 41"},
        {vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectStroke, 4, 12, "left: the margin"},
        {vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectShadow, 2, 10, "shadow margin 2"},
    };
    for (const Case& c : cases) {
        Laid l("aaaaaM", 100, c.effect, c.align);
        ASSERT_EQ(l.text.GetChunks().size(), 1u);
        EXPECT_EQ(l.text.GetChunks()[0].mPos, GVec2<int>(c.x, c.y)) << c.what;
        // The width includes the alignment offset on the left and the margin on the right:
        // right-aligned with stroke it is 55 + 39 + 4 = 98.
        EXPECT_EQ(l.text.GetWidth(), c.x + 39 + l.text.GetMargin()) << c.what;
    }
    // One letter of 5 plus 2 makes a line width of 7, so right alignment in a box of 3 gives 3 - 7
    // = -4.
    Laid wide("ab", 3, vdl::gui::eTextEffectNone, vdl::gui::eTextAlignRight);
    EXPECT_EQ(wide.text.GetChunks()[0].mPos.x, 0) << "a negative offset becomes 0";
}

TEST(TextLayout, CommandsSelectColoursAndAreConsumed) {
    const TColor base(0.2f, 0.4f, 0.6f, 1.0f);
    // A command is the two bytes C2 AC and a letter. The literals are split after AC because C and
    // F are hex digits and would otherwise be read as part of the escape. The last command is cut
    // off after its C and must add no chunk.
    Laid l("\xC2\xAC" "C1word\xC2\xAC" "C0 second\xC2\xAC" "Fxab\xC2\xAC" "C", 1000, vdl::gui::eTextEffectNone,
           vdl::gui::eTextAlignLeft, base);
    ASSERT_EQ(l.text.GetChunks().size(), 3u);
    EXPECT_EQ(l.Chunk(0), "word");
    EXPECT_EQ(l.text.GetChunks()[0].mColor, TColor(0.75f, 0, 0, 1)) << "colour 1";
    EXPECT_EQ(l.Chunk(1), "second");
    EXPECT_EQ(l.text.GetChunks()[1].mColor, base) << "colour 0 is the base colour";
    EXPECT_EQ(l.text.GetChunks()[1].mSeparator, 1);
    EXPECT_EQ(l.Chunk(2), "ab") << "F and a letter change nothing and consume the letter";
    EXPECT_EQ(l.text.GetChunks()[2].mSeparator, 0) << "the command ended the chunk before it";
    // The colour table is static and so shared by all CText objects; after this Init its entry 0
    // holds this layout's base colour.
    EXPECT_EQ(CText::lColors[0], base);

    std::vector<uint32_t> px(64 * 16, 0);
    l.text.Render(px.data(), 64, GVec2<int>(64, 16));
    // The baseline is at 8 and the letters are 7 high, so row 1 is the top row of the w. Red sits
    // in the lowest byte and alpha in the highest: 0.75 x 255 = 191 = 0xBF.
    EXPECT_EQ(px[size_t(1) * 64 + 0], 0xFF0000BFu) << "word drawn in (0.75, 0, 0): red 0xBF";
}

TEST(TextLayout, RenderEqualsTheFontsOwnRunAndStaysInsideTheSize) {
    Laid l("ab\xFF", 1000);
    Laid q("ab?", 1000);
    std::vector<uint32_t> a(32 * 12, 0), b(32 * 12, 0);
    l.text.Render(a.data(), 32, GVec2<int>(32, 12));
    q.text.Render(b.data(), 32, GVec2<int>(32, 12));
    EXPECT_EQ(a, b) << "0xFF shows as ?";
    std::vector<uint32_t> narrow(32 * 12, 0);
    // The letter b covers columns 6 to 10, so a width of 8 cuts through it while the stride stays
    // 32.
    l.text.Render(narrow.data(), 32, GVec2<int>(8, 12));
    for (int y = 0; y < 12; ++y) {
        for (int x = 8; x < 32; ++x) EXPECT_EQ(narrow[size_t(y) * 32 + x], 0u) << "outside the size at " << x;
    }
    // 16 pixels for the 4 x 4 target and 4 more that must keep their pattern. The letter a is 5
    // wide, so even the first glyph would pass a row of 4.
    std::vector<uint32_t> guard(4 * 4 + 4, 0x5A5A5A5Au);
    l.text.Render(guard.data(), 4, GVec2<int>(100, 4));
    for (int i = 16; i < 20; ++i) EXPECT_EQ(guard[size_t(i)], 0x5A5A5A5Au) << "a size wider than the stride is clamped";
}

// Asks for the box of single characters by a pointer into GetText(). "ab" starts at 6 and ends at
// 17, two spaces put c at 23, and its advance of 6 puts d at 29. Spaces between words get boxes of
// zero width.
TEST(TextLayout, CharacterPositions) {
    Laid l("  ab  cd", 1000);
    const char* t = l.text.GetText();
    struct Case {
        int index;
        GVec2<int> tl, br;
        const char* what;
    } cases[] = {
        {2, {6, 0}, {11, 7}, "a: its glyph box, from the line's top to the next line entry - 1"},
        {7, {29, 0}, {34, 7}, "d: pen after c"},
        {4, {17, 0}, {17, 7}, "the first space after ab"},
        {5, {20, 0}, {20, 7}, "the second space after ab"},
        {1, {3, 0}, {3, 10}, "a leading space: current font's line height"},
        {8, {0, 0}, {0, 0}, "the terminating zero"},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows whether the call wrote its results, above all for the terminating
        // zero, whose expected box is all zeros.
        GVec2<int> tl(-1, -1), br(-1, -1);
        l.text.GetCharacterPosition(t + c.index, &tl, &br);
        EXPECT_EQ(tl, c.tl) << c.what << ": " << tl.x << ", " << tl.y;
        EXPECT_EQ(br, c.br) << c.what << ": " << br.x << ", " << br.y;
    }
}

TEST(TextLayout, AnyBytesLayOutAndEnd) {
    // Commands cut short, an incomplete UTF-8 sequence, an embedded zero, a long run of line feeds
    // and bytes that start no valid character. The explicit lengths matter for "a\0b", which would
    // otherwise end at its zero.
    const std::string samples[] = {std::string("\xC2\xAC", 2), std::string("\xC2\xAC" "F", 3), std::string("\xE2\x82", 2),
                                   std::string("a\0b", 3), std::string(300, '\n'), std::string("\xF8\xF9\xC0")};
    for (const std::string& s : samples) {
        BuiltFont f(FixedFont());
        CText text;
        // The range ends at the last byte with no zero included, and the box is 0 x 0, so layout
        // has to end by the range alone.
        text.Init(s.data(), s.data() + s.size(), nullptr, f.font, TColor(1, 1, 1, 1), vdl::gui::eTextEffectNone,
                  vdl::gui::eTextAlignLeft, GVec2<int>(0, 0));
        std::vector<uint32_t> px(16 * 16, 0);
        text.Render(px.data(), 16, GVec2<int>(16, 16));
        EXPECT_EQ(text.GetLines()[text.GetLines().size() - 1].mY, text.GetHeight());
    }
    CText empty;
    // Null text and a null font are accepted and give an empty layout of height 0.
    empty.Init(nullptr, nullptr, nullptr, vdl::dtl::CRefPtr<vdl::gui::CFont>(), TColor(), vdl::gui::eTextEffectNone,
               vdl::gui::eTextAlignLeft, GVec2<int>(10, 10));
    EXPECT_TRUE(empty.GetChunks().empty());
    EXPECT_EQ(empty.GetHeight(), 0);
}
