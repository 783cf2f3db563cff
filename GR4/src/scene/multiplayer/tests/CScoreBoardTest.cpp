// The score board's ranking as tables of operations, its queries and online
// scores, GetNetUserScore, and the three score tables' rows in free-for-all
// and team matches on a real session (names and the local player's row).
#include "scene/multiplayer/CScoreBoard.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "scene/multiplayer/CScoreProvider.h"
#include "LobbyFixture.h"
#include "PackageResources.h"
#include "krt/io/CFileSystem.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/CTableView.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using vdl::krtNetInt64;

// One expected or actual line of the board, reduced to plain numbers so that the tables below can
// list it.
struct TLine {
    int64_t id;
    uint32_t kills, deaths;
};

// 'A' add a; 'R' remove a; 'K' a kills b; 'S' set a to k kills and d deaths; 'E' end.
struct TOp {
    // The defaults let a row name only what its operation uses. A set has to write a 0 in the
    // place of b to reach the kills and deaths behind it.
    char kind;
    int64_t a = 0, b = 0;
    uint32_t kills = 0, deaths = 0;
};

// Reads the stored scores in their stored order and sorts nothing, so a comparison of the result
// also checks the ranking.
std::vector<TLine> Lines(const CScoreBoard& board) {
    std::vector<TLine> lines;
    for (const CScoreBoard::TScore& score : CScoreBoardProbe(board).GetScores())
        lines.push_back({score.id.Get(), score.kills, score.deaths});
    return lines;
}

// Puts a board into one string, such as "2:1/0 1:0/1 " for id 2 with one kill ahead of id 1 with
// one death. Order and values are then compared together, and a failure prints both boards
// readably.
std::string Text(const std::vector<TLine>& lines) {
    std::string text;
    for (const TLine& line : lines) {
        text += std::to_string(line.id) + ":" + std::to_string(line.kills) + "/" + std::to_string(line.deaths) + " ";
    }
    return text;
}

class ScoreBoard : public ::testing::Test {
protected:
    // The net user scores live in a singleton that one of these tests fills; destroying it here
    // keeps its entries from reaching the next test's counts.
    void TearDown() override { CSingletonRepository::GetInstance().DestroyAll(); }
};

