/*
 * Shares a match's set-up between the devices of a session: the rules the host picked, each
 * player's character, weapon and team, and who is ready. The GUI settings are the source. Triggers
 * copy them into records and broadcast them, and the callbacks check what arrives before storing
 * it. The host answers a new player with what it holds, hands out teams and relays accepted player
 * records, while clients take rules and teams from the host alone. Init must run before anything
 * can be sent or received, and End undoes it. The queries at the end turn stored slider positions
 * into limits, weapons and characters.
 */
#include "scene/multiplayer/CMatchConfig.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "core/CSingleton.h"
#include "account/CPlayerIconList.h"
#include "account/CPlayerProfileProvider.h"
#include "core/MpLog.h"
#include "scene/CCharacterLibrary.h"
#include "scene/CWeaponLibrary.h"
#include "scene/controllers/CNetProjectileController.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/gui/CSliderChooser.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "gui/GuiConvert.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

// Seconds. The setting holds an entry's number and not the limit itself: 2 stands for 300 seconds.
const uint32_t gTimeLimitList[6] = {kNoLimit, 120, 300, 600, 900, 1800};
const uint32_t gKillsLimitList[6] = {kNoLimit, 2, 5, 10, 15, 30};


namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

// Init binds a callback to each of these names and, on the host, marks each as server-only. A new
// message needs its place in both lists there.
const char* const kMsgMatchConfig = "MsgId_MatchConfig";
const char* const kMsgPlayerConfig = "MsgId_PlayerConfig";
const char* const kMsgPlayerReady = "MsgId_PlayerReady";
const char* const kMsgPlayerNotReady = "MsgId_PlayerNotReady";
const char* const kMsgSetPlayerTeam = "MsgId_SetPlayerTeam";

// Keys of the GUI settings. The limits hold an entry of the tables above, the character and the
// weapon a slider position, and the session type is a string, unlike the rest.
const char* const kGameType = "multiplayer_game_type";
const char* const kTimeLimit = "time_limit";
const char* const kKillsLimit = "kills_limit";
const char* const kAutoTarget = "multiplayer_auto_target";
const char* const kLevel = "current_multiplayer_level";
const char* const kCharacter = "current_multiplayer_character";
const char* const kWeapon = "current_multiplayer_weapon";
const char* const kTeam = "current_multiplayer_team";
const char* const kSessionType = "multiplayer_session_type";

// An entry past the table falls back to entry 0, so a setting of 7 gives kNoLimit and does not
// read beyond the six values.
uint32_t LimitEntry(const uint32_t (&table)[6], float setting) {
    const uint32_t index = gui::SaturateToUnsigned(double(setting));
    return table[index <= 5 ? index : 0];
}

bool IsTeamGameType(float gameType) { return gameType == 1.0f; }

// Keeps the ready and initial lists free of duplicates, so adding a player again is harmless and
// one erase is enough to take him out.
void AppendOnce(std::vector<krtNetInt64>& ids, const krtNetInt64& id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// The one record of a block of T, null when the block holds anything else.
template <class T>
const T* RecordOf(const krtNetResponseParams* params) {
    // Type and size are both checked before the cast, as the block comes from another device. The
    // result points into the message's own data, so a callback copies what it wants to keep or
    // change.
    if (params == nullptr || !params->mData.Holds<T>() || params->mData.DataSize() < int32_t(sizeof(T))) {
        return nullptr;
    }
    return reinterpret_cast<const T*>(params->mData.DataPtr());
}

}  // namespace

CMatchConfig::CMatchConfig(gui::CStateManager* stateManager, const comGameSession& session, gui::CSettings* settings,
                           const CWeaponLibrary* weapons)
    : mSettings(settings), mStateManager(stateManager), mSession(session), mWeapons(weapons) {
    if (weapons != nullptr) {
        for (uint32_t index = 0; index < weapons->GetMultiplayerCount(); ++index) {
            weapons->GetMultiplayerTemplate(int32_t(index));
        }
    }
    SetReal("multiplayer_server", IsServer() ? 1.0f : 0.0f);
}

// End may have run already: the trigger and delegate part is skipped the second time, as
// mInitialised is false by then.
CMatchConfig::~CMatchConfig() {
    End();
}

bool CMatchConfig::IsServer() const { return mSession.IsOk() && mSession.IsServer(); }

// Without settings each number reads as 0, which means no limit and no team game.
float CMatchConfig::Real(const char* key) const { return mSettings != nullptr ? mSettings->GetTReal(TName(key)) : 0.0f; }

