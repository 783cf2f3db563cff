// What the cameras read of the local player's controller: the view angles it
// holds now and whether the player aims. A controller that has a first-person
// view answers IEntityController::GetPlayerView with it.
#pragma once

#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class IPlayerView {
public:
    virtual ~IPlayerView() = default;
    // (pitch, yaw, roll) in radians, as the first-person camera holds them.
    virtual GVec3<float> GetViewAngles() const = 0;
    virtual bool IsAiming() const = 0;
};

}  // namespace GR4
}  // namespace vdl
