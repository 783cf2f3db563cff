// Minimal stand-ins for the game systems the front end starts before they
// exist (combat tables, sound manager, providers, multiplayer and
// online modules). They keep what they are handed and do nothing else; each
// goes when its own subsystem lands.
#pragma once

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GR4/standin/CWeapon.h"
#include "GR4/standin/CWorldServices.h"
#include "gui/IGameDataProvider.h"
#include "gui/IGameModule.h"
#include "res/CResLock.h"

namespace vdl {
namespace gfx {
class CManager;
}
namespace gui {
class CSettings;
}
namespace GR4 {

class CSoundManager {
public:
    static constexpr const char* kSingletonName = "CSoundManager";
    void Update() {}
    void UpdateFromSettings() {}
};

// A data-table library that keeps the lock of its table.
class CTableHolder {
public:
    void Load(const res::CResLock& table) { mTable = table; }
    const res::CResLock& GetTable() const { return mTable; }

private:
    res::CResLock mTable;
};

// The weapons table's templates, from which entities get their weapons.
class CWeaponLibrary : public CTableHolder {
public:
    static constexpr const char* kSingletonName = "CWeaponLibrary";
    void Load(const res::CResLock& table, gfx::CManager*) {
        CTableHolder::Load(table);
        mWeapons.Load(table);
    }
    const CWeaponTable& GetWeapons() const { return mWeapons; }

private:
    CWeaponTable mWeapons;
};

// Surface materials: none are known until the materials table is read, so
// every lookup answers -1.
class CMaterialLibrary : public CTableHolder {
public:
    static constexpr const char* kSingletonName = "CMaterialLibrary";
    // The game material paired with a physics material identifier, by binary
    // search over the identifier-sorted pairs; -1 when absent.
    int32_t FindPhysicsMaterial(int32_t physicsId) const {
        const auto it = std::lower_bound(mPhysicsMaterials.begin(), mPhysicsMaterials.end(),
                                         std::make_pair(physicsId, INT32_MIN));
        return it != mPhysicsMaterials.end() && it->first == physicsId ? it->second : -1;
    }
    // The first box material whose name begins one of the underscore-separated
    // words of `name` (ignoring case); -1 when none.
    int32_t GetBoxMaterialID(const char* name) const {
        for (size_t m = 0; m < mBoxMaterials.size(); ++m) {
            const std::string& material = mBoxMaterials[m];
            for (const char* word = name; word != nullptr;) {
                if (!material.empty() && strncasecmp(word, material.c_str(), material.size()) == 0) {
                    return int32_t(m);
                }
                word = std::strchr(word, '_');
                word = word != nullptr ? word + 1 : nullptr;
            }
        }
        return -1;
    }

    std::vector<std::pair<int32_t, int32_t>> mPhysicsMaterials;
    std::vector<std::string> mBoxMaterials;
};

// The effect definitions by name: only their launch limits are read.
class CFXLibrary : public CTableHolder {
public:
    static constexpr const char* kSingletonName = "CFXLibrary";
    struct TEffect {
        TEntityName mName;
        // "maxlaunchtimes", truncated; 0 in the data is unlimited (the largest value).
        uint32_t mMaxLaunches = UINT32_MAX;
        bool mPerLevel = false;
    };
    // Adds the table's dictionary entries; a level's own table is dropped by
    // RemoveLevelEffects.
    void ParseEffectsTable(const res::CResLock& table, gfx::CManager*, bool perLevel);
    void RemoveLevelEffects();
    // The definition of that name, null when none.
    const TEffect* GetEffect(const TEntityName& name) const;

private:
    std::vector<TEffect> mEffects;
};

class CAILibrary : public CTableHolder {
public:
    static constexpr const char* kSingletonName = "CAILibrary";
};

class CCharacterLibrary {
public:
    static constexpr const char* kSingletonName = "CCharacterLibrary";
};

// A game-data provider that saves and loads nothing.
class CEmptyProvider : public gui::IGameDataProvider {
public:
    explicit CEmptyProvider(const char* id) : mId(id) {}
    TStr GetId() const override { return mId; }
    void CreateQuery(gui::CGameDataQuery*, res::CResLock) override {}

private:
    TStr mId;
};

class CAchievementsProvider : public CEmptyProvider {
public:
    static constexpr const char* kSingletonName = "CAchievementsProvider";
    CAchievementsProvider() : CEmptyProvider("achievements") {}
    // Keeps the achievements reached, in order.
    void AchievementReached(uint32_t achievement) { mReached.push_back(achievement); }
    const std::vector<uint32_t>& GetReached() const { return mReached; }

private:
    std::vector<uint32_t> mReached;
};

class CPlayerProfileProvider : public CEmptyProvider {
public:
    static constexpr const char* kSingletonName = "CPlayerProfileProvider";
    CPlayerProfileProvider() : CEmptyProvider("player_profile") {}
};

class CStatsProvider {
public:
    static constexpr const char* kSingletonName = "CStatsProvider";
    void Init() {}
    void ResetStats() {}
};

// A GUI module that does nothing but carry its name. Allocated with
// krt::mem::Alloc; End destroys and frees it.
class CStandInModule : public gui::IGameModule {
public:
    explicit CStandInModule(const char* name) : mName(name) {}
    void End() override;
    const TStr& GetModuleName() override { return mName; }

private:
    TStr mName;
};

// The system-errors pop-up: logs the message key it is asked to show.
class CSystemErrorsDisplay : public CStandInModule {
public:
    CSystemErrorsDisplay();
    ~CSystemErrorsDisplay() override;
    void ShowSystemError(const char* key) { std::printf("system error: %s\n", key); }
    static CSystemErrorsDisplay* gInstance;
};

}  // namespace GR4
}  // namespace vdl
