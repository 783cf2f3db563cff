// The level library over resource text and a real settings store: the shape
// of the lists, sub-level names, the level index kept in the settings, the
// list providers' texts, icons and locks in each edition, and the packaged
// level list.
#include "progress/CLevelLibrary.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ids/GIDs.h"
#include "GuiResFixture.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/CSettings.h"
#include "gui/guiGID.h"
#include "PackageResources.h"

namespace {

using guitest::TextRes;
using vdl::GR4::CLevelLibrary;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

// An entry of a list is either one file, which makes a level of one part, or an array of files,
// which makes a level of as many parts. The three single-player levels have 1, 2 and 0 parts. The
// last file has an upper-case name, another extension and a deeper folder to try out the sub-level
// names.
const char* const kLists =
    "{ .levels_single [ @\"levels/a.bin\" [ @\"levels/b.bin\" @\"levels/sub/C.lvl\" ] [ ] ] "
    ".levels_multi [ @\"maps/m1.bin\" ] }";

// The lookup goes through the list providers registered by name, not through a library object, so
// it finds the lists of a library that is alive and gives null when none is registered.
vdl::gui::IListProvider* Provider(const char* name) { return vdl::gui::IListProvider::GetProvider(TStr(name)); }

// Restores the edition flags whatever a test set.
class Editions {
public:
    // The flags are globals that the whole test program shares. Keeping the old values here and
    // writing them back in the destructor also covers a test that returns early from a failed
    // ASSERT.
    Editions(bool lite, bool ipad) : mLite(vdl::gLiteVersion), mIpad(vdl::gIpadVersion) {
        vdl::gLiteVersion = lite;
        vdl::gIpadVersion = ipad;
    }
    ~Editions() {
        vdl::gLiteVersion = mLite;
        vdl::gIpadVersion = mIpad;
    }

private:
    bool mLite;
    bool mIpad;
};

}  // namespace

TEST(LevelLibrary, ListsOfPartsAndSubLevelNames) {
    TextRes file(kLists);
    CLevelLibrary library;
    library.Load(file.Root());
    ASSERT_EQ(library.GetSingleLevels().size(), 3u);
    EXPECT_EQ(library.GetSingleLevels()[0].size(), 1u);
    EXPECT_EQ(library.GetSingleLevels()[1].size(), 2u);
    EXPECT_EQ(library.GetSingleLevels()[2].size(), 0u) << "an empty array is a level with no part";
    EXPECT_EQ(library.GetMultiplayerLevels().size(), 1u);
    // Sub-levels are numbered straight through the parts of the single-player levels, 1 + 2 + 0 =
    // 3, so index 1 is the first part of the second level. The multiplayer map is not counted.
    EXPECT_EQ(library.GetNumSubLevels(), 3u);
    // A sub-level's name is its file name without folder and extension: levels/a.bin gives a.
    EXPECT_EQ(library.GetSubLevelName(0), TStr("a"));
    EXPECT_EQ(library.GetSubLevelName(1), TStr("b"));
    EXPECT_EQ(library.GetSubLevelName(2), TStr("c")) << "names compare with case ignored";
    // An index past the last part gives an empty name, so a caller can ask without checking the
    // count first.
    EXPECT_TRUE(library.GetSubLevelName(3).IsEmpty());
    EXPECT_STREQ(library.GetSubLevelFile(2).GetFullNameNoCopy(), "levels/sub/C.lvl");

    library.Load(file.Root());
    EXPECT_EQ(library.GetSingleLevels().size(), 6u) << "Load appends";
    // The second load's parts follow the first three, so its third part has index 3 + 2 = 5.
    EXPECT_EQ(library.GetSubLevelName(5), TStr("c"));
}

