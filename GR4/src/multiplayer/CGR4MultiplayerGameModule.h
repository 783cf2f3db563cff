// The GUI module behind the local multiplayer screens (Wi-Fi on the local
// network, or "Bluetooth" between two devices over the same engine sessions):
// the found-games table "hosts_list", the published service name with the
// match settings and the player limit (2 for Bluetooth, 10 otherwise),
// joining the selected row, the lobby's match configuration and a watch on
// the local Wi-Fi. CGR4MultiplayerSelectorModule decides, through the state
// machine's dependencies, whether the multiplayer screens pull in this module
// or the online community module. Both are created once by the front end and
// live until their End. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "multiplayer/CHostsList.h"
#include "com/game/CMultiplayerGameModule.h"

namespace vdl {
namespace gui {
class CSettings;
}
namespace GR4 {

class CMatchConfig;
class IMatchErrors;
class CWeaponLibrary;
class vdlEngine;
struct TLobby;

class CGR4MultiplayerGameModule : public com::game::CMultiplayerGameModule {
public:
    // Milliseconds between two Wi-Fi checks, and between two refreshes of
    // the found-games table when nothing changed.
    static constexpr uint32_t kWifiCheckMs = 300;
    static constexpr uint32_t kHostListRefreshMs = 4000;
    // Updates between two re-broadcasts of the lobby.
    static constexpr uint32_t kConfigBroadcastUpdates = 10;

    // `engine` gives the settings, the UI state machine and the Wi-Fi test;
    // `errors` shows the match configuration's refusals (null: nowhere);
    // `lobby` is where the module names its configuration (null: nowhere);
    // none is owned, all outlive the module.
    // `weapons`: the table the match configuration's players choose from;
    // not owned, outlives the module.
    CGR4MultiplayerGameModule(vdlEngine* engine, const TCreateInfo& info, IMatchErrors* errors = nullptr,
                              TLobby* lobby = nullptr, const CWeaponLibrary* weapons = nullptr);
    ~CGR4MultiplayerGameModule() override;

    void OnEnter() override;
    // `now`: the state machine's millisecond clock.
    void Update(uint32_t now) override;
    void OnLeave() override;
    void End() override;
    const TStr& GetModuleName() override;
    void OnGameCreated() override;
    void OnGameDestroying() override;
    void OnCreateLocalGame() override;
    // A client whose host's match already runs (the lobby's "MatchStarted" of
    // a player ready late) loads at once: "StartGameReady"; no start message
    // of the host is coming any more.
    void OnStartGame() override;
    void ServiceBrowserResults(krtNetServiceBrowser& browser, krtNetServiceDesc* desc,
                               krtNetServiceBrowser::EResult result) override;

    void JoinSelectedGame();
    void InitMatchConfig();
    void LeaveGame();
    void OnNetworkResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                         const comGameSession::TStr& text);
    void UpdateGamesList();

    // The row the setting "host" names: a negative (or not a number) value
    // is row 0; false when that row is not below `rows`.
    static bool SelectedRow(float host, uint32_t rows, uint32_t& row);
    // A name read back from the settings file, kept to whole UTF-8
    // characters: broken, overlong, surrogate and out-of-range sequences
    // are dropped.
    static TText CleanPlayerName(const char* name);

private:
    friend struct CGR4MultiplayerGameModuleProbe;

    gui::CSettings* Settings() const;
    // The setting "multiplayer_session_type" names the Bluetooth mode.
    bool IsBluetooth() const;
    comGameSession::TResultListener NetworkListener();
    void EndMatchConfig();
    void RemoveNetworkListener();

    vdlEngine* mEngine;
    IMatchErrors* mMatchErrors;
    TLobby* mLobby;
    const CWeaponLibrary* mWeapons;
    CMatchConfig* mMatchConfig = nullptr;
    uint32_t mConfigBroadcastCounter = 0;
    CHostsList mHostsList;
    std::vector<CHostsList::TGame> mGames;
    bool mGamesChanged = false;
    // The clock of the last Wi-Fi check and of the last table refresh.
    uint32_t mLastCheckMs = 0;
    uint32_t mHostListRefreshedMs = 0;
    std::vector<TStr> mOwnTriggers;
};

class CGR4MultiplayerSelectorModule : public gui::IGameModule {
public:
    CGR4MultiplayerSelectorModule() = default;
    ~CGR4MultiplayerSelectorModule() override = default;

    void End() override { delete this; }
    uint32_t GetDependencyCount() override { return 1; }
    // "Community_Vexor" when mOnline is set, else "GR4Multiplayer"; the
    // empty name past the first.
    TStr GetDependency(uint32_t index) override;
    const TStr& GetModuleName() override;

    // Online play chosen ("SetupOnlineMode"); false for Bluetooth and local Wi-Fi.
    bool mOnline = false;
};

}  // namespace GR4
}  // namespace vdl
