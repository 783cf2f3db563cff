// The lobby's players tables: the players of the front end's game session,
// connected first, then those still connecting, with the ready mark, team
// and weapon icon read from the lobby's match configuration (TLobby). Holds no copy of the players; without a match
// configuration every table is empty. The front end registers four:
// "players_list" (names), "players_full_list" (ready, name, weapon) and the
// team tables "players_teamA_list" / "players_teamB_list". Main thread only.
#pragma once

#include <cstdint>

#include "scene/multiplayer/CMatchConfig.h"
#include "VdlExt/gui/ITableProvider.h"

namespace vdl {
class comGameSession;
namespace GR4 {

class CPlayersList : public gui::ITableProvider {
public:
    static constexpr const char* kReadyMark = "gui/tex/gr4_ready_mark.tex";

    // `session`: the front end's handle; `lobby`: the front end's lobby;
    // neither is owned, both outlive the table. `team`: -1 for all players,
    // else the team listed.
    CPlayersList(const comGameSession* session, const TLobby* lobby, bool showReady, bool showWeapon, int32_t team);

    uint32_t GetColumnCount() override;
    uint32_t GetRowCount() override;
    // The clock's whole seconds times 1000: the views redraw once a second.
    int32_t GetTimeStamp() override;
    uint32_t GetRowHeight(uint32_t row) override { return 21; }
    uint32_t GetColumnWidth(uint32_t column) override;
    gui::ETextAlignment GetColumnAlignment(uint32_t column) override;
    const char* GetCellText(uint32_t row, uint32_t column) override;
    resFileId GetCellIcon(uint32_t row, uint32_t column) override;
    gal::TColor GetCellColor(uint32_t row, uint32_t column) override;

    // A table row to an index of the session's players (connected, then
    // connecting, counted on), or -1.
    int32_t GetPlayerIndex(uint32_t row) const;

    const bool mShowReady;
    const bool mShowWeapon;
    const int32_t mTeam;

private:
    uint32_t NameColumn() const { return mShowReady ? 1u : 0u; }

    const CMatchConfig* Config() const { return mLobby != nullptr ? mLobby->mConfig : nullptr; }

    const comGameSession* mSession;
    const TLobby* mLobby;
};

}  // namespace GR4
}  // namespace vdl
