// The game service name (built from the settings, read back by browsers)
// and the found-games table with its kept selection.
#include "multiplayer/CHostsList.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "VdlExt/game/GameGlobals.h"
#include "gui/CSettings.h"
#include "krt/strings/CHStrMgr.h"

namespace {

using vdl::GR4::CHostsList;
using TStr = vdl::gui::CSettings::TStr;

// The fields as any browser splits them: on every tab.
std::vector<std::string> SplitOnTabs(const std::string& name) {
    // Splits without any cleaning, so a stray tab in the host name would show up as an extra
    // field.
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(name);
    while (std::getline(in, field, '\t')) {
        fields.push_back(field);
    }
    // getline yields no field after a closing tab: "Ann\t" gives just "Ann". The empty last field
    // is added back, so the count is the number of tabs plus one. An empty name gives no fields.
    if (!name.empty() && name.back() == '\t') {
        fields.push_back("");
    }
    return fields;
}

// Each test gets fresh settings. CHostsList is handed a plain pointer to them, so they are a
// member of the fixture and outlive the lists made in the test bodies.
class HostsList : public ::testing::Test {
protected:
    // The string manager is shared by the whole process, so it is started only when no earlier
    // test did so, and before the first TStr of the test is made.
    void SetUp() override {
        if (!vdl::krt::CHStrMgr::Holder().IsRunning()) vdl::krt::CHStrMgr::Holder().Init();
        mSettings = std::make_unique<vdl::gui::CSettings>(TStr("option"));
        vdl::gIpadVersion = false;
    }
    void TearDown() override { vdl::gIpadVersion = false; }
    void Set(const char* key, float value) { mSettings->SetTReal(TStr(key), value); }
    // The parameters stand in the order of the last five fields of the service name; the player
    // limit is passed to GetNewGameName instead.
    void SetMatch(float level, float time, float kills, float aim, float type) {
        Set("current_multiplayer_level", level);
        Set("time_limit", time);
        Set("kills_limit", kills);
        Set("multiplayer_auto_target", aim);
        Set("multiplayer_game_type", type);
    }
    // ParseGameName leaves the name alone, so game.name keeps the whole service name, tabs
    // included. The name column later shows just the part before the first tab.
    static CHostsList::TGame Game(const char* name, int32_t id) {
        CHostsList::TGame game;
        game.name = name;
        game.serviceId = id;
        CHostsList::ParseGameName(name, game);
        return game;
    }
    // The ids in row order, which is how the tests see sorting.
    static std::vector<int32_t> Ids(const CHostsList& list) {
        std::vector<int32_t> ids;
        for (const CHostsList::TGame& game : list.GetGames()) ids.push_back(game.serviceId);
        return ids;
    }

