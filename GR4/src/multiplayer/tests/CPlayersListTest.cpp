// The lobby's players tables and the "lobby_players" provider on a real
// session: the host and two clients on loopback, with the host's match
// configuration as the live one.
#include "multiplayer/CPlayersList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "multiplayer/CLobbyPlayersProvider.h"
#include "scene/CWeaponLibrary.h"
#include "GuiResFixture.h"
#include "scene/multiplayer/tests/LobbyFixture.h"
#include "VdlExt/gui/CTableView.h"

namespace {

using vdl::GR4::CLobbyPlayersProvider;
using vdl::GR4::CMatchConfig;
using vdl::GR4::CPlayersList;

// Checks the lobby's players tables cell by cell, and the lobby's named table provider, against
// what a live session and match configuration hold. A test opens the session with Open, brings the
// devices up with StartLobby where it needs a configuration, and then builds tables over mServer
// and mLobby. The tables reach the configuration through mLobby.mConfig, so StartLobby has to run
// before any of them is expected to list players. Changes made on a client reach the tables only
// after the network has been pumped and the host's configuration has taken them in.
class LobbyTables : public gr4test::LobbyFixture {
protected:
    // The host's configuration is the one the tables read.
    void StartLobby(float gameType) {
        // The type is written before the devices start and before InitMatchSetup, so the match is
        // set up with it. The tests pass 0 for a game without teams and 1 for a team game.
        mHost.SetReal("multiplayer_game_type", gameType);
        StartDevices(2);
        // A plain pointer: the host device keeps ownership, so the tables may be read only while
        // that device's configuration exists.
        mLobby.mConfig = mHost.mConfig.get();
        mHost.mConfig->InitMatchSetup();
        // In a team game the wait also needs the count for team -1 to fall to 0, which means
        // nobody is left without a team. Without it a team table could be read before the players
        // were shared out. For type 0 the left side of the "or" is already true and team sizes are
        // not looked at.
        ASSERT_TRUE(RunLobby([&] { return AllKnowAll() && (gameType == 0.0f || mHost.mConfig->GetTeamSize(-1) == 0); }));
    }
    static std::vector<std::string> Names(CPlayersList& table) {
        std::vector<std::string> names;
        // The ready column comes first when it is shown and pushes the names from column 0 to
        // column 1.
        const uint32_t column = table.mShowReady ? 1u : 0u;
        for (uint32_t row = 0; row < table.GetRowCount(); ++row) names.push_back(table.GetCellText(row, column));
        return names;
    }

