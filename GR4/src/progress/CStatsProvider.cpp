/*
 * Turns game events into counters in the settings store and reports achievements when a counter or
 * a single event meets its condition. OnMissionStart must come first: it sets the mode, the level
 * name and the starting values that the later handlers rely on. Single-player shots enter through
 * OnPlayerShootResult, which passes kills on to OnEnemiesKilled; multiplayer kills arrive through
 * OnMPPlayerKill. Weapon names, classes and per-weapon keys come from the global tables given to
 * SetStatsTables. Counters are stored as reals, and without a settings store nothing is written.
 */
#include "progress/CStatsProvider.h"

#include <cmath>
#include <cstdio>

#include "core/CSingleton.h"
#include "data/LevelLoadType.h"
#include "entity/EntityTypes.h"
#include "progress/CAchievementsProvider.h"
#include "progress/StatsTables.h"
#include "gui/CSettings.h"

namespace vdl {
namespace GR4 {

namespace {

using TStr = CStatsProvider::TStr;

// Indexed by pickup type. The words are also part of the stored keys, so a new spelling or order
// would cut saved pickups off from their type.
const char* const kPickupNames[3] = {"radio", "dogtag", "document"};

// Nearest integer of a stored real; negative and NaN read as 0.
uint32_t ToUnsigned(float value) {
    // Written as a negated test so that NaN, which fails every comparison, also returns 0.
    if (!(value > 0.0f)) return 0;
    const double rounded = std::floor(double(value) + 0.5);
    // Converting a real outside the target's range is undefined, so large values stop at the
    // maximum instead.
    return rounded >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(rounded);
}

TStr Key(const char* text) { return TStr(text); }

// Keys are cut at 127 characters, so two long names that differ only after that would share one
// key.
TStr Join(const char* head, const TStr& tail) {
    char key[128];
    std::snprintf(key, sizeof(key), "%s%s", head, tail.GetText());
    return TStr(key);
}

// Shared by all providers. The accessor in it may be null, in which case the weapon-related steps
// are skipped.
TStatsTables gTables;

// Asks the accessor at each call instead of keeping the pointer, so the weapon library may appear
// or change while the provider lives. Callers must handle null.
const IStatsWeapons* Weapons() { return gTables.weapons != nullptr ? gTables.weapons() : nullptr; }

// The class and name of the template's weapon; false for an index outside
// the table or a template without one.
bool Template(int32_t weapon, int32_t* weaponClass, TEntityName* name) {
    const IStatsWeapons* library = Weapons();
    return library != nullptr && library->GetTemplateWeapon(weapon, weaponClass, name);
}

}  // namespace

void SetStatsTables(const TStatsTables& tables) { gTables = tables; }

const TStatsTables& GetStatsTables() { return gTables; }

// Keeps the store's pointer, so the store must outlive its use here. A null store turns recording
// off, and an empty levelIndex makes OnMissionVictory take level 0.
void CStatsProvider::Init(gui::CSettings* settings, TLevelIndex levelIndex) {
    mSettings = settings;
    mLevelIndex = std::move(levelIndex);
}

float CStatsProvider::Get(const TStr& key) const { return mSettings != nullptr ? mSettings->GetTReal(key) : 0.0f; }

void CStatsProvider::Set(const TStr& key, float value) {
    if (mSettings != nullptr) mSettings->SetTReal(key, value);
}

// Returns the new total, which lets callers test an achievement's threshold without a second read.
float CStatsProvider::Add(const TStr& key, float n) {
    const float value = Get(key) + n;
    Set(key, value);
    return value;
}

// Runs each time a condition holds, not just on the first crossing: with 150 kills needed, the
// 151st reports the achievement again.
void CStatsProvider::AchievementReached(uint32_t achievement) {
    CSingleton<CAchievementsProvider>::Get().AchievementReached(achievement);
}

// Clears the listed career counters only. Per-level records, per-weapon counters, pickup bits, the
// running level's "stat_sp_level_" counters and the members of this object keep their values.
void CStatsProvider::ResetStats() {
    static const char* const kKeys[] = {
        "stat_sp_kills", "stat_sp_total_kills", "stat_sp_killswithrevolver", "stat_sp_killsinvehicle",
        "stat_sp_killsinarow", "stat_sp_killswithsniper", "stat_sp_killswithknife", "stat_sp_killswithgrenade",
        "stat_sp_killrunoverwithvehicle", "stat_sp_deaths_by_deathzone", "stat_sp_shoots", "stat_sp_misses",
        "stat_sp_accuracy", "stat_sp_deaths", "stat_sp_headshots", "stat_sp_missions_played_easy",
        "stat_sp_missions_played_normal", "stat_sp_missions_played_difficult", "stat_mp_wins", "stat_mp_loses",
        "stat_mp_kills", "stat_mp_deaths", "stat_mp_shoots", "stat_mp_misses", "stat_mp_accuracy",
        "stat_mp_deathmatch_wins", "stat_mp_team_deathmatch_wins", "stat_mp_headshots",
        "stat_mp_killswithrevolver", "stat_mp_killswithump45", "stat_mp_killswithlmg",
        "stat_mp_killswithhandgrenade", "stat_mp_killswithgrenadelauncher", "stat_mp_killswithknife",
        "stat_mp_killswithshotgun", "stat_mp_pickup_count",
    };
    for (const char* key : kKeys) Set(Key(key), 0.0f);
}

uint32_t CStatsProvider::GetStat(const TStr& key) const { return ToUnsigned(Get(key)); }

float CStatsProvider::IncreaseStatSetting(const TStr& key, float n) { return Add(key, n); }

uint32_t CStatsProvider::GetMPKillsGrenadeLauncher() const {
    return GetStat(Key("stat_mp_killswithgrenadelauncher"));
}

uint32_t CStatsProvider::GetSPDeathsByDeathzone() const { return GetStat(Key("stat_sp_deaths_by_deathzone")); }

uint32_t CStatsProvider::GetWeaponShoots(int32_t weapon) const {
    const IStatsWeapons* library = Weapons();
    return library != nullptr ? GetStat(library->GetStatName(weapon)) : 0u;
}

// For a level named "a" this gives "stat_level_a", and the time key below gives
// "stat_level_time_a". The progress screens build the same keys by hand.
CStatsProvider::TStr CStatsProvider::GetStatNameLevelPlayCount(const TStr& level) const {
    return Join("stat_level_", level);
}

CStatsProvider::TStr CStatsProvider::GetStatNameLevelPlayTime(const TStr& level) const {
    return Join("stat_level_time_", level);
}

// Prepares the provider for one mission. Mode and level name are set before anything else because
// the steps below and the later handlers depend on them.
void CStatsProvider::OnMissionStart(int32_t loadType, const TStr& levelName, const TMatch* match) {
    if (mSettings == nullptr) return;
    mMultiplayer = loadType == eLoadMultiplayer;
    mLevelName = levelName;
    mResult = eMPNone;
    if (!mMultiplayer) {
        // Only these load types begin the level afresh. With others the level's counters and
        // mDamage carry on, so OnMissionVictory still sees deaths and damage from before the load.
        if (loadType == eLoadNewGame || loadType == eLoadSelectLevel || loadType == eLoadNextLevel ||
            loadType == eRestartLevel) {
            for (const char* key : {"stat_sp_level_shoots", "stat_sp_level_misses", "stat_sp_level_headshots",
                                    "stat_sp_level_kills", "stat_sp_level_deaths", "stat_sp_level_accuracy"}) {
                Set(Key(key), 0.0f);
            }
            mDamage = 0.0f;
        }
        mAllyKillRun = 0;
        static const char* const kPlayed[3] = {"stat_sp_missions_played_easy", "stat_sp_missions_played_normal",
                                               "stat_sp_missions_played_difficult"};
        const float difficulty = Get(Key("difficulty"));
        for (uint32_t i = 0; i < 3; ++i) {
            // Compares exactly: 0, 1 and 2 count as easy, normal and difficult, and a value such
            // as 1.5 counts for none of them.
            if (difficulty == float(i)) Add(Key(kPlayed[i]), 1.0f);
        }
    }
    if (const IStatsWeapons* library = Weapons()) {
        for (uint32_t i = 0; i < library->GetTemplateCount(); ++i) {
            if (!library->HasTemplate(int32_t(i))) continue;
            const TStr shots = library->GetStatName(int32_t(i));
            // Per-weapon shot counters cover one mission in both modes, so GetWeaponShoots answers
            // for the current one. The test spares a write when the counter already reads 0.
            if (GetStat(shots) != 0) Set(shots, 0.0f);
        }
    }
    // Counts starts, not finished levels: restarts and the load types that keep the level's
    // counters add one too.
    Add(GetStatNameLevelPlayCount(mLevelName), 1.0f);
    static const char* const kMethods[3] = {"stat_control_method_A", "stat_control_method_B",
                                            "stat_control_method_C"};
    const float method = Get(Key("control_method"));
    for (uint32_t i = 0; i < 3; ++i) {
        if (method == float(i)) Add(Key(kMethods[i]), 1.0f);
    }
    if (mMultiplayer) {
        mKillStreak = 0;
        mConnectionError = false;
        // These tallies live in memory for one match, one slot per weapon class, and aren't
        // written to the store here.
        for (uint32_t i = 0; i < kWeaponClassCount; ++i) mSpawns[i] = mDeaths[i] = mKills[i] = 0;
        mSessionKind = TStr();
        mGameType = TStr();
        // Without match data both names stay empty, and OnMPLevelEnd then counts a win in the
        // total but under neither game type.
        if (match != nullptr) {
            mSessionKind = Key(match->mSession == TMatch::eWifi     ? "Wifi"
                               : match->mSession == TMatch::eOnline ? "GameCenter"
                                                                    : "BlueTooth");
            mGameType = Key(match->mTeam ? "TeamDeathMatch" : "DeathMatch");
        }
    } else {
        mGameType = TStr();
        mSessionKind = TStr();
    }
    ReportMissionStart(loadType, match);
}

void CStatsProvider::OnMissionVictory(uint32_t elapsedTicks) {
    if (mSettings == nullptr) return;
    if (Get(Key("stat_sp_level_deaths")) == 0.0f) AchievementReached(SP_DieHard);
    // The exact comparison holds because mDamage is set to exactly 0 at a fresh start and changes
    // only when damage is added.
    if (mDamage == 0.0f) AchievementReached(SP_Untouchable);
    // Overwrites the earlier time even if that one was shorter. The progress screens read 0 as
    // never won.
    Set(GetStatNameLevelPlayTime(mLevelName), float(elapsedTicks));
    const uint32_t stored = GetStat(Key("max_level_completed"));
    const uint32_t current = mLevelIndex ? mLevelIndex() : 0u;
    // The stored level only rises: with 5 stored, winning level 3 leaves 5.
    Set(Key("max_level_completed"), float(current > stored ? current : stored));
    mResult = eMPWon;
}

// In multiplayer this adds to the stored death count only; the streak and the per-class tally
// belong to OnMPPlayerDeath.
void CStatsProvider::OnPlayerDeath(uint32_t) {
    if (mSettings == nullptr) return;
    if (mMultiplayer) {
        Add(Key("stat_mp_deaths"), 1.0f);
        return;
    }
    mResult = eMPLost;
    Add(Key("stat_sp_deaths"), 1.0f);
    Add(Key("stat_sp_level_deaths"), 1.0f);
    // The run is kept in the store, so it goes on across missions until a death or ResetStats
    // clears it.
    Set(Key("stat_sp_killsinarow"), 0.0f);
}

void CStatsProvider::OnPlayerDamage(float damage) {
    // Multiplayer damage is left out, since mDamage serves only the single-player test for a level
    // won unhurt.
    if (!mMultiplayer) mDamage += damage;
}

void CStatsProvider::OnPlayerKilledByDeathzone() {
    if (mSettings == nullptr) return;
    const float deaths = Get(Key("stat_sp_deaths_by_deathzone")) + 1.0f;
    // The total is tested with this death included, so the tenth one reports the achievement.
    if (deaths > 9.0f) AchievementReached(SP_Lost);
    Set(Key("stat_sp_deaths_by_deathzone"), deaths);
}

void CStatsProvider::OnCrouchChange(bool crouched) {
    // Needs no check for a missing store, as Get and Set handle that themselves.
    Add(Key(crouched ? "stat_crouch_count" : "stat_standup_count"), 1.0f);
}

void CStatsProvider::OnWeaponReload(int32_t weapon) {
    const IStatsWeapons* library = Weapons();
    if (library == nullptr || !library->HasTemplate(weapon)) return;
    Add(library->GetStatReloadName(weapon), 1.0f);
}

// Percentage of shots that hit: 40 shots with 10 misses give 75. No shots give 0, which avoids
// dividing by zero. Call it after both counters have been raised, or the result lags one shot
// behind.
void CStatsProvider::WriteAccuracy(const TStr& shots, const TStr& misses, const TStr& accuracy) {
    const float fired = Get(shots);
    Set(accuracy, fired > 0.0f ? (fired - Get(misses)) * 100.0f / fired : 0.0f);
}

// Handles one shot: the weapon's own counter, then the totals, then the accuracy worked out from
// them, and last the kills.
void CStatsProvider::OnPlayerShootResult(int32_t weapon, uint32_t kills, int32_t weaponClass, uint32_t flags) {
    if (mSettings == nullptr) return;
    const IStatsWeapons* library = Weapons();
    // A weapon without a template gets no counter of its own, but the shot still counts in the
    // totals below.
    if (library != nullptr && library->HasTemplate(weapon)) {
        Add(library->GetStatName(weapon), 1.0f);
    }
    const bool missed = (flags & eShotMissed) != 0;
    if (mMultiplayer) {
        Add(Key("stat_mp_shoots"), 1.0f);
        if (missed) Add(Key("stat_mp_misses"), 1.0f);
        WriteAccuracy(Key("stat_mp_shoots"), Key("stat_mp_misses"), Key("stat_mp_accuracy"));
        // Headshots and kills of a match are counted in OnMPPlayerKill, so going on here would put
        // them into the single-player statistics.
        return;
    }
    Add(Key("stat_sp_shoots"), 1.0f);
    Add(Key("stat_sp_level_shoots"), 1.0f);
    if (missed) {
        Add(Key("stat_sp_misses"), 1.0f);
        Add(Key("stat_sp_level_misses"), 1.0f);
    }
    WriteAccuracy(Key("stat_sp_shoots"), Key("stat_sp_misses"), Key("stat_sp_accuracy"));
    WriteAccuracy(Key("stat_sp_level_shoots"), Key("stat_sp_level_misses"), Key("stat_sp_level_accuracy"));
    if ((flags & eShotHeadshot) != 0) {
        const float headshots = Add(Key("stat_sp_headshots"), 1.0f);
        Add(Key("stat_sp_level_headshots"), 1.0f);
        AchievementReached(SP_LuckyStrike);
        if (headshots >= 15.0f) AchievementReached(SP_ShootEmUp);
        if (headshots >= 50.0f) AchievementReached(SP_Marksman);
    }
    if (kills > 0) OnEnemiesKilled(kills, weapon, weaponClass, flags);
}

// Adds a batch of single-player kills to the totals, then to the counter of the vehicle or weapon
// class that made them. The thresholds look at totals after the addition, so a batch that jumps
// past one still meets it: 149 plus 3 passes 150.
void CStatsProvider::OnEnemiesKilled(uint32_t count, int32_t weapon, int32_t weaponClass, uint32_t flags) {
    if (mSettings == nullptr) return;
    const float n = float(count);
    // A kill by the player ends the allies' run that OnEntitiesKilled builds up.
    mAllyKillRun = 0;
    const float kills = Add(Key("stat_sp_kills"), n);
    Add(Key("stat_sp_level_kills"), n);
    if (kills >= 150.0f) AchievementReached(SP_TakeNoPrisoners);
    if (kills >= 300.0f) AchievementReached(SP_OneManArmy);
    if (kills >= 600.0f) AchievementReached(SP_Extintion);
    if (Add(Key("stat_sp_killsinarow"), n) >= 50.0f) AchievementReached(SP_IronMan);
    if ((flags & eShotInVehicle) != 0) {
        if (Add(Key("stat_sp_killsinvehicle"), n) >= 50.0f) AchievementReached(SP_Stampide);
        if (weaponClass == eWeaponClassOnTouch) {
            if (Add(Key("stat_sp_killrunoverwithvehicle"), 1.0f) >= 10.0f) AchievementReached(SP_Rush);
            // A run-over ends here, so it isn't credited to a weapon. Shots fired from a vehicle
            // go on and count for their weapon class as well.
            return;
        }
    }
    switch (weaponClass) {
        case eWeaponClassPistol: {
            int32_t pistolClass = eWeaponClassNone;
            TEntityName pistol;
            // The class alone doesn't tell a revolver from other pistols, so the template's name
            // decides.
            if (Template(weapon, &pistolClass, &pistol) && pistol == TEntityName("mp412")) {
                if (Add(Key("stat_sp_killswithrevolver"), n) >= 6.0f) AchievementReached(SP_Cowboy);
            }
            break;
        }
        case eWeaponClassSniper:
            if (Add(Key("stat_sp_killswithsniper"), n) >= 50.0f) AchievementReached(SP_Bullseye);
            break;
        case eWeaponClassRocket:
            // Looks at this one batch and stores nothing: two kills by separate rockets don't add
            // up.
            if (count >= 2) AchievementReached(SP_RocketBoy);
            break;
        case eWeaponClassGrenade:
            // Holds the best single batch, not a sum: 3 kills followed by 2 leave 3.
            if (n > Get(Key("stat_sp_killswithgrenade"))) Set(Key("stat_sp_killswithgrenade"), n);
            break;
        case eWeaponClassKnife:
            if (Add(Key("stat_sp_killswithknife"), n) >= 25.0f) AchievementReached(SP_HackAndSlash);
            break;
        default:
            break;
    }
}

void CStatsProvider::OnPlayerRunOverEnemy(int32_t weapon, int32_t weaponClass) {
    OnEnemiesKilled(1, weapon, weaponClass, eShotInVehicle);
}

// Counts single-player kills whoever made them, and checks the two achievements that depend on the
// explosion's source or on the killer being an ally. A weapon without a template still adds to the
// total.
void CStatsProvider::OnEntitiesKilled(int32_t killerType, int32_t weapon, uint32_t count) {
    if (mSettings == nullptr || mMultiplayer) return;
    Add(Key("stat_sp_total_kills"), float(count));
    int32_t killerClass = eWeaponClassNone;
    TEntityName killer;
    if (!Template(weapon, &killerClass, &killer)) return;
    if (killerClass == eWeaponClassExplosion && count > 2) {
        // Weapons() can't be null here, because Template succeeded just above. An explosion is
        // judged by the weapon that caused it; a parent of -1 is accepted like the two grenade
        // classes, and at least three kills are needed.
        const int32_t parent = Weapons()->GetExplosionParentClass(weapon);
        if (parent == -1 || parent == eWeaponClassGrenade || parent == eWeaponClassGrenadeLauncher) {
            AchievementReached(SP_TripleDynamite);
        }
    }
    if (killerType == eEntityAlly && count > 0) {
        // Adds up over calls until the player kills someone or a mission starts: two single kills
        // by allies in a row reach 2 and report the achievement.
        mAllyKillRun += count;
        if (mAllyKillRun > 1) AchievementReached(SP_GiveMeAHand);
    }
}

// Joins the two stored halves into one 32-bit set with a bit per pickup found: a low part of 5 and
// a high part of 1 give bits 0, 2 and 24. The caller must make sure that type is below 3, as it
// indexes the name table.
uint32_t CStatsProvider::PickupBits(uint32_t type) const {
    char key[128];
    std::snprintf(key, sizeof(key), "%s_%s_bitflags", mLevelName.GetText(), kPickupNames[type]);
    const uint32_t low = ToUnsigned(Get(Key(key)));
    std::snprintf(key, sizeof(key), "%s_%s_bitflags_hi", mLevelName.GetText(), kPickupNames[type]);
    return low | (ToUnsigned(Get(Key(key))) << 24);
}

void CStatsProvider::OnPickupAcquired(uint32_t type, uint32_t index) {
    if (mSettings == nullptr || type >= 3) return;
    // Indexes past 31 have no bit; loading refuses them.
    if (index >= 32) return;
    const uint32_t mask = 1u << index;
    const uint32_t bits = PickupBits(type);
    // A pickup found before changes nothing, so collecting it again after a reload can't raise the
    // count twice.
    if ((bits & mask) != 0) return;
    const uint32_t stored = bits | mask;
    // A real holds 24 bits exactly: bits 24..31 go to the second key.
    char key[128];
    std::snprintf(key, sizeof(key), "%s_%s_bitflags", mLevelName.GetText(), kPickupNames[type]);
    // Index 25, for example, leaves the low part as it was and stores 2 in the high part, since
    // bit 25 is bit 1 there.
    Set(Key(key), float(stored & 0xFFFFFFu));
    std::snprintf(key, sizeof(key), "%s_%s_bitflags_hi", mLevelName.GetText(), kPickupNames[type]);
    Set(Key(key), float(stored >> 24));
    std::snprintf(key, sizeof(key), "level_%s_count", kPickupNames[type]);
    // This key carries no level name: it is the count for the level being played, and
    // SetPickupCount sets it anew.
    Add(Key(key), 1.0f);
}

// Call it after OnMissionStart, because the keys use the current level's name. The total is stored
// under the level's own key and under the shared key of the running level.
void CStatsProvider::SetPickupCount(uint32_t type, uint32_t total) {
    if (mSettings == nullptr || type >= 3) return;
    char key[128];
    std::snprintf(key, sizeof(key), "%s_%s_total", mLevelName.GetText(), kPickupNames[type]);
    Set(Key(key), float(total));
    std::snprintf(key, sizeof(key), "level_%s_total", kPickupNames[type]);
    Set(Key(key), float(total));
    uint32_t found = 0;
    // Clearing the lowest set bit each round makes one round per pickup: binary 1011 takes three.
    // Counting from the bits brings the shared count back in line with what was saved for this
    // level.
    for (uint32_t bits = PickupBits(type); bits != 0; bits &= bits - 1) ++found;
    std::snprintf(key, sizeof(key), "level_%s_count", kPickupNames[type]);
    Set(Key(key), float(found));
}

void CStatsProvider::OnMPPlayerRespawn(int32_t weapon) {
    int32_t spawnedClass = eWeaponClassNone;
    TEntityName spawned;
    if (!Template(weapon, &spawnedClass, &spawned)) return;
    // The class comes from the weapon table, so it is checked against the array's size before it
    // is used as an index.
    if (spawnedClass >= 0 && uint32_t(spawnedClass) < kWeaponClassCount) ++mSpawns[spawnedClass];
}

void CStatsProvider::OnMPPlayerDeath(int32_t weaponClass, uint32_t) {
    if (weaponClass >= 0 && uint32_t(weaponClass) < kWeaponClassCount) ++mDeaths[weaponClass];
    mKillStreak = 0;
}

// Counts one kill by the local player. The per-class tally uses the class passed in, while the
// stored weapon counters use the template's name and class.
void CStatsProvider::OnMPPlayerKill(int32_t weaponClass, int32_t weapon, bool headshot) {
    if (mSettings == nullptr) return;
    Add(Key("stat_mp_kills"), 1.0f);
    if (weaponClass >= 0 && uint32_t(weaponClass) < kWeaponClassCount) ++mKills[weaponClass];
    ++mKillStreak;
    // The streak includes this kill: the third in a row reports the first achievement, the tenth
    // the second. OnMPPlayerDeath and a new match set it back to 0.
    if (mKillStreak > 2) AchievementReached(MP_Rookie);
    if (mKillStreak > 9) AchievementReached(MP_Legendary);
    // A weapon index from another device: outside the table only the kill
    // itself counts.
    int32_t templateClass = eWeaponClassNone;
    TEntityName killer;
    if (Template(weapon, &templateClass, &killer)) {
        // A blast is credited to the weapon that caused it, so a kill by a hand grenade's
        // explosion counts as a grenade kill.
        const int32_t killerClass = templateClass == eWeaponClassExplosion
                                        ? Weapons()->GetExplosionParentClass(weapon)
                                        : templateClass;
        // Name and class are counted apart, so one kill may raise a counter here and another in
        // the switch below.
        if (killer == TEntityName("mp412_mp")) {
            if (Add(Key("stat_mp_killswithrevolver"), 1.0f) >= 25.0f) AchievementReached(MP_Desperado);
        } else if (killer == TEntityName("ump45_mp")) {
            if (Add(Key("stat_mp_killswithump45"), 1.0f) >= 50.0f) AchievementReached(MP_EliteAssault);
        }
        switch (killerClass) {
            case eWeaponClassAssaultHeavy:
                if (Add(Key("stat_mp_killswithlmg"), 1.0f) >= 50.0f) AchievementReached(MP_TriggerHappy);
                break;
            case eWeaponClassGrenade:
                if (Add(Key("stat_mp_killswithhandgrenade"), 1.0f) >= 50.0f) AchievementReached(MP_Boom);
                break;
            case eWeaponClassGrenadeLauncher:
                if (Add(Key("stat_mp_killswithgrenadelauncher"), 1.0f) >= 50.0f) AchievementReached(MP_HardTarget);
                break;
            case eWeaponClassKnife:
                if (Add(Key("stat_mp_killswithknife"), 1.0f) >= 10.0f) AchievementReached(MP_Ninja);
                break;
            case eWeaponClassShotgun:
                if (Add(Key("stat_mp_killswithshotgun"), 1.0f) >= 50.0f) AchievementReached(MP_RockNRoll);
                break;
            default:
                break;
        }
    }
    // Stands outside the template check, so a headshot counts even when the weapon index is
    // unknown here.
    if (headshot) {
        const float headshots = Add(Key("stat_mp_headshots"), 1.0f);
        if (headshots >= 25.0f) AchievementReached(MP_NoMercy);
        if (headshots >= 50.0f) AchievementReached(MP_Cuthead);
    }
}

void CStatsProvider::OnMPPlayerPickedUpWeapon(int32_t weapon) {
    if (mSettings == nullptr) return;
    if (Add(Key("stat_mp_pickup_count"), 1.0f) >= 50.0f) AchievementReached(MP_Scavenger);
    const IStatsWeapons* library = Weapons();
    if (library == nullptr) return;
    // Must come before the loop, so that the weapon just picked up counts towards the full set.
    if (library->HasTemplate(weapon)) Add(library->GetStatPickupName(weapon), 1.0f);
    for (uint32_t i = 0; i < library->GetMultiplayerCount(); ++i) {
        int32_t entry = -1;
        // The first multiplayer weapon never picked up, or without a template, ends the search;
        // the achievement after the loop needs the whole list.
        if (!library->GetMultiplayerTemplate(int32_t(i), &entry) || !(Get(library->GetStatPickupName(entry)) > 0.0f)) {
            return;
        }
    }
    AchievementReached(MP_Pirate);
}

void CStatsProvider::OnMPLevelEnd(uint32_t status) {
    mResult = status;
    // The result is remembered even for eMPNone, but a match that ended without one changes no
    // counter.
    if (status == eMPNone || mSettings == nullptr) return;
    // Reported for a lost match as well as a won one.
    AchievementReached(MP_15MinOfFame);
    if (status == eMPWon) {
        Add(Key("stat_mp_wins"), 1.0f);
        // Compares with the text OnMissionStart stored, so the two spellings must stay the same or
        // wins go uncounted for their game type.
        if (mGameType == TStr("TeamDeathMatch")) {
            AchievementReached(MP_Teamwork);
            if (Add(Key("stat_mp_team_deathmatch_wins"), 1.0f) >= 25.0f) AchievementReached(MP_WinningTheWar);
        } else if (mGameType == TStr("DeathMatch")) {
            AchievementReached(MP_TheBest);
            if (Add(Key("stat_mp_deathmatch_wins"), 1.0f) >= 15.0f) AchievementReached(MP_RisingCareer);
        }
    } else if (status == eMPLost) {
        Add(Key("stat_mp_loses"), 1.0f);
    }
}

}  // namespace GR4
}  // namespace vdl
