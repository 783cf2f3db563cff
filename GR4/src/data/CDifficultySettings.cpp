/*
 * Turns the difficulty dictionary into per-level factor arrays and two spawn tables, and answers
 * spawn lookups for the current level. Loading resets the data, then reads the AI, ally and spawn
 * sections in that order and stops at the first one that fails. The level does not come from the
 * file: UpdateFromSettings derives it from the settings store, and it may run before or after
 * Load. The lookups index the modifier rows with that level, so it must stay below kLevels.
 */
#include "data/CDifficultySettings.h"

#include <cmath>

#include "ids/GIDs.h"
#include "VdlExt/util/ResReaders.h"
#include "gui/CSettings.h"
#include "krt/dbg/Notify.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

namespace {

void FillFactors(float* values) {
    for (uint32_t i = 0; i < CDifficultySettings::kLevels; ++i) values[i] = 1.0f;
}

bool IsArray(const res::CResLock& lock) { return lock.Type() == res::eArray; }

}  // namespace

CDifficultySettings::CDifficultySettings() {
    // Each array decays to a pointer in this list, so FillFactors writes into the members
    // themselves. The arrays have no initialisers of their own: one added to the settings must be
    // added here too, or it starts with indeterminate values.
    for (float* values : {mAI.health, mAI.vehicleHealth, mAI.accuracy, mAI.handGrenadeAccuracy,
                          mAI.handGrenadeDamage, mAI.mainWeaponDamage, mAlly.health, mAlly.accuracy,
                          mAlly.mainWeaponDamage}) {
        FillFactors(values);
    }
}

bool CDifficultySettings::Load(const res::CResLock& root) {
    // The level is the player's choice and not part of the file, so it is carried across the reset
    // that clears the factors and tables.
    const uint32_t level = mLevel;
    *this = CDifficultySettings();
    mLevel = level;
    if (root.Type() != res::eDict) return false;
    // Evaluation stops at the first false: when the AI section fails, the ally factors are still
    // 1.0 and both spawn tables are empty.
    return LoadAISettings(root(Key(gid_ai))) && LoadAllySettings(root(Key(gid_ally))) &&
           LoadSpawnPointsSettings(root(Key(gid_spawn_points)));
}

bool CDifficultySettings::LoadAISettings(const res::CResLock& lock) {
    if (lock.Type() != res::eDict) return false;
    if (!LoadTRealArray(lock(Key(gid_health)), mAI.health, "ai.health")) return false;
    // Vehicle health is optional and falls back to the plain health factors, which is why health
    // has to be loaded first. A value that is there but is no array still fails the load.
    const res::CResLock vehicle = lock(Key(gid_vehicle_health));
    if (!vehicle.IsOk()) {
        for (uint32_t i = 0; i < kLevels; ++i) mAI.vehicleHealth[i] = mAI.health[i];
    } else if (!LoadTRealArray(vehicle, mAI.vehicleHealth, "ai.vehicle_health")) {
        return false;
    }
    return LoadTRealArray(lock(Key(gid_accuracy)), mAI.accuracy, "ai.accuracy") &&
           LoadTRealArray(lock(Key(gid_hand_grenade_accuracy)), mAI.handGrenadeAccuracy,
                          "ai.hand_grenade_accuracy") &&
           LoadTRealArray(lock(Key(gid_hand_grenade_damage)), mAI.handGrenadeDamage, "ai.hand_grenade_damage") &&
           LoadTRealArray(lock(Key(gid_main_weapon_damage)), mAI.mainWeaponDamage, "ai.main_weapon_damage");
}

bool CDifficultySettings::LoadAllySettings(const res::CResLock& lock) {
    if (lock.Type() != res::eDict) return false;
    return LoadTRealArray(lock(Key(gid_health)), mAlly.health, "ally.health") &&
           LoadTRealArray(lock(Key(gid_accuracy)), mAlly.accuracy, "ally.accuracy") &&
           LoadTRealArray(lock(Key(gid_main_weapon_damage)), mAlly.mainWeaponDamage, "ally.main_weapon_damage");
}

bool CDifficultySettings::LoadSpawnPointsSettings(const res::CResLock& lock) {
    if (lock.Type() != res::eDict) return false;
    return LoadSpawnTable(lock(Key(gid_max_enemies)), mMaxEnemies) &&
           LoadSpawnTable(lock(Key(gid_number_spawned)), mNumberSpawned);
}

