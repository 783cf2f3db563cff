#include "GR4/standin/CPlayerInput.h"

#include <algorithm>

namespace vdl {
namespace GR4 {

void CPlayerInput::InvalidateAllEvents(uint16_t mask) {
    if (mask & eControlLookAt) ConsumeTarget();
    if (mask & eControlMove) {
        mStick = GVec2<float>(0.0f, 0.0f);
        mStickActive = false;
    }
    if (mask & eControlWeaponSwap) mWeaponChanged = false;
    if (mask & eControlReload) {
        mReload = 0;
        mReloadChanged = false;
    }
    if (mask & eControlAim) mAimChanged = false;
    if (mask & eControlFire) {
        mFire = eFireReleased;
        mFireChanged = false;
    }
    if (mask & eControlCrouch) mCrouchChanged = false;
    if (mask & eControlPickup) mContextTapped = false;
    if (mask & eControlLeaveVehicle) mLeaveVehicleTapped = false;
    if (mask & eControlLeaveSpecialWeapon) mLeaveSpecialTapped = false;
    if (mask & eControlFireSpecialWeapon) mFireSpecialTapped = false;
    if (mask & eControlHandGrenade) ResetHandGrenadeControl();
}

void CPlayerInput::SetControlEnabled(EControls control, bool enabled) {
    const uint16_t bits = static_cast<uint16_t>(control & 0xFFFF);
    mDisabled = enabled ? static_cast<uint16_t>(mDisabled & ~bits) : static_cast<uint16_t>(mDisabled | bits);
    if (!enabled) InvalidateAllEvents(bits);
}

void CPlayerInput::AddDebugDetector(const GVec2<int>& min, const GVec2<int>& max, const std::string& name) {
    RemoveDebugDetector(name);
    mDebugDetectors.push_back({min, max, name});
}

void CPlayerInput::RemoveDebugDetector(const std::string& name) {
    mDebugDetectors.erase(std::remove_if(mDebugDetectors.begin(), mDebugDetectors.end(),
                                         [&](const TDebugDetector& d) { return d.mName == name; }),
                          mDebugDetectors.end());
}

void CPlayerInput::SyncGrenadeButton(uint32_t grenade, const GVec2<int>& position) {
    for (TGrenadeButton& b : mGrenadeButtons) {
        if (b.mGrenade == grenade) {
            b.mPosition = position;
            return;
        }
    }
    mGrenadeButtons.push_back({grenade, position});
}

void CPlayerInput::Consumed() {
    ConsumeTarget();
    mFireChanged = false;
    if (mFire == eFireTapped) mFire = eFireReleased;
    mWeaponChanged = false;
    mSpecialChanged = false;
    mGrenadeChanged = false;
    mReloadChanged = false;
    mCrouchChanged = false;
    mAimChanged = false;
    mContextTapped = false;
    mLeaveVehicleTapped = false;
    mLeaveSpecialTapped = false;
    mFireSpecialTapped = false;
    mDebugTapped = false;
    mGrenadeButtonTapped = -1;
}

}  // namespace GR4
}  // namespace vdl