    std::unique_ptr<vdl::gui::CSettings> mSettings;
};

// Builds names from known settings and compares them byte for byte, since the position of a field
// is all that tells a reader its meaning.
TEST_F(HostsList, TheServiceNameCarriesTheHostAndTheTruncatedSettings) {
    struct TCase {
        const char* host;
        int32_t maxPlayers;
        float level, time, kills, aim, type;
        const char* expected;
    };
    // Bytes outside ASCII are dropped from the host, so the two bytes of an accented letter vanish
    // and a Cyrillic name becomes an empty first field. Settings are cut toward zero, not rounded:
    // 2.9 gives 2, -0.5 gives 0 and -3.7 gives -3. The fields are host, player limit, level, time,
    // kills, aim and type.
    const TCase cases[] = {
        {"Alex", 10, 2, 3, 0, 1, 1, "Alex\t10\t2\t3\t0\t1\t1"},
        {"Jos\xC3\xA9", 2, 0, 0, 0, 0, 0, "Jos\t2\t0\t0\t0\t0\t0"},
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", 10, 0, 0, 0, 0, 0, "\t10\t0\t0\t0\t0\t0"},
        {"Ann", 10, 1, 2.9f, 0, 0, 0, "Ann\t10\t1\t2\t0\t0\t0"},
        {"Ann", 10, 1, -0.5f, 0, 0, 0, "Ann\t10\t1\t0\t0\t0\t0"},
        {"Ann", 10, 0, 0, -3.7f, 0, 0, "Ann\t10\t0\t0\t-3\t0\t0"},
        // Tabs and control bytes would end or garble the first field.
        {"A\tB\nC\x7F", 2, 4, 1, 1, 1, 0, "A B C \t2\t4\t1\t1\t1\t0"},
        {"", 10, 0, 0, 0, 0, 0, "\t10\t0\t0\t0\t0\t0"},
    };
    for (const TCase& test : cases) {
        // Writes all five settings again, so no value carries over from the case before.
        SetMatch(test.level, test.time, test.kills, test.aim, test.type);
        EXPECT_STREQ(CHostsList::GetNewGameName(test.maxPlayers, test.host, mSettings.get()), test.expected)
            << test.host;
    }
    EXPECT_STREQ(CHostsList::GetNewGameName(2, nullptr, nullptr), "\t2\t0\t0\t0\t0\t0")
        << "no settings and no name: zero settings, empty host";
}

// The host is the one field of free length, so it is the one that must give way. Cutting the
// finished name at its end would lose settings instead.
TEST_F(HostsList, ALongOrTabbedNameStaysOneLabelWithSevenFieldsThatReadBack) {
    SetMatch(3, 5, 2, 1, 1);
    const std::string longName(100, 'x');
    // Three ways to upset the layout: tabs inside and at the end, a name that is too long, and
    // both together with the tab in front.
    for (const std::string& host : {std::string("Tab\tName\t\t"), longName, "\t" + longName}) {
        const std::string name = CHostsList::GetNewGameName(10, host.c_str(), mSettings.get());
        EXPECT_LE(name.size(), CHostsList::kMaxServiceNameBytes) << "a DNS-SD label holds 63 bytes";
        const std::vector<std::string> fields = SplitOnTabs(name);
        // Stops the test on a wrong count, because the lines below index up to field 6.
        ASSERT_EQ(fields.size(), 7u) << name;
        EXPECT_EQ(fields[1], "10");
        EXPECT_EQ(fields[6], "1");
        // Reads the name with the game's own parser too. A tab left in the host would move each
        // setting one place along, and the player limit would no longer read 10.
        CHostsList::TGame game;
        CHostsList::ParseGameName(name.c_str(), game);
        EXPECT_EQ(std::vector<int32_t>({game.maxPlayers, game.level, game.timeLimit, game.killsLimit,
                                        game.autoTarget, game.gameType}),
                  std::vector<int32_t>({10, 3, 5, 2, 1, 1}))
            << "the settings read back unshifted";
    }
    // With these settings the tail is "\t10\t3\t5\t2\t1\t1", 13 bytes, so 63 - 13 leaves 50 bytes
    // for the host. Longer settings would leave it less.
    const std::string name = CHostsList::GetNewGameName(10, longName.c_str(), mSettings.get());
    EXPECT_EQ(name.size(), CHostsList::kMaxServiceNameBytes) << "the host field fills what the settings leave";
    EXPECT_EQ(name.substr(0, 50), std::string(50, 'x'));
}

// Covers names with too few fields, too many fields, or fields that are not plain numbers, as
// other programs may publish them.
TEST_F(HostsList, ParsingFillsOnlyTheSettingsAndMissingFieldsReadZero) {
    struct TCase {
        const char* name;
        std::vector<int32_t> fields;  // max, level, time, kills, aim, type
    };
    // The parser steps from tab to tab and converts what follows. In the "12abc" case the level
    // field is empty, so the conversion skips the tab as blank space and reads -4; the time field
    // then reads the same -4 again. A field without digits, such as "x", gives 0, and fields after
    // the seventh are ignored.
    const TCase cases[] = {
        {"Bob\t2\t7\t5\t1\t0\t1", {2, 7, 5, 1, 0, 1}},
        {"Bob\t2\t7", {2, 7, 0, 0, 0, 0}},
        {"Some other program", {0, 0, 0, 0, 0, 0}},
        {"Bob\t2\t7\t5\t1\t0\t1\t99\textra", {2, 7, 5, 1, 0, 1}},
        // Numbers read as the conversion yields: leading digits, blanks
        // skipped, so an empty field reads the next one.
        {"Bob\t12abc\t\t-4\tx\t+3\t 8", {12, -4, -4, 0, 3, 8}},
        {"", {0, 0, 0, 0, 0, 0}},
    };
    for (const TCase& test : cases) {
        CHostsList::TGame game;
        game.name = "kept";
        game.players = 4;
        game.serviceId = 77;
        // Starts the settings at 9, so a field that the parser skipped instead of setting to zero
        // would still read 9 and fail.
        game.maxPlayers = game.level = game.timeLimit = game.killsLimit = game.autoTarget = game.gameType = 9;
        CHostsList::ParseGameName(test.name, game);
        EXPECT_EQ(std::vector<int32_t>({game.maxPlayers, game.level, game.timeLimit, game.killsLimit,
                                        game.autoTarget, game.gameType}),
                  test.fields)
            << test.name;
        // Name, player count and id do not come from the parser and must survive it.
        EXPECT_EQ(game.name, "kept");
        EXPECT_EQ(game.players, 4);
        EXPECT_EQ(game.serviceId, 77);
    }
}

// The "host" setting holds a row number, which means something else once rows move. Each update
// therefore has to find the selected game by its id in the old rows and give back its new row.
TEST_F(HostsList, RowsSortByServiceIdAndTheSelectionFollowsItsGame) {
    CHostsList list(mSettings.get());
    EXPECT_EQ(list.GetTimeStamp(), 0);
    EXPECT_FALSE(list.IsForcedSelectedOption());
    const CHostsList::TGame first[] = {Game("five\t2", 5), Game("three\t2", 3), Game("nine\t2", 9)};
    // A negative row stands for no selection.
    Set("host", -1);
    list.UpdateData(first, 3);
    EXPECT_EQ(Ids(list), std::vector<int32_t>({3, 5, 9}));
    // The forced option is raised by an update even when the answer is -1, so the flag and not the
    // value tells whether there is something to apply.
    EXPECT_TRUE(list.IsForcedSelectedOption());
    EXPECT_EQ(list.GetForcedSelectedOption(), -1) << "nothing was selected";
    list.ResetForcedSelectedOption();
    EXPECT_FALSE(list.IsForcedSelectedOption());
    EXPECT_EQ(list.GetForcedSelectedOption(), -1);

    // The fraction is dropped: 1.4 means row 1 of {3, 5, 9}.
    Set("host", 1.4f);  // row 1: the game with id 5
    const CHostsList::TGame second[] = {Game("five\t2", 5), Game("three\t2", 3), Game("nine\t2", 9),
                                        Game("four\t2", 4)};
    // Id 4 sorts in before id 5, which moves the selected game from row 1 to row 2.
    list.UpdateData(second, 4);
    EXPECT_EQ(Ids(list), std::vector<int32_t>({3, 4, 5, 9}));
    EXPECT_EQ(list.GetForcedSelectedOption(), 2) << "still the game with id 5";
    // The name is cut at its first tab and set in by three blanks.
    EXPECT_STREQ(list.GetCellText(2, 0), "   five");

    // Row 2 of {3, 4, 5, 9} is again id 5, which the next data lacks.
    Set("host", 2);
    const CHostsList::TGame third[] = {Game("nine\t2", 9), Game("neg\t2", -8)};
    list.UpdateData(third, 2);
    EXPECT_EQ(Ids(list), std::vector<int32_t>({-8, 9})) << "ids compare as signed";
    EXPECT_EQ(list.GetForcedSelectedOption(), -1) << "the selected game went away";

    CHostsList unset;  // no front end: no settings, so nothing was selected
    unset.UpdateData(first, 3);
    // The second update is the telling one: the table now has rows, and a missing setting taken as
    // row 0 would select id 3.
    unset.UpdateData(first, 3);
    EXPECT_EQ(unset.GetForcedSelectedOption(), -1) << "without settings nothing is selected";

    // The table holds two rows here, so row 7 matches no game. A null array with a count of zero
    // empties the table.
    Set("host", 7);
    list.UpdateData(nullptr, 0);
    EXPECT_EQ(list.GetRowCount(), 0u);
    EXPECT_EQ(list.GetForcedSelectedOption(), -1) << "a selection past the table is none";
}

TEST_F(HostsList, CellsShowTheNamePlayersTypeAndSettingIcons) {
    CHostsList list(mSettings.get());
    CHostsList::TGame games[] = {Game("Alex\t10\t2\t3\t0\t1\t1", 1), Game("Plain name", 2),
                                 Game("Kim\t2\t0\t5\t6\t1\t0", 3),
                                 Game("A name well past twenty-eight bytes\t2", 4)};
    // The player count is not part of the service name, so it is set by hand; the cell joins it
    // with the limit as "3/10".
    games[0].players = 3;
    list.UpdateData(games, 4);
    struct TCase {
        uint32_t row;
        std::vector<const char*> texts;  // columns 0 to 2
        std::vector<const char*> icons;  // columns 3 to 6
    };
    // The scenario picture is numbered one above the level, so level 2 shows scenario03. Time
    // values are choices, not minutes: 3 shows the 10 picture and 5 the 30 picture. The last name
    // is cut after 28 bytes, not counting the three blanks in front. That row lists a single icon,
    // so its other icon columns go unchecked.
    const TCase cases[] = {
        {0,
         {"   Alex", "3/10", "TEAM DEATHMATCH"},
         {"gui/tex/gr4_multiplayer_scenario03.tex", "gui/tex/gr4_killer_off.tex", "gui/tex/gr4_aim_on.tex",
          "gui/tex/gr4_timer_10.tex"}},
        {1,
         {"   Plain name", "0/0", "DEATHMATCH"},
         {"gui/tex/gr4_multiplayer_scenario01.tex", "gui/tex/gr4_killer_off.tex", "gui/tex/gr4_aim_off.tex",
          "gui/tex/gr4_timer_off.tex"}},
        // A kills limit of 6 has no icon; the others stay.
        {2,
         {"   Kim", "0/2", "DEATHMATCH"},
         {"gui/tex/gr4_multiplayer_scenario01.tex", "", "gui/tex/gr4_aim_on.tex", "gui/tex/gr4_timer_30.tex"}},
        {3, {"   A name well past twenty-eigh", "0/2", "DEATHMATCH"}, {"gui/tex/gr4_multiplayer_scenario01.tex"}},
    };
    for (const TCase& test : cases) {
        for (uint32_t column = 0; column < test.texts.size(); ++column) {
            EXPECT_STREQ(list.GetCellText(test.row, column), test.texts[column]) << test.row << "," << column;
            EXPECT_STREQ(list.GetCellIcon(test.row, column).GetFullNameNoCopy(), "") << "text columns have no icon";
        }
        for (uint32_t index = 0; index < test.icons.size(); ++index) {
            EXPECT_STREQ(list.GetCellIcon(test.row, 3 + index).GetFullNameNoCopy(), test.icons[index])
                << test.row << "," << 3 + index;
            EXPECT_STREQ(list.GetCellText(test.row, 3 + index), "");
        }
    }
    // Rows run from 0 to 3 and columns from 0 to 6; anything past them reads as empty text or an
    // empty icon name.
    EXPECT_STREQ(list.GetCellText(4, 0), "") << "past the last row";
    EXPECT_STREQ(list.GetCellText(0, 7), "");
    EXPECT_STREQ(list.GetCellIcon(0, 7).GetFullNameNoCopy(), "");

    // The flag is read when a cell is asked for, so the same table changes pictures without a new
    // update.
    vdl::gIpadVersion = true;
    EXPECT_STREQ(list.GetCellIcon(0, 3).GetFullNameNoCopy(), "gui/tex/gr4_multiplayer_scenario03_IPAD.tex");
    EXPECT_STREQ(list.GetCellIcon(0, 6).GetFullNameNoCopy(), "gui/tex/gr4_timer_10_IPAD.tex");
    EXPECT_EQ(list.GetColumnYOffset(4), -10);
    EXPECT_EQ(list.GetRowHeight(0), 43u);
}

}  // namespace
