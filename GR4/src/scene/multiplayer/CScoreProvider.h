// One GUI score table over the match score board: all players with a title
// row ("scoreboard"), or one team's lines without one ("scoreboard_teama",
// "scoreboard_teamb"). Columns: position, name, kills, deaths. The board owns
// its three providers; the table view only borrows them. Main thread only.
#pragma once

#include <cstdint>

#include "VdlExt/gui/ITableProvider.h"

namespace vdl {
namespace GR4 {

class CScoreBoard;

class CScoreProvider : public gui::ITableProvider {
public:
    CScoreProvider() = default;
    // team: 0 or 1, -1 for all players. The board is not owned.
    void Init(const CScoreBoard* board, bool titleRow, int32_t team);

    uint32_t GetColumnCount() override { return 4; }
    uint32_t GetRowCount() override;
    // Whole seconds of the current time × 1000: views reload once a second.
    int32_t GetTimeStamp() override;
    uint32_t GetTitleRows() override { return mTitleRow ? 1u : 0u; }
    uint32_t GetRowHeight(uint32_t row) override;
    resFileId GetRowBackground(uint32_t row) override;
    uint32_t GetColumnWidth(uint32_t column) override;
    gui::ETextAlignment GetColumnAlignment(uint32_t column) override;
    // Numbers live in one static buffer shared by every score table: valid
    // until the next call.
    const char* GetCellText(uint32_t row, uint32_t column) override;
    gal::TColor GetCellColor(uint32_t row, uint32_t column) override;

private:
    const CScoreBoard* mBoard = nullptr;
    bool mTitleRow = false;
    int32_t mTeam = -1;
};

}  // namespace GR4
}  // namespace vdl
