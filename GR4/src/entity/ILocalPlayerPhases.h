// What a level runs on its local player's controller at its places in the
// tick and the frame: after the tick's move and the areas' update, and each
// drawn frame the HUD's update from the player's state, then the camera's
// view. A controller that plays the local player answers
// IEntityController::GetLocalPlayerPhases with it.
#pragma once

namespace vdl {
namespace GR4 {

class CEntityAwareness;
class CEntityIntention;

class ILocalPlayerPhases {
public:
    virtual ~ILocalPlayerPhases() = default;
    // The collisions phase, after the logic map's collisions: what the
    // player's new place ends (a ladder left for its platform).
    virtual void AfterMove(CEntityAwareness& awareness, CEntityIntention& intention) = 0;
    // Each drawn frame before the HUD is drawn: the HUD's player state, then
    // the first-person camera over `seconds` of the frame.
    virtual void UpdateHUD(CEntityAwareness& awareness) = 0;
    virtual void UpdateCameraView(float seconds) = 0;
};

}  // namespace GR4
}  // namespace vdl
