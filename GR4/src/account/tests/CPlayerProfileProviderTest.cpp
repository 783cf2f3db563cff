// The player profile: the players history and its cap, friends moved both
// ways, names from other devices cut and refused, the dog-tag queries, the
// stored form loaded from hand-written resources (bad entries skipped) and
// saved to a real "settings.dat" read back by the content compiler's
// decompiler; the three GUI providers over it; the player icon lists of the
// built package.
#include "account/CPlayerProfileProvider.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "account/CPlayerIconList.h"
#include "account/ProfileProviders.h"
#include "scene/CCharacterLibrary.h"
#include "GuiResFixture.h"
#include "PackageResources.h"
#include "ResourcePatch.h"
#include "TestPaths.h"
#include "TestProbes.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/CIconGridView.h"
#include "VdlExt/gui/CTableView.h"
#include "VdlExt/gui/IListProvider.h"
#include "gui/CGameDataManager.h"
#include "gui/CSettings.h"
#include "krt/io/CFileId.h"
#include "tests/TableRegistryChecks.h"
#include "vdltest/TempDir.h"

namespace {

using namespace vdl::GR4;
using TStr = CPlayerProfileProvider::TStr;

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for negative values, which the bytes of non-ASCII
    // names are where char is signed.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The game's singleton, emptied before and after each test.
class Profile : public testing::Test {
protected:
    // The singleton outlives each test, so records left by one would otherwise show up in the
    // next.
    void SetUp() override { P().Clear(); }
    void TearDown() override { P().Clear(); }
    static CPlayerProfileProvider& P() { return CSingleton<CPlayerProfileProvider>::Get(); }

    // Names compare without case, and a shared string keeps the case it was
    // first made with: the lists are in lower case.
    static std::vector<std::string> History() {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < P().GetPlayerHistorySize(); ++i) names.push_back(Lower(P().GetPlayerHistoryName(i).GetText()));
        return names;
    }
    static std::vector<std::string> Friends() {
        std::vector<std::string> names;
        // The friends are read through a test probe, while the history above uses the profile's
        // own accessors.
        for (const auto& record : CPlayerProfileProviderProbe(P()).GetFriendsHistory()) {
            names.push_back(Lower(record.mName.GetText()));
        }
        return names;
    }
    // Takes the two steps of a GUI query: the description names the provider and the value,
    // CreateQuery fills the query from it, and QueryTReal answers it.
    static float Query(const char* identifier) {
        vdl::gui::CGameDataQuery query;
        guitest::TextRes description(std::string("[ PlayerProfile ") + identifier + " ]");
        P().CreateQuery(&query, description.Root());
        return P().QueryTReal(&query);
    }
    // The counterpart of Query: the same description, but the value goes in through UpdateTReal.
    static void Write(const char* identifier, float value) {
        vdl::gui::CGameDataQuery query;
        guitest::TextRes description(std::string("[ PlayerProfile ") + identifier + " ]");
        P().CreateQuery(&query, description.Root());
        P().UpdateTReal(&query, value);
    }
};