void CMatchConfig::SetReal(const char* key, float value) {
    if (mSettings != nullptr) mSettings->SetTReal(TName(key), value);
}

void CMatchConfig::RaiseAction(const char* action) {
    if (mStateManager != nullptr) mStateManager->RaiseAction(TName(action));
}

// Each trigger is bound to this object, so it must be gone before the object is. A name added here
// must be added to RemoveTriggers too.
void CMatchConfig::AddTriggers() {
    if (mStateManager == nullptr) return;
    using TTrigger = gui::CStateManager::TTrigger;
    mStateManager->AddTrigger(TName("InitMatchSetup"), TTrigger(this, &CMatchConfig::InitMatchSetup));
    mStateManager->AddTrigger(TName("InitPlayerSetup"), TTrigger(this, &CMatchConfig::InitPlayerSetup));
    mStateManager->AddTrigger(TName("BroadcastPlayerConfig"), TTrigger(this, &CMatchConfig::BroadcastPlayerConfig));
    mStateManager->AddTrigger(TName("BroadcastMatchConfig"), TTrigger(this, &CMatchConfig::BroadcastMatchConfig));
    mStateManager->AddTrigger(TName("BroadcastMatchStart"), TTrigger(this, &CMatchConfig::BroadcastMatchStart));
    mStateManager->AddTrigger(TName("SendPlayerReadyFlag"), TTrigger(this, &CMatchConfig::SendPlayerReadyFlag));
    mStateManager->AddTrigger(TName("ChangeMyTeam"), TTrigger(this, &CMatchConfig::ChangeMyTeam));
    mStateManager->AddTrigger(TName("PlayerConfigChanged"), TTrigger(this, &CMatchConfig::PlayerConfigChanged));
}

void CMatchConfig::RemoveTriggers() {
    if (mStateManager == nullptr) return;
    for (const char* name : {"InitMatchSetup", "InitPlayerSetup", "BroadcastPlayerConfig", "BroadcastMatchConfig",
                             "BroadcastMatchStart", "SendPlayerReadyFlag", "ChangeMyTeam", "PlayerConfigChanged"}) {
        mStateManager->RemoveTrigger(TName(name));
    }
}

void CMatchConfig::Init() {
    // Set before the session is checked: the triggers are added even without a session, and End
    // removes them by this flag.
    mInitialised = true;
    AddTriggers();
    SetReal("all_players_ready", 0.0f);
    if (!mSession.IsOk()) return;
    // The container has to exist before a response can be bound to it. Each binding gives the
    // record's type and size, and RecordOf checks both again on arrival.
    mSession.CreateMsgDescContainer(&mMsgDescs);
    mMsgDescs.BindResponse(TName(kMsgMatchConfig), dtl::TypeId<TMatchConfig>(), sizeof(TMatchConfig),
                           TNetResponse(this, &CMatchConfig::Callback_MatchConfig));
    mMsgDescs.BindResponse(TName(kMsgPlayerConfig), dtl::TypeId<TPlayerConfig>(), sizeof(TPlayerConfig),
                           TNetResponse(this, &CMatchConfig::Callback_PlayerConfig));
    mMsgDescs.BindResponse(TName(kMsgPlayerReady), dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64),
                           TNetResponse(this, &CMatchConfig::Callback_PlayerReady));
    mMsgDescs.BindResponse(TName(kMsgPlayerNotReady), dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64),
                           TNetResponse(this, &CMatchConfig::Callback_PlayerNotReady));
    mMsgDescs.BindResponse(TName(kMsgSetPlayerTeam), dtl::TypeId<int32_t>(), sizeof(int32_t),
                           TNetResponse(this, &CMatchConfig::Callback_SetPlayerTeam));
    if (IsServer()) {
        // A client's copy of these never passes the engine's relay: the host
        // checks the sender and relays what it accepts (RelayToOthers).
        const krtNetConnection& connection = mSession.Get()->Connection();
        for (const char* name :
             {kMsgMatchConfig, kMsgPlayerConfig, kMsgPlayerReady, kMsgPlayerNotReady, kMsgSetPlayerTeam}) {
            connection.SetServerOnlyMsg(TName(name));
        }
    }
    // End removes the delegate by building an equal listener from the same object and method, so
    // the two must stay alike.
    mSession.AddResultDelegate(comGameSession::TResultListener(this, &CMatchConfig::GameSessionResults));
}