bool CDifficultySettings::LoadSpawnTable(const res::CResLock& lock, std::vector<TSpawnModifier>& table) {
    if (!IsArray(lock)) return false;
    const uint32_t rows = lock.Size();
    table.reserve(rows);
    for (uint32_t i = 0; i < rows; ++i) {
        const res::CResLock element = lock[i];
        // The row is appended before its modifiers are read, so a row that fails stays in the
        // table with its count and four zero modifiers.
        table.emplace_back();
        // The limit tested below rounds to 2^32 as a float, so whatever reaches the cast fits in
        // 32 bits: 3.7 becomes 3 and -1 becomes 0.
        const float count = ReadReal(element(Key(gid_value)), 0.0f);
        // Negative, NaN and values past the range give 0 and the largest count.
        table.back().count = count >= 4294967295.0f ? 0xFFFFFFFFu : (count > 0.0f ? uint32_t(count) : 0u);
        if (!LoadInt32Array(element(Key(gid_modifiers)), table.back().modifiers)) return false;
    }
    return true;
}

// Fails only when the lock is not an array. Positions past its end are treated as -1 and so take
// the same path as a bad value: {2, 0, 3} gives 2, 1, 3, 1 with two reports. Elements beyond
// kLevels are ignored.
bool CDifficultySettings::LoadTRealArray(const res::CResLock& lock, float* values, const char* name) {
    if (!IsArray(lock)) return false;
    for (uint32_t i = 0; i < kLevels; ++i) {
        const float value = i < lock.Size() ? ReadReal(lock[i], -1.0f) : -1.0f;
        if (value > 0.0f && std::isfinite(value)) {
            values[i] = value;
        } else {
            values[i] = 1.0f;
            VDL_NOTIFY(krt::dbg::LIB_APPLICATION_FIRST,
                       "difficulty settings: %s has no positive value for level %u; 1.0 is used", name, i);
        }
    }
    return true;
}

// Modifiers may be negative, so there is no sign check and nothing is reported. Positions past the
// end of the array are stored as -1: {5, -2.9} gives 5, -2, -1, -1.
bool CDifficultySettings::LoadInt32Array(const res::CResLock& lock, int32_t* values) {
    if (!IsArray(lock)) return false;
    for (uint32_t i = 0; i < kLevels; ++i) {
        const float value = i < lock.Size() ? ReadReal(lock[i], -1.0f) : -1.0f;
        // Truncated toward zero and held in the 32-bit range (NaN gives 0).
        if (std::isnan(value)) {
            values[i] = 0;
        } else if (value >= 2147483647.0f) {
            values[i] = INT32_MAX;
        } else if (value <= -2147483648.0f) {
            values[i] = INT32_MIN;
        } else {
            // Both limits are excluded by now, so the cast cannot overflow; the upper literal
            // rounds to 2^31 as a float, one more than INT32_MAX.
            values[i] = int32_t(value);
        }
    }
    return true;
}

void CDifficultySettings::UpdateFromSettings(const gui::CSettings* settings) {
    if (settings == nullptr) return;
    const float value = settings->GetTReal(Key(gid_difficulty));
    // Written as a negation so that NaN also gives level 0. Otherwise 2.5 gives level 2, and 3 or
    // more gives 3.
    if (!(value > 0.0f)) {
        mLevel = 0;
    } else if (value >= float(kLevels - 1)) {
        mLevel = kLevels - 1;
    } else {
        mLevel = uint32_t(value);
    }
}

// The last row also answers for larger counts, which relies on the file listing its rows by rising
// count, as loading does not sort them. With rows for 2, 4 and 6, a count of 9 uses the row for 6,
// 4 uses its own row and 5 gives 0.
int32_t CDifficultySettings::Lookup(const std::vector<TSpawnModifier>& table, uint32_t count, uint32_t level) {
    if (table.empty()) return 0;
    if (table.back().count < count) return table.back().modifiers[level];
    for (const TSpawnModifier& row : table) {
        if (row.count == count) return row.modifiers[level];
    }
    return 0;
}

int32_t CDifficultySettings::GetSpawnMaxEnemiesModifier(uint32_t count) const {
    return Lookup(mMaxEnemies, count, mLevel);
}

int32_t CDifficultySettings::GetSpawnToKillModifier(uint32_t count) const {
    return Lookup(mNumberSpawned, count, mLevel);
}

}  // namespace GR4
}  // namespace vdl