TEST_F(Profile, HistoryKeepsTheThirtyTwoMostRecent) {
    // New players go to the front. The 33 calls add p0 to p32 with ids 100 to 132, and the last
    // call pushes p0 out, leaving p32 at index 0 and p1 at index 31.
    for (int i = 0; i < 33; ++i) P().AddPlayerToHistory(("p" + std::to_string(i)).c_str(), uint32_t(100 + i), 1);
    ASSERT_EQ(P().GetPlayerHistorySize(), 32u);
    EXPECT_EQ(P().GetPlayerHistoryName(0).GetText(), std::string("p32")) << "most recent first";
    EXPECT_EQ(P().GetPlayerHistoryName(31).GetText(), std::string("p1")) << "the first one added is gone";
    EXPECT_EQ(P().GetPlayerHistoryIcon("p0"), -1);

    // The capital letter checks that the record is found ignoring case. It moves to the front and
    // takes over the new id and icon, while the count stays at the cap.
    P().AddPlayerToHistory("P5", 7, 3);
    EXPECT_EQ(P().GetPlayerHistorySize(), 32u) << "meeting a known player again (any case) adds no record";
    EXPECT_EQ(P().GetPlayerHistoryName(0).GetText(), std::string("p5"));
    EXPECT_EQ(P().GetPlayerHistoryUserId(0), 7u) << "the new id";
    EXPECT_EQ(P().GetPlayerHistoryIcon("p5"), 3) << "the new icon";
    // With 32 records the last index is 31, so 32 is the first outside and gives the value that
    // stands for no id.
    EXPECT_EQ(P().GetPlayerHistoryUserId(32), 0xFFFFFFFFu) << "out of range";
    EXPECT_TRUE(P().GetPlayerHistoryName(40).IsEmpty());

    // Taking p5 out brings p32 back to the front, and the unknown name changes nothing: 32 records
    // become 31.
    P().RemovePlayerFromHistory("p5");
    P().RemovePlayerFromHistory("nobody");
    EXPECT_EQ(P().GetPlayerHistorySize(), 31u);
    EXPECT_EQ(P().GetPlayerHistoryName(0).GetText(), std::string("p32"));
}

TEST_F(Profile, FriendsMoveBetweenTheHistories) {
    P().AddPlayerToHistory("ann", 1, 0);
    P().AddPlayerToHistory("bob", 2, 1);
    // Only a player met before can become a friend, because the flag moves an existing history
    // record and does not make one.
    P().SetPlayerHistoryFriendFlag("zed", true);
    EXPECT_TRUE(Friends().empty()) << "a player who is not in the history is not befriended";

    // The record is moved, not copied: ann leaves the history and appears among the friends.
    P().SetPlayerHistoryFriendFlag("ann", true);
    EXPECT_EQ(History(), std::vector<std::string>{"bob"});
    EXPECT_EQ(Friends(), std::vector<std::string>{"ann"});
    // Ann is now a friend with id 1 and a new history record with id 5. Setting the flag again
    // adds this second record beside the first, and the two are not merged. A lookup by name
    // returns the earlier one, so id 1.
    P().AddPlayerToHistory("ann", 5, 2);
    P().SetPlayerHistoryFriendFlag("ann", true);
    EXPECT_EQ(Friends(), (std::vector<std::string>{"ann", "ann"})) << "befriended twice after meeting again";
    ASSERT_NE(P().FindFriendHistory("ANN"), nullptr);
    EXPECT_EQ(P().FindFriendHistory("ann")->mUserId, 1u) << "the first record of the name";

    // A third meeting puts ann with id 9 into the history while two friends records of hers exist.
    // Clearing the flag moves the first friends record, id 1 and icon 0, to the front of the
    // history in place of the id 9 record, so ann is listed once there.
    P().AddPlayerToHistory("ann", 9, 3);
    P().SetPlayerHistoryFriendFlag("ann", false);
    EXPECT_EQ(History(), (std::vector<std::string>{"ann", "bob"})) << "a single record, moved to the front";
    EXPECT_EQ(P().GetPlayerHistoryUserId(0), 1u) << "with the friend's id";
    EXPECT_EQ(P().GetPlayerHistoryIcon("ann"), 0) << "and the friend's icon";
    EXPECT_EQ(Friends(), std::vector<std::string>{"ann"}) << "one friends record erased";
}