// The triggers and the delegate go first, while the session is still held; the session is let go
// last. The players' records and the ready list are left as they are, but GetMyPlayerId gives the
// invalid id from here on.
void CMatchConfig::End() {
    if (mInitialised) {
        RemoveTriggers();
        if (mSession.IsOk()) {
            mSession.RemoveResultDelegate(comGameSession::TResultListener(this, &CMatchConfig::GameSessionResults));
        }
        mInitialised = false;
    }
    mMsgDescs.End();
    mMsgDescs = krtNetMsgDescContainer();
    mSession = comGameSession();
}

// --- sending ---

void CMatchConfig::Broadcast(const char* name, krtNetData& data) {
    // Without a session or bound messages nothing is sent, and the caller is not told.
    if (mSession.IsOk() && mMsgDescs.IsOk()) mSession.Broadcast(mMsgDescs[TName(name)], data);
}

// Sends to one player over his own connection. A player who has left the session is not found, and
// the record is dropped.
void CMatchConfig::SendTo(const krtNetInt64& id, const char* name, const krtNetData& data) {
    const comPlayerInfo* player = GetComPlayerInfo(id);
    if (player == nullptr || !mMsgDescs.IsOk()) return;
    player->mConnection.Send(mMsgDescs[TName(name)], data, 0);
}

// Passes on a client's message, on the host alone; on a client this returns at once, so callbacks
// can call it on either side. The host itself and the connection the message came from are
// skipped: with clients B and C, what B sends goes to C. The block is forwarded as it arrived, so
// each receiver makes its own checks.
void CMatchConfig::RelayToOthers(const char* name, const krtNetResponseParams& params) {
    if (!IsServer() || !mMsgDescs.IsOk()) return;
    const krtNetMsgDesc& desc = mMsgDescs[TName(name)];
    const krtNetInt64 own = GetMyPlayerId();
    for (const comPlayerInfo& player : mSession.Players()) {
        if (player.mPlayerId == own || !player.mConnection.IsOk() || player.mConnection == params.mConnection) continue;
        player.mConnection.Send(desc, params.mData, krtNetMsgFlag_Broadcast);
    }
}

// Besides filling the record this brings mTeamGame in line with the game type setting. Callers
// that pick a team right after sending the match's rules count on it.
void CMatchConfig::FillMatchConfig(TMatchConfig* record) {
    if (record == nullptr) return;
    record->gameType = Real(kGameType);
    record->timeLimit = Real(kTimeLimit);
    record->killsLimit = Real(kKillsLimit);
    record->autoTarget = Real(kAutoTarget);
    record->level = Real(kLevel);
    record->started = mMatchStarted ? 1 : 0;
    record->setup = mMatchSetup ? 1 : 0;
    mTeamGame = IsTeamGameType(record->gameType);
}

void CMatchConfig::BroadcastMatchConfig() {
    TMatchConfig record = {};
    FillMatchConfig(&record);
    krtNetData data = krtNetData_Create(record);
    Broadcast(kMsgMatchConfig, data);
}

void CMatchConfig::SendMatchConfig(const krtNetInt64& id) {
    if (GetComPlayerInfo(id) == nullptr) return;
    TMatchConfig record = {};
    FillMatchConfig(&record);
    SendTo(id, kMsgMatchConfig, krtNetData_Create(record));
}

void CMatchConfig::SendPlayersConfig(const krtNetInt64& id) {
    if (GetComPlayerInfo(id) == nullptr) return;
    // One message a player, with the host's own entry among them once it is stored.
    for (const TConfigEntry& entry : mPlayerConfigs) SendTo(id, kMsgPlayerConfig, krtNetData_Create(entry.second));
}

// --- players' configurations ---

const TPlayerConfig* CMatchConfig::FindPlayerConfig(const krtNetInt64& id) const {
    const TConfigEntry* found = mPlayerConfigs.find(id);
    // The pointer leads into mPlayerConfigs, so it shows later changes to the entry and must not
    // be kept once a player may be erased.
    return found != nullptr ? &found->second : nullptr;
}

