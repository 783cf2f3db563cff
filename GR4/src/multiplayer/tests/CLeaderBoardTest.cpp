// The online leaderboard table: its registration over the board's life, the
// online layer's entry points and the cells.
#include "multiplayer/CLeaderBoard.h"

#include <gtest/gtest.h>

#include <memory>

#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/CTableView.h"
#include "krt/strings/CHStrMgr.h"
#include "ManualClock.h"
#include "TestProbes.h"

namespace {

using vdl::GR4::CLeaderBoard;
using vdl::GR4::CLeaderBoardProbe;
using vdl::gui::CTableView;

// The registry, the current board and the iPad flag are shared by the whole process, so tests keep
// their boards local and let them go before the end.
class LeaderBoard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vdl::krt::CHStrMgr::Holder().IsRunning()) vdl::krt::CHStrMgr::Holder().Init();
        vdl::gIpadVersion = false;
    }
    void TearDown() override {
        vdl::gIpadVersion = false;
    }
    // Looks the table up by name, as a table view would; null means that no board has it
    // registered.
    static vdl::gui::ITableProvider* Registered() {
        return CTableView::FindProvider(CTableView::TName(CLeaderBoard::kTableName));
    }

    // Time stands still unless a test sets it, so time stamps can be compared exactly.
    gr4test::ManualClock mClock;
};

TEST_F(LeaderBoard, TheTableLeavesTheRegistryWithItsBoardAndComesBackAfterEnd) {
    {
        CLeaderBoard board;
        EXPECT_EQ(Registered(), nullptr) << "not registered before the first line";
        // The free function has no board argument; it finds the board through mInstance, which the
        // constructor has set.
        AddLeaderboardLine(1, "ace", 300);
        EXPECT_EQ(Registered(), CLeaderBoardProbe(board).GetProvider()) << "the first line registers the table";
        board.End();
        EXPECT_EQ(Registered(), nullptr);
        // End takes the table out but leaves the board usable, so adding a line has to register it
        // again.
        board.AddLine(2, "cy", 12);
        EXPECT_EQ(Registered(), CLeaderBoardProbe(board).GetProvider()) << "a line after End registers again";
    }
    EXPECT_EQ(Registered(), nullptr) << "a destroyed board leaves no freed provider behind";
    EXPECT_EQ(CLeaderBoard::mInstance, nullptr);

    // Two boards share one table name. The newer one's destructor must remove its own table and
    // leave the older one's, or the older board would vanish from the screen.
    CLeaderBoard older;
    older.Init();
    {
        CLeaderBoard newer;
        newer.Init();
        EXPECT_EQ(CLeaderBoard::mInstance, &newer);
    }
    EXPECT_EQ(Registered(), CLeaderBoardProbe(older).GetProvider()) << "another board's table stays registered";
}

TEST_F(LeaderBoard, EntryPointsFillTheLastBoardAndDoNothingWithout) {
    // No board exists yet, so these two calls must return without touching anything.
    ClearLeaderboard();
    AddLeaderboardLine(1, "nobody", 1);
    CLeaderBoard board;
    vdl::gui::ITableProvider& table = *CLeaderBoardProbe(board).GetProvider();
    mClock.SetMilliseconds(5);
    AddLeaderboardLine(1, "ace", 42);
    AddLeaderboardLine(3, "", 12345678);
    AddLeaderboardLine(4, nullptr, -5);
    EXPECT_EQ(table.GetTimeStamp(), 5);
    // Three lines and the title row.
    ASSERT_EQ(table.GetRowCount(), 4u);
    struct TCase {
        uint32_t row;
        const char* cells[4];
    };
    // Scores are filled with zeros to seven characters and followed by a blank: 42 gives "0000042
    // ". The minus sign takes one of the seven, so -5 gives "-000005 ", while 12345678 is longer
    // and is not cut. A null name reads as an empty one. Row 4 is past the end.
    const TCase cases[] = {
        {0, {"", "PLAYER", "SCORE", ""}},
        {1, {"1.", "ace", "0000042 ", ""}},
        {2, {"3.", "", "12345678 ", ""}},  // rank gaps stay; an empty name stays empty
        {3, {"4.", "", "-000005 ", ""}},
        {4, {"", "", "", ""}},
    };
    for (const TCase& test : cases) {
        for (uint32_t column = 0; column < 4; ++column) {
            EXPECT_STREQ(table.GetCellText(test.row, column), test.cells[column]) << test.row << "," << column;
        }
    }
    mClock.SetMilliseconds(9);
    ClearLeaderboard();
    EXPECT_EQ(table.GetRowCount(), 1u) << "only the title row";
    EXPECT_EQ(table.GetTimeStamp(), 9) << "clearing changes the table";
}

// Colours, heights and bars depend on the row number alone, so a board without lines can answer
// for rows 1 and 2.
TEST_F(LeaderBoard, RowsLookAsTheScreenExpects) {
    CLeaderBoard board;
    vdl::gui::ITableProvider& table = *CLeaderBoardProbe(board).GetProvider();
    EXPECT_EQ(table.GetColumnWidth(0) + table.GetColumnWidth(1) + table.GetColumnWidth(2), 442u);
    EXPECT_EQ(table.GetColumnWidth(3), 0u);
    EXPECT_EQ(table.GetColumnAlignment(0), vdl::gui::eTextAlignRight);
    EXPECT_EQ(table.GetColumnAlignment(2), vdl::gui::eTextAlignCenter);
    EXPECT_EQ(table.GetCellColor(0, 1).r, 0.0f) << "black title text";
    EXPECT_EQ(table.GetCellColor(1, 1).r, 1.0f);
    EXPECT_EQ(table.GetRowHeight(0), 23u);
    EXPECT_EQ(table.GetRowHeight(1), 20u);
    EXPECT_STREQ(table.GetRowBackground(0).GetFullNameNoCopy(), "gui/tex/gr4_multiplayer_LeaderBoard_yellow_Bar.tex");
    // Read at each call: the same table gives the larger heights and the iPad picture at once.
    vdl::gIpadVersion = true;
    EXPECT_EQ(table.GetRowHeight(0), 45u);
    EXPECT_EQ(table.GetRowHeight(1), 43u);
    EXPECT_STREQ(table.GetRowBackground(2).GetFullNameNoCopy(),
                 "gui/tex/gr4_multiplayer_LeaderBoard_Black_Bar_IPAD.tex");
}

}  // namespace
