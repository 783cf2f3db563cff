// What a level runs on and reads of its local player's controller, at its
// places in the tick and the frame: the auto-aim candidates in the visuals
// phase, what the player's new place ends after the tick's move, and each
// drawn frame the HUD's update from the player's state, then the camera's
// view; the input the level holds back, the settings it re-reads and the
// stance its log prints. A controller that plays the local player answers
// IEntityController::GetLocalPlayerPhases with it; LocalPlayerPhasesOf finds
// it on an entity.
#pragma once

#include "entity/CEntity.h"
#include "entity/EntityTypes.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace krt {
namespace input {
union TInputEvent;
}
}  // namespace krt
namespace GR4 {

class CEntityAwareness;
class CEntityImpl;
class CEntityIntention;

class ILocalPlayerPhases {
public:
    enum class EStance { Standing, Crouched, Ladder };

    virtual ~ILocalPlayerPhases() = default;
    // The visuals phase: the last tick's candidates go before the first
    // character's visuals; after each living, unalerted ally, enemy or
    // network player's visuals it is offered at its position, for the
    // auto-aim and the debug input mode's label.
    virtual void ClearAimCandidates() = 0;
    virtual void OfferCharacter(CEntity entity, EEntityType type, const GVec3<float>& position) = 0;
    // The collisions phase, after the logic map's collisions: what the
    // player's new place ends (a ladder left for its platform).
    virtual void AfterMove(CEntityAwareness& awareness, CEntityIntention& intention) = 0;
    // Each drawn frame before the HUD is drawn: the HUD's player state, then
    // the first-person camera over `seconds` of the frame.
    virtual void UpdateHUD(CEntityAwareness& awareness) = 0;
    virtual void UpdateCameraView(float seconds) = 0;

    // An event the level does not pass on (paused, loading): a touch's end
    // or a key's release lets go of what it held; every other is dropped.
    virtual void ReleaseInput(const krt::input::TInputEvent& event) = 0;
    // The settings store is read again (after the HUD's layout), and the
    // target assistance the level read for its kind is taken.
    virtual void UpdateFromSettings(bool targetAssist) = 0;
    virtual EStance GetStance() const = 0;
};

// The entity's local player phases: null for no entity, no controller or a
// controller of another kind.
ILocalPlayerPhases* LocalPlayerPhasesOf(const CEntityImpl* entity);

}  // namespace GR4
}  // namespace vdl
