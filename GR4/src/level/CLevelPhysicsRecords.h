// The records a level hangs on physics geoms: the user records every geom
// of the level carries (an entity, an obstacle record, a logic-map area) and
// the obstacle records of its collision geoms and of the vehicles turned into
// obstacles. Both are kept until Clear, when the level ends. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "dtl/objectPool.h"
#include "entity/EntityTypes.h"
#include "entity/IEntityPuppeteer.h"
#include "scene/ILevelObstacles.h"

namespace vdl {
namespace GR4 {

class CVehicle;

class CLevelPhysicsRecords final : public ILevelObstacles {
public:
    CLevelPhysicsRecords();
    CLevelPhysicsRecords(const CLevelPhysicsRecords&) = delete;
    CLevelPhysicsRecords& operator=(const CLevelPhysicsRecords&) = delete;

    // Kind 0 when made; null when the pool is exhausted.
    TPhyUserData* CreateUserData();
    TObstacleInfo* CreateObstacleInfo();
    void ConvertVehicleToObstacle(const TEntityName& name, CVehicle& vehicle) override;

    void Clear();

private:
    // Pages of 2048 bytes: as many records as fit at the pointer size.
    dtl::objectPool<TPhyUserData> mUserData;
    std::vector<std::unique_ptr<TObstacleInfo>> mObstacleInfos;
};

}  // namespace GR4
}  // namespace vdl
