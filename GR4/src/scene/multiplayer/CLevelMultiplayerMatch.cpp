// The match clock, scores, the end of the match and lost players; the
// server's bookkeeping of projectiles in flight.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "scene/CHUD.h"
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
        mLink.Broadcast(EMatchMessage::eElapsedTicks, krtNetMakeData(&ticks, 1));
    } else {
        mLink.SendToPlayer(id, EMatchMessage::eElapsedTicks, krtNetMakeData(&ticks, 1));
    }
}

void CLevelMultiplayer::OnElapsedMatchTicks(const TMatchMessage& message, krtNetResponseParams& params) {
    uint32_t ticks = 0;
    if (!DecodeElapsedTicks(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), ticks)) {
        mLink.Refuse(message, params, "not a clock");
        return;
    }
    if (!mEndOfMatch) mElapsedMatchTicks = ticks;
}

// --- scores ---

void CLevelMultiplayer::SendScores(const krtNetInt64& id) {
    const CScoreBoard& board = mWorld->GetScoreBoard();
    TScoreEntry entries[kScoreMaxEntries];
    uint32_t count = 0;
    for (const TPlayerInfo& row : mRoster.Players()) {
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
        mLink.Broadcast(EMatchMessage::eScore, krtNetMakeData(bytes, int(length)));
    } else {
        mLink.SendToPlayer(id, EMatchMessage::eScore, krtNetMakeData(bytes, int(length)));
    }
}

void CLevelMultiplayer::OnPlayerScore(const TMatchMessage&, krtNetResponseParams& params) {
    TScoreEntry entries[kScoreMaxEntries];
    const uint32_t count = DecodePlayerScore(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), entries);
    CScoreBoard& board = mWorld->GetScoreBoard();
    for (uint32_t index = 0; index < count; ++index) {
        const TPlayerInfo* row = mRoster.FindByGamePlayerId(entries[index].player);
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
    if (IsServer()) mLink.Broadcast(EMatchMessage::eEndOfMatch, krtNetData_Create(EncodeVictoryConditions(record)));
    OnEndOfMatch(record);
}

void CLevelMultiplayer::OnEndOfMatch(const TMatchMessage& message, krtNetResponseParams& params) {
    TVictoryInfo record;
    // The winner is a player of this match: the host's board never names
    // anyone else.
    if (!DecodeVictoryConditions(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), record) ||
        (GetPlayerInfo(record.winner) == nullptr && mWorld->GetScoreBoard().GetPlayerScore(record.winner) == nullptr)) {
        mLink.Refuse(message, params, "no player of the match won");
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
    const krtNetInt64 own = Session().IsOk() ? Session().MyPlayerId() : comPlayerIdInvalid;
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
    const krtNetInt64 own = Session().MyPlayerId();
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
    if (!Session().IsOk() || id == Session().MyPlayerId()) return;
    const TPlayerInfo* row = mRoster.Find(id);
    if (row == nullptr) return;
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
    mRoster.Remove(id);
    mWorld->GetScoreBoard().RemovePlayer(id);
    mEarlyLoadedPlayers.erase(std::remove(mEarlyLoadedPlayers.begin(), mEarlyLoadedPlayers.end(), id),
                              mEarlyLoadedPlayers.end());
    if (IsTeamMatch()) PublishTeamVictorySettings();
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
    const uint32_t id = mRoster.NextOwnEntityId(Session().MyPlayerId());
    mWorld->SetEntityId(projectile, id);
    if (!mWorld->GetEntity(projectile, entity) || mEndOfMatch) return;
    TProjectileInfo info;
    info.player = mRoster.OwnGamePlayerId();
    info.projectile = id;
    info.pose = entity.pose;
    info.velocity[0] = velocity.x;
    info.velocity[1] = velocity.y;
    info.velocity[2] = velocity.z;
    info.weapon = uint32_t(weapon);
    info.launched = launched;
    mLink.Broadcast(EMatchMessage::eCreateProjectile, krtNetData_Create(EncodeCreateProjectile(info)));
    if (IsServer()) mActiveProjectiles.push_back({id, uint32_t(weapon), entity.pose.mPos, velocity, mWorld->GetElapsedTicks()});
}

void CLevelMultiplayer::NotifyProjectileExplosion(uint32_t id, const GPosQuat<float>& pose) {
    if (id == 0xFFFFFFFFu) return;
    TProjectileInfo info;
    info.player = mRoster.OwnGamePlayerId();
    info.projectile = id;
    info.pose = pose;
    mLink.Broadcast(EMatchMessage::eProjectileExplosion, krtNetData_Create(EncodeProjectileState(info)));
    if (!IsServer()) return;
    auto found = std::find_if(mActiveProjectiles.begin(), mActiveProjectiles.end(),
                              [&](const TProjectile& projectile) { return projectile.id == id; });
    if (found != mActiveProjectiles.end()) mActiveProjectiles.erase(found);
}

