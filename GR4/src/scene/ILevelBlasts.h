// What a blast and a shotgun's spread ask of the level: the entities a blast
// reaches and those inside a cone. The level's blasts (level/CLevelBlasts)
// implement it; an entity's scene systems reach it through their level
// (ISceneEntityLevel::GetBlasts). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntity.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

struct TAreaDamage;

class ILevelBlasts {
public:
    virtual ~ILevelBlasts() = default;
    // Blast damage to the level's characters and explosives (the enemies'
    // kills counted; `damaged`, when given, gets every entity hurt).
    virtual uint32_t ApplyAreaDamage(const TAreaDamage& blast, std::vector<CEntity>* damaged) = 0;
    // Appends the entities inside the cone from `apex` along the unit `axis`,
    // `length` long with that half angle (radians); true when `found` is not
    // empty afterwards.
    virtual bool SearchEntitiesInsideCone(const GVec3<float>& apex, const GVec3<float>& axis, float length,
                                          float halfAngle, std::vector<CEntity>& found) const = 0;
};

}  // namespace GR4
}  // namespace vdl
