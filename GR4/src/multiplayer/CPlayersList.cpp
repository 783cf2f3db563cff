/*
 * Answers the table view straight from the session and the match configuration on every call, so
 * there are no rows to update. GetPlayerIndex is the centre: it maps a row to a player, and the
 * text, icon and colour of a cell follow from that index. The two display flags decide which
 * column holds the mark, the name and the weapon.
 */
#include "multiplayer/CPlayersList.h"

#include <cmath>

#include "scene/multiplayer/CMatchConfig.h"
#include "com/comGameSession.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace GR4 {

CPlayersList::CPlayersList(const comGameSession* session, const TLobby* lobby, bool showReady, bool showWeapon,
                           int32_t team)
    : mShowReady(showReady), mShowWeapon(showWeapon), mTeam(team), mSession(session), mLobby(lobby) {}

uint32_t CPlayersList::GetColumnCount() { return 1u + (mShowReady ? 1u : 0u) + (mShowWeapon ? 1u : 0u); }

uint32_t CPlayersList::GetRowCount() {
    const CMatchConfig* config = Config();
    if (mSession == nullptr || !mSession->IsOk() || config == nullptr) return 0;
    // A team table takes its row count from the configuration, while GetPlayerIndex counts the
    // session's connected players; a row without a match gets -1 and shows empty cells.
    if (mTeam >= 0) return config->GetTeamSize(mTeam);
    return uint32_t(mSession->Players().size() + mSession->PlayersConnecting().size());
}

int32_t CPlayersList::GetTimeStamp() {
    // 12.7 seconds gives 12000, and so does every reading until 13.0.
    return int32_t(int64_t(std::floor(krt::time::GetCurrentSec())) * 1000);
}

uint32_t CPlayersList::GetColumnWidth(uint32_t column) {
    switch (column) {
        case 0:
            return mShowReady ? 20u : (mShowWeapon ? 164u : 0u);
        case 1:
            if (mShowReady && mShowWeapon) return 147u;
            if (mShowReady) return 196u;
            return mShowWeapon ? 164u : 0u;
        case 2:
            return 50u;
        default:
            return 0u;
    }
}

gui::ETextAlignment CPlayersList::GetColumnAlignment(uint32_t column) {
    // Only the last column of a table with weapons gets alignment 2; the rest get 0.
    const bool last = column + 1 == GetColumnCount();
    return gui::ETextAlignment(mShowWeapon && last ? 2 : 0);
}

int32_t CPlayersList::GetPlayerIndex(uint32_t row) const {
    const CMatchConfig* config = Config();
    if (config == nullptr || mSession == nullptr || !mSession->IsOk()) return -1;
    const auto& players = mSession->Players();
    if (row >= players.size() + mSession->PlayersConnecting().size()) return -1;
    // Without a team the row is the index, running on from the connected players into the
    // connecting ones.
    if (mTeam < 0) return int32_t(row);
    uint32_t seen = 0;
    for (size_t index = 0; index < players.size(); ++index) {
        // Only connected players are searched for a team. With teams 0, 1, 0, 1 and mTeam 1, row 0
        // gives index 1 and row 1 gives index 3.
        if (config->GetPlayerTeam(players[index].mPlayerId) != mTeam) continue;
        if (seen++ == row) return int32_t(index);
    }
    return -1;
}

const char* CPlayersList::GetCellText(uint32_t row, uint32_t column) {
    const int32_t index = GetPlayerIndex(row);
    if (index < 0 || column != NameColumn()) return "";
    // Both lists keep their names NUL-terminated, as read.
    const auto& players = mSession->Players();
    if (size_t(index) < players.size()) return players[size_t(index)].mName;
    // With 4 connected players, index 5 is entry 1 of the connecting list.
    return mSession->PlayersConnecting()[size_t(index) - players.size()].mName;
}

resFileId CPlayersList::GetCellIcon(uint32_t row, uint32_t column) {
    const CMatchConfig* config = Config();
    const int32_t index = GetPlayerIndex(row);
    // Players still connecting have a name but no icons.
    if (config == nullptr || index < 0 || size_t(index) >= mSession->Players().size()) return resFileId();
    const krtNetInt64& id = mSession->Players()[size_t(index)].mPlayerId;
    // This return also keeps column 0 of a ready table away from the subtraction below, which
    // would wrap.
    if (mShowReady && column == 0) return config->IsPlayerReady(id) ? resFileId(kReadyMark) : resFileId();
    // The column after the name, counted without the ready column.
    const uint32_t position = mShowReady ? column - 1u : column;
    // The weapon is column 2 with the ready mark shown and column 1 without it; both give position
    // 1.
    if (mShowWeapon && column >= NameColumn() && position == 1u) return config->GetPlayerWeaponIcon(id);
    return resFileId();
}

gal::TColor CPlayersList::GetCellColor(uint32_t row, uint32_t column) {
    // Opaque white where the cell has an icon, fully transparent elsewhere, name cells included.
    return GetCellIcon(row, column).IsEmpty() ? gal::TColor(0, 0, 0, 0) : gal::TColor(1, 1, 1, 1);
}

}  // namespace GR4
}  // namespace vdl