    // Outlives the fixture's end, which destroys the weapon library holding it.
    std::unique_ptr<guitest::TextRes> mWeapons;
    // The front end's lobby, naming the host's configuration.
    vdl::GR4::TLobby mLobby;
};

TEST_F(LobbyTables, WithoutAMatchConfigurationEveryTableIsEmpty) {
    ASSERT_TRUE(Open(1));
    // The session stays open with two players, so an empty table can only come from the missing
    // configuration.
    mLobby.mConfig = nullptr;
    for (bool full : {false, true}) {
        for (int32_t team : {-1, 0, 1}) {
            CPlayersList table(&mServer, &mLobby, full, full, team);
            EXPECT_EQ(table.GetRowCount(), 0u) << "a live session alone lists nobody";
            EXPECT_EQ(table.GetPlayerIndex(0), -1);
            // A cell outside the rows gives an empty string and not a null pointer; EXPECT_STREQ
            // would tell the two apart.
            EXPECT_STREQ(table.GetCellText(0, full ? 1 : 0), "");
        }
    }
}

// No session is opened here: the number of columns, their widths and their alignment depend on the
// two flags alone.
TEST_F(LobbyTables, ColumnsFollowTheFlags) {
    struct TCase {
        bool ready, weapon;
        uint32_t columns;
        uint32_t widths[3];
        int alignments[3];
    };
    // Widths are compared for three columns even where the table has fewer: column 2 answers 50 in
    // all four cases, also for the names-only table with its single column. Alignments are
    // compared only below the column count, so the remaining zeros are fillers. The 2 marks the
    // weapon column, which is column 2 after a ready column and column 1 without one.
    const TCase cases[] = {
        {false, false, 1, {0, 0, 50}, {0, 0, 0}},
        {true, true, 3, {20, 147, 50}, {0, 0, 2}},
        {true, false, 2, {20, 196, 50}, {0, 0, 0}},
        {false, true, 2, {164, 164, 50}, {0, 2, 0}},
    };
    for (const TCase& test : cases) {
        CPlayersList table(&mServer, &mLobby, test.ready, test.weapon, -1);
        EXPECT_EQ(table.GetColumnCount(), test.columns);
        for (uint32_t column = 0; column < 3; ++column) {
            EXPECT_EQ(table.GetColumnWidth(column), test.widths[column])
                << "ready " << test.ready << " weapon " << test.weapon << " column " << column;
            if (column < test.columns) {
                EXPECT_EQ(int(table.GetColumnAlignment(column)), test.alignments[column])
                    << "the weapon column is right-aligned; column " << column;
            }
        }
        EXPECT_EQ(table.GetColumnWidth(3), 0u);
        EXPECT_EQ(table.GetRowHeight(0), 21u);
    }
}

TEST_F(LobbyTables, ConnectedPlayersThenConnectingOnesByNameWithoutIcons) {
    ASSERT_TRUE(Open(2));
    StartLobby(0.0f);
    // Put straight into the host's list of connecting players; no third device joins. The tab in
    // the name must come back from the table unchanged.
    mServer.Get()->AddPlayerConnecting(vdl::krtNetInt64(int64_t(77)), "Late\tcomer");
    CPlayersList names(&mServer, &mLobby, false, false, -1);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"Host", "Client0", "Client1", "Late\tcomer"}))
        << "connected players in session order, then the one still connecting";
    CPlayersList full(&mServer, &mLobby, true, true, -1);
    ASSERT_EQ(full.GetRowCount(), 4u);
    // Rows 0 to 2 are the host and the two clients, so row 3 is the connecting player. Its name is
    // the only cell with any content.
    for (uint32_t column = 0; column < 3; ++column) {
        EXPECT_TRUE(full.GetCellIcon(3, column).IsEmpty()) << "a connecting player has no icons";
        EXPECT_STREQ(full.GetCellText(3, column), column == 1 ? "Late\tcomer" : "");
    }
    EXPECT_EQ(full.GetPlayerIndex(4), -1) << "past the players";
    for (int32_t team : {0, 1}) {
        CPlayersList teamTable(&mServer, &mLobby, true, true, team);
        for (const std::string& name : Names(teamTable)) EXPECT_NE(name, "Late\tcomer") << "no team table lists it";
    }
}

TEST_F(LobbyTables, ReadyMarksComeAndGoInTheReadyColumn) {
    ASSERT_TRUE(Open(2));
    StartLobby(0.0f);
    // Both tables are built once and read before and after each change of the flag, so a table has
    // to look the flag up on each call and may not keep a copy.
    CPlayersList full(&mServer, &mLobby, true, true, -1);
    CPlayersList names(&mServer, &mLobby, false, false, -1);
    const vdl::resFileId mark(CPlayersList::kReadyMark);
    EXPECT_TRUE(full.GetCellIcon(1, 0).IsEmpty()) << "not ready yet";
    // The client sends the flag, but the tables read the host's configuration, hence the wait
    // below. mDevices[0] is row 1 because the host takes row 0.
    mDevices[0].mConfig->SendPlayerReadyFlag();
    ASSERT_TRUE(nettest::PumpUntil([&] { return mHost.mConfig->IsPlayerReady(mDevices[0].Id()); }));
    EXPECT_TRUE(full.GetCellIcon(1, 0) == mark) << "client 0 (row 1) shows the ready mark";
    const vdl::gal::TColor white = full.GetCellColor(1, 0);
    // With each channel at 1 the sum is 4, so one comparison covers colour and opacity.
    EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f) << "an icon cell is opaque white";
    EXPECT_TRUE(full.GetCellIcon(2, 0).IsEmpty()) << "client 1 is not ready";
    EXPECT_EQ(full.GetCellColor(2, 0).a, 0.0f) << "no icon: the view's colour";
    EXPECT_TRUE(full.GetCellIcon(1, 1).IsEmpty()) << "the name column has no icon";
    EXPECT_TRUE(names.GetCellIcon(1, 0).IsEmpty()) << "the names table has no ready column";
    mDevices[0].mConfig->SendPlayerNotReadyFlag();
    ASSERT_TRUE(nettest::PumpUntil([&] { return !mHost.mConfig->IsPlayerReady(mDevices[0].Id()); }));
    EXPECT_TRUE(full.GetCellIcon(1, 0).IsEmpty()) << "the mark goes with the flag";
}