// Compares the settings with the player's stored entry and sends the entry when something differs.
// To change a character, weapon or team, write the setting first and then call this.
void CMatchConfig::BroadcastPlayerConfig() {
    const krtNetInt64 own = GetMyPlayerId();
    if (TConfigEntry* entry = mPlayerConfigs.find(own)) {
        TPlayerConfig& config = entry->second;
        const float character = Real(kCharacter), weapon = Real(kWeapon);
        const int32_t team = gui::SaturateToInt(double(Real(kTeam)));
        if (character == config.character && weapon == config.weapon && team == config.team) return;
        config.character = character;
        config.weapon = weapon;
        config.team = team;
    } else {
        // The first record does not read the team setting. It starts with -1, no team: a client is
        // given one by the host in reply, while the host in a team game has nobody to ask and
        // picks its own here.
        TPlayerConfig config = {own, Real(kCharacter), Real(kWeapon), -1};
        if (mTeamGame && IsServer()) config.team = GetNextAvailableTeam(own);
        mPlayerConfigs[own] = config;
    }
    krtNetData data = krtNetData_Create(mPlayerConfigs[own]);
    Broadcast(kMsgPlayerConfig, data);
}

// Players with team -1 are in neither count, so the two need not add up to the number of players.
void CMatchConfig::CountTeams(uint32_t& zeros, uint32_t& ones) const {
    zeros = ones = 0;
    for (const TConfigEntry& entry : mPlayerConfigs) {
        zeros += entry.second.team == 0 ? 1u : 0u;
        ones += entry.second.team == 1 ? 1u : 0u;
    }
}

// The smaller team gets the player: with two in team 0 and one in team 1 the answer is 1. Equal
// teams are settled by a random draw.
int32_t CMatchConfig::TeamByCount() {
    uint32_t zeros, ones;
    CountTeams(zeros, ones);
    if (zeros < ones) return 0;
    if (ones < zeros) return 1;
    return int32_t(RandomUnsigned(mTeamDraws, 0, 1));
}

int32_t CMatchConfig::GetNextAvailableTeam(const krtNetInt64& id) {
    if (!mTeamGame) return -1;
    const TPlayerConfig* config = FindPlayerConfig(id);
    // A player who already has a team keeps it, whatever the counts are.
    if (config != nullptr && config->team != -1) return config->team;
    return TeamByCount();
}

// Runs on each device for another player's record. It is checked, stored under his id and, on the
// host, relayed. The host also answers a player it has no entry for yet.
void CMatchConfig::Callback_PlayerConfig(krtNetResponseParams* params) {
    const TPlayerConfig* received = RecordOf<TPlayerConfig>(params);
    if (received == nullptr) return;
    // A copy, because the team may be changed below while the received block is relayed as it
    // came.
    TPlayerConfig record = *received;
    if (!IsFromNetPlayer(mSession, record.id, *params)) return;
    // Only 0, 1 and -1 are teams; a finite slider position picks its entry.
    if (record.team != 0 && record.team != 1) record.team = -1;
    if (!std::isfinite(record.character) || !std::isfinite(record.weapon)) return;
    const bool server = IsServer();
    // The order matters. SendMatchConfig refreshes mTeamGame, which the team choice reads. All of
    // it happens before the newcomer is stored, so he is not sent his own record back and does not
    // count in the teams he is placed by.
    if (server && FindPlayerConfig(record.id) == nullptr) {
        SendMatchConfig(record.id);
        SendPlayersConfig(record.id);
        if (mTeamGame && record.team == -1) SendTeamToPlayer(record.id, TeamByCount());
    }
    // In an online session the player goes into the profile's history with the icon of his
    // character. Without settings the type compares as an empty string and this is skipped.
    if (strcasecmp(mSettings != nullptr ? mSettings->GetString(TName(kSessionType)) : "", "online") == 0) {
        for (const comPlayerInfo& player : mSession.Players()) {
            if (player.mPlayerId != record.id) continue;
            const CCharacterLibrary& characters = CSingleton<CCharacterLibrary>::Get();
            const uint32_t index =
                gui::CSliderChooser::PositionToIndex(record.character, uint32_t(characters.GetCharacters().size()));
            CPlayerProfileProvider& profile = CSingleton<CPlayerProfileProvider>::Get();
            const CPlayerIconList* icons = profile.GetIconList();
            const int32_t icon = icons != nullptr ? icons->GetIconForCharacter(index) : -1;
            profile.AddPlayerToHistory(player.mName, uint32_t(record.id.Get()), uint32_t(icon));
        }
    }
    // The comparison has to come before the entry is overwritten, as stored points at that same
    // entry. It decides about the log line alone; the record is stored and relayed either way.
    const TPlayerConfig* stored = FindPlayerConfig(record.id);
    const bool changed = stored == nullptr || stored->character != record.character ||
                         stored->weapon != record.weapon || stored->team != record.team;
    mPlayerConfigs[record.id] = record;
    if (changed) {
        MpLog("player config \"%s\" character %g weapon %g team %d", PlayerName(record.id), double(record.character),
              double(record.weapon), int(record.team));
    }
    if (server) {
        RelayToOthers(kMsgPlayerConfig, *params);
        // A new player or a changed team can alter each of the flags: enough players, match full,
        // both teams present.
        UpdateAllPlayersReadyFlag();
    }
}

