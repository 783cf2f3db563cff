// The controller of a dead local player's body: on its first update the body
// stops colliding (the multiplayer layer drops its weapons, a ridden
// vehicle's death effect plays); one second later the local player's death
// ends the game. It then does nothing more.
#pragma once

#include <cstdint>

#include "entity/IEntityController.h"

namespace vdl {
namespace GR4 {

class CCorpseController : public IEntityController {
public:
    static constexpr uint32_t kCountdownTicks = 60;
    // The update on which the game ends: the 31st (one second after death).
    static constexpr uint32_t kGameOverAt = 30;

    void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) override;
    EControllerType GetType() const override { return eControllerCorpse; }

    bool mFirstUpdate = true;
    uint32_t mTicksLeft = kCountdownTicks;
};

}  // namespace GR4
}  // namespace vdl
