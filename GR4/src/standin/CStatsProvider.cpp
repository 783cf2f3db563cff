/*
 * Turns game reports into a bounded call list and into counters keyed by name or entity type. A
 * report method first notes its call with the arguments, then raises the counters it affects. The
 * additions that take a reported amount stop at the 32-bit maximum instead of wrapping. The run of
 * kills is kept apart from the named counters, and a single-player death ends it.
 */
#include "CStatsProvider.h"


namespace vdl {
namespace GR4 {

void CStatsProvider::ResetStats() {
    mCounters.clear();
    mKills.clear();
    mKillsInARow = 0;
}

void CStatsProvider::Add(const char* counter, uint32_t amount) {
    uint32_t& value = mCounters[counter];
    // Compares with the room left, because the sum itself could wrap. With value 0xFFFFFFFE and
    // amount 3 the room is 1, so the counter stops at 0xFFFFFFFF.
    value = amount > 0xFFFFFFFFu - value ? 0xFFFFFFFFu : value + amount;
}

void CStatsProvider::Note(const std::string& call) {
    // Dropping the oldest entry before the push keeps the list from passing kMaxCalls.
    if (mCalls.size() >= kMaxCalls) {
        mCalls.pop_front();
    }
    mCalls.push_back(call);
}

void CStatsProvider::OnPlayerDeath(uint32_t elapsedTicks, bool multiplayer) {
    Note("OnPlayerDeath " + std::to_string(elapsedTicks));
    // A multiplayer death returns early, leaving the single-player counters and the run of kills
    // as they were.
    if (multiplayer) {
        Add("stat_mp_deaths", 1);
        return;
    }
    Add("stat_sp_deaths", 1);
    Add("stat_sp_level_deaths", 1);
    mKillsInARow = 0;
}

void CStatsProvider::OnEntitiesKilled(int32_t entityType, int32_t weapon, uint32_t count) {
    Note("OnEntitiesKilled " + std::to_string(entityType) + " " + std::to_string(weapon) + " " +
         std::to_string(count));
    uint32_t& kills = mKills[entityType];
    kills = count > 0xFFFFFFFFu - kills ? 0xFFFFFFFFu : kills + count;
    Add("stat_sp_kills", count);
    mKillsInARow = count > 0xFFFFFFFFu - mKillsInARow ? 0xFFFFFFFFu : mKillsInARow + count;
}

void CStatsProvider::OnPlayerShootResult(int32_t weapon, uint32_t count, int32_t weaponClass, uint32_t flags) {
    Note("OnPlayerShootResult " + std::to_string(weapon) + " " + std::to_string(count) + " " +
         std::to_string(weaponClass) + " " + std::to_string(flags));
    Add("shots", 1);
    if ((flags & 1u) == 0) {
        Add("hits", 1);
    }
}

void CStatsProvider::OnCheckPointReached(int32_t checkpoint) {
    Note("OnCheckPointReached " + std::to_string(checkpoint));
    Add("checkpoints", 1);
}

void CStatsProvider::OnCrouchChange(bool crouched) {
    Note(std::string("OnCrouchChange ") + (crouched ? "1" : "0"));
    Add("crouch_changes", 1);
}

void CStatsProvider::OnPlayerKilledByDeathzone() {
    Note("OnPlayerKilledByDeathzone");
    Add("deathzone_deaths", 1);
}

uint32_t CStatsProvider::GetCounter(const std::string& name) const {
    // The run lives in its own field, not in mCounters, so the lookup below would not find it.
    if (name == "stat_sp_killsinarow") {
        return mKillsInARow;
    }
    const auto found = mCounters.find(name);
    return found != mCounters.end() ? found->second : 0u;
}

uint32_t CStatsProvider::GetKills(int32_t entityType) const {
    const auto found = mKills.find(entityType);
    return found != mKills.end() ? found->second : 0u;
}

}  // namespace GR4
}  // namespace vdl
