// The multiplayer character library: teams in file order, the default
// first-person arms, the edition's icon, "team" values that are no team,
// reloading, the GUI list, and the packaged characters.
#include "GR4/scene/CCharacterLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "GR4/app/CSingleton.h"
#include "GuiResFixture.h"
#include "PackageResources.h"
#include "ResourcePatch.h"
#include "VdlExt/game/GameGlobals.h"

namespace {

using vdl::GR4::CCharacterLibrary;
using vdl::GR4::CSingleton;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

const char* const kFive = R"({
    .characters {
        .a { .team 0 .icon @"gui/a.tex" .mesh @"characters/a.obj" .mesh_low @"characters/a_low.obj" .mesh_fp @"characters/a_fp.obj" }
        .b { .team 1 .ipad @"gui/b_ipad.tex" }
        .c { .team 0 }
        .d { .team -1 }
        .e { .team 1.75 }
    }
})";

// File names compare ignoring case, as the engine's names do.
bool Same(const vdl::resFileId& id, const char* name) { return name[0] == 0 ? id.IsEmpty() : id == vdl::resFileId(name); }

class CharacterLibrary : public ::testing::Test {
protected:
    // The game's singletons all go at once; each test destroys them.
    void TearDown() override {
        vdl::gIpadVersion = false;
        vdl::GR4::CSingletonRepository::GetInstance().DestroyAll();
    }
};

TEST_F(CharacterLibrary, TeamsKeepFileOrderAndPositionsBeyondAreNone) {
    guitest::TextRes text(kFive);
    CCharacterLibrary& library = CSingleton<CCharacterLibrary>::Get();
    library.Load(text.Root());
    ASSERT_EQ(library.GetCharacters().size(), 5u);
    EXPECT_EQ(library.GetTeam(0), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(library.GetTeam(1), (std::vector<uint32_t>{1, 4})) << "1.75 truncates to team 1";
    const struct {
        uint32_t team, position;
        int32_t index;
    } cases[] = {{0, 1, 2}, {0, 2, -1}, {2, 0, -1}, {1, 1, 4}, {0xFFFFFFFFu, 0, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(library.GetCharacterIdxByPosInTeam(c.team, c.position), c.index) << c.team << " " << c.position;
    }
    const CCharacterLibrary::TCharacter& a = library.GetCharacters()[0];
    EXPECT_TRUE(Same(a.mMesh, "characters/a.obj"));
    EXPECT_TRUE(Same(a.mMeshLow, "characters/a_low.obj"));
    EXPECT_TRUE(Same(a.mMeshFirstPerson, "characters/a_fp.obj"));
    EXPECT_TRUE(Same(library.GetCharacters()[2].mMeshFirstPerson, "characters/GR4_FP_arms.obj"));

    // Loading again gives the same lists, not twice as many.
    library.Load(text.Root());
    EXPECT_EQ(library.GetCharacters().size(), 5u);
    EXPECT_EQ(library.GetTeam(0), (std::vector<uint32_t>{0, 2}));
    // A root without "characters" leaves them.
    guitest::TextRes empty("{ .other 1 }");
    library.Load(empty.Root());
    EXPECT_EQ(library.GetCharacters().size(), 5u);
}

TEST_F(CharacterLibrary, TheIpadEditionReadsOnlyItsOwnIcon) {
    guitest::TextRes text(kFive);
    CCharacterLibrary& library = CSingleton<CCharacterLibrary>::Get();
    for (const bool ipad : {false, true}) {
        vdl::gIpadVersion = ipad;
        library.Load(text.Root());
        EXPECT_TRUE(Same(library.GetCharacters()[0].mIcon, ipad ? "" : "gui/a.tex"));
        EXPECT_TRUE(Same(library.GetCharacters()[1].mIcon, ipad ? "gui/b_ipad.tex" : ""));
    }
}

TEST_F(CharacterLibrary, TeamValuesOutsideTheRangeSaturateAndNonFiniteIsNoTeam) {
    const struct {
        float value;
        int32_t team;
    } cases[] = {{0.0f, 0},
                 {1.9f, 1},
                 {-0.5f, 0},
                 {3e9f, INT32_MAX},
                 {-3e9f, INT32_MIN},
                 {std::numeric_limits<float>::infinity(), -1},
                 {-std::numeric_limits<float>::infinity(), -1},
                 {std::numeric_limits<float>::quiet_NaN(), -1}};
    for (const auto& c : cases) EXPECT_EQ(vdl::GR4::TeamFromReal(c.value), c.team) << c.value;

    // Through the loader: a marker real replaced by NaN and by a huge value.
    guitest::TextRes text("{ .characters { .x { .team 7.5 } .y { .team 8.5 } .z { .team 1 } } }");
    gr4test::ReplaceReal(text, 7.5f, std::numeric_limits<float>::quiet_NaN());
    gr4test::ReplaceReal(text, 8.5f, 4.3e9f);
    CCharacterLibrary& library = CSingleton<CCharacterLibrary>::Get();
    library.Load(text.Root());
    EXPECT_TRUE(library.GetTeam(0).empty());
    EXPECT_EQ(library.GetTeam(1), (std::vector<uint32_t>{2}));
}

TEST_F(CharacterLibrary, TheGuiListShowsTheCharactersAndGoesWithTheLibrary) {
    guitest::TextRes text(kFive);
    CCharacterLibrary& library = CSingleton<CCharacterLibrary>::Get();
    vdl::gui::IListProvider* list = vdl::gui::IListProvider::GetProvider(TStr("multiplayer_characters"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 0u) << "empty until loaded";
    library.Load(text.Root());
    EXPECT_EQ(list->GetCount(), 5u);
    EXPECT_STREQ(list->GetText(2), "c");
    EXPECT_STREQ(list->GetText(9), "");
    EXPECT_TRUE(Same(list->GetIcon(0), "gui/a.tex"));
    EXPECT_EQ(list->GetTimeStamp(), 1);
    vdl::GR4::CSingletonRepository::GetInstance().DestroyAll();
    EXPECT_EQ(vdl::gui::IListProvider::GetProvider(TStr("multiplayer_characters")), nullptr);
}

TEST_F(CharacterLibrary, ThePackagedSoldiersAreFourOverTwoTeams) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    CCharacterLibrary& library = CSingleton<CCharacterLibrary>::Get();
    {
        vdl::res::CResLock root = package.Root("data/multiplayer_characters.bin");
        ASSERT_TRUE(root.IsOk());
        library.Load(root);
    }
    ASSERT_EQ(library.GetCharacters().size(), 4u);
    EXPECT_EQ(library.GetTeam(0).size(), 2u);
    EXPECT_EQ(library.GetTeam(1).size(), 2u);
    int defaultArms = 0;
    for (const CCharacterLibrary::TCharacter& character : library.GetCharacters()) {
        EXPECT_FALSE(character.mMesh.IsEmpty()) << character.mName.GetText();
        defaultArms += Same(character.mMeshFirstPerson, "characters/GR4_FP_arms.obj") ? 1 : 0;
    }
    EXPECT_EQ(defaultArms, 1);
}

}  // namespace
