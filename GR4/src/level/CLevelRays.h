// Ray traces in the level's two worlds (the physics world and the logic
// world of the entities' volumes) and the visibility checks the entities
// ask for, one answered a tick. Traces share one result buffer and never
// overlap. Main thread only.
#pragma once

#include <vector>

#include "entity/ILevelRays.h"
#include "entity/TraceRay.h"
#include "numeric/GVec3.h"
#include "phy/CGeom.h"
#include "phy/helpers/CQueryRayCastResults.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;
class CEntityRegistry;

class CLevelRays final : public ILevelRays {
public:
    // The worlds (their handles made and destroyed by the level) and the
    // level's entities, read at each call; they outlive this.
    CLevelRays(const phyUniverse& physics, const phyUniverse& logic, const CEntityRegistry& entities);
    CLevelRays(const CLevelRays&) = delete;
    CLevelRays& operator=(const CLevelRays&) = delete;

    TTraceRayResults TraceRay(const TTraceRayParameters& params) const override;
    bool TraceEntityRay(const TTraceRayParameters& params, TTraceRayResults& out) const override;
    // Floor ground: the ground's physics material names a floor material of
    // the material library.
    bool IsExitFloor(const GVec3<float>& point) const override;
    // Appends the entity logic volumes the segment crosses, nearest last;
    // the player's (null: none) own targetable volume is never reported.
    void TraceRay2LogicMap(const TTraceRayParameters& params, const CEntityImpl* player,
                           std::vector<TTraceRayResults>& results) const;
    // Answers the visibility request that has waited longest.
    void DoVisibilityChecks() const;

private:
    const phyUniverse& mPhysics;
    const phyUniverse& mLogic;
    const CEntityRegistry& mEntities;
    mutable phyQueryRayCastResults mRayResults;
};

}  // namespace GR4
}  // namespace vdl
