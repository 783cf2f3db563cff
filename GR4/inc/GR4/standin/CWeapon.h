// The weapons an entity carries: a template of "data/weapons_table.bin" with
// its cartridge counters, laser and mesh files. Shooting hits nothing yet.
#pragma once

#include <cstdint>
#include <vector>

#include "GR4/entity/EntityTypes.h"
#include "dtl/CRefPtr.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

class CWeapon : public dtl::CRefCount {
public:
    TEntityName mName;
    int32_t mTemplateIndex = -1;
    int32_t mClass = eWeaponClassNone;
    int32_t mKind = 0;
    uint32_t mLoadedBullets = 0;
    uint32_t mSpareBullets = 0;
    uint32_t mCartridgeCapacity = 0;
    uint32_t mCartridges = 0;
    uint32_t mBulletsPerShoot = 1;
    uint32_t mBulletsPerReload = 0;  // 0: a whole cartridge
    float mMaxDistance = 0.0f;
    float mMaxDistancePlayer = 0.0f;
    // Scales a listener's hearing range for this weapon's shots.
    float mHearingVolume = 1.0f;
    float mMuzzleScale = 1.0f;
    bool mLaserSight = false;
    bool mLaserOn = false;
    float mLaserRange = 10.0f;
    // The "weaponmesh" of "firstperson" and of "thirdperson"; empty: none.
    resFileId mMeshFiles[2];
    TEntityName mSecondary;

    // Hits nothing; uses one shot's bullets when loaded. True on a hit.
    bool Shoot();
    // Moves min(room, reserve, amount per reload) bullets into the magazine.
    void Reload();
};

// The weapon templates, by name and index, from the weapons table.
class CWeaponTable {
public:
    // Reads the table's dictionary; entries that are no dictionary are skipped.
    void Load(const res::CResLock& table);
    void Clear() { mTemplates.clear(); }
    uint32_t GetCount() const { return static_cast<uint32_t>(mTemplates.size()); }
    // The template index of a name (ignoring case), -1 when absent.
    int32_t Find(const TEntityName& name) const;
    // A new weapon of that template; null when the index is out of range.
    dtl::CRefPtr<CWeapon> Create(int32_t index) const;

private:
    std::vector<CWeapon> mTemplates;
};

}  // namespace GR4
}  // namespace vdl