TEST_F(Profile, NamesFromOtherDevicesAreCutOrRefused) {
    // With 63 bytes used, a two-byte character would end at byte 65 and has to be left out whole.
    const std::string a63(63, 'a');
    struct TCase {
        const char* what;
        std::string name;
        bool kept;
        std::string stored;
    };
    // The limit counts bytes, not characters, and a cut falls only between characters: 61 letters
    // and a four-byte character make 65 bytes, so 61 remain. A name with invalid UTF-8 anywhere
    // leaves no record, even when the bad byte lies beyond the cut.
    const TCase cases[] = {
        {"64 bytes stay whole", std::string(64, 'x'), true, std::string(64, 'x')},
        {"a longer name is cut to 64 bytes", std::string(80, 'y'), true, std::string(64, 'y')},
        {"a two-byte character that would end at byte 65 goes whole", a63 + "\xC3\xA9" + "zz", true, a63},
        {"a four-byte character ending at byte 64", std::string(60, 'b') + "\xF0\x9F\x98\x80", true,
         std::string(60, 'b') + "\xF0\x9F\x98\x80"},
        {"a four-byte character ending at byte 65 goes whole", std::string(61, 'b') + "\xF0\x9F\x98\x80", true,
         std::string(61, 'b')},
        {"a stray continuation byte", "ab\x80", false, ""},
        {"a truncated character", "ab\xE2\x82", false, ""},
        {"an overlong form", "\xC0\xAF", false, ""},
        {"a surrogate", "\xED\xA0\x80", false, ""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, ""},
        {"an invalid byte after the cut still refuses", std::string(70, 'c') + "\xFF", false, ""},
        {"empty", "", false, ""},
    };
    for (const TCase& c : cases) {
        P().Clear();
        // The same name goes in through both entry points, a meeting and a dog tag, so the history
        // and the dog-tag records must cut or refuse it alike.
        P().AddPlayerToHistory(c.name.c_str(), 1, 1);
        P().DogTagRetrieved(c.name.c_str(), eDogTagGold);
        // These two checks stop the test on a wrong count, because the code below reads element 0
        // of both lists.
        ASSERT_EQ(P().GetPlayerHistorySize(), c.kept ? 1u : 0u) << c.what;
        ASSERT_EQ(P().GetDogTags().size(), c.kept ? 1u : 0u) << c.what;
        if (!c.kept) continue;
        EXPECT_EQ(P().GetPlayerHistoryName(0).GetText(), c.stored) << c.what;
        EXPECT_EQ(P().GetDogTags()[0].mName.GetText(), c.stored) << c.what;
    }
    P().AddPlayerToHistory(nullptr, 1, 1);
    EXPECT_EQ(P().GetPlayerHistorySize(), 0u);
    // The name is valid and only the type is wrong; even so no empty record is left behind.
    P().DogTagRetrieved("x", EDogTagType(3));
    EXPECT_TRUE(P().GetDogTags().empty()) << "a type outside 0..2 counts nothing";
}

TEST_F(Profile, DogTagQueries) {
    // A ends with two bronze and one gold, and B gets a record with no tags, so the total is 3.
    // The unique count adds up the types each player owns: 2 for A and 0 for B.
    for (int i = 0; i < 2; ++i) P().DogTagRetrieved("A", eDogTagBronze);
    P().DogTagRetrieved("A", eDogTagGold);
    P().FindOrCreatePlayerDogTag("B");
    EXPECT_EQ(Query("TotalDogTags"), 3.0f);
    EXPECT_EQ(Query("UniqueDogTags"), 2.0f) << "A's bronze and gold; B has none";
    // The GUI value counts players from 1 and keeps 0 for none, which matches the table, where row
    // 0 is the title. GetSelectedDogTagPlayer counts from 0.
    EXPECT_EQ(Query("DogTagPlayerSelected"), 0.0f) << "none selected";
    // An identifier the profile does not know answers -1.
    EXPECT_EQ(Query("Other"), -1.0f);
    const CPlayerProfileProvider::TPlayerDogTag& a = P().GetDogTags()[0];
    // The tags are numbered in type order: 0 and 1 are the bronze ones, 2 is the gold one, and 3
    // is past the last.
    EXPECT_EQ(a.GetDogTagType(1), eDogTagBronze);
    EXPECT_EQ(a.GetDogTagType(2), eDogTagGold);
    EXPECT_EQ(a.GetDogTagType(3), -1);

    Write("DogTagSelected", 0.8f);
    EXPECT_EQ(Query("DogTagSelected"), 0.8f);
    // Value 1 selects record 0. Because the player changes, the 0.8 written before falls back to
    // 0.5.
    Write("DogTagPlayerSelected", 1.0f);
    EXPECT_EQ(P().GetSelectedDogTagPlayer(), 0);
    EXPECT_EQ(Query("DogTagPlayerSelected"), 1.0f);
    EXPECT_EQ(Query("DogTagSelected"), 0.5f) << "a new player resets the selection value";
    Write("DogTagSelected", 0.8f);
    // 1.9 is truncated to 1, the player already selected, so the 0.8 written just before stays.
    Write("DogTagPlayerSelected", 1.9f);
    EXPECT_EQ(Query("DogTagSelected"), 0.8f) << "the same player (truncated): nothing changes";
    for (float cleared : {0.0f, -3.0f, 9.0f, 3e9f}) {
        // Each round first selects B, so there is a selection for the next value to clear. Zero
        // means none, -3 is negative, 9 is past the two records, and 3e9 does not fit a signed
        // 32-bit number.
        Write("DogTagPlayerSelected", 2.0f);
        Write("DogTagPlayerSelected", cleared);
        EXPECT_EQ(Query("DogTagPlayerSelected"), 0.0f) << cleared << " selects no record";
    }
}

