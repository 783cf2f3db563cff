// The match's clock, scores and end: the host counts the match's ticks and
// the kills, tells every device both from time to time, and ends the match
// when the kills limit or the time limit is reached; a forced end (the
// level's own) wins for no one. Every device shows the clock and the ranks
// on its HUD and ends when the host says. Speaks through the match's link,
// reads its player rows; the board and the configuration are the world's.
#pragma once

#include <cstdint>

#include "scene/multiplayer/CMatchLink.h"
#include "scene/multiplayer/CMatchRoster.h"
#include "scene/multiplayer/IMatchWorld.h"
#include "scene/multiplayer/MatchMessages.h"

namespace vdl {
namespace GR4 {

class CMatchOutcome {
public:
    static constexpr uint32_t kTicksPerSecond = 30;
    static constexpr uint32_t kTimeSyncTicks = kTicksPerSecond * 3;
    static constexpr uint32_t kScoresSyncTicks = kTicksPerSecond * 10;
    // After the end the players stand still; this long after it, before
    // anyone leaves the end-of-match board, the copies have settled.
    static constexpr uint32_t kSettledTicks = kTicksPerSecond * 3 / 2;

    CMatchOutcome(CMatchLink& link, CMatchRoster& players) : mLink(link), mRoster(players) {}
    CMatchOutcome(const CMatchOutcome&) = delete;
    CMatchOutcome& operator=(const CMatchOutcome&) = delete;
    // The device's world; it outlives the match.
    void Start(IMatchWorld* world) { mWorld = world; }

    bool IsEnded() const { return mEnded; }

    // Every tick, first: the clock runs until the end, then counts to the
    // settled players.
    void CountTick();
    // The host, every tick its own player is in the match: the periodic
    // scores.
    void SyncScores();
    // The host, every tick its own player is in the match: the end by the
    // kills or the time limit, the periodic clock while the time runs.
    void Decide();
    // Every tick: the clock, the kills limit and the ranks on the HUD.
    void ShowOnHUD();
    // The end of the match, once: the host tells every device.
    void End(bool forced);
    // A kill or a player came or went: a team match's totals are published.
    void OnScoresChanged();
    // `id` comPlayerIdInvalid: everyone.
    void SendClock(const krtNetInt64& id);
    void SendScores(const krtNetInt64& id);

    // The rows' handlers.
    void OnEndOfMatch(const TMatchMessage& message, krtNetResponseParams& params);
    void OnPlayerScore(const TMatchMessage& message, krtNetResponseParams& params);
    void OnElapsedMatchTicks(const TMatchMessage& message, krtNetResponseParams& params);

private:
    friend struct CMatchOutcomeProbe;
    bool IsTeamMatch() const;
    TVictoryInfo FillVictoryConditions(bool forced) const;
    void UpdateVictorySettings(const TVictoryInfo& record);
    void Ended(const TVictoryInfo& record);

    CMatchLink& mLink;
    CMatchRoster& mRoster;
    IMatchWorld* mWorld = nullptr;
    uint32_t mElapsedTicks = 0;
    uint32_t mTimeSyncTicks = 0;
    uint32_t mScoreSyncTicks = 0;
    bool mEnded = false;
    uint32_t mTicksSinceEnd = 0;
};

}  // namespace GR4
}  // namespace vdl