// --- teams ---

const char* CMatchConfig::PlayerName(const krtNetInt64& id) {
    const comPlayerInfo* player = GetComPlayerInfo(id);
    // An empty string for an unknown player, so the result can go straight into a log format.
    return player != nullptr ? player->mName : "";
}

void CMatchConfig::LogPlayer(const char* what, const krtNetInt64& id) { MpLog("%s \"%s\"", what, PlayerName(id)); }

// Host side. Its own team is changed through the setting, which BroadcastPlayerConfig then picks
// up. For another player this is a request: his stored team changes when his device answers with a
// new player config.
void CMatchConfig::SendTeamToPlayer(const krtNetInt64& id, int32_t team) {
    if (id == GetMyPlayerId()) {
        const TPlayerConfig* own = FindPlayerConfig(id);
        if (own != nullptr && own->team != team) {
            SetReal(kTeam, float(team));
            BroadcastPlayerConfig();
        }
        return;
    }
    SendTo(id, kMsgSetPlayerTeam, krtNetMakeData(&team, 1));
}

void CMatchConfig::Callback_SetPlayerTeam(krtNetResponseParams* params) {
    const int32_t* team = RecordOf<int32_t>(params);
    // IsFromHost is false on the host itself, so this has an effect on clients alone. A team other
    // than 0 or 1 is ignored.
    if (team == nullptr || !IsFromHost(*params) || (*team != 0 && *team != 1)) return;
    DoSetMyTeam(*team);
}

void CMatchConfig::DoSetMyTeam(int32_t team) {
    const TPlayerConfig* own = FindPlayerConfig(GetMyPlayerId());
    if (own != nullptr && own->team == team) return;
    SetReal(kTeam, float(team));
    BroadcastPlayerConfig();
}

void CMatchConfig::ChangeMyTeam() {
    // Team 0 goes to 1, and a setting of 1 goes back to 0.
    SetReal(kTeam, gui::SaturateToUnsigned(double(Real(kTeam))) == 0 ? 1.0f : 0.0f);
    BroadcastPlayerConfig();
    // A switch can leave a team empty: with two players in teams 0 and 1, the host moving to 1
    // must clear all_players_ready. When a client switches, the host does this as his config
    // arrives.
    if (IsServer()) UpdateAllPlayersReadyFlag();
}

// Even numbers of players must split equally, odd ones to within one. Half the difference moves
// over: 5 against 1 differs by 4, so two move and it becomes 3 against 3; 4 against 1 differs by
// 3, so one moves and it becomes 3 against 2.
void CMatchConfig::CheckTeamsBalance() {
    const uint32_t count = uint32_t(mPlayerConfigs.size());
    if (count < 2 || !mTeamGame) return;
    uint32_t zeros, ones;
    CountTeams(zeros, ones);
    const uint32_t difference = zeros > ones ? zeros - ones : ones - zeros;
    const bool balanced = count % 2 == 0 ? zeros == ones : difference <= 1;
    if (balanced) return;
    const int32_t source = zeros > ones ? 0 : 1;
    // The ids are collected first, because moving the host's own player writes to mPlayerConfigs
    // while the loop below runs. The players last in the table are moved first.
    std::vector<krtNetInt64> members;
    for (const TConfigEntry& entry : mPlayerConfigs) {
        if (entry.second.team == source) members.push_back(entry.first);
    }
    const uint32_t moves = std::min<uint32_t>(difference / 2, uint32_t(members.size()));
    for (uint32_t moved = 0; moved < moves; ++moved) {
        SendTeamToPlayer(members[members.size() - 1 - moved], 1 - source);
    }
}

// --- ready flags ---