TEST_F(Profile, StoredFormsLoadAndBadEntriesAreSkipped) {
    // Builds forty history entries, h0 to h39, each with its own number as the user id; that is
    // eight more than the history holds.
    std::string forty = "{ .players_history {";
    for (int i = 0; i < 40; ++i) forty += " .h" + std::to_string(i) + " [ " + std::to_string(i) + " 1 ]";
    forty += " } }";
    struct TCase {
        const char* what;
        std::string text;
        std::vector<std::string> history;
        std::vector<std::string> friends;
        std::vector<std::string> tags;  // names with their three counts
    };
    // A dog-tag entry is a name with exactly three unsigned counts, and a history or friends entry
    // is a name with a user id and an icon. A bad entry or section costs only itself, and what
    // follows it still loads.
    const TCase cases[] = {
        {"every section", "{ .dogtags { .ann [ 1 2 3 ] } .players_history { .bob [ 7 2 ] .cy [ 8 0 ] }"
                          " .friends_history { .dee [ 9 1 ] } }",
         {"bob", "cy"}, {"dee"}, {"ann 1 2 3"}},
        {"a two-element dog-tag entry is skipped, the rest loads",
         "{ .dogtags { .bad [ 1 2 ] .ok [ 0 0 4 ] } .players_history { .bob [ 7 2 ] } }", {"bob"}, {}, {"ok 0 0 4"}},
        {"dog-tag counts must be unsigned", "{ .dogtags { .neg [ -1 0 0 ] .real [ 1.5 0 0 ] .ok [ 1 0 0 ] } }", {},
         {}, {"ok 1 0 0"}},
        {"a section that is no dictionary is skipped",
         "{ .dogtags [ 1 2 3 ] .players_history 4 .friends_history { .dee [ 9 1 ] } }", {}, {"dee"}, {}},
        {"history entries of the wrong shape are skipped",
         "{ .players_history { .one [ 1 ] .three [ 1 2 3 ] .text \"x\" .ok [ 1 2 ] } }", {"ok"}, {}, {}},
        {"a name that is not valid UTF-8 is skipped", "{ .players_history { .badutf8 [ 1 2 ] .ok [ 1 2 ] } }",
         {"ok"}, {}, {}},
    };
    for (const TCase& c : cases) {
        P().Clear();
        guitest::TextRes file(c.text);
        // Puts the invalid byte into the resource after it was built from text. The cases without
        // that word are left as they are.
        gr4test::ReplaceText(file, "badutf8", "a\xFF");
        // The result is true even when entries were skipped, because a false would keep the
        // providers after this one from loading.
        EXPECT_TRUE(P().UnSerialize(file.Root(), 1.0f)) << c.what << ": later providers still load";
        EXPECT_EQ(History(), c.history) << c.what;
        EXPECT_EQ(Friends(), c.friends) << c.what;
        std::vector<std::string> tags;
        for (const auto& tag : P().GetDogTags()) {
            // Each record becomes one line, such as "ann 1 2 3", so that the name and the counts
            // are compared together and in order.
            tags.push_back(Lower(tag.mName.GetText()) + " " + std::to_string(tag.mCounts[0]) + " " +
                           std::to_string(tag.mCounts[1]) + " " + std::to_string(tag.mCounts[2]));
        }
        EXPECT_EQ(tags, c.tags) << c.what;
    }

    P().Clear();
    guitest::TextRes many(forty);
    P().UnSerialize(many.Root(), 1.0f);
    std::vector<std::string> expected;
    // Loading keeps the file's order and adds at the end. After h0 to h30 one place is left; h31
    // takes it and each later entry replaces the one before, so h39 is the last to stay.
    for (int i = 0; i < 31; ++i) expected.push_back("h" + std::to_string(i));
    expected.push_back("h39");
    EXPECT_EQ(History(), expected) << "the first 31 in order, then each later one replaces the last";

    P().Clear();
    // Both entries have the right shape and one value of the wrong type. Unlike a bad dog-tag
    // count, this costs only the value: the record stays, with no id or no icon.
    guitest::TextRes typed("{ .players_history { .r [ 1.5 2 ] .i [ 3 someid ] } }");
    P().UnSerialize(typed.Root(), 1.0f);
    ASSERT_EQ(P().GetPlayerHistorySize(), 2u);
    EXPECT_EQ(P().GetPlayerHistoryUserId(0), 0xFFFFFFFFu) << "a real loads as none";
    EXPECT_EQ(P().GetPlayerHistoryIcon("i"), -1) << "an identifier loads as none";
    EXPECT_EQ(P().GetPlayerHistoryUserId(1), 3u);
}

