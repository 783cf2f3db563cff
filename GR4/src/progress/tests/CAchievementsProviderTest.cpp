// The achievements: lookups, unlock rules and listeners, the campaign check
// through the state machine's trigger, the settings-file dictionary (loaded
// from hand-written resources and saved to a real "settings.dat" read back by
// the content compiler's decompiler), the two GUI lists over the packaged
// translations, and the packaged icons and texts of all 52.
#include "progress/CAchievementsProvider.h"
#include "data/CLanguagesList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "GuiResFixture.h"
#include "PackageResources.h"
#include "ProgressRecorders.h"
#include "TestPaths.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/CGameDataManager.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "gui/CTranslate.h"
#include "krt/io/CFileId.h"
#include "krt/time/Clock.h"
#include "vdltest/TempDir.h"

namespace {

using namespace vdl::GR4;
using progresstest::AchievementRecorder;
using TStr = CAchievementsProvider::TStr;
using vdl::resFileId;

// Resource names compare without case; the expectations are in lower case.
std::string Lower(const resFileId& file) {
    // Copies the name first, so the result does not depend on the file object staying alive.
    std::string name = file.GetFullNameNoCopy();
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The fake clock's reading in nanoseconds, shared by TestClock and ClockAt.
uint64_t gNow = 0;
uint64_t TestClock() { return gNow; }

// Puts the test clock in place for a scope. The time code takes its first reading as the origin,
// so the constructor reads once at 0 and only then moves to the wanted time.
class ClockAt {
public:
    // The clock reads `now` milliseconds.
    explicit ClockAt(uint64_t now) {
        // Must be 0 before the origin is read; a value left by an earlier test would shift every
        // later reading.
        gNow = 0;
        vdl::krt::time::SetClockSource(&TestClock);
        vdl::krt::time::GetCurrentMili();  // the origin
        Set(now);
    }
    // Milliseconds to nanoseconds: 5000 becomes 5000000000.
    static void Set(uint64_t now) { gNow = now * 1000000u; }
    // Drops TestClock again, so later tests do not run on a frozen time.
    ~ClockAt() { vdl::krt::time::SetClockSource(nullptr); }
};

// Switches the lite flag on for a scope. The destructor sets it to false rather than to its
// earlier value, so scopes must not be nested.
class LiteEdition {
public:
    LiteEdition() { vdl::gLiteVersion = true; }
    ~LiteEdition() { vdl::gLiteVersion = false; }
};

TEST(Achievements, TableNamesAndLookups) {
    CAchievementsProvider& provider = AchievementRecorder::Provider();
    EXPECT_EQ(provider.GetSinglePlayerCount(), 34u) << "the names beginning with SP_";
    // The enum value is used as the row index, so a row inserted out of order fails here.
    for (uint32_t i = 0; i < uint32_t(eAchievementCount); ++i) {
        EXPECT_EQ(uint32_t(gAchievementDescription[i].mNumber), i) << "row i describes achievement i";
        EXPECT_EQ(std::string(gAchievementDescription[i].mDescription),
                  std::string("Desc") + gAchievementDescription[i].mTitle);
    }
    // Names match in any case but only as a whole: a description key, a shortened key and the
    // empty key all give -1.
    const struct {
        const char* name;
        int expected;
    } names[] = {{"good_bron_camp", SP_GoodMemory},   {"GOOD_BRON_CAMP", SP_GoodMemory},
                 {"Rain_Gold_Bere", SP_Rainbow},      {"15xx_Bron_Camp", MP_15MinOfFame},
                 {"Cuth_Silv_Tech", MP_Cuthead},      {"Rock_Bron_Kill", SP_RocketBoy},
                 {"Rock_Gold_Tech", SP_RocketHunter}, {"DescGood_Bron_Camp", -1},
                 {"Good_Bron", -1},                   {"", -1}};
    for (const auto& c : names) {
        EXPECT_EQ(int(CAchievementsProvider::GetAchievementByName(TStr(c.name))), c.expected) << c.name;
    }
    EXPECT_STREQ(CAchievementsProvider::GetAchievementName(MP_Rookie), "Rook_Bron_Resi");
    // 52 is the first number past the table, which ends at 51; it gives an empty name, not a null
    // pointer.
    EXPECT_STREQ(CAchievementsProvider::GetAchievementName(52), "");

    const struct {
        resFileId file;
        const char* path;
    } icons[] = {
        {CAchievementsProvider::GetAchievementIconBig(SP_DesertCampaign), "sprites/gr4_ach_campaign_bronze_big.tex"},
        {CAchievementsProvider::GetAchievementIconSmall(SP_DeathFromAbove), "gui/tex/gr4_ach_weapons_gold_small.tex"},
        {CAchievementsProvider::GetAchievementIconWhite(MP_Ninja), "sprites/gr4_ach_rogue_white.tex"},
    };
    for (const auto& c : icons) {
        EXPECT_EQ(Lower(c.file), c.path);
    }
    // A global flag that changes the file names; it has to go back to false below, or later tests
    // would get the "_ipad" paths.
    vdl::gIpadVersion = true;
    EXPECT_EQ(Lower(CAchievementsProvider::GetAchievementIconSmall(SP_Cowboy)),
              "gui/tex/gr4_ach_cowboy_silver_small_ipad.tex");
    vdl::gIpadVersion = false;
    EXPECT_TRUE(CAchievementsProvider::GetAchievementIconBig(52) == resFileId()) << "no icon past 51";
}

// Each case lists the unlock calls and the exact sequence a listener must hear, so order and
// repeats are checked as well as the resulting flags.
TEST(Achievements, UnlockRules) {
    struct TCase {
        const char* what;
        std::vector<uint32_t> unlocks;
        std::vector<int> heard;
    };
    const TCase cases[] = {
        {"a second unlock does nothing", {SP_Red, SP_Red}, {SP_Red}},
        {"the sixth beret brings the rainbow after it",
         {SP_Blue, SP_Green, SP_Pink, SP_Yellow, SP_Orange, SP_Red},
         {SP_Blue, SP_Green, SP_Pink, SP_Yellow, SP_Orange, SP_Red, SP_Rainbow}},
        {"five berets are not enough", {SP_Red, SP_Orange, SP_Yellow, SP_Pink, SP_Green}, {3, 4, 5, 6, 7}},
        {"the rainbow by script unlocks no beret", {SP_Rainbow}, {SP_Rainbow}},
        {"past 51 nothing", {52, 0xFFFFFFFFu}, {}},
        {"the last one", {MP_Cuthead}, {MP_Cuthead}},
    };
    for (const TCase& c : cases) {
        // A recorder per case: the expectations hold only if each case starts with no flag set and
        // nothing heard.
        AchievementRecorder recorder;
        for (uint32_t a : c.unlocks) recorder.Provider().AchievementReached(a);
        EXPECT_EQ(recorder.mUnlocked, c.heard) << c.what;
        // Walks every flag, not just the expected ones, so an unlock that told no listener would
        // fail too.
        for (uint32_t a = 0; a < uint32_t(eAchievementCount); ++a) {
            const bool heard = std::find(c.heard.begin(), c.heard.end(), int(a)) != c.heard.end();
            EXPECT_EQ(recorder.Provider().IsUnlocked(a), heard) << c.what << ": flag " << a;
        }
    }
}

TEST(Achievements, StampListenersAndTheLiteEdition) {
    AchievementRecorder recorder;
    CAchievementsProvider& provider = recorder.Provider();
    {
        // Scoped so that the real clock is back before the listener checks, which do not depend on
        // time.
        ClockAt clock(5000);
        provider.AchievementReached(SP_Lost);
        EXPECT_EQ(provider.GetStamp(), 5000);
        // Moving the clock makes a wrongly renewed stamp visible as 9000.
        clock.Set(9000);
        provider.AchievementReached(SP_Lost);
        EXPECT_EQ(provider.GetStamp(), 5000) << "the stamp of the first unlock stays";
        provider.ResetAchievements();
        EXPECT_EQ(provider.GetStamp(), 5000) << "a reset leaves the stamp";
        EXPECT_FALSE(provider.IsUnlocked(SP_Lost));
    }
    // A second listener hears after the first; removing one removes every copy.
    AchievementRecorder second;
    // The recorder has already registered itself when built, so this makes a second copy of the
    // same listener, and one unlock is then heard twice.
    provider.AddAchievementUnlockedDelegate(
        CAchievementsProvider::TListener(&second, &AchievementRecorder::OnUnlocked));
    provider.AchievementReached(SP_Rush);
    EXPECT_EQ(second.mUnlocked, (std::vector<int>{SP_Rush, SP_Rush})) << "added twice, heard twice";
    provider.RemoveAchievementUnlockedDelegate(
        CAchievementsProvider::TListener(&second, &AchievementRecorder::OnUnlocked));
    provider.AchievementReached(SP_Cowboy);
    // The two entries are both from SP_Rush; SP_Cowboy added none.
    EXPECT_EQ(second.mUnlocked.size(), 2u) << "every copy removed";
    {
        // SP_Rush was unlocked above outside the lite edition, which gives the load below a set
        // flag to clear.
        LiteEdition lite;
        provider.AchievementReached(SP_Hangman);
        EXPECT_FALSE(provider.IsUnlocked(SP_Hangman)) << "the lite edition unlocks nothing";
        guitest::TextRes file("{ .achievements [ 1 1 1 ] }");
        // The load reports success although the lite edition takes none of the three flags from
        // the file.
        EXPECT_TRUE(provider.UnSerialize(file.Root(), 1.0f));
        EXPECT_FALSE(provider.IsUnlocked(SP_Rush)) << "and loading clears every flag";
        EXPECT_FALSE(provider.IsUnlocked(0));
    }
}

// Drives the check the way the front end does, by setting a state, and so also covers that Attach
// connects the triggers and a second Attach with nulls disconnects them.
TEST(Achievements, TheCampaignCheckRunsAsTheStateMachinesTrigger) {
    vdl::gui::CSettings settings(TStr("option"));
    vdl::gui::CStateManager states(nullptr);
    CAchievementsProvider& provider = AchievementRecorder::Provider();
    provider.Attach(&states, &settings, nullptr);
    // The campaigns unlock at 3, 8 and 13 completed levels. A higher value unlocks the earlier
    // campaigns too, in order: 8 gives jungle, then snowy.
    const struct {
        float completed;
        std::vector<int> heard;
    } cases[] = {{0.0f, {}}, {2.0f, {}}, {3.0f, {SP_JungleCampaign}}, {8.0f, {SP_JungleCampaign, SP_SnowyCampaign}},
                 {13.0f, {SP_JungleCampaign, SP_SnowyCampaign, SP_DesertCampaign}}};
    for (const auto& c : cases) {
        // A new recorder for each value, because the campaigns of the previous case must be locked
        // again to be heard again.
        AchievementRecorder recorder;
        // The trigger reads this setting when it runs, so it has to be written before the state is
        // set.
        settings.SetTReal(TStr("max_level_completed"), c.completed);
        states.SetState(TStr("CheckLevelAchievements"));
        EXPECT_EQ(recorder.mUnlocked, c.heard) << "max_level_completed " << c.completed;
    }
    provider.AchievementReached(SP_Red);
    states.SetState(TStr("ResetAchievements"));
    EXPECT_FALSE(provider.IsUnlocked(SP_Red)) << "the reset trigger clears the flags";
    // The provider is a singleton while settings and states are locals, so it must let go of them
    // before the test ends.
    provider.Attach(nullptr, nullptr, nullptr);
    provider.AchievementReached(SP_Red);
    states.SetState(TStr("ResetAchievements"));
    EXPECT_TRUE(provider.IsUnlocked(SP_Red)) << "detached, the trigger is gone";
    // The last check left SP_Red set on the shared provider; clear it for the tests that follow.
    provider.ResetAchievements();
}

TEST(Achievements, LoadingSetsWhatTheArrayHoldsAndNeverClears) {
    struct TCase {
        const char* what;
        const char* text;
        bool loaded;
        std::vector<int> set;
    };
    // Eight elements more than there are achievements, to show that the surplus is ignored. The
    // string must outlive the cases, which keep a pointer to its text.
    std::string sixty = "{ .achievements [";
    for (int i = 0; i < 60; ++i) sixty += " 1";
    sixty += " ] }";
    std::vector<int> all;
    for (int i = 0; i < 52; ++i) all.push_back(i);
    // Every case starts with flag 40 set. In the first, elements 0, 2 and 9 are not zero, 7
    // counting like 1, and 40 lies past the array and stays. In the mixed one -1 and 2.5 set flags
    // 1 and 2, while the zeros, the bare word and the quoted "1" set nothing.
    const TCase cases[] = {
        {"ten elements set only flags 0 to 9", "{ .achievements [ 1 0 1 0 0 0 0 0 0 7 ] }", true, {0, 2, 9, 40}},
        {"sixty elements: 52 read", sixty.c_str(), true, all},
        {"numbers of every kind; other cells leave their flag", "{ .achievements [ 0 -1 2.5 yes \"1\" 0.0 ] }", true,
         {1, 2, 40}},
        {"no key: refused", "{ .other [ 1 1 ] }", false, {40}},
        {"not an array: refused", "{ .achievements 1 }", false, {40}},
    };
    for (const TCase& c : cases) {
        AchievementRecorder recorder;
        CAchievementsProvider& provider = recorder.Provider();
        // Set before loading, so that each case shows whether the load leaves existing flags
        // alone.
        provider.AchievementReached(40);
        guitest::TextRes file(c.text);
        EXPECT_EQ(provider.UnSerialize(file.Root(), 1.0f), c.loaded) << c.what;
        std::vector<int> set;
        for (int a = 0; a < eAchievementCount; ++a) {
            if (provider.IsUnlocked(uint32_t(a))) set.push_back(a);
        }
        EXPECT_EQ(set, c.set) << c.what;
        // The single 40 comes from the unlock above; flags set by the load are not announced.
        EXPECT_EQ(recorder.mUnlocked, std::vector<int>{40}) << c.what << ": loading tells no listener";
    }
    AchievementRecorder::Provider().ResetAchievements();
}

// Unlocks by number and by title key reach "settings.dat" and come back in a
// provider that reads the file at its start.
TEST(Achievements, UnlocksSurviveARestartInTheSettingsFile) {
    vdltest::TempDir folder;
    const std::string path = folder.File("settings.dat");
    {
        AchievementRecorder recorder;
        CAchievementsProvider& provider = recorder.Provider();
        provider.AchievementReached(SP_LuckyStrike);
        // The lower-case key finds MP_Legendary, so the saved file holds one unlock made by number
        // and one by name.
        provider.AchievementReached(uint32_t(CAchievementsProvider::GetAchievementByName(TStr("lege_gold_rogu"))));
        vdl::gui::CSettings settings(TStr("option"));
        vdl::gui::CGameDataManager manager;
        manager.AddProvider(&settings);
        manager.AddProvider(&provider);
        ASSERT_TRUE(manager.Save(vdl::krt::io::CFileId(path.c_str())));
        // The file is already written; clearing the shared provider shows that the flags read
        // later come from the file.
        provider.ResetAchievements();
    }
    const std::string text = folder.File("settings.txt");
    const std::string command = std::string(VDL_RESCC_PATH) + " decompile " + path + " " + text + " 2>&1";
    // Later checks read the tool's text output, so a failed run stops the test here with the
    // command in the message.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::stringstream decompiled;
    decompiled << std::ifstream(text).rdbuf();
    // One digit per achievement in enum order, 1 only for the two unlocked above.
    std::string expected;
    for (int i = 0; i < eAchievementCount; ++i) expected += (i == SP_LuckyStrike || i == MP_Legendary) ? "1 " : "0 ";
    // Runs of white space and commas shrink to one space, so the check does not depend on how the
    // tool lays out its lines.
    const std::string flat = std::regex_replace(decompiled.str(), std::regex("[\\s,]+"), " ");
    EXPECT_NE(flat.find("achievement {"), std::string::npos) << decompiled.str();
    EXPECT_NE(flat.find("achievements [ " + expected + "]"), std::string::npos)
        << "52 unsigned flags in order:\n"
        << decompiled.str();

    // The next start: a provider of its own (the singleton keeps the lists)
    // reads the file.
    CAchievementsProvider restarted(false);
    vdl::gui::CSettings settings(TStr("option"));
    vdl::gui::CGameDataManager manager;
    // The same providers in the same order as when saving; the settings take part in both.
    manager.AddProvider(&settings);
    manager.AddProvider(&restarted);
    ASSERT_TRUE(manager.Load(vdl::krt::io::CFileId(path.c_str())));
    // Compares every flag, so a value shifted by one place would fail as well as a lost one.
    for (uint32_t a = 0; a < uint32_t(eAchievementCount); ++a) {
        EXPECT_EQ(restarted.IsUnlocked(a), a == SP_LuckyStrike || a == MP_Legendary) << a;
    }
}

// The lists over the packaged English texts and the packaged pictures.
class PackagedAchievements : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp at once and the test body is not run, but TearDown
        // still is; mTranslate may then be null, which its reset accepts.
        ASSERT_TRUE(mPackage.Mounted());
        // The translator works through the manager, so the resources have to be in place before a
        // language table is added.
        mManager.SetResManager(mPackage.Resources());
        mTranslate.reset(new vdl::gui::CTranslate(&mManager));
        mTranslate->AddLanguageTable(0, vdl::krt::io::CFileId("gui/lang/english.bin"));
    }
    void TearDown() override {
        // The shared provider was given the translator's raw pointer; detach it first, before the
        // translator is destroyed.
        AchievementRecorder::Provider().Attach(nullptr, nullptr, nullptr);
        mTranslate.reset();
    }
    gr4test::PackageResources mPackage;
    vdl::gui::CGameDataManager mManager;
    // Declared after the manager it points to: members are destroyed in reverse order, so the
    // translator always goes first.
    std::unique_ptr<vdl::gui::CTranslate> mTranslate;
};