TEST_F(LobbyTables, EachPlayersWeaponIconIsInTheLastColumnOnly) {
    // The order of the entries matters: a weapon is chosen by its position, so pistol is 0 and
    // rifle is 1.
    mWeapons = std::make_unique<guitest::TextRes>(
        "{ .weapons { .pistol { .multiplayer true .multiplayer_icon_big @\"gui/tex/pistol_big.tex\" }"
        " .rifle { .multiplayer true .multiplayer_icon_big @\"gui/tex/rifle_big.tex\" } } }");
    mWeaponTable.Load(mWeapons->Root());
    ASSERT_TRUE(Open(2));
    StartLobby(0.0f);
    // Only the client's own setting changes here. PlayerConfigChanged passes it on, and the host's
    // copy is what the tables show.
    mDevices[1].SetReal("current_multiplayer_weapon", 1.0f);
    mDevices[1].mConfig->PlayerConfigChanged();
    ASSERT_TRUE(RunLobby([&] {
        // The lookup can give null, so the pointer is tested before the weapon is read.
        const vdl::GR4::TPlayerConfig* seen = mHost.mConfig->FindPlayerConfig(mDevices[1].Id());
        return seen != nullptr && seen->weapon == 1.0f;
    }));
    CPlayersList full(&mServer, &mLobby, true, true, -1);
    CPlayersList weaponOnly(&mServer, &mLobby, false, true, -1);
    CPlayersList names(&mServer, &mLobby, false, false, -1);
    const vdl::resFileId pistol("gui/tex/pistol_big.tex"), rifle("gui/tex/rifle_big.tex");
    // Indexed by row: the host and client 0 keep weapon 0, the pistol, and client 1 in row 2 has
    // switched to 1, the rifle.
    const vdl::resFileId expected[] = {pistol, pistol, rifle};
    for (uint32_t row = 0; row < 3; ++row) {
        EXPECT_TRUE(full.GetCellIcon(row, 2) == expected[row]) << "row " << row << ": the player's weapon";
        EXPECT_TRUE(weaponOnly.GetCellIcon(row, 1) == expected[row]) << "row " << row << ": after the name";
        EXPECT_EQ(full.GetCellColor(row, 2).a, 1.0f) << "an icon cell is opaque";
        EXPECT_TRUE(full.GetCellIcon(row, 1).IsEmpty()) << "no icon on the name";
        EXPECT_TRUE(weaponOnly.GetCellIcon(row, 0).IsEmpty());
        EXPECT_TRUE(names.GetCellIcon(row, 0).IsEmpty()) << "the names table shows no weapon";
    }
}

