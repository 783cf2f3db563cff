// The match clock, scores, the end of the match and lost players; the
// server's bookkeeping of projectiles in flight.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "GR4/scene/CHUD.h"
#include "scene/multiplayer/CLevelMultiplayer.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

// --- clock ---

void CLevelMultiplayer::SendRemainingTimeSync(const krtNetInt64& id) {
    unsigned int ticks = EncodeElapsedTicks(mElapsedMatchTicks);
    if (id == comPlayerIdInvalid) {
        Broadcast(kMsgElapsedMatchTicks, krtNetMakeData(&ticks, 1));
    } else {
        SendToPlayer(id, kMsgElapsedMatchTicks, krtNetMakeData(&ticks, 1));
    }
}

void CLevelMultiplayer::Callback_ElapsedMatchTicks(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<unsigned int>()) return;
    uint32_t ticks = 0;
    if (!IsFromHost(*params) ||
        !DecodeElapsedTicks(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), ticks)) {
        Refuse(*params);
        return;
    }
    if (!mEndOfMatch) mElapsedMatchTicks = ticks;
}

// --- scores ---

void CLevelMultiplayer::SendScores(const krtNetInt64& id) {
    const CScoreBoard& board = mWorld->GetScoreBoard();
    TScoreEntry entries[kScoreMaxEntries];
    uint32_t count = 0;
    for (const TPlayerInfo& row : mPlayers) {
        const CScoreBoard::TScore* score = board.GetPlayerScore(row.id);
        if (score == nullptr || (score->kills == 0 && score->deaths == 0) || count == kScoreMaxEntries) continue;
        entries[count].player = GetParentEntityIdShort(row.entityId);
        entries[count].kills = score->kills;
        entries[count].deaths = score->deaths;
        ++count;
    }
    uint8_t bytes[kScoreMaxSize];
    const uint32_t length = EncodePlayerScore(entries, count, bytes);
    if (length == 0) return;
    if (id == comPlayerIdInvalid) {
        Broadcast(kMsgPlayerScore, krtNetMakeData(bytes, int(length)));
    } else {
        SendToPlayer(id, kMsgPlayerScore, krtNetMakeData(bytes, int(length)));
    }
}

void CLevelMultiplayer::Callback_PlayerScore(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<unsigned char>()) return;
    if (!IsFromHost(*params)) {
        Refuse(*params);
        return;
    }
    TScoreEntry entries[kScoreMaxEntries];
    const uint32_t count = DecodePlayerScore(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), entries);
    CScoreBoard& board = mWorld->GetScoreBoard();
    for (uint32_t index = 0; index < count; ++index) {
        const TPlayerInfo* row = GetPlayerInfoByGamePlayerId(entries[index].player);
        if (row == nullptr) return;  // the next periodic message brings the rest
        board.SetPlayerScore(row->id, entries[index].kills, entries[index].deaths);
    }
    if (IsTeamMatch()) PublishTeamVictorySettings();
}

// --- victory ---

TVictoryInfo CLevelMultiplayer::FillVictoryConditions(bool forced) const {
    const CScoreBoard& board = mWorld->GetScoreBoard();
    TVictoryInfo record;
    record.forced = forced;
    record.winner = board.GetWinner();
    record.totalKills = board.GetTotalKills();
    record.teamAKills = board.GetTeamTotalKills(0);
    record.teamBKills = board.GetTeamTotalKills(1);
    record.winningTeam = record.teamAKills > record.teamBKills ? 1 : (record.teamBKills > record.teamAKills ? 2 : 0);
    return record;
}

void CLevelMultiplayer::UpdateVictorySettings(const TVictoryInfo& record) {
    mWorld->SetSetting("teama_kills", float(record.teamAKills));
    mWorld->SetSetting("teamb_kills", float(record.teamBKills));
    mWorld->SetSetting("teama_winner", record.winningTeam != 2 && record.teamAKills > 0 ? 1.0f : 0.0f);
    mWorld->SetSetting("teamb_winner", record.winningTeam != 1 && record.teamBKills > 0 ? 1.0f : 0.0f);
}

void CLevelMultiplayer::PublishTeamVictorySettings() { UpdateVictorySettings(FillVictoryConditions(false)); }

void CLevelMultiplayer::EndOfMatch(bool forced) {
    // A level whose match never started (no session) has no match to end.
    if (!mInitialised || mWorld == nullptr || mEndOfMatch) return;
    const TVictoryInfo record = FillVictoryConditions(forced);
    if (IsServer()) Broadcast(kMsgEndOfMatch, krtNetData_Create(EncodeVictoryConditions(record)));
    OnEndOfMatch(record);
}

