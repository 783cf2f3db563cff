// What a weapon's shot asks of its shooter's controller where the controller
// has a say: the local player's aim and stance (the shot's dispersion) and
// the target held since aiming began (the aim assist), a remote player's
// name (the match log). The player's and a remote player's controllers
// implement it. Main thread only.
#pragma once

#include "entity/CEntity.h"

namespace vdl {
namespace GR4 {

class IShooterController {
public:
    virtual ~IShooterController() = default;
    // The shooter aims and crouches as the controller holds it; false: the
    // entity's own state tells.
    virtual bool GetShooterStance(bool& aiming, bool& crouched) const = 0;
    // None while no target is held.
    virtual CEntity GetAimAssistTarget() const = 0;
    // Null for a controller without a player's name.
    virtual const char* GetShooterName() const = 0;
};

}  // namespace GR4
}  // namespace vdl