TEST_F(PackagedAchievements, BothListsShowTheirRows) {
    AchievementRecorder recorder;
    CAchievementsProvider& provider = recorder.Provider();
    provider.Attach(nullptr, nullptr, mTranslate.get());
    // The lists are fetched by name, as the front end's screens find them; both show the one
    // provider's flags.
    vdl::gui::IStatsProvider* single = vdl::gui::FindStatsProvider(vdl::gui::IStatsProvider::TStr("achievements_sp"));
    vdl::gui::IStatsProvider* multi = vdl::gui::FindStatsProvider(vdl::gui::IStatsProvider::TStr("achievements_mp"));
    ASSERT_NE(single, nullptr);
    ASSERT_NE(multi, nullptr);
    // The rows split the 52 achievements: 34 for the campaign, then 18 for multiplayer.
    EXPECT_EQ(single->GetStatCount(), 34u);
    EXPECT_EQ(multi->GetStatCount(), 18u);
    // The literal is cut before "F6" because F and 6 are hex digits and would otherwise be read as
    // part of the escape. The two escaped bytes are one UTF-8 character that starts the font
    // switch.
    EXPECT_STREQ(multi->GetStatText(0), "Rookie\n\xC2\xAC" "F6Make 3 kills in a match without dying")
        << "row 0 of the multiplayer list is the rookie, its description in font 6";
    EXPECT_STREQ(single->GetStatText(0), "Arena Cleared\n\xC2\xAC" "F6Clear the arena and reach its exit")
        << "row 0 of the campaign list is the arena's, named for what it rewards";
    // Row 17 is the last of the multiplayer list and stands for achievement 34 + 17 = 51.
    EXPECT_EQ(Lower(multi->GetStatIcon(17)), "gui/tex/gr4_ach_technical_silver_small.tex");

    // Unlocks row 0 of the multiplayer list only, so the colours below cover one unlocked row and
    // a locked one in each list.
    provider.AchievementReached(MP_Rookie);
    const int32_t stamp = multi->GetTimeStamp();
    EXPECT_EQ(stamp, provider.GetStamp());
    // An unlocked row has black text and a full icon; a locked one has grey text and its icon at
    // 0.3 alpha.
    const struct {
        vdl::gui::IStatsProvider* list;
        uint32_t row;
        vdl::gal::TColor text, icon;
    } colours[] = {
        {multi, 0, vdl::gal::TColor(0, 0, 0, 1), vdl::gal::TColor(1, 1, 1, 1)},
        {multi, 1, vdl::gal::TColor(0.5f, 0.5f, 0.5f, 1), vdl::gal::TColor(1, 1, 1, 0.3f)},
        {single, 0, vdl::gal::TColor(0.5f, 0.5f, 0.5f, 1), vdl::gal::TColor(1, 1, 1, 0.3f)},
    };
    for (const auto& c : colours) {
        const vdl::gal::TColor text = c.list->GetStatColor(c.row), icon = c.list->GetIconColor(c.row);
        EXPECT_TRUE(text.r == c.text.r && text.g == c.text.g && text.b == c.text.b && text.a == c.text.a) << c.row;
        // Only red and alpha of the icon are compared; a change in its green or blue would pass.
        EXPECT_TRUE(icon.r == c.icon.r && icon.a == c.icon.a) << c.row;
    }
    EXPECT_STREQ(provider.GetStatText(52), "");
}

