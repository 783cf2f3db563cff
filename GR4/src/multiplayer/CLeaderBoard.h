// The online leaderboard's lines (rank, name, score) as the online layer
// enters them through ClearLeaderboard and AddLeaderboardLine, shown by the
// table view registered as "online_leaderboard". The online community module
// owns one for its lifetime; mInstance is the last one constructed. Main
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "VdlExt/gui/ITableProvider.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

class CLeaderBoard;

// The table of one leaderboard: a title row, then one row per line.
class CLeaderBoardProvider : public gui::ITableProvider {
public:
    explicit CLeaderBoardProvider(CLeaderBoard* board) : mBoard(board) {}

    uint32_t GetColumnCount() override { return 3; }
    uint32_t GetRowCount() override;
    int32_t GetTimeStamp() override;
    uint32_t GetTitleRows() override { return 1; }
    uint32_t GetRowHeight(uint32_t row) override;
    resFileId GetRowBackground(uint32_t row) override;
    uint32_t GetColumnWidth(uint32_t column) override;
    gui::ETextAlignment GetColumnAlignment(uint32_t column) override;
    // Numbers are formatted into one buffer shared by every leaderboard,
    // valid until the next call.
    const char* GetCellText(uint32_t row, uint32_t column) override;
    gal::TColor GetCellColor(uint32_t row, uint32_t column) override;

private:
    CLeaderBoard* mBoard;
};

class CLeaderBoard {
public:
    struct TScore {
        int32_t rank;
        krt::HashString<krt::CHStrMgrNS> name;
        int32_t score;
    };
    static constexpr const char* kTableName = "online_leaderboard";

    CLeaderBoard();
    // Unregisters the table when it was registered, so no view keeps the
    // freed provider.
    ~CLeaderBoard();
    CLeaderBoard(const CLeaderBoard&) = delete;
    CLeaderBoard& operator=(const CLeaderBoard&) = delete;

    // Registers the table.
    void Init();
    // Unregisters the table; the next AddLine registers it again.
    void End();
    void Clear();
    // Registers the table first when it is not registered. A null text is
    // an empty name.
    void AddLine(int32_t rank, const char* text, int32_t score);

    const std::vector<TScore>& GetLines() const { return mLines; }
    uint32_t GetTimeStamp() const { return mTimeStamp; }

    static CLeaderBoard* mInstance;

private:
    friend struct CLeaderBoardProbe;
    void Register();

    std::vector<TScore> mLines;
    uint32_t mTimeStamp = 0;
    CLeaderBoardProvider* mProvider;
    bool mRegistered = false;
};

}  // namespace GR4
}  // namespace vdl

// Entry points of the online layer; both do nothing without a leaderboard.
extern "C" void ClearLeaderboard();
extern "C" void AddLeaderboardLine(int rank, const char* name, int score);
