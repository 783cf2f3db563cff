/*
 * Checks that a skin swaps a resource id for its alias target and gives back ids without an alias
 * unchanged, and that a text provider packs its stroke colour and hands it to a generator it
 * makes. The skin half compares full names as text, so a key that differs by one trailing dot
 * counts as another id. The provider half sets the colour before it creates the generator, which
 * then reports the same packed value.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui/CSkin.h"
#include "gui/CTextProvider.h"

using vdl::resFileId;
using vdl::gui::CSkin;

TEST(Skin, RedirectsAliasedIdsAndPassesOthersThrough) {
    CSkin empty;
    EXPECT_TRUE(empty.GetSource(resFileId("gui/tex/a.tex")).SameFile(resFileId("gui/tex/a.tex"))) << "empty skin";
    CSkin skin;
    skin.AddAlias(resFileId("gui/tex/a.tex"), resFileId("gui/tex/b.tex"));
    skin.AddAlias(resFileId("gui/tex/a.tex"), resFileId("gui/tex/z.tex"));
    skin.AddAlias(resFileId("gui/tex/noext"), resFileId("gui/tex/d.tex"));
    struct Case {
        const char* id;
        const char* source;
        const char* what;
    } cases[] = {
        {"gui/tex/a.tex", "gui/tex/b.tex", "aliased; of two aliases for a.tex the first wins"},
        {"gui/tex/c.tex", "gui/tex/c.tex", "not aliased"},
        {"gui/tex/noext", "gui/tex/d.tex", "an id without extension"},
        {"gui/tex/noext.", "gui/tex/noext.", "no trailing dot in the key of an id without extension"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(skin.GetSource(resFileId(c.id)).GetFullNameNoCopy(), c.source) << c.what;
    }
    EXPECT_STREQ(CSkin::FullName(resFileId("gui/tex/noext")).GetText(), "gui/tex/noext");
    const CSkin::TAlias* alias = skin.FindAlias(CSkin::TStr("gui/tex/a.tex"));
    ASSERT_NE(alias, nullptr);
    EXPECT_STREQ(alias->mTarget.GetFullNameNoCopy(), "gui/tex/b.tex");
    CSkin copy(skin);
    skin = CSkin();
    // Three and not two, since the losing alias for a.tex is stored as well. skin was emptied just
    // before, so the copy holds its own aliases.
    EXPECT_EQ(copy.GetAliasCount(), 3u) << "a copy keeps every alias";
    EXPECT_STREQ(copy.GetSource(resFileId("gui/tex/a.tex")).GetFullNameNoCopy(), "gui/tex/b.tex");
}

TEST(TextProvider, PacksTheStrokeColourAndStampsGenerators) {
    vdl::gui::CTextProvider provider;
    provider.SetStrokeColor(vdl::gal::TColor(1.0f, 0.5f, 0.0f, 1.0f));
    // 0.5 times 255 is 127.5, cut to 127 or 0x7F in the second byte; red fills the lowest with
    // 0xFF. The alpha of 1 leaves no bit set.
    EXPECT_EQ(provider.GetStrokeColor(), 0x7FFFu) << "red 255, green 127, blue 0";
    vdl::GVec2<int> size(-1, -1);
    vdl::gui::CTextGen gen = provider.CreateTextGen("hello", vdl::GVec2<int>(100, 20), vdl::gui::eTextAlignLeft,
                                                    vdl::gui::eTextEffectNone, nullptr);
    EXPECT_STREQ(gen.GetText(), "hello") << "prepared without a size pointer";
    EXPECT_EQ(gen.GetEffectColor(), 0x7FFFu);
    provider.SetFont(3);
    EXPECT_EQ(provider.GetFontId(), 0u) << "an id without a font keeps the previous selection";
}