void CMatchConfig::SendPlayerReadyFlag() {
    krtNetInt64 own = GetMyPlayerId();
    krtNetData data = krtNetMakeData(&own, 1);
    Broadcast(kMsgPlayerReady, data);
    AppendOnce(mReadyPlayers, own);
    // The match is already running, so a player who declares himself ready now enters at once.
    // When he is ready before the start, Callback_MatchConfig raises the same action instead.
    if (mMatchStarted) {
        FillInitialPlayersList();
        RaiseAction("MatchStarted");
    }
}

void CMatchConfig::SendPlayerNotReadyFlag() {
    krtNetInt64 own = GetMyPlayerId();
    krtNetData data = krtNetMakeData(&own, 1);
    Broadcast(kMsgPlayerNotReady, data);
    mReadyPlayers.erase(std::remove(mReadyPlayers.begin(), mReadyPlayers.end(), own), mReadyPlayers.end());
}

// Used on both sides: the host passes the flag on to the other clients, and on a client the relay
// does nothing.
void CMatchConfig::Callback_PlayerReady(krtNetResponseParams* params) {
    const krtNetInt64* id = RecordOf<krtNetInt64>(params);
    if (id == nullptr || !IsFromNetPlayer(mSession, *id, *params)) return;
    AppendOnce(mReadyPlayers, *id);
    LogPlayer("player ready", *id);
    RelayToOthers(kMsgPlayerReady, *params);
    UpdateAllPlayersReadyFlag();
}

void CMatchConfig::Callback_PlayerNotReady(krtNetResponseParams* params) {
    const krtNetInt64* id = RecordOf<krtNetInt64>(params);
    if (id == nullptr || !IsFromNetPlayer(mSession, *id, *params)) return;
    auto found = std::find(mReadyPlayers.begin(), mReadyPlayers.end(), *id);
    if (found != mReadyPlayers.end()) mReadyPlayers.erase(found);
    LogPlayer("player not ready", *id);
    RelayToOthers(kMsgPlayerNotReady, *params);
    UpdateAllPlayersReadyFlag();
}

// Changing a choice takes back the player's ready flag, and does so even when the config turns out
// unchanged and is not sent.
void CMatchConfig::PlayerConfigChanged() {
    BroadcastPlayerConfig();
    SendPlayerNotReadyFlag();
}

// Publishes to the GUI whether the match can start. It takes at least two players with a config,
// each of them ready except this device's own, whose flag is not asked for: a host with one ready
// client gets 1. A team game also needs both teams.
void CMatchConfig::UpdateAllPlayersReadyFlag() {
    const uint32_t count = uint32_t(mPlayerConfigs.size());
    const krtNetInt64 own = GetMyPlayerId();
    bool ready = count >= 2;
    for (const TConfigEntry& entry : mPlayerConfigs) {
        if (!ready) break;
        if (entry.first != own && !IsPlayerReady(entry.first)) ready = false;
    }
    const bool full = count >= kFullMatchPlayers;
    // Two opposite settings, written together so that they cannot disagree.
    SetReal("match_full", full ? 1.0f : 0.0f);
    SetReal("match_not_full", full ? 0.0f : 1.0f);
    if (mTeamGame && !BothTeamsRepresented()) ready = false;
    SetReal("all_players_ready", ready ? 1.0f : 0.0f);
}

// False when everybody is in team 0 and when nobody is. With no players at all both flags stay
// true, so an empty table gives false as well.
bool CMatchConfig::BothTeamsRepresented() const {
    bool allZero = true, noneZero = true;
    for (const TConfigEntry& entry : mPlayerConfigs) {
        allZero = allZero && entry.second.team == 0;
        noneZero = noneZero && entry.second.team != 0;
    }
    return !allZero && !noneZero;
}

// --- set-up and start ---

void CMatchConfig::Callback_MatchConfig(krtNetResponseParams* params) {
    // The host's own settings are the source of this record, so it does not take one from
    // elsewhere.
    if (IsServer()) return;
    const TMatchConfig* record = RecordOf<TMatchConfig>(params);
    if (record == nullptr || !IsFromHost(*params)) return;
    const float values[] = {record->gameType, record->timeLimit, record->killsLimit, record->autoTarget,
                            record->level};
    // Every value is checked before the first is written, so a refused record leaves the settings
    // as they were and not half replaced.
    for (float value : values) {
        if (!std::isfinite(value)) return;
    }
    SetReal(kGameType, record->gameType);
    SetReal(kTimeLimit, record->timeLimit);
    SetReal(kKillsLimit, record->killsLimit);
    SetReal(kAutoTarget, record->autoTarget);
    SetReal(kLevel, record->level);
    mMatchStarted = record->started != 0;
    mMatchSetup = record->setup != 0;
    // A player who is not ready stays in the set-up when the match starts; SendPlayerReadyFlag
    // lets him in later.
    if (mMatchStarted && IsPlayerReady(GetMyPlayerId())) {
        FillInitialPlayersList();
        RaiseAction("MatchStarted");
    }
    if (mMatchSetup) RaiseAction("MatchInSetupMode");
    mTeamGame = IsTeamGameType(record->gameType);
}