// The profile reaches "settings.dat" and comes back in a new start.
TEST_F(Profile, SettingsFileRoundTrip) {
    vdltest::TempDir folder;
    const std::string path = folder.File("settings.dat");
    // One record for each section and one special case: a silver tag, two players in the history,
    // one of them without an icon, and a player who becomes a friend.
    P().DogTagRetrieved("ann", eDogTagSilver);
    P().AddPlayerToHistory("bob", 77, 2);
    P().AddPlayerToHistory("cy", 78, uint32_t(-1));
    P().AddPlayerToHistory("dee", 79, 0);
    // Moves dee out of the history, which leaves cy before bob in the saved file.
    P().SetPlayerHistoryFriendFlag("dee", true);
    {
        // The block ends this manager before another one is set up for loading. The settings are
        // declared first, so the manager goes before the provider it points to.
        vdl::gui::CSettings settings(TStr("option"));
        vdl::gui::CGameDataManager manager;
        manager.AddProvider(&settings);
        manager.AddProvider(&P());
        ASSERT_TRUE(manager.Save(vdl::krt::io::CFileId(path.c_str())));
    }
    const std::string text = folder.File("settings.txt");
    // Reading the file with the separate tool checks the stored form itself. A mistake made alike
    // in saving and loading would pass a plain round trip.
    const std::string command = std::string(VDL_RESCC_PATH) + " decompile " + path + " " + text + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::stringstream decompiled;
    decompiled << std::ifstream(text).rdbuf();
    // Identifiers compare without case; the expectations are in lower case.
    const std::string flat = Lower(std::regex_replace(decompiled.str(), std::regex("[\\s,]+"), " "));
    // Runs of spaces, line breaks and commas are now single spaces, so the expected text does not
    // depend on the tool's layout. The silver tag is the middle count, and cy's missing icon is
    // written as an unsigned -1.
    EXPECT_NE(flat.find(".playerprofile { .dogtags { .ann [ 0 1 0 ] } .players_history { .cy [ 78 4294967295 ] "
                        ".bob [ 77 2 ] } .friends_history { .dee [ 79 0 ] } }"),
              std::string::npos)
        << "the three sections in order, the history most recent first, no icon as 0xFFFFFFFF\n"
        << decompiled.str();

    // Emptied before loading, so everything found afterwards must come from the file.
    P().Clear();
    vdl::gui::CSettings settings(TStr("option"));
    vdl::gui::CGameDataManager manager;
    manager.AddProvider(&settings);
    manager.AddProvider(&P());
    ASSERT_TRUE(manager.Load(vdl::krt::io::CFileId(path.c_str())));
    EXPECT_EQ(History(), (std::vector<std::string>{"cy", "bob"}));
    // The stored 4294967295 comes back as -1, no icon.
    EXPECT_EQ(P().GetPlayerHistoryIcon("cy"), -1);
    EXPECT_EQ(Friends(), std::vector<std::string>{"dee"});
    ASSERT_EQ(P().GetDogTags().size(), 1u);
    EXPECT_EQ(P().GetDogTags()[0].mCounts[1], 1u);
}

