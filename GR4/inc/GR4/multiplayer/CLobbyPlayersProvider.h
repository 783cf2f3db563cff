// A two-column table "lobby_players" (name, ping) of a session's players,
// kept current from the session's results: a player added gets a row, a
// ping change refills it, a removal takes it out. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "VdlExt/gui/ITableProvider.h"
#include "com/comGameSession.h"

namespace vdl {
namespace GR4 {

class CLobbyPlayersProvider : public gui::ITableProvider {
public:
    static constexpr const char* kTableName = "lobby_players";

    struct TInfoData {
        krt::HashString<krt::CHStrMgrCS> name;
        krtNetInt64 id;
        krt::HashString<krt::CHStrMgrCS> ping;
    };

    // Keeps a copy of the handle and registers the table; with a live
    // session, listens to it and lists its players.
    explicit CLobbyPlayersProvider(const comGameSession& session);
    // Stops listening and unregisters the table.
    ~CLobbyPlayersProvider() override;
    CLobbyPlayersProvider(const CLobbyPlayersProvider&) = delete;
    CLobbyPlayersProvider& operator=(const CLobbyPlayersProvider&) = delete;

    void GameSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                           const comGameSession::TStr& text);
    const std::vector<TInfoData>& GetRows() const { return mRows; }

    uint32_t GetColumnCount() override { return 2; }
    // A title row, then one row per player.
    uint32_t GetRowCount() override { return uint32_t(mRows.size()) + 1u; }
    int32_t GetTimeStamp() override { return mTimeStamp; }
    uint32_t GetTitleRows() override { return 1; }
    uint32_t GetColumnWidth(uint32_t column) override;
    const char* GetCellText(uint32_t row, uint32_t column) override;

private:
    static void FillInfoData(TInfoData& row, const comPlayerInfo& player);
    comGameSession::TResultListener Listener();
    TInfoData* FindRow(const krtNetInt64& id);
    void Touch();

    comGameSession mSession;
    std::vector<TInfoData> mRows;
    int32_t mTimeStamp = 0;
};

}  // namespace GR4
}  // namespace vdl