// The description's font switch follows the font family of the current
// language in the languages list the front end hands over; none without one.
TEST_F(PackagedAchievements, TheRowsFontSwitchFollowsTheHandedLanguages) {
    AchievementRecorder recorder;
    CAchievementsProvider& provider = recorder.Provider();
    guitest::TextRes table("{ .languages [ { .key \"lang.ko\" .iso \"ko\" .font korean } ] }");
    vdl::GR4::CLanguagesList korean(nullptr, nullptr);
    korean.LoadLanguages(table.Root());
    // Checks the premise first: if the table's font were read as European, the next check would
    // fail for the wrong reason.
    ASSERT_NE(korean.GetFontClass(0), int32_t(FONT_EUROPEAN));
    const std::string rookie = "Rookie\nMake 3 kills in a match without dying";
    provider.Attach(nullptr, nullptr, mTranslate.get(), &korean);
    EXPECT_EQ(provider.GetStatText(MP_Rookie), rookie) << "no European font switch";
    // Attaching again without a list brings the switch back, which shows that the languages are
    // replaced at each Attach and not kept from the last one.
    provider.Attach(nullptr, nullptr, mTranslate.get());
    EXPECT_STREQ(provider.GetStatText(MP_Rookie), "Rookie\n\xC2\xAC" "F6Make 3 kills in a match without dying");
}