TEST_F(LobbyTables, TeamTablesListTheirTeamInSessionOrder) {
    ASSERT_TRUE(Open(2));
    StartLobby(1.0f);
    CPlayersList teamA(&mServer, &mLobby, true, true, 0);
    CPlayersList teamB(&mServer, &mLobby, true, true, 1);
    // How the three players are split is left open; only the sum is fixed, and the next check ties
    // team 0's share to the configuration's own count.
    EXPECT_EQ(teamA.GetRowCount() + teamB.GetRowCount(), 3u) << "every player in one team";
    EXPECT_EQ(teamA.GetRowCount(), mHost.mConfig->GetTeamSize(0));
    for (CPlayersList* table : {&teamA, &teamB}) {
        // Starting at -1 lets index 0 pass the strict comparison below. As each index must be
        // greater than the last, the same player cannot appear twice in a table.
        int32_t previous = -1;
        for (uint32_t row = 0; row < table->GetRowCount(); ++row) {
            const int32_t index = table->GetPlayerIndex(row);
            // Stops the test before the index is used as a subscript: -1 cast to size_t would
            // become a huge number and read far outside the list.
            ASSERT_GE(index, 0);
            EXPECT_GT(index, previous) << "session order";
            previous = index;
            const vdl::comPlayerInfo& player = mServer.Players()[size_t(index)];
            EXPECT_EQ(mHost.mConfig->GetPlayerTeam(player.mPlayerId), table->mTeam);
            EXPECT_STREQ(table->GetCellText(row, 1), player.mName);
        }
        // Also reached for a team with no players, where the loop is skipped and row 0 itself must
        // answer -1.
        EXPECT_EQ(table->GetPlayerIndex(table->GetRowCount()), -1) << "no more players of the team";
    }
}

TEST_F(LobbyTables, TheLobbyPlayersProviderFollowsTheSessionsResults) {
    ASSERT_TRUE(Open(1));
    // Constructing the provider is enough to register it: the lookup by name below finds this very
    // object.
    CLobbyPlayersProvider provider(mServer);
    EXPECT_EQ(vdl::gui::CTableView::FindProvider(vdl::gui::CTableView::TName("lobby_players")), &provider);
    // The title takes row 0, so the player at index i of the session is in row i + 1.
    ASSERT_EQ(provider.GetRowCount(), 3u) << "a title row and the two players";
    EXPECT_STREQ(provider.GetCellText(0, 0), "Player Name");
    EXPECT_STREQ(provider.GetCellText(0, 1), "Ping");
    EXPECT_STREQ(provider.GetCellText(1, 0), "Host");
    EXPECT_STREQ(provider.GetCellText(2, 0), "Client0");
    EXPECT_EQ(provider.GetColumnWidth(0), 158u);
    EXPECT_EQ(provider.GetColumnWidth(1), 181u);
    EXPECT_EQ(provider.GetColumnWidth(2), 40u);

    vdl::comPlayerInfo stranger;
    stranger.mPlayerId = vdl::krtNetInt64(int64_t(999));
    stranger.SetName("Nobody");
    const int32_t stamp = provider.GetTimeStamp();
    // A frame runs between reading the stamp and the call, so that a stamp renewed by the call
    // could differ from the one kept.
    nettest::Frame(5);
    // The result is handed to the provider directly, since the session would not report the
    // removal of a player it never had.
    provider.GameSessionResult(mServer, &stranger, vdl::comGameSession::ePlayerRemoved, {});
    EXPECT_EQ(provider.GetRowCount(), 3u) << "a player never listed: nothing removed";
    EXPECT_EQ(provider.GetTimeStamp(), stamp) << "and the stamp stays";

    ASSERT_TRUE(Join(1));
    ASSERT_TRUE(nettest::PumpUntil([&] { return provider.GetRowCount() == 4u; })) << "the added player got a row";
    EXPECT_STREQ(provider.GetCellText(3, 0), "Client1");
    EXPECT_GT(provider.GetTimeStamp(), stamp);
    // Replacing client 0's session with a new one ends its connection. The host has to notice that
    // by itself, so the wait below is given its own limit.
    mClients[0] = vdl::comGameSession();
    ASSERT_TRUE(nettest::PumpUntil([&] { return provider.GetRowCount() == 3u; }, 20000))
        << "the player who left lost the row";
    // The rows close up: Client1 moves from row 3 to row 2.
    EXPECT_STREQ(provider.GetCellText(2, 0), "Client1");
}

}  // namespace
