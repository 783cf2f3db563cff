// The account and About tables: the year pattern's one number, the countries
// file's entries, and the tables the front end registers from the packaged
// content.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/tests/FrontEndFixture.h"
#include "account/CAccountTables.h"
#include "GuiResFixture.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/CTableView.h"
#include "gui/CGameDataManager.h"
#include "gui/CTranslate.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "multiplayer/CPlayersList.h"
#include "tests/TableRegistryChecks.h"

namespace {

using vdl::GR4::CCountries;
using vdl::GR4::CYearsList;
using vdl::gui::CTableView;

// Translation tables written to a temporary folder, one language each.
class TranslationTables : public testing::Test {
protected:
    TranslationTables() : mTranslate(std::make_unique<vdl::gui::CTranslate>(&mManager)) {
        // Resource files are named in lower case, so the folder is too.
        static int counter = 0;
        // The process id and the counter keep the folders of parallel runs and of several fixtures
        // in one run apart.
        mFolder = "/tmp/gr4-years-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "/";
        std::filesystem::create_directories(mFolder);
        // The resource manager and its factory are set up before the data manager gets them, so
        // the first table loaded finds a factory for its type.
        mResources.Init();
        mResources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                              new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        mManager.SetResManager(&mResources);
    }
    ~TranslationTables() override {
        // The loaded table goes before the resources end.
        mTranslate.reset();
        mResources.Done();
        // Passing an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    // Adds a language whose only text is the year pattern; returns its number.
    uint32_t AddYearPattern(const std::string& pattern) {
        const std::string path = mFolder + "year" + std::to_string(mLanguages) + ".bin";
        // The key is the text "YEAR_%d" itself, percent sign included; the years list looks its
        // pattern up under that name.
        EXPECT_TRUE(guitest::SaveTextRes(path, guitest::TranslationTableText({{"YEAR_%d", pattern}})));
        mTranslate->AddLanguageTable(mLanguages, vdl::krt::io::CFileId(path.c_str()));
        // The number is returned before it is raised, so the first table is language 0 in the file
        // "year0.bin". Every pattern gets a new file and a new language, and none replaces an
        // earlier one.
        return mLanguages++;
    }

    std::string mFolder;
    vdl::res::CResManager mResources;
    vdl::gui::CGameDataManager mManager;
    // Declared after mManager, whose address it is built with, so that the manager exists first.
    std::unique_ptr<vdl::gui::CTranslate> mTranslate;
    uint32_t mLanguages = 0;
};

TEST_F(TranslationTables, TheYearPatternGetsItsOneNumberAndNothingElse) {
    struct TCase {
        const char* pattern;
        uint32_t row;
        const char* shown;
    };
    // Rows count from 1900, so row 199 shows 2099. Only the first %d is replaced; a second one and
    // all other percent signs stay as plain text. Long results are cut: in the last case just the
    // first two digits of 1900 still fit.
    const TCase cases[] = {
        {"%d", 0, "1900"},
        {"%d", 199, "2099"},
        {"Year %d!", 5, "Year 1905!"},
        // A table from the user's folder must not reach printf: these would
        // read or write through arguments that were never passed.
        {"%s%n", 0, "%s%n"},
        {"%s%n%d%x", 1, "%s%n1901%x"},
        {"%d/%d", 0, "1900/%d"},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA%d", 0, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAA%d", 0, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAA19"},
    };
    // One list serves all the patterns, so each round also shows that the cell text follows the
    // language set at that moment.
    CYearsList years(mTranslate.get());
    for (const TCase& test : cases) {
        mTranslate->SetLanguage(AddYearPattern(test.pattern));
        // Checked first, because without a loaded table the key would serve as the pattern and the
        // comparison below would mislead.
        ASSERT_TRUE(mTranslate->HasTable()) << test.pattern;
        EXPECT_STREQ(years.GetCellText(test.row, 0), test.shown) << "pattern " << test.pattern << " row " << test.row;
    }
    CYearsList untranslated(nullptr);
    EXPECT_STREQ(untranslated.GetCellText(0, 0), "YEAR_1900") << "without translations the key is the pattern";
}

TEST(Countries, EntriesNeedANameACodeAndAnAge) {
    // Of the six entries three survive. "Short" has two cells, the third has a number for its
    // name, and "loose" is no array. Japan's fourth cell is ignored, and "Nowhere" is kept
    // although its age is a text.
    guitest::TextRes file(
        "{ .countries [ [ \"Canada\" \"CA\" 13 ] [ \"Short\" \"SH\" ] [ 5 \"NT\" 13 ] \"loose\""
        " [ \"Japan\" \"JP\" 14 \"extra\" ] [ \"Nowhere\" \"NW\" \"old\" ] ] }");
    ASSERT_TRUE(file.Ok());
    {
        // The inner block ends this table's life early, so that the cleared singleton can be
        // checked after it.
        CCountries countries(file.Root());
        EXPECT_EQ(CCountries::gSingleton, &countries);
        ASSERT_EQ(countries.GetRowCount(), 3u) << "entries of fewer than three cells or without texts are skipped";
        EXPECT_STREQ(countries.GetCellText(0, 0), "Canada");
        EXPECT_STREQ(countries.GetCellText(1, 0), "Japan");
        EXPECT_EQ(countries.GetCountries()[0].minimumAge, 13);
        EXPECT_EQ(countries.GetCountries()[1].minimumAge, 14);
        EXPECT_EQ(countries.GetCountries()[2].minimumAge, 0) << "an age that is not a number reads as 0";
        // Three rows are numbered 0 to 2, so row 3 is the first one outside.
        EXPECT_STREQ(countries.GetCellText(3, 0), "") << "past the last row";
        EXPECT_EQ(countries.FindCode("jp"), 1) << "codes match ignoring case";
        EXPECT_EQ(countries.FindCode("XX"), -1);
        EXPECT_EQ(countries.FindCode(nullptr), -1);
    }
    EXPECT_EQ(CCountries::gSingleton, nullptr) << "the destructor clears the instance";

    guitest::TextRes other("{ .regions [ [ \"Canada\" \"CA\" 13 ] ] }");
    // The key is missing here while the entry itself is well formed, so the empty table comes from
    // the key alone.
    CCountries none(other.Root());
    EXPECT_EQ(none.GetRowCount(), 0u) << "no \"countries\" key: an empty table";
}

class RegisteredTables : public frontendtest::FrontEndFixture {};

const char* Cell(const char* table, uint32_t row) {
    vdl::gui::ITableProvider* provider = CTableView::FindProvider(CTableView::TName(table));
    // The marker text tells a missing table apart from a row outside a table, which reads as an
    // empty text.
    return provider != nullptr ? provider->GetCellText(row, 0) : "(no provider)";
}

TEST_F(RegisteredTables, TheNineTablesShowThePackagedContentUntilEnd) {
    Start();
    // One line per cell to read: the table, its full row count, the row looked at and the text
    // expected there. Reading a row equal to the count, as with About row 4 of 4, must give an
    // empty text.
    struct TCase {
        const char* table;
        uint32_t rows;
        uint32_t row;
        const char* text;
    };
    // No legal page opens here (no address, no host to open it): the About
    // table lists the four other rows.
    const TCase cases[] = {
        {"about_buttons", 4, 0, "ABOUT..."},          {"about_buttons", 4, 3, "DISABLE_SHARING"},
        {"about_buttons", 4, 4, ""},                  {"calendar_day", 31, 0, "1"},
        {"calendar_day", 31, 30, "31"},               {"calendar_month", 12, 0, "January"},
        {"calendar_month", 12, 11, "December"},       {"calendar_year", 200, 0, "1900"},
        {"calendar_year", 200, 199, "2099"},          {"countries", 7, 1, "C\xC3\xB4te d'Ivoire"},
        {"countries", 7, 6, "United States"},
    };
    // Looks the tables up by name in the view's registry, so a table that was built but not
    // registered fails here too.
    for (const TCase& test : cases) {
        vdl::gui::ITableProvider* provider = CTableView::FindProvider(CTableView::TName(test.table));
        ASSERT_NE(provider, nullptr) << test.table;
        EXPECT_EQ(provider->GetRowCount(), test.rows) << test.table;
        EXPECT_EQ(provider->GetColumnCount(), 1u) << test.table;
        // A stamp of 0 is expected of the calendar and country tables; for the About table nothing
        // is checked.
        if (std::string(test.table) != "about_buttons") {
            EXPECT_EQ(provider->GetTimeStamp(), 0) << test.table;
        }
        EXPECT_STREQ(provider->GetCellText(test.row, 0), test.text) << test.table << " row " << test.row;
    }
    vdl::gui::ITableProvider* about = CTableView::FindProvider(CTableView::TName("about_buttons"));
    EXPECT_EQ(about->GetColumnType(0), vdl::gui::COLUMN_BUTTON) << "a press raises the row's text";
    EXPECT_EQ(about->GetRowHeight(0), 28u);
    vdl::gui::ITableProvider* years = CTableView::FindProvider(CTableView::TName("calendar_year"));
    EXPECT_EQ(years->GetColumnAlignment(0), vdl::gui::eTextAlignRight);
    EXPECT_EQ(years->GetRowHeight(0), 12u);
    // The flag is read at each call, so a table that already exists changes its row height from 12
    // to 28. It is a global shared with other tests and must be put back.
    vdl::gIpadVersion = true;
    EXPECT_EQ(years->GetRowHeight(0), 28u) << "taller rows in the iPad edition";
    vdl::gIpadVersion = false;
    // Rows and entries share their index, so entry 3 is also what row 3 of the table shows.
    EXPECT_EQ(CCountries::gSingleton->GetCountries()[3].minimumAge, 16) << "Germany's minimum age";

    // The match's players come first: the ready mark and weapon for the
    // full and team lists, every player or one team.
    struct TPlayers {
        const char* table;
        bool full;
        int32_t team;
    };
    // Team -1 stands for every player, 0 and 1 for the lists of team A and team B. Only the plain
    // list goes without the ready mark and the weapon.
    for (const TPlayers& test : {TPlayers{"players_list", false, -1}, TPlayers{"players_full_list", true, -1},
                                 TPlayers{"players_teamA_list", true, 0}, TPlayers{"players_teamB_list", true, 1}}) {
        // The cast gives null both for a missing table and for one of another type, so the check
        // below covers both.
        auto* players = dynamic_cast<vdl::GR4::CPlayersList*>(CTableView::FindProvider(CTableView::TName(test.table)));
        ASSERT_NE(players, nullptr) << test.table;
        EXPECT_EQ(players->mShowReady, test.full) << test.table;
        EXPECT_EQ(players->mShowWeapon, test.full) << test.table;
        EXPECT_EQ(players->mTeam, test.team) << test.table;
        EXPECT_EQ(players->GetRowCount(), 0u) << "no match configuration, no rows";
    }

    Stop();
    // All nine names are looked up again after the stop; the pointers fetched earlier are not used
    // any more.
    for (const char* table : {"players_list", "players_full_list", "players_teamA_list", "players_teamB_list",
                              "about_buttons", "calendar_day", "calendar_month", "calendar_year", "countries"}) {
        EXPECT_EQ(CTableView::FindProvider(CTableView::TName(table)), nullptr) << table << " unregistered at End";
    }
}

// Tables of those names registered by someone else before the front end
// stay registered after its End, and none of the front end's are left.
TEST_F(RegisteredTables, TheFrontEndTakesOutItsOwnTablesOnly) {
    // The helper gets the names and the two steps as callbacks, since it has to act before the
    // start and look again after the stop.
    tabletest::ExpectOwnEntriesOnlyLeave({"players_list", "players_full_list", "players_teamA_list",
                                          "players_teamB_list", "about_buttons", "calendar_day", "calendar_month",
                                          "calendar_year", "countries"},
                                         [&] { Start(); }, [&] { Stop(); });
}

TEST_F(RegisteredTables, TheMonthsFollowTheLanguage) {
    Start();
    // The language changes after the tables were registered, so the month names must be looked up
    // at the call and not stored at the start.
    mEngine->mTranslate->SetLanguage(1);
    // Row 7 is the eighth month. The two escaped bytes are the UTF-8 form of one accented letter,
    // and the escape ends at the "t" because that is no hexadecimal digit.
    EXPECT_STREQ(Cell("calendar_month", 7), "ao\xC3\xBBt");
    // Year row 110 is 1900 + 110 and reads the same in this language.
    EXPECT_STREQ(Cell("calendar_year", 110), "2010");
}

}  // namespace
