// The lobby's match configuration: the host's match settings, every player's
// character, weapon and team, and the ready flags, kept equal on every device
// of a game session through five lobby messages. Its owner (the local
// multiplayer module or the online community module) creates it once the
// session exists, calls Init, names it in the front end's lobby (TLobby),
// and calls End and destroys it when the player leaves the game. Main
// thread only.
//
// Trust: on the host a record "for its player" (configuration, ready flags)
// must name the player of the connection it came over, or it is dropped. A
// client hears everyone over the host's link, so all five lobby messages are
// kept off the engine's relay and the host relays the records it accepted
// itself; the match configuration and team messages are taken only from the
// host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "com/comGameSession.h"
#include "dtl/map.h"
#include "krt/net/krtNetInt64.h"
#include "krt/net/krtNetMsgDescContainer.h"
#include "numeric/CAdditiveRandom.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {
class CSettings;
class CStateManager;
}  // namespace gui
namespace GR4 {

// The host's match settings (24 bytes on the wire, little-endian).
struct TMatchConfig {
    float gameType;    // 1.0: team game, else free-for-all
    float timeLimit;   // index into gTimeLimitList
    float killsLimit;  // index into gKillsLimitList
    float autoTarget;  // 0 off, 1 on
    float level;       // multiplayer level index
    uint8_t started;
    uint8_t setup;
    uint8_t pad[2];
};
static_assert(sizeof(TMatchConfig) == 24 && offsetof(TMatchConfig, started) == 20, "wire record");

// One player's choices (20 bytes on the wire).
struct TPlayerConfig {
    krtNetInt64 id;
    float character;  // slider position
    float weapon;     // slider position
    int32_t team;     // 0, 1, or -1 for none
};
static_assert(sizeof(TPlayerConfig) == 20 && offsetof(TPlayerConfig, team) == 16, "wire record");

// Indexed by the setting converted to an unsigned integer; an index above 5
// reads entry 0. kNoLimit: no limit.
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
extern const uint32_t gTimeLimitList[6];   // seconds
extern const uint32_t gKillsLimitList[6];  // kills

// Where the refusals a host is told of go, by their text key (such as
// "MP_START_NEEDS_BOTH_TEAMS" for a team start with every player in one team):
// the front end's system error display.
class IMatchErrors {
public:
    virtual void ShowMatchError(const char* key) = 0;

protected:
    ~IMatchErrors() = default;
};

class CMatchConfig;
class CWeaponLibrary;

// The front end's lobby: the match configuration of the multiplayer module
// that runs one (null: none). The front end owns it; the module that makes a
// configuration names it here and clears it before destroying it; the
// lobby's tables and the match of a level read it.
struct TLobby {
    CMatchConfig* mConfig = nullptr;
};

class CMatchConfig {
public:
    // A configuration lists at most this many players as "match_full".
    static constexpr uint32_t kFullMatchPlayers = 10;

    // Not owned; all four outlive the object. `weapons`: the table whose
    // multiplayer weapons the players choose from (null: none).
    CMatchConfig(gui::CStateManager* stateManager, const comGameSession& session, gui::CSettings* settings,
                 const CWeaponLibrary* weapons = nullptr);
    ~CMatchConfig();
    CMatchConfig(const CMatchConfig&) = delete;
    CMatchConfig& operator=(const CMatchConfig&) = delete;

    // Adds the triggers and the session listener and registers the lobby
    // messages on the session.
    void Init();
    // Removes what Init added and drops the session and its messages.
    void End();

    // GUI triggers.
    void InitMatchSetup();
    void InitPlayerSetup();
    void BroadcastPlayerConfig();
    void BroadcastMatchConfig();
    void BroadcastMatchStart();
    void SendPlayerReadyFlag();
    void SendPlayerNotReadyFlag();
    void ChangeMyTeam();
    void PlayerConfigChanged();
    void DoSetMyTeam(int32_t team);

    // Network handlers.
    void Callback_MatchConfig(krtNetResponseParams* params);
    void Callback_PlayerConfig(krtNetResponseParams* params);
    void Callback_PlayerReady(krtNetResponseParams* params);
    void Callback_PlayerNotReady(krtNetResponseParams* params);
    void Callback_SetPlayerTeam(krtNetResponseParams* params);
    void GameSessionResults(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                            const comGameSession::TStr& text);

