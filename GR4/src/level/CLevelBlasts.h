// The level's blasts and cone searches over its entities. A blast hurts the
// characters and explosives within its outer radius (a rider counts 2.5 units
// nearer), half behind cover, none when a rider's shield stops it; it logs
// one line of what it hurt and killed. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/ILevelBlasts.h"

namespace vdl {
namespace GR4 {

class CEntityRegistry;
class CLevelRays;
class CWeaponLibrary;

class CLevelBlasts final : public ILevelBlasts {
public:
    // The level's entities, its rays (the cover) and the level itself (the
    // shields, the tick of the log line), read at each blast; all outlive
    // this.
    CLevelBlasts(const CEntityRegistry& entities, const CLevelRays& rays, IEntityLevel& level);
    CLevelBlasts(const CLevelBlasts&) = delete;
    CLevelBlasts& operator=(const CLevelBlasts&) = delete;

    // The table a blast's weapon comes from; null: blasts of no weapon.
    void SetWeaponTable(const CWeaponLibrary* weapons) { mWeapons = weapons; }

    uint32_t ApplyAreaDamage(const TAreaDamage& blast, std::vector<CEntity>* damaged) override;
    bool SearchEntitiesInsideCone(const GVec3<float>& apex, const GVec3<float>& axis, float length, float halfAngle,
                                  std::vector<CEntity>& found) const override;

private:
    const CEntityRegistry& mEntities;
    const CLevelRays& mRays;
    IEntityLevel& mLevel;
    const CWeaponLibrary* mWeapons = nullptr;
};

}  // namespace GR4
}  // namespace vdl
