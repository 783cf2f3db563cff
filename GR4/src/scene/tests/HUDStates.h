// HUD states beyond walking, set member by member as the player controller
// and the vehicles would leave them; the draw-by-draw frame tests and the
// pixel goldens on Mesa start from the same ones.
#pragma once

#include "scene/CHUD.h"

namespace hudtest {

// The scope's frame (sprite 11 slid in over 6 ticks each way) and the
// sight's crosshair; the caller gives the scope's state.
inline void AimThroughTheScope(vdl::GR4::CHUD& hud) {
    hud.Icons().SetScopeFrame(11, vdl::GVec2<float>(200.0f, 150.0f), true, 6, 6);
    hud.PlayerState().mCrosshairKind = 3;
    hud.PlayerState().mCrosshairColor = vdl::GVec4<float>(1.0f, 0.5f, 0.0f, 0.8f);
    hud.PlayerState().mCrosshairFade = 0.5f;
}

// In a tank: its icon turned, its health shown, hit inside, the gun's heat
// and the leave button; aiming through the tank's sight (a sprite the
// vehicle registers, stretched over the screen) while the turret still
// turns, so the crosshair is dimmed to a quarter.
inline void DriveATank(vdl::GR4::CHUD& hud) {
    hud.PlayerState().mAimOverlaySprite = hud.Sprites().Register(vdl::resFileId("hud/tex/target.bin"), false, false);
    hud.PlayerState().mCrosshairVisible = true;
    hud.PlayerState().mCrosshairKind = 1;
    hud.PlayerState().mCrosshairFade = 0.25f;
    hud.Icons().mTankIconVisible = true;
    hud.PlayerState().mTankBodyAngle = 0.3f;
    hud.PlayerState().mTankCannonAngle = -0.4f;
    hud.Icons().mVehicleHealthVisible = true;
    hud.Icons().mIconAlpha[vdl::GR4::CHUDIcons::eIconVehicleHealth] = 0.9f;
    hud.PlayerState().mPlayerDamage = 0.7f;
    hud.Markers().mHitInVehicle = true;
    hud.PlayerState().mAmmoDisplayKind = 2;
    hud.PlayerState().mHeat = 0.75f;
    hud.Icons().mLeaveVehicleIcon = vdl::GR4::CHUDIcons::eIconLeaveVehicle;
}

// The designator half way to a locked target, its fire button and the
// charge display; the caller gives the charge.
inline void DesignateAnAirStrike(vdl::GR4::CHUD& hud) {
    hud.Icons().mAirStrikeAlpha = 0.8f;
    hud.PlayerState().mAirStrikeProgress = 0.5f;
    hud.Icons().mAirStrikeTarget = 3;
    hud.Icons().mAirStrikeTargetShown = true;
    hud.Icons().mAirStrikeLocked = true;
    hud.Icons().mFireSpecialWeaponIcon = vdl::GR4::CHUDIcons::eIconFireSpecialWeapon;
    hud.PlayerState().mAmmoDisplayKind = 1;
}

}  // namespace hudtest
