// The level's log of the animations its characters enter, which the driver's
// runs read: "animation NAME: ANIMATION at tick T" for each, T the level's
// elapsed ticks. Main thread only.
#pragma once

#include <cstdint>

#include "scene/ISceneEntityLevel.h"

namespace vdl {
namespace GR4 {

class CLevelAnimationLog final : public IAnimationListener {
public:
    // The level's elapsed ticks, which outlive the log.
    explicit CLevelAnimationLog(const uint32_t& ticks) : mTicks(ticks) {}

    void OnAnimationEntered(const CEntityState& state, const TEntityName& animation) const override;

private:
    const uint32_t& mTicks;
};

}  // namespace GR4
}  // namespace vdl
