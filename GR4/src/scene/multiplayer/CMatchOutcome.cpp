/*
 * Keeps the match clock, publishes scores and ends the match. CountTick advances the counters that
 * SyncScores and Decide test, so it runs before them in a tick. On the host Decide turns a reached
 * limit into End, which broadcasts the result and applies it through Ended; a client reaches the
 * same Ended from OnEndOfMatch. Ended sets mEnded, which freezes the clock, blocks a second end
 * and starts the settling count.
 */
#include "scene/multiplayer/CMatchOutcome.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "entity/EntityIds.h"
#include "scene/CHUD.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

bool CMatchOutcome::IsTeamMatch() const {
    const CMatchConfig* config = mWorld != nullptr ? mWorld->GetMatchConfig() : nullptr;
    return config != nullptr && config->IsTeamGame();
}

void CMatchOutcome::CountTick() {
    // The clock stops at the end: the HUD under the board shows when it ended.
    if (!mEnded) ++mElapsedTicks;
    // The test is for equality, so OnMatchSettled is called once: with kSettledTicks = 30 * 3 / 2
    // = 45 it fires on the 45th tick after the end, and the count then runs past it.
    if (mEnded && ++mTicksSinceEnd == kSettledTicks) mWorld->OnMatchSettled();
    ++mTimeSyncTicks;
    ++mScoreSyncTicks;
}

void CMatchOutcome::SyncScores() {
    // The counter is reset only after a send, so if the calls pause for longer than 300 ticks, the
    // first one after the pause sends at once.
    if (mScoreSyncTicks < kScoresSyncTicks) return;
    SendScores(comPlayerIdInvalid);
    mScoreSyncTicks = 0;
}

// Kills are tested before time, and the clock is broadcast only in a match with a time limit. A
// limit of 300 seconds is reached at 9000 elapsed ticks, since 9000 / 30 = 300.
void CMatchOutcome::Decide() {
    const CMatchConfig* config = mWorld->GetMatchConfig();
    if (config == nullptr || mEnded) return;
    const CScoreBoard& board = mWorld->GetScoreBoard();
    const uint32_t highest = config->IsTeamGame() ? board.GetTeamMaxKills() : board.GetMaxKills();
    const uint32_t timeLimit = config->GetTimeLimitInSeconds();
    if (highest >= config->GetKillsLimit()) {
        End(false);
    } else if (timeLimit != kNoLimit) {
        if (mTimeSyncTicks >= kTimeSyncTicks) {
            SendClock(comPlayerIdInvalid);
            mTimeSyncTicks = 0;
        }
        if (float(mElapsedTicks) / float(kTicksPerSecond) >= float(timeLimit)) End(false);
    }
}

// --- clock ---

void CMatchOutcome::SendClock(const krtNetInt64& id) {
    unsigned int ticks = EncodeElapsedTicks(mElapsedTicks);
    if (id == comPlayerIdInvalid) {
        mLink.Broadcast(EMatchMessage::eElapsedTicks, krtNetMakeData(&ticks, 1));
    } else {
        mLink.SendToPlayer(id, EMatchMessage::eElapsedTicks, krtNetMakeData(&ticks, 1));
    }
}

void CMatchOutcome::OnElapsedMatchTicks(const TMatchMessage& message, krtNetResponseParams& params) {
    uint32_t ticks = 0;
    if (!DecodeElapsedTicks(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), ticks)) {
        mLink.Refuse(message, params, "not a clock");
        return;
    }
    // A clock that arrives after the end must not move the frozen value.
    if (!mEnded) mElapsedTicks = ticks;
}

// --- scores ---