TEST_F(ScoreBoard, RanksByKillsThenFewerDeathsThroughKillsRemovalsAndTheEnd) {
    // Traced for the killer who left: player 1 is set to 2 kills, 3 kills 1 and leaves, and then a
    // kill of 2 by 3 arrives. The victim's death counts and no line comes back for 3, which leaves
    // 2/1 and 0/1. In the last row the kill, the add and the removal after the end are ignored,
    // but the set score still applies and moves player 2 to the front.
    const struct {
        const char* what;
        std::vector<TOp> ops;
        std::vector<TLine> board;
    } cases[] = {
        {"a kill", {{'A', 1}, {'A', 2}, {'K', 2, 1}}, {{2, 1, 0}, {1, 0, 1}}},
        {"a suicide scores a death and no kill", {{'A', 1}, {'A', 2}, {'K', 1, 1}}, {{2, 0, 0}, {1, 0, 1}}},
        {"the killer has left: only the victim's death",
         {{'A', 1}, {'A', 2}, {'A', 3}, {'S', 1, 0, 2, 0}, {'K', 3, 1}, {'R', 3}, {'K', 3, 2}},
         {{1, 2, 1}, {2, 0, 1}}},
        {"equal kills: fewer deaths first",
         {{'A', 1}, {'A', 2}, {'A', 3}, {'S', 1, 0, 3, 2}, {'S', 2, 0, 3, 1}, {'S', 3, 0, 1, 0}},
         {{2, 3, 1}, {1, 3, 2}, {3, 1, 0}}},
        // Every device adds the players in its own order: a tie ranks in the
        // session ids' own order (krtNetInt64's, the larger first), so that
        // every device names the same winner.
        {"a tie in kills and deaths: in session id order",
         {{'A', 3}, {'A', 1}, {'A', 2}, {'S', 3, 0, 2, 1}, {'S', 2, 0, 2, 1}, {'S', 1, 0, 2, 1}},
         {{3, 2, 1}, {2, 2, 1}, {1, 2, 1}}},
        {"the same tie added the other way round",
         {{'A', 1}, {'A', 2}, {'A', 3}, {'S', 1, 0, 2, 1}, {'S', 2, 0, 2, 1}, {'S', 3, 0, 2, 1}},
         {{3, 2, 1}, {2, 2, 1}, {1, 2, 1}}},
        {"an unknown id changes nothing", {{'A', 1}, {'K', 8, 9}, {'S', 9, 0, 5, 5}, {'R', 9}}, {{1, 0, 0}}},
        {"after the end only set scores apply",
         {{'A', 1}, {'A', 2}, {'E'}, {'K', 1, 2}, {'A', 3}, {'R', 1}, {'S', 2, 0, 4, 4}},
         {{2, 4, 4}, {1, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CScoreBoard board;
        // An empty session is enough here, since the ranking works on ids alone.
        board.Init(vdl::comGameSession());
        for (const TOp& op : c.ops) {
            switch (op.kind) {
                case 'A': board.AddPlayer(krtNetInt64(op.a)); break;
                case 'R': board.RemovePlayer(krtNetInt64(op.a)); break;
                case 'K': board.NotifyPlayerKilled(krtNetInt64(op.a), krtNetInt64(op.b)); break;
                case 'S': board.SetPlayerScore(krtNetInt64(op.a), op.kills, op.deaths); break;
                case 'E': board.End(); break;
            }
        }
        EXPECT_EQ(Text(Lines(board)), Text(c.board));
    }
}

TEST_F(ScoreBoard, QueriesOnlineScoresAndTheNetUserScores) {
    CScoreBoard board;
    board.Init(vdl::comGameSession());
    EXPECT_EQ(board.GetWinner(), vdl::comPlayerIdInvalid);
    EXPECT_EQ(board.GetMaxKills(), 0u);
    EXPECT_EQ(board.GetPlayerOffset(krtNetInt64(1)), 0);
    // Added out of order on purpose. The board ranks them as 1 with 7 kills, -3 with 4 and 4 with
    // 2, and the checks below go by these places.
    const TLine lines[] = {{4, 2, 3}, {1, 7, 0}, {-3, 4, 9}};
    for (const TLine& line : lines) {
        board.AddPlayer(krtNetInt64(line.id));
        board.SetPlayerScore(krtNetInt64(line.id), line.kills, line.deaths);
    }
    EXPECT_EQ(board.GetWinner(), krtNetInt64(1));
    // The leader is measured against the second place, 7 - 4 = 3, and anyone else against the
    // leader: 4 - 7 = -3 and 2 - 7 = -5.
    EXPECT_EQ(board.GetPlayerOffset(krtNetInt64(1)), 3) << "the leader against the second";
    EXPECT_EQ(board.GetPlayerOffset(krtNetInt64(-3)), -3);
    EXPECT_EQ(board.GetPlayerOffset(krtNetInt64(4)), -5) << "the last against the leader";
    EXPECT_EQ(board.GetPlayerPosition(krtNetInt64(-3)), 2u);
    // Positions count from 1, which leaves 0 free to mean a player who is not on the board.
    EXPECT_EQ(board.GetPlayerPosition(krtNetInt64(99)), 0u);
    EXPECT_EQ(board.GetPlayerScoreByPos(3)->id, krtNetInt64(4));
    EXPECT_EQ(board.GetPlayerScoreByPos(0), nullptr);
    EXPECT_EQ(board.GetPlayerScoreByPos(4), nullptr);
    EXPECT_EQ(board.GetTotalKills(), 13u);
    EXPECT_EQ(board.GetPlayerKills(krtNetInt64(99)), 0u);

    // A kill is worth 10 and a death takes 1 off, so 3 kills and 2 deaths give 28. Deaths cannot
    // eat up the whole score: 1 kill with 9 deaths gives 5, not 1, and 4 deaths without a kill
    // give 0. The largest kill count checks that the result stops at INT32_MAX and does not
    // overflow.
    const struct {
        uint32_t kills, deaths;
        int32_t score;
    } scores[] = {{0, 4, 0}, {1, 9, 5}, {3, 2, 28}, {0, 0, 0}, {1, 0, 10}, {0xFFFFFFFFu, 0, INT32_MAX}};
    for (const auto& s : scores) {
        board.SetPlayerScore(krtNetInt64(4), s.kills, s.deaths);
        EXPECT_EQ(board.GetPlayerOnlineScore(krtNetInt64(4)), s.score)
            << s.kills << " kills, " << s.deaths << " deaths";
    }
    EXPECT_EQ(board.GetPlayerOnlineScore(krtNetInt64(99)), -1);

    // The loop above left player 4 with the overflowing score, so it gets an ordinary one before
    // the scores are filled. The expected values are then 7 * 10, 3 * 10 - 2 and 4 * 10 - 9.
    board.SetPlayerScore(krtNetInt64(4), 3, 2);
    board.FillNetUserScores();
    EXPECT_EQ(GetNetUserScore(1), 70);
    EXPECT_EQ(GetNetUserScore(4), 28);
    EXPECT_EQ(GetNetUserScore(-3), 31) << "a negative user is the sign-extended session id";
    EXPECT_EQ(CNetUserScoresProbe(CSingleton<CNetUserScores>::Get()).GetCount(), 3u);
    // The lookup is not read-only: asking for an unknown user adds an entry, which the count of 4
    // shows. The next fill drops it again.
    EXPECT_EQ(GetNetUserScore(12345), 0) << "a user never filled";
    EXPECT_EQ(CNetUserScoresProbe(CSingleton<CNetUserScores>::Get()).GetCount(), 4u) << "and it leaves an entry of 0";
    board.FillNetUserScores();
    EXPECT_EQ(CNetUserScoresProbe(CSingleton<CNetUserScores>::Get()).GetCount(), 3u) << "each fill starts empty";
}

// The tables on a client of a team match: the device's own line, the host's
// (both named by the session) and three unnamed lines of team 1.
class ScoreTables : public gr4test::LobbyFixture {
protected:
    void SetUp() override {
        LobbyFixture::SetUp();
        ASSERT_TRUE(Open(1));
        StartDevices(1);
    }
    void TearDown() override {
        // The flag is a global that tests here switch on. Resetting it in TearDown also covers a
        // test that stopped early at a failed assertion, so later tests do not get the iPad
        // layout.
        vdl::gIpadVersion = false;
        LobbyFixture::TearDown();
    }
    // Any non-zero argument makes a team match. The record is handed to the client as if from the
    // host, with every other setting left at zero.
    void Team(int32_t gameTeams) {
        TMatchConfig settings = {};
        settings.gameType = gameTeams ? 1.0f : 0.0f;
        mDevices[0].FromHost(&CMatchConfig::Callback_MatchConfig, settings);
    }
    void Player(const krtNetInt64& id, int32_t team) {
        mDevices[0].FromHost(&CMatchConfig::Callback_PlayerConfig, TPlayerConfig{id, 0.0f, 0.0f, team});
    }
    vdl::gui::ITableProvider* Table(const char* name) {
        return vdl::gui::CTableView::FindProvider(vdl::gui::CTableView::TName(name));
    }
};

TEST_F(ScoreTables, RowsOfTheFreeForAllTable) {
    Team(0);
    CScoreBoard board;
    board.Init(mClients[0]);
    vdl::gui::ITableProvider* all = Table("scoreboard");
    ASSERT_NE(all, nullptr);
    // The free-for-all table counts its title as a row even with no players, while a team table
    // has none and starts at 0.
    EXPECT_EQ(all->GetRowCount(), 1u) << "an empty board: the title only";
    EXPECT_EQ(Table("scoreboard_teama")->GetRowCount(), 0u);
    board.AddPlayer(mHost.Id());
    board.AddPlayer(mDevices[0].Id());
    // The device was added after the host, but its 4 kills put it first, so row 1 below is the
    // client's and row 2 the host's.
    board.SetPlayerScore(mDevices[0].Id(), 4, 1);

    // Besides the filled cells, the table asks for column 4, column 5 and row 3, which lie outside
    // it. Those must give an empty text, as the view may ask for them.
    const struct {
        uint32_t row, column;
        const char* text;
    } cells[] = {{0, 0, ""}, {0, 1, "PLAYER"}, {0, 2, "SCORE SMALL"}, {0, 3, "DEATHS"}, {0, 4, ""},
                 {1, 0, "1."}, {1, 1, "Client0"}, {1, 2, "4"}, {1, 3, "1"}, {2, 1, "Host"},
                 {2, 2, "0"}, {2, 5, ""}, {3, 0, ""}};
    for (const auto& cell : cells) {
        // Names are shared case-insensitive strings: the first spelling interned shows.
        EXPECT_STRCASEEQ(all->GetCellText(cell.row, cell.column), cell.text) << cell.row << "," << cell.column;
    }
    EXPECT_EQ(all->GetTitleRows(), 1u);
    EXPECT_EQ(all->GetColumnCount(), 4u);
    // The fifth width belongs to no column: with four columns, index 4 must answer 0.
    const uint32_t widths[] = {30, 215, 80, 80, 0};
    for (uint32_t column = 0; column < 5; ++column) EXPECT_EQ(all->GetColumnWidth(column), widths[column]);
    EXPECT_EQ(all->GetColumnAlignment(1), vdl::gui::eTextAlignLeft);
    EXPECT_EQ(all->GetColumnAlignment(3), vdl::gui::eTextAlignCenter);
    EXPECT_EQ(all->GetRowHeight(0), 22u);
    EXPECT_EQ(all->GetRowHeight(1), 30u);
    EXPECT_EQ(all->GetRowBackground(0), vdl::resFileId("gui/tex/gr4_multiplayer_Score_Free4All_yellow_Bar.tex"));
    EXPECT_EQ(all->GetRowBackground(2), vdl::resFileId("gui/tex/gr4_multiplayer_Score_Free4All_Bar01.tex"));
    const vdl::gal::TColor own = all->GetCellColor(1, 0), other = all->GetCellColor(2, 0), title = all->GetCellColor(0, 1);
    EXPECT_FLOAT_EQ(own.g, 0.80f) << "the local player's row is tinted";
    EXPECT_FLOAT_EQ(other.g, 1.0f);
    EXPECT_FLOAT_EQ(title.r + title.g + title.b, 0.0f);
    // A multiple of 1000 means that the stamp cannot change in finer steps than that.
    EXPECT_EQ(all->GetTimeStamp() % 1000, 0);
    // Switched on with the table already in use: height and background follow the flag at each
    // call and are not fixed when the board is set up.
    vdl::gIpadVersion = true;
    EXPECT_EQ(all->GetRowHeight(0), 40u);
    EXPECT_EQ(all->GetRowBackground(1), vdl::resFileId("gui/tex/gr4_multiplayer_Score_Free4All_Bar01_IPAD.tex"));
}

TEST_F(ScoreTables, RowsOfTheTeamTables) {
    Team(1);
    Player(mDevices[0].Id(), 1);
    Player(mHost.Id(), 0);
    // With the device itself these four make five lines in team 1, enough for the bars below to
    // wrap round. The host is alone in team 0.
    for (int64_t id = 101; id <= 104; ++id) Player(krtNetInt64(id), 1);
    CScoreBoard board;
    board.Init(mClients[0]);
    // Each line in its team as the client's configuration has it.
    const auto add = [&](const krtNetInt64& id) { board.AddPlayer(id, mDevices[0].mConfig->GetPlayerTeam(id)); };
    add(mHost.Id());
    add(mDevices[0].Id());
    for (int64_t id = 101; id <= 104; ++id) add(krtNetInt64(id));
    // Team 1 in board order: 104 (5 kills), the device (3), 103, 102, 101 (by deaths).
    board.SetPlayerScore(krtNetInt64(104), 5, 0);
    board.SetPlayerScore(mDevices[0].Id(), 3, 0);
    board.SetPlayerScore(krtNetInt64(103), 1, 0);
    board.SetPlayerScore(krtNetInt64(102), 1, 1);
    board.SetPlayerScore(krtNetInt64(101), 1, 2);
    board.SetPlayerScore(mHost.Id(), 2, 0);

    vdl::gui::ITableProvider* teamA = Table("scoreboard_teama");
    vdl::gui::ITableProvider* teamB = Table("scoreboard_teamb");
    ASSERT_TRUE(teamA != nullptr && teamB != nullptr);
    EXPECT_EQ(teamA->GetRowCount(), 1u);
    EXPECT_EQ(teamB->GetRowCount(), 5u);
    EXPECT_EQ(teamB->GetTitleRows(), 0u);
    // Team 1 has 5 + 3 + 1 + 1 + 1 = 11 kills against the host's 2, so the best team's total is 11
    // as well.
    EXPECT_EQ(board.GetTeamTotalKills(1), 11u);
    EXPECT_EQ(board.GetTeamMaxKills(), 11u);
    // Three bars repeat down the table, so the fourth line is back at Bar01. There is no title row
    // here, and row 0 is already the first player.
    const char* const bars[] = {"Bar01", "Bar02", "Bar03", "Bar01", "Bar02"};
    const char* const rows[][4] = {
        {"1.", "", "5", "0"}, {"2.", "Client0", "3", "0"}, {"3.", "", "1", "0"}, {"4.", "", "1", "1"}, {"5.", "", "1", "2"}};
    for (uint32_t row = 0; row < 5; ++row) {
        EXPECT_EQ(teamB->GetRowBackground(row),
                  vdl::resFileId((std::string("gui/tex/gr4_multiplayer_Score_TeamDeathMatch_Russian_") + bars[row] + ".tex")
                                     .c_str()))
            << row;
        for (uint32_t column = 0; column < 4; ++column) {
            EXPECT_STRCASEEQ(teamB->GetCellText(row, column), rows[row][column]) << row << "," << column;
        }
    }
    EXPECT_FLOAT_EQ(teamB->GetCellColor(1, 2).b, 0.36f) << "the local player's row";
    EXPECT_FLOAT_EQ(teamB->GetCellColor(0, 2).b, 1.0f);
    EXPECT_STRCASEEQ(teamA->GetCellText(0, 1), "Host");
    EXPECT_EQ(teamA->GetRowBackground(0),
              vdl::resFileId("gui/tex/gr4_multiplayer_Score_TeamDeathMatch_American_Bar01.tex"));
    EXPECT_EQ(teamA->GetColumnWidth(1), 175u);
    EXPECT_STREQ(teamA->GetCellText(1, 0), "") << "past the team's lines";
    // This index counts from 0 within the team, unlike the positions of GetPlayerScoreByPos, which
    // start at 1 over the whole board. Index 5 is one past team 1's five lines.
    EXPECT_EQ(board.GetPlayerScore(1, 1)->id, mDevices[0].Id()) << "the team's second line";
    EXPECT_EQ(board.GetPlayerScore(5, 1), nullptr);
}

}  // namespace

// A second board registered under the same names takes only its own three
// tables out when it goes: the first board's stay registered.
TEST_F(ScoreTables, ABoardTakesOutItsOwnTablesOnly) {
    Team(0);
    CScoreBoard board;
    board.Init(mClients[0]);
    const char* const names[] = {"scoreboard", "scoreboard_teama", "scoreboard_teamb"};
    vdl::gui::ITableProvider* served[3] = {};
    // The tables are looked up before the second board exists, so these are known to be the first
    // board's own.
    for (int i = 0; i < 3; ++i) served[i] = Table(names[i]);
    {
        // The inner scope ends this board's life at its closing brace, before the names are looked
        // up again.
        CScoreBoard other;
        other.Init(mClients[0]);
    }
    for (int i = 0; i < 3; ++i) {
        // Checked for null first, because two failed lookups would also compare equal below.
        EXPECT_NE(served[i], nullptr) << names[i];
        EXPECT_EQ(Table(names[i]), served[i]) << names[i] << ": the first board's table stays registered";
    }
}

// The end-of-match board as the package holds it: every bar a score table
// names, on phones and iPads, and the title row's keys in the English texts.
TEST_F(ScoreTables, ThePackageHoldsEveryBarAndTitleTheTablesName) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    CScoreBoard board;
    board.Init(mClients[0]);
    for (int32_t player = 0; player < 5; ++player) board.AddPlayer(krtNetInt64(100 + player));
    for (bool pad : {false, true}) {
        vdl::gIpadVersion = pad;
        // Team -1 stands for the free-for-all table, and 0 and 1 for the two team tables, each
        // with bars of its own.
        for (int32_t team : {-1, 0, 1}) {
            CScoreProvider table;
            table.Init(&board, true, team);
            // Four rows reach every bar: in the free-for-all table the title's and three more, in
            // a team table the three bars and the first one again.
            for (uint32_t row = 0; row < 4; ++row) {
                const vdl::resFileId bar = table.GetRowBackground(row);
                EXPECT_TRUE(vdl::krt::io::CFileSystem::GetInstance()->FileExists(
                    vdl::krt::io::CFileId(bar.GetFullNameNoCopy())))
                    << bar.GetFullNameNoCopy() << ", team " << team << (pad ? " on iPads" : "");
            }
        }
    }
    vdl::res::CResLock english = package.Root("gui/lang/english.bin");
    const vdl::res::CResLock keys = english.DictFind(vdl::krt::HashString<vdl::krt::CHStrMgrNS>("keys"));
    ASSERT_TRUE(keys.IsOk());
    // These are the title texts that the free-for-all table returns for its row 0. Each is
    // searched for among the language file's keys, since the title row depends on them being
    // there.
    for (const char* title : {"PLAYER", "SCORE SMALL", "DEATHS"}) {
        bool found = false;
        for (uint32_t index = 0; index < keys.Size() && !found; ++index) {
            // Keys are case-insensitive: the first spelling interned shows.
            found = strcasecmp(keys[index].AsChar(""), title) == 0;
        }
        EXPECT_TRUE(found) << "the title \"" << title << "\" is translated";
    }
}