void CMatchConfig::InitMatchSetup() {
    // Set before the broadcast so that the record carries it and clients raise MatchInSetupMode.
    // The match's rules go out before the player's config because filling them refreshes
    // mTeamGame, by which the host picks its own team.
    mMatchSetup = true;
    BroadcastMatchConfig();
    BroadcastPlayerConfig();
    mTeamGame = IsTeamGameType(Real(kGameType));
    UpdateAllPlayersReadyFlag();
    RaiseAction("MatchSetup");
}

void CMatchConfig::InitPlayerSetup() {
    // The host's own config goes out in InitMatchSetup.
    if (!IsServer()) BroadcastPlayerConfig();
    RaiseAction("PlayerSetup");
}

void CMatchConfig::BroadcastMatchStart() {
    // A team match needs an opponent: the start waits until team 0 and the
    // other team both have a player. Ready flags are not asked for here (a
    // player not ready at the start enters when it declares itself ready).
    if (mTeamGame && !BothTeamsRepresented()) {
        MpLog("start refused: every player in one team");
        // The host is told why nothing starts.
        if (mErrors != nullptr) mErrors->ShowMatchError("MP_START_NEEDS_BOTH_TEAMS");
        return;
    }
    // Set before the broadcast, as the record is filled from it. A player who joins later gets the
    // same flag through SendMatchConfig.
    mMatchStarted = true;
    if (IsServer()) BroadcastMatchConfig();
    FillInitialPlayersList();
    RaiseAction("MatchStarted");
}

// Adds whoever is in the session at this moment. A repeated call adds those who joined since and
// keeps the others; a player is taken out when he leaves the session.
void CMatchConfig::FillInitialPlayersList() {
    if (!mSession.IsOk()) return;
    for (const comPlayerInfo& player : mSession.Players()) AppendOnce(mInitialPlayers, player.mPlayerId);
}

void CMatchConfig::GameSessionResults(comGameSession&, comPlayerInfo* player, comGameSession::EResult result,
                                      const comGameSession::TStr&) {
    // Of the session's results this one alone matters here: a player has left, and all three lists
    // must forget him.
    if (result != comGameSession::ePlayerRemoved || player == nullptr) return;
    const krtNetInt64 id = player->mPlayerId;
    mPlayerConfigs.erase(id);
    mReadyPlayers.erase(std::remove(mReadyPlayers.begin(), mReadyPlayers.end(), id), mReadyPlayers.end());
    mInitialPlayers.erase(std::remove(mInitialPlayers.begin(), mInitialPlayers.end(), id), mInitialPlayers.end());
    // The player is erased by now, so the flags and the balance count those who remain. Once the
    // match has started the teams are left alone.
    if (IsServer() && !mMatchStarted) {
        UpdateAllPlayersReadyFlag();
        if (mTeamGame) CheckTeamsBalance();
    }
}

// --- senders ---

bool CMatchConfig::IsFromHost(const krtNetResponseParams& params) const {
    // On the host nothing counts as coming from the host. On a client the message must have come
    // over the session's own connection, so another player's message is refused.
    if (!mSession.IsOk() || mSession.IsServer()) return false;
    return params.mConnection == mSession.Get()->Connection();
}

// --- queries ---

krtNetInt64 CMatchConfig::GetMyPlayerId() const { return mSession.IsOk() ? mSession.MyPlayerId() : comPlayerIdInvalid; }

uint32_t CMatchConfig::GetTimeLimitInSeconds() const { return LimitEntry(gTimeLimitList, Real(kTimeLimit)); }

uint32_t CMatchConfig::GetKillsLimit() const { return LimitEntry(gKillsLimitList, Real(kKillsLimit)); }

bool CMatchConfig::IsSessionWifi() const {
    const char* type = mSettings != nullptr ? mSettings->GetString(TName(kSessionType)) : nullptr;
    // The null check has to come first, since strcasecmp must not be given a null pointer.
    return type != nullptr && strcasecmp(type, "wifi") == 0;
}

