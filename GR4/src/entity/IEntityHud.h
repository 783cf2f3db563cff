// What an entity's damage shows on a HUD: the hit marker when the player
// hit it, and for the entity the HUD follows, the mark towards the source
// and the strength of the hit; and the buttons a pick-up or boarding takes
// away. The scene's CHUD implements it; an entity's
// state holds it (CEntityState::SetHud) and the level hands it out
// (IEntityLevel::GetHUD).
#pragma once

#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class IEntityHud {
public:
    virtual void ShowHitMarker(float seconds) = 0;
    virtual void ShowDamageMark(const GVec3<float>& source) = 0;
    virtual void DamageReceived(float amount, bool inVehicle) = 0;
    // The target scope's button, and the button that leaves a vehicle, go.
    virtual void HideTargetScope() = 0;
    virtual void HideLeaveVehicle() = 0;

protected:
    ~IEntityHud() = default;
};

}  // namespace GR4
}  // namespace vdl