void CMatchOutcome::SendScores(const krtNetInt64& id) {
    const CScoreBoard& board = mWorld->GetScoreBoard();
    TScoreEntry entries[kScoreMaxEntries];
    uint32_t count = 0;
    for (const TMatchPlayer& row : mRoster.Players()) {
        const CScoreBoard::TScore* score = board.GetPlayerScore(row.id);
        // Players with neither a kill nor a death are left out, so receivers keep what their board
        // holds for them; rows beyond kScoreMaxEntries are skipped to stay inside the array.
        if (score == nullptr || (score->kills == 0 && score->deaths == 0) || count == kScoreMaxEntries) continue;
        entries[count].player = GamePlayerIdOf(row.entityId);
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

void CMatchOutcome::OnPlayerScore(const TMatchMessage&, krtNetResponseParams& params) {
    TScoreEntry entries[kScoreMaxEntries];
    const uint32_t count = DecodePlayerScore(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), entries);
    CScoreBoard& board = mWorld->GetScoreBoard();
    for (uint32_t index = 0; index < count; ++index) {
        const TMatchPlayer* row = mRoster.FindByGamePlayerId(entries[index].player);
        if (row == nullptr) return;  // the next periodic message brings the rest
        board.SetPlayerScore(row->id, entries[index].kills, entries[index].deaths);
    }
    OnScoresChanged();
}

// --- victory ---

TVictoryInfo CMatchOutcome::FillVictoryConditions(bool forced) const {
    const CScoreBoard& board = mWorld->GetScoreBoard();
    TVictoryInfo record;
    record.forced = forced;
    record.winner = board.GetWinner();
    record.totalKills = board.GetTotalKills();
    record.teamAKills = board.GetTeamTotalKills(0);
    record.teamBKills = board.GetTeamTotalKills(1);
    // Teams are numbered from 1 here, with 0 for a tie: 12 to 9 gives 1, 9 to 12 gives 2, 9 to 9
    // gives 0. GetPlayerTeam numbers them from 0, which Ended has to bridge.
    record.winningTeam = record.teamAKills > record.teamBKills ? 1 : (record.teamBKills > record.teamAKills ? 2 : 0);
    return record;
}

// In a tie both sides count as winners as long as they have kills: 5 to 5 sets both winner
// settings to 1, while 0 to 0 leaves both at 0.
void CMatchOutcome::UpdateVictorySettings(const TVictoryInfo& record) {
    mWorld->SetSetting("teama_kills", float(record.teamAKills));
    mWorld->SetSetting("teamb_kills", float(record.teamBKills));
    mWorld->SetSetting("teama_winner", record.winningTeam != 2 && record.teamAKills > 0 ? 1.0f : 0.0f);
    mWorld->SetSetting("teamb_winner", record.winningTeam != 1 && record.teamBKills > 0 ? 1.0f : 0.0f);
}

void CMatchOutcome::OnScoresChanged() {
    if (IsTeamMatch()) UpdateVictorySettings(FillVictoryConditions(false));
}

// The same record is sent and applied, so the host and its clients work from one result. Off the
// host this ends the match on this device alone.
void CMatchOutcome::End(bool forced) {
    if (mWorld == nullptr || mEnded) return;
    const TVictoryInfo record = FillVictoryConditions(forced);
    if (mLink.IsServer()) mLink.Broadcast(EMatchMessage::eEndOfMatch, krtNetData_Create(EncodeVictoryConditions(record)));
    Ended(record);
}

// A winner who has left the roster is still accepted if the board holds a score for him. A valid
// record that arrives after the end is dropped without counting as a refusal.
void CMatchOutcome::OnEndOfMatch(const TMatchMessage& message, krtNetResponseParams& params) {
    TVictoryInfo record;
    // The winner is a player of this match: the host's board never names
    // anyone else.
    if (!DecodeVictoryConditions(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), record) ||
        (mRoster.Find(record.winner) == nullptr && mWorld->GetScoreBoard().GetPlayerScore(record.winner) == nullptr)) {
        mLink.Refuse(message, params, "no player of the match won");
        return;
    }
    if (mWorld->GetMatchConfig() == nullptr || mEnded) return;
    Ended(record);
}

void CMatchOutcome::Ended(const TVictoryInfo& record) {
    CScoreBoard& board = mWorld->GetScoreBoard();
    board.FillNetUserScores();
    UpdateVictorySettings(record);
    mWorld->QueueAction("EndOfMatch");
    const CMatchConfig* config = mWorld->GetMatchConfig();
    const krtNetInt64 own = mLink.OwnId();
    // Status is 0 for a forced end, 1 for a win of this device's player and 2 otherwise. At 9 to
    // 12 winningTeam is 2, so a player of team 1 gets 1 and one of team 0 gets 2; a team tie gives
    // 2 to both.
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
    TMatchPlayer* row = mRoster.Own(mLink.OwnId());
    TMatchEntityInfo entity;
    if (row != nullptr && row->entity != 0 && mWorld->GetEntity(row->entity, entity)) {
        mWorld->DisableControls(row->entity);
    }
    // Set before OnMatchEnded, so code called from there already sees IsEnded as true.
    mEnded = true;
    mWorld->OnMatchEnded(record.forced);
}

// --- HUD ---

void CMatchOutcome::ShowOnHUD() {
    THUDMultiplayerInfo info;
    const CMatchConfig* config = mWorld->GetMatchConfig();
    if (config == nullptr) {
        mWorld->SetHUDInfo(info);
        return;
    }
    const CScoreBoard& board = mWorld->GetScoreBoard();
    const uint32_t killsLimit = config->GetKillsLimit();
    if (killsLimit != kNoLimit) {
        info.mKillLimit = int32_t(killsLimit);
        info.mTopKills = int32_t(config->IsTeamGame() ? board.GetTeamMaxKills() : board.GetMaxKills());
    }
    const uint32_t timeLimit = config->GetTimeLimitInSeconds();
    if (timeLimit != kNoLimit) {
        // Elapsed time is cut to whole seconds: with a limit of 300, tick 8999 is 299.97 seconds,
        // cut to 299, and leaves 1. The clamp below keeps an overrun at 0.
        const int64_t left = int64_t(timeLimit) - int64_t(float(mElapsedTicks) / float(kTicksPerSecond));
        info.mSecondsLeft = int32_t(std::max<int64_t>(left, 0));
    }
    const krtNetInt64 own = mLink.Session().MyPlayerId();
    const uint32_t rank = board.GetPlayerPosition(own);
    info.mMyRank = rank;
    info.mMyScore = board.GetPlayerKills(own);
    if (board.GetPlayerCount(-1) >= 2) {
        // The leader is compared with second place, everyone else with the leader.
        const CScoreBoard::TScore* rival = board.GetPlayerScoreByPos(rank == 1 ? 2 : 1);
        if (rival != nullptr) {
            info.mOtherRank = board.GetPlayerPosition(rival->id);
            info.mOtherScore = rival->kills;
            info.mOtherId = int64_t(rival->id.Get());
            const std::string name = mLink.PlayerName(rival->id);
            std::snprintf(info.mOtherName, sizeof info.mOtherName, "%s", name.c_str());
        }
    }
    mWorld->SetHUDInfo(info);
}

}  // namespace GR4
}  // namespace vdl