TEST_F(Profile, DogTagProvidersShowTheSelectedPlayer) {
    // The table and the list share the name "dogtags" but live in separate registries.
    vdl::gui::ITableProvider* table = vdl::gui::CTableView::FindProvider(vdl::gui::CTableView::TName("dogtags"));
    vdl::gui::IListProvider* list = vdl::gui::IListProvider::GetProvider(vdl::gui::IListProvider::TStr("dogtags"));
    ASSERT_NE(table, nullptr) << "registered by the profile";
    ASSERT_NE(list, nullptr);
    // The count is taken live from the profile, so the same table pointer shows the records added
    // below without being fetched again.
    EXPECT_EQ(table->GetRowCount(), 1u) << "no records: the title row only";
    EXPECT_EQ(table->GetCellText(0, 0), std::string("USER_NAME"));
    EXPECT_EQ(table->GetCellText(0, 1), std::string("DOGTAGS"));

    // Ann gets one bronze and two gold and bob one silver, so their totals are 3 and 1 in table
    // rows 1 and 2.
    P().DogTagRetrieved("ann", eDogTagBronze);
    P().DogTagRetrieved("ann", eDogTagGold);
    P().DogTagRetrieved("ann", eDogTagGold);
    P().DogTagRetrieved("bob", eDogTagSilver);
    EXPECT_EQ(table->GetRowCount(), 3u);
    EXPECT_EQ(table->GetCellText(1, 0), std::string("ann"));
    // The number is compared before the next call for a cell, which writes into the same text
    // buffer.
    EXPECT_EQ(table->GetCellText(1, 1), std::string("3"));
    EXPECT_EQ(table->GetCellText(2, 1), std::string("1"));
    EXPECT_EQ(table->GetCellText(3, 0), std::string("")) << "past the last record";
    EXPECT_EQ(table->GetRowHeight(0), 30u);
    EXPECT_EQ(table->GetRowHeight(1), 22u);
    EXPECT_EQ(table->GetColumnAlignment(1), vdl::gui::eTextAlignRight);

    // Called for its effect, not its result: this call takes over the profile's selection, here
    // none.
    list->GetTimeStamp();
    EXPECT_EQ(list->GetCount(), 0u) << "no player shown";
    Write("DogTagPlayerSelected", 1.0f);
    EXPECT_EQ(list->GetCount(), 0u) << "the shown player changes only at the next stamp";
    list->GetTimeStamp();
    ASSERT_EQ(list->GetCount(), 3u);
    // Ann's three cells in type order: the bronze one first, then both gold ones. She has no
    // silver, so that type takes up no cell.
    const char* const icons[3] = {"GR4_Dogtag_Bronze", "GR4_Dogtag_Gold", "GR4_Dogtag_Gold"};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NE(std::string(list->GetIcon(i).GetFullNameNoCopy()).find(icons[i]), std::string::npos) << i;
    }
    EXPECT_EQ(list->GetIcon(3).GetFullNameNoCopy(), std::string(""));
    // Value 2 is bob's record, and the grid follows once the stamp is asked for again.
    Write("DogTagPlayerSelected", 2.0f);
    list->GetTimeStamp();
    EXPECT_EQ(list->GetCount(), 1u) << "bob's single tag";

    P().Clear();
    // Cy's counts add up to 4294967297, which in 32 bits would wrap to 1, so the sum has to stop
    // at 4294967295. Dee's 2147483648 would print as a negative number if it were taken as signed.
    guitest::TextRes stored("{ .dogtags { .cy [ 4294967295 2 0 ] .dee [ 2147483648 0 0 ] } }");
    P().UnSerialize(stored.Root(), 1.0f);
    EXPECT_EQ(table->GetCellText(1, 1), std::string("4294967295")) << "the total stops at the top, no wrap";
    EXPECT_EQ(table->GetCellText(2, 1), std::string("2147483648")) << "shown unsigned";
    // The grid of the stored player's tags holds at most its bound of cells.
    Write("DogTagPlayerSelected", 1.0f);
    list->GetTimeStamp();
    EXPECT_EQ(list->GetCount(), vdl::gui::CIconGridView::kMaxCells) << "4294967295 tags claimed";
    // The last cell inside the bound still has an icon, and the cell right after it has none
    // although the record claims more tags.
    EXPECT_NE(std::string(list->GetIcon(vdl::gui::CIconGridView::kMaxCells - 1).GetFullNameNoCopy()), "");
    EXPECT_EQ(list->GetIcon(vdl::gui::CIconGridView::kMaxCells).GetFullNameNoCopy(), std::string(""))
        << "nothing past the bound";
}

