/*
 * Exercises the font manager through real files: each test writes small fonts and meta-fonts into
 * a folder of its own, loads them by id or by code page, and checks which font object comes back.
 * Three stores are at play: the fonts registered by id, the page table read from a meta-font, and
 * the cache of page fonts filled by GetCharFont. The generated fonts hold one glyph each and
 * differ in code or line height, so a test can tell which one it got. The last test runs the same
 * lookups through a text layout.
 */
#include "gui/CFontManager.h"
#include "gui/CText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "FontFixture.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "vdltest/NotifyCapture.h"

using guitest::FontSpec;
using guitest::Solid;
using guitest::TStr;
using vdl::dtl::CRefPtr;
using vdl::gui::CFont;
using vdl::gui::CFontManager;

namespace {

// A resource manager with the binary factory over a lower-case temporary
// folder, and a font manager on it.
class FontWorld : public ::testing::Test {
protected:
    // The process id and the counter together give each fixture object a fresh path, so neither
    // parallel runs nor earlier tests can supply a stale file. The resource manager is initialised
    // and has its factory before the font manager is pointed at it.
    FontWorld() {
        static int counter = 0;
        folder = "/tmp/vdlgui-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "/";
        std::filesystem::create_directories(folder);
        resources.Init();
        resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                             new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        fonts.SetResManager(&resources);
    }
    // Fonts go first because they hold locks on resources that the resource manager owns. The
    // error_code overload of remove_all reports failure without throwing, which matters in a
    // destructor.
    ~FontWorld() override {
        fonts.Done();
        resources.Done();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    vdl::resFileId Id(const std::string& name) const { return vdl::resFileId((folder + name).c_str()); }
    // ASSERT_TRUE returns only from the function it stands in, so after a failed write Font and
    // Meta still return an id and the test goes on. The first reported failure is then the one to
    // read.
    void Save(const std::string& name, const vdl::res::EditRes& edit) {
        vdl::res::CUnmanagedRes res;
        ASSERT_TRUE(edit.Binarize(res)) << name;
        ASSERT_TRUE(vdl::res::SaveRes(Id(name), res, vdl::res::eCompressionNone, true)) << name;
    }
    // A font whose only glyph is `code`, with line height `height`.
    vdl::resFileId Font(const std::string& name, uint16_t code, int height = 16) {
        // The one glyph is 1 x 1 pixel at offset (0, 1) with advance 2. Tests recognise a font by
        // this glyph's code or by the line height, so fonts compared in one test must differ in
        // one of them.
        FontSpec s;
        s.glyphs = {Solid(code, 1, 1, 0, 1, 2)};
        s.height = height;
        vdl::res::EditRes edit(vdl::res::Dict{});
        s.Write(edit);
        Save(name, edit);
        return Id(name);
    }
    // A meta-font of (code page, file name) entries.
    vdl::resFileId Meta(const std::string& name, const std::vector<std::pair<uint32_t, std::string>>& pages) {
        // Entries are written in the order given, which lets a test hand over unsorted pages. A
        // named file need not exist, since only its id is stored here.
        vdl::res::EditRes edit(vdl::res::Dict{});
        vdl::res::EditResRef list = edit.Create(vdl::res::eArray);
        for (const auto& p : pages) {
            vdl::res::EditResRef entry = edit.Create(vdl::res::eDict);
            entry.AddPair(TStr("codepage"), p.first);
            entry.AddPair(TStr("file"), Id(p.second));
            list.Add(entry);
        }
        edit.GetRoot().AddPair(TStr("metafont"), list);
        Save(name, edit);
        return Id(name);
    }
    // Gives the pages in the cache's own order. That order does not show recency: in the trimming
    // test the page used last still comes first.
    std::vector<uint32_t> CachedPages() const {
        std::vector<uint32_t> pages;
        for (const auto& e : fonts.GetPageCache()) pages.push_back(e.mPage);
        return pages;
    }

    // Members are destroyed in reverse order, so the font manager goes before the resource manager
    // it points to. Keep this order when adding members.
    std::string folder;
    vdl::res::CResManager resources;
    CFontManager fonts;
};

}  // namespace

TEST_F(FontWorld, ReplacingAFontKeepsTheOldOneAliveForItsHolders) {
    ASSERT_TRUE(fonts.AddFont(3, Font("one.font", 'a', 10)));
    // This counted reference is what keeps the first font alive once the id is given to the second
    // one.
    CRefPtr<CFont> held = fonts.GetFont(3);
    ASSERT_TRUE(fonts.AddFont(3, Font("two.font", 'b', 20)));
    EXPECT_EQ(fonts.GetFont(3)->mLineHeight, 20) << "the id now gives the second font";
    EXPECT_EQ(fonts.GetFontCount(), 1u) << "replaced, not appended";
    fonts.ClearCache();
    EXPECT_TRUE(held->HasChar('a')) << "the replaced font still reads its locked resource";
    EXPECT_EQ(held->mLineHeight, 10);
}

TEST_F(FontWorld, FailedLoadsAndUnknownIdsLeaveTheRegistrationAlone) {
    ASSERT_TRUE(fonts.AddFont(1, Font("one.font", 'a')));
    // A raw address is enough here, as it is only compared. It shows that the id keeps the very
    // same object and not an equal font loaded again.
    CFont* before = fonts.GetFont(1).Get();
    EXPECT_FALSE(fonts.AddFont(1, Id("missing.font"))) << "a missing file";
    // This file is a well-formed resource whose "glyphs" entry is a number instead of a
    // dictionary, so the refusal comes from the font's own checks and not from a missing file.
    vdl::res::EditRes notAFont(vdl::res::Dict{});
    notAFont.GetRoot().AddPair(TStr("glyphs"), 1);
    Save("bad.font", notAFont);
    EXPECT_FALSE(fonts.AddFont(1, Id("bad.font"))) << "a file that is no font";
    EXPECT_EQ(fonts.GetFont(1).Get(), before) << "the id keeps its earlier font";
    EXPECT_FALSE(fonts.GetFont(2)) << "never added";
    EXPECT_EQ(fonts.FindFontPair(2), nullptr);
    ASSERT_NE(fonts.FindFontPair(1), nullptr);
    EXPECT_EQ(fonts.FindFontPair(1)->mFont.Get(), before);
}

TEST_F(FontWorld, AnEleventhIdIsRefusedWithAReport) {
    const vdl::resFileId file = Font("one.font", 'a');
    // The ids run 0, 7, 14 up to 63. Being sparse, they show that the limit counts pairs and does
    // not bound the id values.
    for (uint32_t id = 0; id < 10; ++id) ASSERT_TRUE(fonts.AddFont(id * 7, file)) << "id " << id * 7;
    // The capture starts after the ten successful calls, so its count covers the refusal alone.
    vdltest::NotifyCapture notes;
    EXPECT_FALSE(fonts.AddFont(99, file)) << "the fixed storage holds 10 pairs";
    EXPECT_EQ(notes.Count(), 1u) << "the refusal is reported";
    EXPECT_EQ(fonts.GetFontCount(), 10u);
    EXPECT_TRUE(fonts.AddFont(63, file)) << "a registered id can still be replaced";
}

TEST_F(FontWorld, PagesAreSortedAndLoadedOnceOnFirstUse) {
    Font("p0.font", 'a');
    Font("p4.font", 0x416);
    Font("p30.font", 0x30A2);
    // The pages are passed as 4, 0, 0x30 so that the ascending order checked below must come from
    // the manager.
    fonts.LoadMetaFont(Meta("m.meta", {{0x04, "p4.font"}, {0x00, "p0.font"}, {0x30, "p30.font"}}));
    std::vector<uint32_t> order;
    for (const auto& p : fonts.GetPageTable()) order.push_back(p.mCodePage);
    EXPECT_EQ(order, (std::vector<uint32_t>{0x00, 0x04, 0x30}));
    CRefPtr<CFont> cyrillic = fonts.GetCharFont(0x0416);
    ASSERT_TRUE(cyrillic);
    EXPECT_TRUE(cyrillic->HasChar(0x416));
    EXPECT_EQ(fonts.GetCharFont(0x04FF).Get(), cyrillic.Get()) << "the same page gives the same font object";
    // Two lookups in page 4 leave one cache entry, and pages 0 and 0x30 are in the table but not
    // loaded, as nobody has asked for them yet.
    EXPECT_EQ(CachedPages(), (std::vector<uint32_t>{0x04}));
    // 0x10041 shifted right by 8 is 0x100, whose low byte is 0. The font found has a glyph for 'a'
    // only, so the choice goes by page and not by whether the glyph exists.
    EXPECT_TRUE(fonts.GetCharFont(0x10041)) << "bits 8 to 15 of a code point above the BMP name page 0";
}

TEST_F(FontWorld, QuoteAndMiddleDotFallBackToTheirLatinPages) {
    Font("p0.font", 'a');
    Font("p20.font", 0x2026);
    struct Case {
        std::vector<std::pair<uint32_t, std::string>> pages;
        uint32_t code;
        const char* expectedFile;  // null: no font
        const char* what;
    } cases[] = {
        {{{0x00, "p0.font"}}, 0x2019, "p0.font", "U+2019 without page 0x20 takes page 0"},
        {{{0x00, "p0.font"}, {0x20, "p20.font"}}, 0x2019, "p20.font", "with page 0x20, whether or not it has U+2019"},
        {{{0x00, "p0.font"}}, 0x30FB, "p0.font", "U+30FB takes page 0"},
        {{{0x00, "p0.font"}}, 0x2026, nullptr, "other code points do not fall back"},
        {{}, 0x2019, nullptr, "no meta-font"},
        {{}, 0x30FB, nullptr, "no meta-font"},
    };
    int n = 0;
    // The cases share one fixture, so each LoadMetaFont must fully replace the pages of the case
    // before it.
    for (const Case& c : cases) {
        // A new name each time: the resource manager keeps a loaded file.
        fonts.LoadMetaFont(Meta("m" + std::to_string(n++) + ".meta", c.pages));
        CRefPtr<CFont> font = fonts.GetCharFont(c.code);
        if (c.expectedFile == nullptr) {
            EXPECT_FALSE(font) << c.what;
        } else {
            ASSERT_TRUE(font) << c.what;
            // Only p0.font has a glyph for 'a', which makes this test tell the two candidate files
            // apart.
            EXPECT_EQ(font->HasChar('a'), std::string(c.expectedFile) == "p0.font") << c.what;
        }
    }
}

TEST_F(FontWorld, CacheIsTrimmedToFourteenLeastRecentlyUsedFirst) {
    std::vector<std::pair<uint32_t, std::string>> pages;
    for (uint32_t p = 0; p < 16; ++p) {
        const std::string name = "p" + std::to_string(p) + ".font";
        // Page 3, for example, gets the code 0x0341: the page in the high byte and 0x41 in the low
        // one.
        Font(name, uint16_t(p << 8 | 0x41));
        pages.emplace_back(p, name);
    }
    fonts.LoadMetaFont(Meta("m.meta", pages));
    // Sixteen pages are two more than the cache keeps after trimming. Loading them in ascending
    // order makes page 0 the oldest until the next line uses it again.
    for (uint32_t p = 0; p < 16; ++p) ASSERT_TRUE(fonts.GetCharFont(p << 8 | 0x41));
    fonts.GetCharFont(0x0041);  // page 0 used again: now the most recent
    fonts.ClearCache();
    // Page 0 and pages 3 to 15 make 1 + 13 = 14 entries. Page 0 is the most recent but keeps its
    // place at the front.
    std::vector<uint32_t> expected{0};
    for (uint32_t p = 3; p < 16; ++p) expected.push_back(p);
    EXPECT_EQ(CachedPages(), expected) << "pages 1 and 2, the least recently used, go";
}

TEST_F(FontWorld, NewMetaFontEmptiesTheCacheAndBrokenPagesStayCachedEmpty) {
    Font("p0.font", 'a');
    // No file is ever saved for page 1, so its entry is in the table but its font cannot load.
    const vdl::resFileId meta = Meta("m.meta", {{0x00, "p0.font"}, {0x01, "missing.font"}});
    fonts.LoadMetaFont(meta);
    CFont* first = fonts.GetCharFont('a').Get();
    CRefPtr<CFont> broken = fonts.GetCharFont(0x0141);
    ASSERT_TRUE(broken) << "a page whose file fails still gives a font";
    EXPECT_FALSE(broken->HasChar(0x0141)) << "an empty one";
    EXPECT_EQ(CachedPages(), (std::vector<uint32_t>{0x00, 0x01}));
    // Loading the same meta-font again still empties the cache, so the next lookup has to fetch
    // its page anew.
    fonts.LoadMetaFont(meta);
    EXPECT_TRUE(CachedPages().empty());
    CRefPtr<CFont> again = fonts.GetCharFont('a');
    EXPECT_TRUE(again && again->HasChar('a'));
    (void)first;
    fonts.LoadMetaFont(Id("missing.meta"));
    EXPECT_TRUE(fonts.GetPageTable().empty()) << "a missing meta-font leaves no pages";
    EXPECT_FALSE(fonts.GetCharFont('a'));
}

TEST_F(FontWorld, TextTakesMissingCharactersFromPagesAndFontsByCommand) {
    Font("p4.font", 0x416, 12);
    ASSERT_TRUE(fonts.AddFont(0, Font("latin.font", 'a', 10)));
    ASSERT_TRUE(fonts.AddFont(2, Font("other.font", 'b', 20)));
    fonts.LoadMetaFont(Meta("m.meta", {{0x04, "p4.font"}}));
    // The literal is split after \x96 and \xAC because a hex escape takes every hex digit that
    // follows, and 'a' and 'F' are hex digits. The bytes C2 AC are U+00AC, which opens a command
    // here: F2 asks for font 2, and F7 for an id never added.
    const std::string source = "aa\xD0\x96" "a\xC2\xAC" "F2b\xC2\xAC" "F7b";
    vdltest::NotifyCapture notes;
    vdl::gui::CText text;
    // The end pointer lies one past the terminating zero, so the zero belongs to the range handed
    // over.
    text.Init(source.c_str(), source.c_str() + source.size() + 1, &fonts, fonts.GetFont(0),
              vdl::gal::TColor(1, 1, 1, 1), vdl::gui::eTextEffectNone, vdl::gui::eTextAlignLeft,
              vdl::GVec2<int>(1000, 0));
    const auto& chunks = text.GetChunks();
    // This must be an ASSERT: the loop below indexes the five expected rows by chunk number, and a
    // sixth chunk would read past them.
    ASSERT_EQ(chunks.size(), 5u);
    struct Expected {
        const char* text;
        int lineHeight;
        const char* what;
    } expected[] = {
        {"aa", 10, "the current font"},
        {"\xD0\x96", 12, "U+0416 from page 0x04"},
        {"a", 10, "back to the current font, separator 0"},
        {"b", 20, "font 2 selected by the command"},
        {"b", 20, "font 7 is not registered: the text keeps font 2"},
    };
    for (uint32_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(std::string(chunks[i].mStart, chunks[i].mEnd), expected[i].text) << expected[i].what;
        EXPECT_EQ(chunks[i].mSeparator, 0) << expected[i].what;
        ASSERT_TRUE(chunks[i].mFont) << expected[i].what;
        EXPECT_EQ(chunks[i].mFont->mLineHeight, expected[i].lineHeight) << expected[i].what;
    }
    EXPECT_GT(chunks[4].mExtentMax.x - chunks[4].mExtentMin.x, 0) << "the text after the command stays visible";
    EXPECT_EQ(notes.Count(), 1u) << "the missing font is reported";
    // The same text asks for font 7 a second time while the capture is still active, so a repeated
    // report would raise the count to 2.
    text.Init(source.c_str(), source.c_str() + source.size() + 1, &fonts, fonts.GetFont(0),
              vdl::gal::TColor(1, 1, 1, 1), vdl::gui::eTextEffectNone, vdl::gui::eTextAlignLeft,
              vdl::GVec2<int>(1000, 0));
    EXPECT_EQ(notes.Count(), 1u) << "once per font manager, however often texts ask";
}