TEST(LevelLibrary, MissingOrMistypedListsLeaveTheListsAsTheyWere) {
    // The three texts stand for keys that are absent, keys that hold a number or a string where a
    // list belongs, and a root that is an array and has no keys at all.
    for (const char* text : {"{ }", "{ .levels_single 5 .levels_multi \"x\" }", "[ 1 2 ]"}) {
        TextRes file(text);
        CLevelLibrary library;
        library.Load(file.Root());
        EXPECT_TRUE(library.GetSingleLevels().empty()) << text;
        EXPECT_TRUE(library.GetMultiplayerLevels().empty()) << text;
        EXPECT_EQ(library.GetNumSubLevels(), 0u);
        EXPECT_TRUE(library.GetSubLevelName(0).IsEmpty());
    }
}

TEST(LevelLibrary, CheckSettingsKeepsTheLevelIndex) {
    TextRes file("{ .levels_single [ @\"l1.bin\" @\"l2.bin\" @\"l3.bin\" @\"l4.bin\" @\"l5.bin\" ] }");
    CLevelLibrary library;
    library.Load(file.Root());
    vdl::gui::CSettings settings(vdl::gui::gid_option);
    // With five levels the whole part wraps by 5: 7 gives 2 and 4.99 gives 4. Negative values
    // count back from the end, -0.5 to 4 and -1 to 3, which is the rule the campaign's own level
    // index follows.
    const std::pair<float, float> cases[] = {{7.0f, 2.0f}, {-1.0f, 3.0f}, {-0.5f, 4.0f}, {4.99f, 4.0f}};
    for (const auto& c : cases) {
        settings.SetTReal(TStr("current_level"), c.first);
        library.CheckSettings(&settings);
        EXPECT_EQ(settings.GetTReal(TStr("current_level_index")), c.second) << c.first;
        // Writing the index moves the store's stamp as well, so the library has to keep the stamp
        // as it stands after its own write. With the earlier one it would take its own change for
        // a new one.
        EXPECT_EQ(library.GetSettingsTimeStamp(), settings.GetTimeStampValue());
    }
    const int32_t stamp = settings.GetTimeStampValue();
    library.CheckSettings(&settings);
    EXPECT_EQ(settings.GetTimeStampValue(), stamp) << "an unchanged index is not written again";
    // The list provider reports the stamp the library kept, which is how a screen can tell that
    // the list may have changed.
    EXPECT_EQ(Provider("levels")->GetTimeStamp(), stamp);

    CLevelLibrary empty;
    // The store still holds index 4 from the checks above and level 3.5 would give 3, so a 0 can
    // only come from the library without levels writing it.
    settings.SetTReal(TStr("current_level"), 3.5f);
    empty.CheckSettings(&settings);
    EXPECT_EQ(settings.GetTReal(TStr("current_level_index")), 0.0f) << "no level: index 0";
    // A null store is accepted; returning from the call is all that is tested here.
    empty.CheckSettings(nullptr);
}

