// Per-difficulty tuning of the game: factors for the AI enemies and the ally
// (levels 0 to 3) and the changes to spawn counts, loaded from
// "data/difficulty_settings.bin". Damage and dispersion are divided by the
// health and accuracy factors, so every factor is positive: a missing,
// non-positive or non-finite value reads 1.0 (with a notify report), and
// factors that a failed load never reached stay 1.0. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace vdl {
namespace res {
class CResLock;
}
namespace gui {
class CSettings;
}
namespace GR4 {

class CDifficultySettings {
public:
    static constexpr const char* kSingletonName = "CDifficultySettings";
    static constexpr uint32_t kLevels = 4;

    struct TAISettings {
        float health[kLevels];
        float vehicleHealth[kLevels];
        float accuracy[kLevels];
        float handGrenadeAccuracy[kLevels];
        float handGrenadeDamage[kLevels];
        float mainWeaponDamage[kLevels];
    };
    struct TAllySettings {
        float health[kLevels];
        float accuracy[kLevels];
        float mainWeaponDamage[kLevels];
    };
    // Added to an authored spawn count `count`, one value per level.
    struct TSpawnModifier {
        uint32_t count = 0;
        int32_t modifiers[kLevels] = {0, 0, 0, 0};
    };

    // Every factor 1.0, empty tables, level 0.
    CDifficultySettings();

    // Reads the root dictionary of the file. Starts from the constructed
    // state (a second Load does not append to the tables). False at the first
    // missing or mistyped key; what was read before stays.
    bool Load(const res::CResLock& root);
    // The real setting "difficulty" truncated into 0..3 (negative gives 0);
    // a null store leaves the level as it is.
    void UpdateFromSettings(const gui::CSettings* settings);
    // Lookups at the current level: an empty table gives 0; a count above
    // the last row's uses the last row; otherwise the first row of that
    // count, and 0 when there is none.
    int32_t GetSpawnMaxEnemiesModifier(uint32_t count) const;
    int32_t GetSpawnToKillModifier(uint32_t count) const;

    uint32_t GetLevel() const { return mLevel; }

    TAISettings mAI;
    TAllySettings mAlly;

private:
    friend struct CDifficultySettingsProbe;

    bool LoadAISettings(const res::CResLock& lock);
    bool LoadAllySettings(const res::CResLock& lock);
    bool LoadSpawnPointsSettings(const res::CResLock& lock);
    bool LoadSpawnTable(const res::CResLock& lock, std::vector<TSpawnModifier>& table);
    // `name` names the array in reports.
    static bool LoadTRealArray(const res::CResLock& lock, float* values, const char* name);
    static bool LoadInt32Array(const res::CResLock& lock, int32_t* values);
    static int32_t Lookup(const std::vector<TSpawnModifier>& table, uint32_t count, uint32_t level);

    std::vector<TSpawnModifier> mMaxEnemies;
    std::vector<TSpawnModifier> mNumberSpawned;
    uint32_t mLevel = 0;
};

}  // namespace GR4
}  // namespace vdl