void CLevelMultiplayer::Callback_EndOfMatch(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<TVictoryConditions>() || mWorld == nullptr) return;
    TVictoryInfo record;
    // The winner is a player of this match: the host's board never names
    // anyone else.
    if (!IsFromHost(*params) ||
        !DecodeVictoryConditions(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), record) ||
        (GetPlayerInfo(record.winner) == nullptr && mWorld->GetScoreBoard().GetPlayerScore(record.winner) == nullptr)) {
        Refuse(*params);
        return;
    }
    if (mWorld->GetMatchConfig() == nullptr || mEndOfMatch) return;
    OnEndOfMatch(record);
}

void CLevelMultiplayer::OnEndOfMatch(const TVictoryInfo& record) {
    CScoreBoard& board = mWorld->GetScoreBoard();
    board.FillNetUserScores();
    UpdateVictorySettings(record);
    mWorld->QueueAction("EndOfMatch");
    const CMatchConfig* config = mWorld->GetMatchConfig();
    const krtNetInt64 own = mSession.IsOk() ? mSession.MyPlayerId() : comPlayerIdInvalid;
    int32_t status = 2;
    if (record.forced) {
        status = 0;
    } else if (config != nullptr && config->IsTeamGame()) {
        const int32_t team = config->GetPlayerTeam(own);
        status = (record.winningTeam == 1 && team == 0) || (record.winningTeam == 2 && team == 1) ? 1 : 2;
    } else {
        status = record.winner == own ? 1 : 2;
    }
    mWorld->OnMPLevelEnd(status);
    TPlayerInfo* row = GetMyPlayerInfo();
    TMatchEntityInfo entity;
    if (row != nullptr && row->entity != 0 && mWorld->GetEntity(row->entity, entity)) {
        mWorld->DisableControls(row->entity);
    }
    mEndOfMatch = true;
    mWorld->OnMatchEnded(record.forced);
}

// --- HUD ---

void CLevelMultiplayer::FillHUDInfo(THUDMultiplayerInfo& info) {
    const CMatchConfig* config = mWorld->GetMatchConfig();
    if (config == nullptr) return;
    const CScoreBoard& board = mWorld->GetScoreBoard();
    const uint32_t killsLimit = config->GetKillsLimit();
    if (killsLimit != kNoLimit) {
        info.mKillLimit = int32_t(killsLimit);
        info.mTopKills = int32_t(config->IsTeamGame() ? board.GetTeamMaxKills() : board.GetMaxKills());
    }
    const uint32_t timeLimit = config->GetTimeLimitInSeconds();
    if (timeLimit != kNoLimit) {
        const int64_t left = int64_t(timeLimit) - int64_t(float(mElapsedMatchTicks) / float(kTicksPerSecond));
        info.mSecondsLeft = int32_t(std::max<int64_t>(left, 0));
    }
    const krtNetInt64 own = mSession.MyPlayerId();
    const uint32_t rank = board.GetPlayerPosition(own);
    info.mMyRank = rank;
    info.mMyScore = board.GetPlayerKills(own);
    if (board.GetPlayerCount(-1) >= 2) {
        const CScoreBoard::TScore* rival = board.GetPlayerScoreByPos(rank == 1 ? 2 : 1);
        if (rival != nullptr) {
            info.mOtherRank = board.GetPlayerPosition(rival->id);
            info.mOtherScore = rival->kills;
            info.mOtherId = int64_t(rival->id.Get());
            const std::string name = GetPlayerName(rival->id);
            std::snprintf(info.mOtherName, sizeof info.mOtherName, "%s", name.c_str());
        }
    }
}

// --- lost players ---

void CLevelMultiplayer::OnPlayerLost(const krtNetInt64& id) {
    if (!mSession.IsOk() || id == mSession.MyPlayerId()) return;
    auto row = std::find_if(mPlayers.begin(), mPlayers.end(), [&](const TPlayerInfo& player) { return player.id == id; });
    if (row == mPlayers.end()) return;
    TMatchEntityInfo entity;
    const bool present = row->entity != 0 && mWorld->GetEntity(row->entity, entity);
    const std::string name = present ? entity.name : GetPlayerName(id);
    mWorld->AddHUDMessage(ReplaceName(mWorld->Translate("PLAYER CONNECTION LOST"), name, 512).c_str());
    mWorld->RemoveHUDPlayer(row->entityId);
    if (present) {
        mWorld->OnPlayerLeft(row->entity);
        mWorld->SetEntityLife(row->entity, 0.0f);
    }
    // A later player on this game player id starts his own lives.
    mKilledLives.erase(GetParentEntityIdShort(row->entityId));
    mPlayers.erase(row);
    mWorld->GetScoreBoard().RemovePlayer(id);
    mEarlyLoadedPlayers.erase(std::remove(mEarlyLoadedPlayers.begin(), mEarlyLoadedPlayers.end(), id),
                              mEarlyLoadedPlayers.end());
    if (IsTeamMatch()) PublishTeamVictorySettings();
    mMyPlayerInfo = nullptr;
}