// A check that finds the store and the level count as the last one left
// gives what a fresh library would: random writes of the three keys (and of
// others, or of the same values) between checks, and more levels loaded.
TEST(LevelLibrary, RepeatedChecksMatchAFreshLibrary) {
    TextRes five("{ .levels_single [ @\"l1.bin\" @\"l2.bin\" @\"l3.bin\" @\"l4.bin\" @\"l5.bin\" ] }");
    TextRes two("{ .levels_single [ @\"l1.bin\" @\"l2.bin\" ] }");
    // The loads are kept in order so that the fresh library of each step can be filled with the
    // same levels and wraps by the same count.
    std::vector<const TextRes*> loads{&five};
    CLevelLibrary library;
    library.Load(five.Root());
    vdl::gui::CSettings settings(vdl::gui::gid_option);
    const char* const keys[] = {"current_level", "max_level_played", "current_level_index", "unrelated"};
    // The seed is fixed and the standard defines this generator's output, so a failing step comes
    // back on the next run.
    std::mt19937 random(20270101);
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        // Picks 0 to 3 write one key and 4 loads more levels. Picks 5 to 7 change nothing, so the
        // check then meets the same state again.
        const uint32_t pick = random() % 8;
        if (pick < 4) {
            // The values run from -20/16 = -1.25 to 139/16 = 8.6875, below zero and past the first
            // five levels. Sixteenths are exact in a float, so equal draws store equal values. The
            // cast to int comes before the subtraction because the generator's numbers are
            // unsigned and would wrap below 20.
            settings.SetTReal(TStr(keys[pick]), float(int(random() % 160) - 20) / 16.0f);
        } else if (pick == 4) {
            loads.push_back(random() % 2 != 0 ? &two : &five);
            library.Load(loads.back()->Root());  // appends its levels
        }
        library.CheckSettings(&settings);
        CLevelLibrary fresh;
        for (const TextRes* file : loads) fresh.Load(file->Root());
        vdl::gui::CSettings copy(vdl::gui::gid_option);
        // The copy is taken after the library's check and includes the index it left. Had the
        // library skipped a write that was due, the fresh one would correct its copy and the two
        // indexes would differ.
        for (const char* key : keys) copy.SetTReal(TStr(key), settings.GetTReal(TStr(key)));
        fresh.CheckSettings(&copy);
        EXPECT_EQ(library.GetMaxLevelPlayed(), fresh.GetMaxLevelPlayed());
        EXPECT_EQ(settings.GetTReal(TStr("current_level_index")), copy.GetTReal(TStr("current_level_index")));
        EXPECT_EQ(library.GetSettingsTimeStamp(), settings.GetTimeStampValue());
    }
}

TEST(LevelLibrary, CampaignLocks) {
    TextRes file(kLists);
    CLevelLibrary library;
    library.Load(file.Root());
    vdl::gui::CSettings settings(vdl::gui::gid_option);
    vdl::gui::IListProvider* levels = Provider("levels");
    ASSERT_NE(levels, nullptr);
    // The check brings max_level_played into the library, so it runs before the locks are read and
    // again after the key changes.
    library.CheckSettings(&settings);
    EXPECT_FALSE(levels->GetLocked(0)) << "level 0 is never locked";
    EXPECT_TRUE(levels->GetLocked(1)) << "max level played 0: only level 0 is open";
    // Only the whole part counts: 1.9 opens level 1 and leaves level 2 locked.
    settings.SetTReal(TStr("max_level_played"), 1.9f);
    library.CheckSettings(&settings);
    EXPECT_FALSE(levels->GetLocked(1));
    EXPECT_TRUE(levels->GetLocked(2));
    EXPECT_FALSE(Provider("multiplayer_levels")->GetLocked(0)) << "maps are never locked";
}

