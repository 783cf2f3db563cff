/*
 * Mirrors the players of a game session as table rows. The constructor fills the rows from the
 * session's present players, and from then on GameSessionResult changes them one player at a time.
 * Rows are matched to players by player id, not by name or position.
 */
#include "multiplayer/CLobbyPlayersProvider.h"

#include <cstdio>

namespace vdl {
namespace GR4 {

CLobbyPlayersProvider::CLobbyPlayersProvider(const comGameSession& session)
    : CTitledRowsTable(kTableName, "Player Name", "Ping"), mSession(session) {
    if (mSession.IsOk()) {
        mSession.AddResultDelegate(Listener());
        for (const comPlayerInfo& player : mSession.Players()) {
            mRows.emplace_back();
            FillInfoData(mRows.back(), player);
        }
    }
    Touch();
}

CLobbyPlayersProvider::~CLobbyPlayersProvider() {
    // The delegate points at this object, so it has to be gone before the object is.
    if (mSession.IsOk()) mSession.RemoveResultDelegate(Listener());
}

// Built anew for adding and for removing; both must name the same object and method, or the
// removal would not match.
comGameSession::TResultListener CLobbyPlayersProvider::Listener() {
    return comGameSession::TResultListener(this, &CLobbyPlayersProvider::GameSessionResult);
}

void CLobbyPlayersProvider::FillInfoData(TInfoData& row, const comPlayerInfo& player) {
    char ping[128];
    std::snprintf(ping, sizeof ping, "%d", int(player.mPing));
    row.ping = krt::HashString<krt::CHStrMgrCS>(ping);
    row.name = krt::HashString<krt::CHStrMgrCS>(player.mName, uint32_t(sizeof player.mName));
    row.id = player.mPlayerId;
}

void CLobbyPlayersProvider::GameSessionResult(comGameSession&, comPlayerInfo* player, comGameSession::EResult result,
                                              const comGameSession::TStr&) {
    if (player == nullptr) return;
    // A new player has no row yet, so this case comes before the lookup by id.
    if (result == comGameSession::ePlayerAdded) {
        mRows.emplace_back();
        FillInfoData(mRows.back(), *player);
        Touch();
        return;
    }
    const int32_t index = FindRow(player->mPlayerId);
    // A result for a player without a row changes nothing and leaves the table untouched.
    if (index < 0) return;
    if (result == comGameSession::ePlayerPingChanged) {
        FillInfoData(mRows[size_t(index)], *player);
        Touch();
    } else if (result == comGameSession::ePlayerRemoved) {
        // The rows behind move up by one, so an index from FindRow holds only until the next
        // change.
        mRows.erase(mRows.begin() + index);
        Touch();
    }
}

const char* CLobbyPlayersProvider::RowText(const TInfoData& row, uint32_t column) const {
    return column == 0 ? row.name.GetText() : row.ping.GetText();
}

}  // namespace GR4
}  // namespace vdl
