// The level's ray questions as its entities and scene systems ask them: a
// trace in the physics world, and whether a rider may step out at a point.
// The level's rays (level/CLevelRays) implement it. Main thread only.
#pragma once

#include "entity/TraceRay.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class ILevelRays {
public:
    // The nearest counted hit along the segment in the physics world.
    virtual TTraceRayResults TraceRay(const TTraceRayParameters& params) const = 0;
    // TraceRay into `out`; false (`out` untouched) without a physics world.
    virtual bool TraceEntityRay(const TTraceRayParameters& params, TTraceRayResults& out) const = 0;
    // Whether a rider may step out at `point`: floor ground within 3 units
    // below it (the vehicle checks the line to it with TraceEntityRay).
    virtual bool IsExitFloor(const GVec3<float>& point) const = 0;

protected:
    ~ILevelRays() = default;
};

}  // namespace GR4
}  // namespace vdl