TEST(LevelLibrary, ProvidersTextsAndIconsByEdition) {
    TextRes file(kLists);
    CLevelLibrary library;
    library.Load(file.Root());
    vdl::gui::IListProvider* single = Provider("levels");
    vdl::gui::IListProvider* multi = Provider("multiplayer_levels");
    ASSERT_NE(single, nullptr);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(single->GetCount(), 3u);
    EXPECT_EQ(multi->GetCount(), 1u);
    struct TCase {
        bool lite = false;
        bool ipad = false;
        uint32_t index = 0;
        const char* text = "";
        const char* description = "";
        const char* singleIcon = "";
        const char* multiIcon = "";
    };
    // The number shown is the index plus one, with two digits in the texts and map icons and
    // without padding in the descriptions and mission icons. Index 11 lies past both lists and
    // still gets its names, so they come from the index alone. The lite edition changes texts,
    // descriptions and the mission icon but not the map icon, and on the iPad the mission icon is
    // the same in both editions, as the last case shows.
    const TCase cases[] = {
        {false, false, 0, "LEVEL_01", "DESC-LVL1", "gui/tex/gr4_loading_mission_1_image.tex",
         "gui/tex/gr4_multiplayer_mapselection_01.tex"},
        {false, false, 11, "LEVEL_12", "DESC-LVL12", "gui/tex/gr4_loading_mission_12_image.tex",
         "gui/tex/gr4_multiplayer_mapselection_12.tex"},
        {true, false, 0, "LEVEL_LITE_01", "DESC-LVL_LITE1", "gui/tex/gr4_loading_mission_lite_1_image.tex",
         "gui/tex/gr4_multiplayer_mapselection_01.tex"},
        {false, true, 1, "LEVEL_02", "DESC-LVL2", "gui/tex/gr4_loading_mission_2_image_ipad.tex",
         "gui/tex/gr4_multiplayer_mapselection_02_ipad.tex"},
        {true, true, 2, "LEVEL_LITE_03", "DESC-LVL_LITE3", "gui/tex/gr4_loading_mission_3_image_ipad.tex",
         "gui/tex/gr4_multiplayer_mapselection_03_ipad.tex"},
    };
    for (const TCase& c : cases) {
        // Declared inside the loop, so the flags are back to their old values before the next case
        // sets its own.
        Editions editions(c.lite, c.ipad);
        EXPECT_STREQ(single->GetText(c.index), c.text);
        EXPECT_STREQ(multi->GetText(c.index), c.text) << "both lists share the texts";
        EXPECT_STREQ(single->GetDescription(c.index), c.description);
        // Resource file ids keep their parts in lower case.
        EXPECT_EQ(single->GetIcon(c.index), vdl::resFileId(c.singleIcon)) << c.singleIcon;
        EXPECT_EQ(multi->GetIcon(c.index), vdl::resFileId(c.multiIcon)) << c.multiIcon;
        // This makes sure that different files give different ids, without which the two
        // comparisons above would prove little.
        EXPECT_NE(single->GetIcon(c.index), vdl::resFileId("gui/tex/other.tex"));
    }
}

TEST(LevelLibrary, ProvidersLiveWithTheLibrary) {
    {
        CLevelLibrary library;
        EXPECT_NE(Provider("levels"), nullptr);
        EXPECT_NE(Provider("multiplayer_levels"), nullptr);
    }
    EXPECT_EQ(Provider("levels"), nullptr) << "destroying the library unregisters its lists";
    EXPECT_EQ(Provider("multiplayer_levels"), nullptr);
}

TEST(LevelLibrary, PackagedLevelListHoldsTheCampaignAndOneMap) {
    // The package is declared before the root lock taken from it, so it is destroyed after that
    // lock.
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    const vdl::res::CResLock root = package.Root("levels/config.bin");
    ASSERT_TRUE(root.IsOk()) << "levels/config.bin is in the package";
    CLevelLibrary library;
    library.Load(root);
    // The campaign's four levels in the order they are played.
    const char* const campaign[] = {"levels/arena/arena.bin", "levels/village/village.bin",
                                    "levels/convoy/convoy.bin", "levels/fortress/fortress.bin"};
    ASSERT_EQ(library.GetSingleLevels().size(), 4u);
    // Each campaign level has a single part, so the sub-levels are as many as the levels.
    EXPECT_EQ(library.GetNumSubLevels(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(library.GetSingleLevels()[i].size(), 1u) << i;
        EXPECT_STREQ(library.GetSingleLevels()[i][0].GetFullNameNoCopy(), campaign[i]) << i;
    }
    ASSERT_EQ(library.GetMultiplayerLevels().size(), 1u);
    ASSERT_EQ(library.GetMultiplayerLevels()[0].size(), 1u);
    EXPECT_STREQ(library.GetMultiplayerLevels()[0][0].GetFullNameNoCopy(), "levels/mp_arena/mp_arena.bin");
    EXPECT_TRUE(root(vdl::GR4::Key(vdl::GR4::gid_game_params)).IsOk()) << "the game parameters beside the lists";
}
