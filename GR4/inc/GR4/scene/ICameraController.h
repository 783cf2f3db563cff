// What the effects ask of the level's game camera: a shake of some strength.
// The level hands its camera through its camera hook (CLevelImpl::
// GetGameCamera); until the game camera lands there is none.
#pragma once

#include <cstdint>

namespace vdl {
namespace GR4 {

class ICameraController {
public:
    virtual ~ICameraController() = default;
    virtual void Shake(uint32_t strength) = 0;
};

}  // namespace GR4
}  // namespace vdl