    // Host side.
    void SendMatchConfig(const krtNetInt64& id);
    void SendPlayersConfig(const krtNetInt64& id);
    void SendTeamToPlayer(const krtNetInt64& id, int32_t team);
    void CheckTeamsBalance();
    int32_t GetNextAvailableTeam(const krtNetInt64& id);
    void UpdateAllPlayersReadyFlag();
    void FillMatchConfig(TMatchConfig* record);

    // Queries.
    krtNetInt64 GetMyPlayerId() const;
    uint32_t GetTimeLimitInSeconds() const;
    uint32_t GetKillsLimit() const;
    bool IsSessionWifi() const;
    bool IsSessionGameCenter() const;
    bool IsTeamGame() const { return mTeamGame; }
    bool IsMatchStarted() const { return mMatchStarted; }
    int32_t GetPlayerTeam(const krtNetInt64& id) const;
    uint32_t GetTeamSize(int32_t team) const;
    bool IsPlayerReady(const krtNetInt64& id) const;
    bool IsInitialPlayer(const krtNetInt64& id) const;
    comPlayerInfo* GetComPlayerInfo(const krtNetInt64& id);
    // The weapon library index of the player's multiplayer weapon; -1 without
    // a configuration.
    int32_t GetPlayerWeaponIndex(const krtNetInt64& id) const;
    resFileId GetPlayerWeaponIcon(const krtNetInt64& id) const;
    // Free-for-all: the chosen character. Team game: the team's characters in
    // turn, whatever was chosen (each call advances the team's counter).
    int32_t GetPlayerCharacter(const krtNetInt64& id) const;
    void FillInitialPlayersList();
    const TPlayerConfig* FindPlayerConfig(const krtNetInt64& id) const;

    // Where this configuration's refusals go, set by its owner; not owned,
    // outlives the configuration (null, the default: nowhere).
    void SetErrors(IMatchErrors* errors) { mErrors = errors; }

private:
    friend struct CMatchConfigProbe;
    IMatchErrors* mErrors = nullptr;

    using TConfigEntry = dtl::pair<krtNetInt64, TPlayerConfig>;

    void CountTeams(uint32_t& zeros, uint32_t& ones) const;
    // The smaller team, a draw of mTeamDraws on a tie.
    int32_t TeamByCount();
    // Some configuration is in team 0 and some in another team.
    bool BothTeamsRepresented() const;
    bool IsServer() const;
    // A client takes these records from the host only.
    bool IsFromHost(const krtNetResponseParams& params) const;
    // The host passes an accepted record on to every client but its sender.
    void RelayToOthers(const char* name, const krtNetResponseParams& params);
    void SendTo(const krtNetInt64& id, const char* name, const krtNetData& data);
    void Broadcast(const char* name, krtNetData& data);
    void RaiseAction(const char* action);
    // The session's name of the player; empty when it is not in the session.
    const char* PlayerName(const krtNetInt64& id);
    // The "mp:" log line `what` "name" of a lobby change heard from a peer.
    void LogPlayer(const char* what, const krtNetInt64& id);
    float Real(const char* key) const;
    void SetReal(const char* key, float value);
    void AddTriggers();
    void RemoveTriggers();

    gui::CSettings* mSettings;
    gui::CStateManager* mStateManager;
    comGameSession mSession;
    const CWeaponLibrary* mWeapons = nullptr;
    krtNetMsgDescContainer mMsgDescs;
    bool mMatchStarted = false;
    bool mMatchSetup = false;
    bool mInitialised = false;
    bool mTeamGame = false;
    // The host's tie-breaks between equal teams: the lobby's own draws, from
    // the C library's default seed, apart from any level's.
    numeric::CAdditiveRandom mTeamDraws;
    std::vector<krtNetInt64> mReadyPlayers;
    // Sorted by the ids' less-than.
    dtl::map<krtNetInt64, TPlayerConfig> mPlayerConfigs;
    std::vector<krtNetInt64> mInitialPlayers;
    mutable uint32_t mTeamCharacterCounters[2] = {0, 0};
};

}  // namespace GR4
}  // namespace vdl