// A profile made after another owner registered "dogtags" takes only its own
// table out when it goes.
TEST_F(Profile, TheProfileTakesOutItsOwnDogTagTableOnly) {
    using vdl::gui::IListProvider;
    // The list registry holds one list a name: the singleton's come back after.
    const IListProvider::TStr names[2] = {IListProvider::TStr("dogtags"), IListProvider::TStr("players_history")};
    // The singleton's own lists are remembered here, because a second profile registers its lists
    // under the same names.
    IListProvider* const lists[2] = {IListProvider::GetProvider(names[0]), IListProvider::GetProvider(names[1])};
    std::unique_ptr<CPlayerProfileProvider> other;
    tabletest::ExpectOwnEntriesOnlyLeave({"dogtags"}, [&] { other.reset(new CPlayerProfileProvider()); },
                                         [&] {
                                             other.reset();
                                             // Puts the singleton's lists back once the second
                                             // profile is gone; later tests look them up under
                                             // these names.
                                             for (int i = 0; i < 2; ++i) IListProvider::Register(names[i], lists[i]);
                                         });
}

TEST_F(Profile, HistoryGridShowsIconsAndSelectsUserIds) {
    vdl::gui::IListProvider* grid =
        vdl::gui::IListProvider::GetProvider(vdl::gui::IListProvider::TStr("players_history"));
    ASSERT_NE(grid, nullptr);
    // The entry without a file gets no number, so ranger is icon 0 and sniper is icon 1.
    guitest::TextRes icons("{ .ranger { .file @\"gui/tex/a.tex\" } .nofile { .other 1 } .sniper { .file @\"gui/tex/b.tex\" } }");
    CPlayerIconList list(nullptr);
    list.LoadData(icons.Root());
    ASSERT_EQ(list.GetCount(), 2u) << "an entry without a file is skipped";
    P().AddPlayerToHistory("third", 30, uint32_t(-1));
    EXPECT_EQ(grid->GetIcon(0).GetFullNameNoCopy(), std::string("")) << "no icon list handed to the profile";
    // The profile keeps this pointer to a local list and outlives the test, so the pointer is
    // taken back at the end.
    P().SetIconList(&list);

    // Second carries the value that means no user id. New players go to the front, so the grid
    // shows first, second and third in cells 0 to 2.
    P().AddPlayerToHistory("second", 0xFFFFFFFFu, 0);
    P().AddPlayerToHistory("first", 10, 1);
    EXPECT_EQ(grid->GetCount(), 3u);
    EXPECT_EQ(grid->GetText(0), std::string("first"));
    EXPECT_EQ(grid->GetText(5), std::string(""));
    // First has icon 1, the sniper entry, whose file is b.tex.
    EXPECT_NE(std::string(grid->GetIcon(0).GetFullNameNoCopy()).find("b.tex"), std::string::npos);
    EXPECT_EQ(grid->GetIcon(2).GetFullNameNoCopy(), std::string("")) << "no icon for -1";

    vdl::dtl::svector<bool> cells;
    // Four cells over three records: cell 1 has no user id and cell 3 has no record, which leaves
    // the ids 10 and 30.
    for (bool selected : {true, true, true, true}) cells.push_back(selected);
    grid->OnIconGridViewSelectionChange(cells);
    EXPECT_EQ(P().GetSelectedUserIds(), (std::vector<uint32_t>{10, 30})) << "no id and past the records: skipped";
    cells[1] = false;
    cells[0] = true;
    cells[2] = true;
    cells[3] = false;
    // The same two ids again, not four: every call replaces the earlier selection.
    grid->OnIconGridViewSelectionChange(cells);
    EXPECT_EQ(P().GetSelectedUserIds(), (std::vector<uint32_t>{10, 30})) << "cells 0 and 2, in order";
    P().SetIconList(nullptr);
}

