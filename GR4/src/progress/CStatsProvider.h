// The player's statistics: career, mission, level, weapon and collectible
// counters, every one a real in the front end's settings under a fixed key
// (so they are saved with "settings.dat" and the statistics screens show
// them by key). Game code calls one sink per event; the sinks count and
// unlock the achievements whose thresholds they reach. A game singleton;
// main thread only. Until Init binds the settings every sink does nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "krt/strings/HashString.h"

namespace vdl {
namespace gui {
class CSettings;
}
namespace GR4 {

// Makes the statistics and the achievements the entities' progress sink
// (IEntityProgress): each call reaches the singletons as they are then.
// Idempotent; the engine calls it at its start.
void InstallEntityProgress();

class CStatsProvider {
public:
    static constexpr const char* kSingletonName = "CStatsProvider";
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    // The front end's current campaign level index, read at a victory.
    using TLevelIndex = std::function<uint32_t()>;

    enum EMPWinStatus : uint32_t { eMPNone = 0, eMPWon = 1, eMPLost = 2 };
    enum ECollectibleType : uint32_t { eCollectibleRadio, eCollectibleDogTag, eCollectibleDocument };
    // OnPlayerShootResult's flags.
    enum EShotFlags : uint32_t { eShotMissed = 1u, eShotHeadshot = 2u, eShotInVehicle = 4u };
    static constexpr uint32_t kWeaponClassCount = 14;

    // What a match start needs of the match configuration.
    struct TMatch {
        enum ESession { eWifi, eOnline, eBluetooth };
        ESession mSession = eWifi;
        bool mTeam = false;
        // -1: no limit.
        int32_t mTimeLimitSeconds = -1;
        int32_t mKillsLimit = -1;
        // This player's character in the character library; -1 when the
        // configuration gives this player no id or no character.
        int32_t mMyCharacter = -1;
    };

    // Neither is owned; the settings outlive the provider's use.
    void Init(gui::CSettings* settings, TLevelIndex levelIndex = TLevelIndex());
    void OnCheckPointReached(int32_t) {}
    // Career counters back to 0 (mission, level, collectible, weapon,
    // posture and control keys and "max_level_completed" stay).
    void ResetStats();

    // Any key as an unsigned integer, rounded to the nearest.
    uint32_t GetStat(const TStr& key) const;
    // Adds n and returns the new value.
    float IncreaseStatSetting(const TStr& key, float n);
    uint32_t GetMPKillsGrenadeLauncher() const;
    uint32_t GetSPDeathsByDeathzone() const;
    uint32_t GetWeaponShoots(int32_t weapon) const;
    TStr GetStatNameLevelPlayCount(const TStr& level) const;
    TStr GetStatNameLevelPlayTime(const TStr& level) const;

    // Sinks. Weapons are weapon-library template indexes.
    // `match` stands for the match configuration (null: none).
    void OnMissionStart(int32_t loadType, const TStr& levelName, const TMatch* match = nullptr);
    void OnMissionVictory(uint32_t elapsedTicks);
    void OnPlayerDeath(uint32_t elapsedTicks);
    void OnPlayerDamage(float damage);
    void OnPlayerKilledByDeathzone();
    void OnCrouchChange(bool crouched);
    void OnWeaponReload(int32_t weapon);
    void OnPlayerShootResult(int32_t weapon, uint32_t kills, int32_t weaponClass, uint32_t flags);
    void OnEnemiesKilled(uint32_t count, int32_t weapon, int32_t weaponClass, uint32_t flags);
    void OnPlayerRunOverEnemy(int32_t weapon, int32_t weaponClass);
    void OnEntitiesKilled(int32_t killerType, int32_t weapon, uint32_t count);
    void OnPickupAcquired(uint32_t type, uint32_t index);
    void SetPickupCount(uint32_t type, uint32_t total);
    // The weapon arrives from another device: an index outside the table
    // counts nothing.
    void OnMPPlayerRespawn(int32_t weapon);
    void OnMPPlayerDeath(int32_t weaponClass, uint32_t unused);
    void OnMPPlayerKill(int32_t weaponClass, int32_t weapon, bool headshot);
    void OnMPPlayerPickedUpWeapon(int32_t weapon);
    void OnMPLevelEnd(uint32_t status);
    void OnMPConnectionError() { mConnectionError = true; }
    // The mission's end report to the server event log, from the fields the
    // start and the sinks left; counts nothing.
    void ProcessTrackingData(uint32_t elapsedTicks);

private:
    // Its tests read the last mission's end-report fields through
    // CStatsProviderProbe.
    friend struct CStatsProviderProbe;

    float Get(const TStr& key) const;
    void Set(const TStr& key, float value);
    float Add(const TStr& key, float n);
    void WriteAccuracy(const TStr& shots, const TStr& misses, const TStr& accuracy);
    // The stored collectible mask of a type in the current level, all 32 bits.
    uint32_t PickupBits(uint32_t type) const;
    static void AchievementReached(uint32_t achievement);
    // The start events of a single-player mission or a match.
    void ReportMissionStart(int32_t loadType, const TMatch* match) const;
    // The weapons' shot counts since the start, of the multiplayer weapons
    // or of the others.
    void ReportWeapons(bool multiplayer, bool online) const;

    gui::CSettings* mSettings = nullptr;
    TLevelIndex mLevelIndex;
    TStr mLevelName;
    bool mMultiplayer = false;
    uint32_t mResult = eMPNone;
    uint32_t mAllyKillRun = 0;
    float mDamage = 0.0f;
    TStr mGameType;
    TStr mSessionKind;
    uint32_t mSpawns[kWeaponClassCount] = {};
    uint32_t mDeaths[kWeaponClassCount] = {};
    uint32_t mKills[kWeaponClassCount] = {};
    bool mConnectionError = false;
    uint32_t mKillStreak = 0;
};

}  // namespace GR4
}  // namespace vdl