void CLevelMultiplayer::OnConnectionError() {
    if (mWorld == nullptr) return;
    mWorld->AddHUDMessage(IsServer() ? "Connection error" : "Disconnected from server");
    // Once: End reports nothing more for this failure.
    if (!mConnectionErrorReported) {
        mWorld->OnMPConnectionError();
        mConnectionErrorReported = true;
    }
    mWorld->RaiseAction("EndOfMatch");
}

// --- projectiles ---

void CLevelMultiplayer::NotifyProjectileCreated(int32_t weapon, TMatchEntity projectile, const GVec3<float>& velocity,
                                                bool launched) {
    TMatchEntityInfo entity;
    if (projectile == 0 || GetMyPlayerInfo() == nullptr) return;
    const uint32_t id = GetMyNextEntityId();
    mWorld->SetEntityId(projectile, id);
    if (!mWorld->GetEntity(projectile, entity)) return;
    TProjectileInfo info;
    info.player = mMyGamePlayerId;
    info.projectile = id;
    info.pose = entity.pose;
    info.velocity[0] = velocity.x;
    info.velocity[1] = velocity.y;
    info.velocity[2] = velocity.z;
    info.weapon = uint32_t(weapon);
    info.launched = launched;
    Broadcast(kMsgPlayerCreateProjectile, krtNetData_Create(EncodeCreateProjectile(info)));
    if (IsServer()) mActiveProjectiles.push_back({id, uint32_t(weapon)});
}

void CLevelMultiplayer::NotifyProjectileExplosion(uint32_t id, const GPosQuat<float>& pose) {
    if (id == 0xFFFFFFFFu) return;
    TProjectileInfo info;
    info.player = mMyGamePlayerId;
    info.projectile = id;
    info.pose = pose;
    Broadcast(kMsgPlayerProjectileExplosion, krtNetData_Create(EncodeProjectileState(info)));
    if (!IsServer()) return;
    auto found = std::find_if(mActiveProjectiles.begin(), mActiveProjectiles.end(),
                              [&](const TProjectile& projectile) { return projectile.id == id; });
    if (found != mActiveProjectiles.end()) mActiveProjectiles.erase(found);
}

void CLevelMultiplayer::NotifyProjectileCollision(uint32_t id, const GPosQuat<float>& pose,
                                                  const GVec3<float>& velocity) {
    if (!mSession.IsOk() || GetMyPlayerInfo() == nullptr) return;
    TProjectileInfo info;
    info.player = mMyGamePlayerId;
    info.projectile = id;
    info.pose = pose;
    info.velocity[0] = velocity.x;
    info.velocity[1] = velocity.y;
    info.velocity[2] = velocity.z;
    Broadcast(kMsgPlayerProjectileCollision, krtNetData_Create(EncodeProjectileState(info)));
}

void CLevelMultiplayer::Callback_CreateProjectile(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<TPlayerCreateProjectile>()) return;
    TProjectileInfo info;
    TMatchWeapon weapon;
    if (!DecodeCreateProjectile(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), info) ||
        !IsFromGamePlayer(*params, info.player) || GetParentEntityIdShort(info.projectile) != info.player ||
        (info.projectile & 0x0FFFFFFFu) == 0 || !mWorld->GetWeapon(int32_t(info.weapon), weapon)) {
        Refuse(*params);
        return;
    }
    // Every device keeps the projectiles in flight: their blasts are the hits
    // they may deal.
    uint32_t inFlight = 0;
    for (const TProjectile& projectile : mActiveProjectiles) {
        inFlight += GetParentEntityIdShort(projectile.id) == info.player ? 1u : 0u;
    }
    if (inFlight >= kMaxProjectilesPerPlayer) {
        Refuse(*params, "too many projectiles in flight");
        return;
    }
    mActiveProjectiles.push_back({info.projectile, info.weapon});
    RelayToOthers(*params);
}

void CLevelMultiplayer::Callback_ProjectileExplosion(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.Holds<TPlayerProjectileState>()) return;
    TProjectileInfo info;
    if (!DecodeProjectileState(params->mData.DataPtr(), uint32_t(params->mData.DataSize()), info) ||
        !IsFromGamePlayer(*params, info.player) || GetParentEntityIdShort(info.projectile) != info.player) {
        Refuse(*params);
        return;
    }
    auto found = std::find_if(mActiveProjectiles.begin(), mActiveProjectiles.end(),
                              [&](const TProjectile& projectile) { return projectile.id == info.projectile; });
    const bool inFlight = found != mActiveProjectiles.end();
    if (inFlight) mActiveProjectiles.erase(found);
    RelayToOthers(*params);
    // Only a projectile in flight has a blast to hurt with.
    if (inFlight) AddShotCredit(info.player, info.pose.mPos, true);
}

}  // namespace GR4
}  // namespace vdl