// The built package's lists: one icon per character of the character file,
// the iPad edition's own file.
TEST(PlayerIcons, PackagedListsNameEveryCharacter) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    CCharacterLibrary& characters = CSingleton<CCharacterLibrary>::Get();
    // The character library is filled first, since the icon lists find a character's icon by its
    // name there.
    characters.Load(package.Root("data/multiplayer_characters.bin"));
    ASSERT_EQ(characters.GetCharacters().size(), 4u);
    for (bool ipad : {false, true}) {
        vdl::gIpadVersion = ipad;
        CPlayerIconList icons(package.Resources());
        // Put back right after the list is built, before any check can end the test early and
        // leave the flag set for later tests.
        vdl::gIpadVersion = false;
        ASSERT_EQ(icons.GetCount(), 4u) << ipad;
        for (uint32_t c = 0; c < 4; ++c) {
            const int32_t icon = icons.GetIconForCharacter(c);
            ASSERT_GE(icon, 0) << characters.GetCharacters()[c].mName.GetText();
            // The file name must contain the character's name, and the iPad mark must be there for
            // that edition only.
            const std::string file = icons.GetIcon(uint32_t(icon)).GetFullNameNoCopy();
            EXPECT_NE(file.find(characters.GetCharacters()[c].mName.GetText()), std::string::npos) << file;
            EXPECT_EQ(file.find("_IPAD") != std::string::npos, ipad) << file;
            // Opens the file as well, so a listed name without a texture behind it fails here.
            const vdl::res::CResLock texture = package.Root(file.c_str());
            EXPECT_TRUE(texture.IsOk()) << file << " is in the package";
        }
        EXPECT_EQ(icons.GetIconForCharacter(4), -1) << "not a character of the library";
    }

    guitest::TextRes doubled("{ .ranger { .file @\"gui/tex/one.tex\" } .rangerx { .file @\"gui/tex/two.tex\" } }");
    // The name is doubled only after the resource is built, and the count of 1 confirms that
    // exactly one place was changed.
    ASSERT_EQ(gr4test::ReplaceText(doubled, "rangerx", "ranger"), 1);
    CPlayerIconList twice(nullptr);
    twice.LoadData(doubled.Root());
    ASSERT_EQ(twice.GetCount(), 2u);
    // Character 0 comes from the library loaded above. Both entries are kept, and the search by
    // name stops at the first.
    EXPECT_EQ(twice.GetIconForCharacter(0), 0) << "the first entry of the name";
    guitest::TextRes none("{ .medic { .file @\"gui/tex/m.tex\" } }");
    // Loading into the same list replaces its entries; if the old ones stayed, character 0 would
    // still find its icon.
    twice.LoadData(none.Root());
    EXPECT_EQ(twice.GetIconForCharacter(0), -1) << "a character without an entry";
}

}  // namespace