TEST_F(PackagedAchievements, EveryAchievementHasItsTextsAndPictures) {
    for (uint32_t a = 0; a < uint32_t(eAchievementCount); ++a) {
        const TAchievement& row = gAchievementDescription[a];
        for (const char* key : {row.mTitle, row.mDescription}) {
            // Takes the key coming back unchanged as the sign of a missing text.
            EXPECT_STRNE(mTranslate->Translate(key), key) << "a packaged English text for " << key;
        }
        for (const resFileId& icon : {CAchievementsProvider::GetAchievementIconSmall(a),
                                      CAchievementsProvider::GetAchievementIconBig(a),
                                      CAchievementsProvider::GetAchievementIconWhite(a)}) {
            const std::string name = Lower(icon);
            // Goes through the lower-case name and opens the picture's root, so a file that is
            // absent or cannot be read fails, with its name in the message.
            EXPECT_TRUE(mPackage.Root(name.c_str()).IsOk()) << "packaged picture " << name;
        }
    }
    // Only one picture is tried under the iPad name, and the flag is put back before the check so
    // that a failure cannot leave it set.
    vdl::gIpadVersion = true;
    const std::string ipad = Lower(CAchievementsProvider::GetAchievementIconSmall(SP_Pink));
    vdl::gIpadVersion = false;
    EXPECT_TRUE(mPackage.Root(ipad.c_str()).IsOk()) << "packaged picture " << ipad;
}

}  // namespace