bool CMatchConfig::IsSessionGameCenter() const {
    const char* type = mSettings != nullptr ? mSettings->GetString(TName(kSessionType)) : nullptr;
    return type != nullptr && strcasecmp(type, "online") == 0;
}

// The answer -1 covers an unknown player, one without a team yet and a game without teams, where a
// team left in his record is ignored.
int32_t CMatchConfig::GetPlayerTeam(const krtNetInt64& id) const {
    if (!mTeamGame) return -1;
    const TPlayerConfig* config = FindPlayerConfig(id);
    return config != nullptr ? config->team : -1;
}

uint32_t CMatchConfig::GetTeamSize(int32_t team) const {
    uint32_t size = 0;
    // Counts the stored teams without asking whether this is a team game, unlike GetPlayerTeam.
    for (const TConfigEntry& entry : mPlayerConfigs) size += entry.second.team == team ? 1u : 0u;
    return size;
}

bool CMatchConfig::IsPlayerReady(const krtNetInt64& id) const {
    return std::find(mReadyPlayers.begin(), mReadyPlayers.end(), id) != mReadyPlayers.end();
}

bool CMatchConfig::IsInitialPlayer(const krtNetInt64& id) const {
    return std::find(mInitialPlayers.begin(), mInitialPlayers.end(), id) != mInitialPlayers.end();
}

comPlayerInfo* CMatchConfig::GetComPlayerInfo(const krtNetInt64& id) {
    if (!mSession.IsOk()) return nullptr;
    for (comPlayerInfo& player : mSession.Players()) {
        if (player.mPlayerId == id) return &player;
    }
    return nullptr;
}

// Two steps: the slider position picks a slot among the multiplayer weapons, and the slot gives
// the weapon's index in the library. Without a config or a library the answer is -1.
int32_t CMatchConfig::GetPlayerWeaponIndex(const krtNetInt64& id) const {
    const TPlayerConfig* config = FindPlayerConfig(id);
    const CWeaponLibrary* weapons = mWeapons;
    if (config == nullptr || weapons == nullptr) return -1;
    const uint32_t slot = gui::CSliderChooser::PositionToIndex(config->weapon, weapons->GetMultiplayerCount());
    return weapons->GetMultiplayerWeaponIndex(int32_t(slot));
}

resFileId CMatchConfig::GetPlayerWeaponIcon(const krtNetInt64& id) const {
    const TPlayerConfig* config = FindPlayerConfig(id);
    const CWeaponLibrary* weapons = mWeapons;
    if (config == nullptr || weapons == nullptr) return resFileId();
    const uint32_t slot = gui::CSliderChooser::PositionToIndex(config->weapon, weapons->GetMultiplayerCount());
    dtl::CRefPtr<CWeapon> weapon = weapons->GetMultiplayerTemplate(int32_t(slot));
    // A slot without a template gives an empty file id.
    return weapon ? weapon->mMultiplayerIcons[0] : resFileId();
}

// Outside a team game this is the character the player chose. In a team game his choice is not
// used: characters are dealt out in turn from his team's list, so a second call for the same
// player may give another one. Call it once a player and keep the result.
int32_t CMatchConfig::GetPlayerCharacter(const krtNetInt64& id) const {
    const TPlayerConfig* config = FindPlayerConfig(id);
    const CCharacterLibrary& characters = CSingleton<CCharacterLibrary>::Get();
    if (!mTeamGame) {
        if (config == nullptr) return -1;
        const uint32_t count = uint32_t(characters.GetCharacters().size());
        if (count == 0) return -1;
        return int32_t(gui::CSliderChooser::PositionToIndex(config->character, count));
    }
    const int32_t team = config != nullptr ? config->team : -1;
    if (team != 0 && team != 1) return -1;
    uint32_t& counter = mTeamCharacterCounters[team];
    const int32_t character = characters.GetCharacterIdxByPosInTeam(uint32_t(team), counter);
    if (character != -1) {
        const uint32_t length = uint32_t(characters.GetTeam(uint32_t(team)).size());
        // Wraps at the end of the team's list: with three characters the counter runs 0, 1, 2 and
        // back to 0. It stays where it is when no character was found.
        counter = counter + 1 >= length ? 0 : counter + 1;
    }
    return character;
}

}  // namespace GR4
}  // namespace vdl
