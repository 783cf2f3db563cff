// The level's scenery as the effects' scripts hide and show it: objects and
// occluders hidden on request stay hidden whatever the level-of-detail sets
// and occlusion groups decide. The level's visibility (level/CLevelVisibility)
// implements it. Main thread only.
#pragma once

#include "gfx/CScnObj.h"
#include "gfx/CScnOccluder.h"

namespace vdl {
namespace GR4 {

class ISceneryVisibility {
public:
    // Hiding an object of a level-of-detail set hides the whole set.
    virtual void SetObjectVisibility(const gfxScnObj& object, bool visible) = 0;
    virtual void SetOccluderVisibility(const gfxScnOccluder& occluder, bool visible) = 0;

protected:
    ~ISceneryVisibility() = default;
};

}  // namespace GR4
}  // namespace vdl
