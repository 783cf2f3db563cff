/*
 * Turns the score board's lines into the rows, colours and texts of a table. Init sets which board
 * and team to show and whether row 0 is a title; with a title, board position is row minus 1.
 * Lines are not cached: each request asks the board again, so a cell shows the order of that
 * moment. Number cells are written to one shared buffer, so the caller must use or copy a text
 * before asking for the next.
 */
#include "scene/multiplayer/CScoreProvider.h"

#include "scene/multiplayer/CScoreBoard.h"
#include "VdlExt/game/GameGlobals.h"
#include "core/CGameEngine.h"
#include "gui/CTranslate.h"
#include "krt/time/Clock.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace GR4 {

namespace {

// Shared by every score table; a returned number is valid until the next call.
char gScoreCellBuffer[64];

// Indexed by iPad or not, then team, then the line's position modulo 3.
const char* const kTeamBars[2][2][3] = {
    {{"gui/tex/gr4_multiplayer_Score_TeamDeathMatch_American_Bar01.tex",
      "gui/tex/gr4_multiplayer_Score_TeamDeathMatch_American_Bar02.tex",
      "gui/tex/gr4_multiplayer_Score_TeamDeathMatch_American_Bar03.tex"},
     {"gui/tex/gr4_multiplayer_Score_TeamDeathMatch_Russian_Bar01.tex",
      "gui/tex/gr4_multiplayer_Score_TeamDeathMatch_Russian_Bar02.tex",
      "gui/tex/gr4_multiplayer_Score_TeamDeathMatch_Russian_Bar03.tex"}},
    {{"gui/tex/gr4_multiplayer_Score_TeamDeathMatch_American_Bar01_iPAD.tex",
      "gui/tex/gr4_multiplayer_Score_TeamDeathMatch_American_Bar02_iPAD.tex",
      "gui/tex/gr4_multiplayer_Score_TeamDeathMatch_American_Bar03_iPAD.tex"},
     {"gui/tex/gr4_multiplayer_Score_TeamDeathMatch_Russian_Bar01_iPAD.tex",
      "gui/tex/gr4_multiplayer_Score_TeamDeathMatch_Russian_Bar02_iPAD.tex",
      "gui/tex/gr4_multiplayer_Score_TeamDeathMatch_Russian_Bar03_iPAD.tex"}}};
const char* const kTeamTitleBar[2] = {"gui/tex/gr4_multiplayer_Score_TeamDeathMatch_yellow_Bar.tex",
                                      "gui/tex/gr4_multiplayer_Score_TeamDeathMatch_yellow_Bar_iPAD.tex"};
const char* const kAllTitleBar[2] = {"gui/tex/gr4_multiplayer_Score_Free4All_yellow_Bar.tex",
                                     "gui/tex/gr4_multiplayer_Score_Free4All_yellow_Bar_IPAD.tex"};
const char* const kAllBar[2] = {"gui/tex/gr4_multiplayer_Score_Free4All_Bar01.tex",
                                "gui/tex/gr4_multiplayer_Score_Free4All_Bar01_IPAD.tex"};

// Column 0 has no title; GetCellText must keep skipping it, as its key is null.
const char* const kTitleKeys[4] = {nullptr, "PLAYER", "SCORE SMALL", "DEATHS"};
const uint32_t kTeamWidths[4] = {25, 175, 67, 67};
const uint32_t kAllWidths[4] = {30, 215, 80, 80};

// Without an engine or a translator the key itself is shown.
const char* Translated(const char* key) {
    CGameEngine* engine = CGameEngine::Existing();
    return engine != nullptr && engine->mTranslate != nullptr ? engine->mTranslate->Translate(key) : key;
}

}  // namespace

void CScoreProvider::Init(const CScoreBoard* board, bool titleRow, int32_t team) {
    mBoard = board;
    mTitleRow = titleRow;
    mTeam = team;
}

uint32_t CScoreProvider::GetRowCount() {
    // Without a board only the title row, if there is one, is counted.
    const uint32_t lines = mBoard != nullptr ? mBoard->GetPlayerCount(mTeam) : 0u;
    return lines + (mTitleRow ? 1u : 0u);
}

