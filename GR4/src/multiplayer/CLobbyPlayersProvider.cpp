#include "GR4/multiplayer/CLobbyPlayersProvider.h"

#include <cstdio>

#include "VdlExt/gui/CTableView.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace GR4 {

CLobbyPlayersProvider::CLobbyPlayersProvider(const comGameSession& session) : mSession(session) {
    gui::CTableView::RegisterProvider(gui::CTableView::TName(kTableName), this);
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
    if (mSession.IsOk()) mSession.RemoveResultDelegate(Listener());
    gui::CTableView::UnregisterProvider(gui::CTableView::TName(kTableName), this);
}

comGameSession::TResultListener CLobbyPlayersProvider::Listener() {
    return comGameSession::TResultListener(this, &CLobbyPlayersProvider::GameSessionResult);
}

void CLobbyPlayersProvider::Touch() { mTimeStamp = int32_t(krt::time::GetCurrentMili()); }

void CLobbyPlayersProvider::FillInfoData(TInfoData& row, const comPlayerInfo& player) {
    char ping[128];
    std::snprintf(ping, sizeof ping, "%d", int(player.mPing));
    row.ping = krt::HashString<krt::CHStrMgrCS>(ping);
    row.name = krt::HashString<krt::CHStrMgrCS>(player.mName, uint32_t(sizeof player.mName));
    row.id = player.mPlayerId;
}

CLobbyPlayersProvider::TInfoData* CLobbyPlayersProvider::FindRow(const krtNetInt64& id) {
    for (TInfoData& row : mRows) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

void CLobbyPlayersProvider::GameSessionResult(comGameSession&, comPlayerInfo* player, comGameSession::EResult result,
                                              const comGameSession::TStr&) {
    if (player == nullptr) return;
    if (result == comGameSession::ePlayerAdded) {
        mRows.emplace_back();
        FillInfoData(mRows.back(), *player);
        Touch();
        return;
    }
    TInfoData* row = FindRow(player->mPlayerId);
    if (row == nullptr) return;
    if (result == comGameSession::ePlayerPingChanged) {
        FillInfoData(*row, *player);
        Touch();
    } else if (result == comGameSession::ePlayerRemoved) {
        mRows.erase(mRows.begin() + (row - mRows.data()));
        Touch();
    }
}

uint32_t CLobbyPlayersProvider::GetColumnWidth(uint32_t column) {
    return column == 0 ? 158u : column == 1 ? 181u : 40u;
}

const char* CLobbyPlayersProvider::GetCellText(uint32_t row, uint32_t column) {
    if (row == 0) return column == 0 ? "Player Name" : column == 1 ? "Ping" : "";
    if (row > mRows.size() || column > 1) return "";
    const TInfoData& data = mRows[row - 1];
    return column == 0 ? data.name.GetText() : data.ping.GetText();
}

}  // namespace GR4
}  // namespace vdl
