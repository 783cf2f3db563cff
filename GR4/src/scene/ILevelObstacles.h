// What a destroyed vehicle asks of the level: its body becomes an obstacle
// of the collisions. The level's physics records (level/CLevelPhysicsRecords)
// implement it; an entity's scene systems reach it through their level
// (ISceneEntityLevel::GetObstacles). Main thread only.
#pragma once

#include "entity/EntityTypes.h"

namespace vdl {
namespace GR4 {

class CVehicle;

class ILevelObstacles {
public:
    // The destroyed vehicle's body becomes an obstacle of that name (material
    // 0); a vehicle without an owner or a body stays as it is.
    virtual void ConvertVehicleToObstacle(const TEntityName& name, CVehicle& vehicle) = 0;

protected:
    ~ILevelObstacles() = default;
};

}  // namespace GR4
}  // namespace vdl