int32_t CScoreProvider::GetTimeStamp() {
    // Multiplied in 64 bits, then cut to the low 32: 5,000,000 seconds give 5,000,000,000, which
    // becomes 705,032,704. The stamp moves in steps of 1000 once a second and can be negative.
    const uint64_t stamp = uint64_t(krt::time::GetCurrentSec()) * 1000u;
    return int32_t(uint32_t(stamp));
}

uint32_t CScoreProvider::GetRowHeight(uint32_t row) {
    if (gIpadVersion) return 40;
    return mTitleRow && row == 0 ? 22u : 30u;
}

resFileId CScoreProvider::GetRowBackground(uint32_t row) {
    const int pad = gIpadVersion ? 1 : 0;
    const bool title = mTitleRow && row == 0;
    // This return also guards the array below: only teams 0 and 1 may index kTeamBars.
    if (mTeam != 0 && mTeam != 1) return resFileId(title ? kAllTitleBar[pad] : kAllBar[pad]);
    if (title) return resFileId(kTeamTitleBar[pad]);
    const uint32_t position = row - (mTitleRow ? 1u : 0u);
    // The three bars repeat down the table: positions 0 to 4 use bars 1, 2, 3, 1, 2.
    return resFileId(kTeamBars[pad][mTeam][position % 3]);
}

uint32_t CScoreProvider::GetColumnWidth(uint32_t column) {
    if (column >= 4) return 0;
    // The team columns add up to 334 and the others to 405; changing one width changes the table's
    // total.
    return mTeam == -1 ? kAllWidths[column] : kTeamWidths[column];
}

gui::ETextAlignment CScoreProvider::GetColumnAlignment(uint32_t column) {
    return column == 1 ? gui::eTextAlignLeft : gui::eTextAlignCenter;
}

const char* CScoreProvider::GetCellText(uint32_t row, uint32_t column) {
    if (row >= GetRowCount()) return "";
    if (mTitleRow && row == 0) {
        return column >= 1 && column <= 3 ? Translated(kTitleKeys[column]) : "";
    }
    const uint32_t position = row - (mTitleRow ? 1u : 0u);
    // The position counts within mTeam, so each team's table numbers its players from 1.
    const CScoreBoard::TScore* line = mBoard != nullptr ? mBoard->GetPlayerScore(position, mTeam) : nullptr;
    if (line == nullptr) return "";
    switch (column) {
        case 0:
            sal::SPrintf(gScoreCellBuffer, sizeof gScoreCellBuffer, "%d.", int(position + 1));
            return gScoreCellBuffer;
        case 1:
            // The name bypasses the shared buffer, so a later number cell does not overwrite it.
            return line->name.GetText();
        case 2:
            sal::SPrintf(gScoreCellBuffer, sizeof gScoreCellBuffer, "%d", int(line->kills));
            return gScoreCellBuffer;
        case 3:
            sal::SPrintf(gScoreCellBuffer, sizeof gScoreCellBuffer, "%d", int(line->deaths));
            return gScoreCellBuffer;
        default:
            return "";
    }
}

gal::TColor CScoreProvider::GetCellColor(uint32_t row, uint32_t /*column*/) {
    if (mTitleRow && row == 0) return gal::TColor(0.0f, 0.0f, 0.0f, 1.0f);
    const uint32_t position = row - (mTitleRow ? 1u : 0u);
    const CScoreBoard::TScore* line = mBoard != nullptr ? mBoard->GetPlayerScore(position, mTeam) : nullptr;
    // A line can only come from a board, so mBoard needs no second null test. The device's own
    // player is picked out in yellow, but only while the session is valid, as his id is read from
    // it.
    if (line != nullptr && mBoard->GetSession().IsOk() && line->id == mBoard->GetSession().MyPlayerId()) {
        return gal::TColor(0.93f, 0.80f, 0.36f, 1.0f);
    }
    return gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace GR4
}  // namespace vdl
