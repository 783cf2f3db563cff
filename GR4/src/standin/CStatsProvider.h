// The statistics until progression lands: counters of what the game reports
// (deaths, kills by entity type, shots, checkpoints, stance changes), and
// every report appended to a call list ("OnEntitiesKilled 8 1 2", ...) for
// tests. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace vdl {
namespace GR4 {

class CStatsProvider {
public:
    static constexpr const char* kSingletonName = "CStatsProvider";
    // Calls kept in the list (the oldest go first).
    static constexpr uint32_t kMaxCalls = 1024;

    void Init() {}
    // Every counter back to 0; the call list stays.
    void ResetStats();

    void OnPlayerDeath(uint32_t elapsedTicks, bool multiplayer);
    void OnEntitiesKilled(int32_t entityType, int32_t weapon, uint32_t count);
    // Flags: bit 0 a miss, bit 1 a head shot.
    void OnPlayerShootResult(int32_t weapon, uint32_t count, int32_t weaponClass, uint32_t flags);
    void OnCheckPointReached(int32_t checkpoint);
    void OnCrouchChange(bool crouched);
    void OnPlayerKilledByDeathzone();

    // The counter of that name ("stat_sp_deaths", "stat_sp_kills",
    // "shots", "hits", "checkpoints", "crouch_changes", "deathzone_deaths",
    // "stat_mp_deaths", "stat_sp_level_deaths"); 0 for any other.
    uint32_t GetCounter(const std::string& name) const;
    // Kills reported for an entity type.
    uint32_t GetKills(int32_t entityType) const;
    const std::deque<std::string>& GetCalls() const { return mCalls; }
    void ClearCalls() { mCalls.clear(); }

private:
    void Add(const char* counter, uint32_t amount);
    void Note(const std::string& call);

    std::map<std::string, uint32_t> mCounters;
    std::map<int32_t, uint32_t> mKills;
    uint32_t mKillsInARow = 0;
    std::deque<std::string> mCalls;
};

}  // namespace GR4
}  // namespace vdl
