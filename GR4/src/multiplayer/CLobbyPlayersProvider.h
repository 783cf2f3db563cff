// A two-column table "lobby_players" (name, ping) of a session's players,
// kept current from the session's results: a player added gets a row, a
// ping change refills it, a removal takes it out. Main thread only.
#pragma once

#include <cstdint>

#include "multiplayer/CTitledRowsTable.h"
#include "com/comGameSession.h"

namespace vdl {
namespace GR4 {

struct TLobbyPlayerRow {
    krt::HashString<krt::CHStrMgrCS> name;
    krtNetInt64 id;
    krt::HashString<krt::CHStrMgrCS> ping;
};

class CLobbyPlayersProvider : public CTitledRowsTable<TLobbyPlayerRow> {
public:
    static constexpr const char* kTableName = "lobby_players";
    using TInfoData = TLobbyPlayerRow;

    // Keeps a copy of the handle and registers the table; with a live
    // session, listens to it and lists its players.
    explicit CLobbyPlayersProvider(const comGameSession& session);
    // Stops listening; the table leaves the registry.
    ~CLobbyPlayersProvider() override;

    void GameSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                           const comGameSession::TStr& text);

protected:
    const char* RowText(const TInfoData& row, uint32_t column) const override;

private:
    static void FillInfoData(TInfoData& row, const comPlayerInfo& player);
    comGameSession::TResultListener Listener();

    comGameSession mSession;
};

}  // namespace GR4
}  // namespace vdl
