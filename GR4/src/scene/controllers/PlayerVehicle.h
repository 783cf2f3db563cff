// The local player's vehicle mode (a mounted gun is a static vehicle): the
// move stick's displacement drives the vehicle, the view, held within the
// vehicle's camera limits, turns its turret and aims its weapon, and the
// leave button follows whether the vehicle lets him out.
#pragma once

#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "scene/CFPSCamera.h"
#include "scene/controllers/PlayerTickInput.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class CVehicle;

class CPlayerVehicle {
public:
    // What of the controller the drive turns and reads: its camera, the
    // point under its crosshair, and the time of its last look, which a
    // pitch held at the vehicle's limit sets to the clock.
    struct TView {
        CFPSCamera& camera;
        GVec3<float> crosshairPoint;
        float& lastLookTime;
        float clock;
    };

    // Once a tick in a vehicle: the leave-vehicle button is disabled in one
    // the player may not leave (which drops a tap already taken) and enabled
    // again in one he may, unless a script disabled it; its tap leaves.
    void LeaveButton(CPlayerTickInput& input, const CVehicle& vehicle, CEntityIntention& intention);
    // Once a tick in a vehicle the player may move: aims its weapon at the
    // crosshair's point when its turret is on target (else straight ahead
    // of it), moves it by `displacement` unless it is on rails, and turns
    // its turret to the view held within its limits.
    void Drive(const TView& view, CVehicle& vehicle, const CEntityState& state, CEntityIntention& intention,
               const GVec3<float>& displacement);

private:
    // The leave button was disabled by a vehicle (not by a script).
    bool mLeaveLocked = false;
};

}  // namespace GR4
}  // namespace vdl
