// The local player's controller as the vehicle or mounted gun he rides sees
// it: whether he aims (the suspension stiffens), the view it turns, what of
// the vehicle the player's HUD state shows; and the controls a rider has,
// set as he gets in and out. The player's controller implements it. Main
// thread only.
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

class IVehicleRider {
public:
    virtual ~IVehicleRider() = default;

    virtual bool IsRiderAiming() const = 0;
    // Turns the rider's view to a point (CPlayerController::ForceLookAt).
    virtual void RiderLookAt(const GVec3<float>& target, bool smooth, uint32_t ticks, float zoom,
                             float zoomSpeed) = 0;
    // The vehicle's aiming frame and dimmed crosshair leave the state the
    // rider publishes to his HUD.
    virtual void ClearVehicleView() = 0;
    // Getting in: no grenade throw-back buttons, standing.
    virtual void OnBoardVehicle() = 0;
    // Getting out: the move control back, no aim, the fire held on the
    // vehicle's weapon dropped (the weapon taken back fires on a new press
    // only) and the throw-back buttons offered again.
    virtual void OnLeaveVehicle() = 0;
};

}  // namespace GR4
}  // namespace vdl
