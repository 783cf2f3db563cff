/*
 * Runs the player's tick in a vehicle in two steps: LeaveButton keeps the leave control in line
 * with the vehicle's permission, and Drive turns stick and camera into movement, turret direction
 * and an aim action. The only state kept between ticks is whether the leave control was locked
 * here.
 */
#include "scene/controllers/PlayerVehicle.h"

#include <cmath>

#include "scene/CVehicle.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

void CPlayerVehicle::LeaveButton(CPlayerTickInput& input, const CVehicle& vehicle, CEntityIntention& intention) {
    const CPlayerInput::EControls leave = CPlayerInput::eControlLeaveVehicle;
    if (!vehicle.mPlayerCanLeave) {
        // A control that is already disabled is not claimed, so a script's own lock is not lifted
        // by the branch below.
        if (input.IsControlEnabled(leave)) {
            input.DisableControl(leave);
            mLeaveLocked = true;
        }
        return;
    }
    if (mLeaveLocked) {
        input.EnableControl(leave);
        mLeaveLocked = false;
    }
    if (input.Command().leaveVehicleTapped && input.IsControlEnabled(leave)) intention.AddAction(eActionLeaveVehicle);
}

void CPlayerVehicle::Drive(const TView& view, CVehicle& vehicle, const CEntityState& state,
                           CEntityIntention& intention, const GVec3<float>& displacement) {
    intention.AddAction(eActionAimAt).mPayload = vehicle.mTurretOnTarget
                                                      ? view.crosshairPoint
                                                      : state.GetShootOrigin() + vehicle.GetActiveWeaponDirection() * 1000.0f;
    // The follow-rails script drives an immobile vehicle.
    if (!vehicle.mOnRails) vehicle.MoveTo(vehicle.mPosition + displacement, CVehicle::eMoveForward);
    CFPSCamera& camera = view.camera;
    const GVec3<float> direction = camera.GetViewDirection();
    const float yaw = Direction2Yaw(direction);
    const float pitch = Direction2Pitch(direction);
    const float constrainedYaw = vehicle.ConstraintCameraYaw(yaw);
    const float constrainedPitch = vehicle.ConstraintCameraPitch(pitch);
    // The camera is written only when the limit changed the angle. Its yaw is measured from +y,
    // hence atan2(x, y): a direction of (1, 0) gives a quarter turn.
    if (constrainedYaw != yaw) {
        const GVec3<float> d = Yaw2Direction(constrainedYaw);
        camera.SetYaw(std::atan2(d.x, d.y));
    }
    if (constrainedPitch != pitch) {
        camera.SetPitch(constrainedPitch);
        view.lastLookTime = view.clock;
    }
    // The direction is read again, since the one taken above may lie outside the limits just
    // applied.
    vehicle.LookDirection(camera.GetViewDirection());
    vehicle.UpdateIntention(intention);
}

}  // namespace GR4
}  // namespace vdl