void CLevelMultiplayer::NotifyProjectileCollision(uint32_t id, const GPosQuat<float>& pose,
                                                  const GVec3<float>& velocity) {
    if (!Session().IsOk() || GetMyPlayerInfo() == nullptr) return;
    TProjectileInfo info;
    info.player = mRoster.OwnGamePlayerId();
    info.projectile = id;
    info.pose = pose;
    info.velocity[0] = velocity.x;
    info.velocity[1] = velocity.y;
    info.velocity[2] = velocity.z;
    mLink.Broadcast(EMatchMessage::eProjectileCollision, krtNetData_Create(EncodeProjectileState(info)));
}

void CLevelMultiplayer::OnCreateProjectile(const TMatchMessage& message, krtNetResponseParams& params) {
    TProjectileInfo info;
    TMatchWeapon weapon;
    if (!DecodeCreateProjectile(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), info) ||
        !mWorld->GetWeapon(int32_t(info.weapon), weapon)) {
        mLink.Refuse(message, params, "not a projectile of the weapon table");
        return;
    }
    if (GetParentEntityIdShort(info.projectile) != info.player || (info.projectile & 0x0FFFFFFFu) == 0) {
        mLink.Refuse(message, params, "not its own projectile");
        return;
    }
    TPlayerInfo* row = Speaker(message, params, info.player);
    if (row == nullptr) return;
    // Every device keeps the projectiles in flight.
    uint32_t inFlight = 0;
    for (const TProjectile& projectile : mActiveProjectiles) {
        inFlight += GetParentEntityIdShort(projectile.id) == info.player ? 1u : 0u;
    }
    if (inFlight >= kMaxProjectilesPerPlayer) {
        mLink.Refuse(message, params, "too many projectiles in flight");
        return;
    }
    const GVec3<float> velocity(info.velocity[0], info.velocity[1], info.velocity[2]);
    if (IsServer()) {
        const char* reason = nullptr;
        if (!mAuthority.CheckLaunch(*row, info, reason)) {
            mLink.Refuse(message, params, reason);
            return;
        }
        mLink.RelayToOthers(message, params);
    }
    mActiveProjectiles.push_back({info.projectile, info.weapon, info.pose.mPos, velocity, mWorld->GetElapsedTicks()});
    if (INetPlayerFeed* copy = CopyOf(*row)) copy->OnCreateProjectile(info);
}

CLevelMultiplayer::TPlayerInfo* CLevelMultiplayer::ProjectileOwner(const TMatchMessage& message,
                                                                   krtNetResponseParams& params,
                                                                   TProjectileInfo& info) {
    if (!DecodeProjectileState(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), info) ||
        GetParentEntityIdShort(info.projectile) != info.player) {
        mLink.Refuse(message, params, "not its own projectile");
        return nullptr;
    }
    return Speaker(message, params, info.player);
}

void CLevelMultiplayer::OnProjectileExplosion(const TMatchMessage& message, krtNetResponseParams& params) {
    TProjectileInfo info;
    if (ProjectileOwner(message, params, info) == nullptr) return;
    auto found = std::find_if(mActiveProjectiles.begin(), mActiveProjectiles.end(),
                              [&](const TProjectile& projectile) { return projectile.id == info.projectile; });
    const bool inFlight = found != mActiveProjectiles.end();
    // Only a projectile the host saw launched bursts, where it could have flown.
    int32_t blast = -1;
    if (IsServer()) {
        const char* reason = "no projectile of its in flight";
        if (!inFlight || !mAuthority.CheckFlight(*found, info.pose.mPos, reason)) {
            if (inFlight) mActiveProjectiles.erase(found);
            mLink.Refuse(message, params, reason);
            return;
        }
        TMatchWeapon weapon;
        if (mWorld->GetWeapon(int32_t(found->weapon), weapon)) blast = weapon.blast;
        mLink.RelayToOthers(message, params);
    }
    if (inFlight) mActiveProjectiles.erase(found);
    if (INetProjectileFeed* copy = mWorld->GetNetProjectile(info.projectile)) copy->OnExplosion(info);
    // Its blast, for that weapon's blast only, is the hits it may deal.
    if (IsServer() && blast >= 0) AddShotCredit(info.player, info.pose.mPos, blast);
}

void CLevelMultiplayer::OnProjectileCollision(const TMatchMessage& message, krtNetResponseParams& params) {
    TProjectileInfo info;
    if (ProjectileOwner(message, params, info) == nullptr) return;
    // Only for a projectile of his in flight.
    const bool inFlight = std::any_of(mActiveProjectiles.begin(), mActiveProjectiles.end(),
                                      [&](const TProjectile& flying) { return flying.id == info.projectile; });
    if (IsServer()) {
        if (!inFlight) {
            mLink.Refuse(message, params, "no projectile of its in flight");
            return;
        }
        mLink.RelayToOthers(message, params);
    }
    if (INetProjectileFeed* copy = mWorld->GetNetProjectile(info.projectile)) copy->OnCollision(info);
}

}  // namespace GR4
}  // namespace vdl
