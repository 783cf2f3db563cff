/*
 * Turns touches into the control state that a game tick reads. TouchEvent matches a touch against
 * the areas set by SetTouchControl, stores the new value with its changed flag, and tells the
 * listeners through PostInputEvent. Update measures how long the stick and the look area are in
 * use. Consumed closes the tick by clearing the one-shot flags, while lasting state such as the
 * stick, aim and crouch stays. Disabled controls are passed over when a touch starts, and
 * disabling one also drops its pending input.
 */
#include "GR4/standin/CPlayerInput.h"

#include <algorithm>
#include <cmath>

namespace vdl {
namespace GR4 {

// Compares against each table name in turn. Both pickup names give the same control, and an
// unknown name gives 0, which matches no listener mask.
uint32_t CPlayerInput::GetControlTypeFromName(const krt::HashString<krt::CHStrMgrNS>& name) {
    using TName = krt::HashString<krt::CHStrMgrNS>;
    static const struct {
        const char* name;
        uint32_t controls;
    } kNames[] = {
        {"all", eControlAll},
        {"lookat", eControlLookAt},
        {"move", eControlMove},
        {"weapon_swap", eControlWeaponSwap},
        {"reload", eControlReload},
        {"aim", eControlAim},
        {"fire", eControlFire},
        {"crouch", eControlCrouch},
        {"pickup_item", eControlPickup},
        {"pickup_weapon", eControlPickup},
        {"leave_vehicle", eControlLeaveVehicle},
        {"leave_special_weapon", eControlLeaveSpecialWeapon},
        {"fire_special_weapon", eControlFireSpecialWeapon},
        {"hand_grenade", eControlHandGrenade},
    };
    for (const auto& entry : kNames) {
        if (TName(entry.name) == name) return entry.controls;
    }
    return 0;
}

void CPlayerInput::RegisterToInputEvents(uint32_t mask, const TInputListener& listener) {
    mListeners.push_back(TListener{mask, listener});
}

// Removes the first matching entry only, so a listener registered twice, perhaps with different
// masks, needs two calls.
void CPlayerInput::UnregisterFromInputEvents(const TInputListener& listener) {
    for (size_t i = 0; i < mListeners.size(); ++i) {
        if (mListeners[i].mListener == listener) {
            mListeners.erase(mListeners.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

void CPlayerInput::PostInputEvent(EControls control) {
    // A listener may withdraw itself (or another) while it is called, so the
    // walk works on a copy.
    const std::vector<TListener> listeners = mListeners;
    for (const TListener& entry : listeners) {
        if ((entry.mMask & control) == 0) continue;
        bool still = false;
        // Looks in the live list, so a listener withdrawn earlier in this walk is not called. One
        // added during the walk is not in the copy and waits for the next event.
        for (const TListener& current : mListeners) still = still || current.mListener == entry.mListener;
        if (still) entry.mListener(control);
    }
}

void CPlayerInput::Update(float milliseconds) {
    // The argument is a clock reading, not a step, so the elapsed time is the difference from the
    // last call.
    const float elapsed = milliseconds - mTime;
    // A clock that stands still, runs back or is not finite adds nothing, yet mTime still follows
    // it: readings 1000, 400, 420 add only the last 20 ms.
    if (std::isfinite(elapsed) && elapsed > 0.0f) {
        if (mLookAreaTouched) mLookUseTime += elapsed;
        if (mStickActive) mMoveUseTime += elapsed;
    }
    mTime = milliseconds;
}

// Drops what is pending for each control in the mask. Stick, reload and fire also return to their
// rest values, while aim and crouch lose only the changed flag and keep their state.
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
    // The disabled mask is 16 bits wide, so higher bits of the control are cut off.
    const uint16_t bits = static_cast<uint16_t>(control & 0xFFFF);
    mDisabled = enabled ? static_cast<uint16_t>(mDisabled & ~bits) : static_cast<uint16_t>(mDisabled | bits);
    // Input from before the switch must not act afterwards, so it is dropped here; enabling a
    // control leaves its state alone.
    if (!enabled) InvalidateAllEvents(bits);
}

void CPlayerInput::AddDebugDetector(const GVec2<int>& min, const GVec2<int>& max, const std::string& name) {
    // Removing first keeps one detector per name, so adding a known name replaces its rectangle.
    RemoveDebugDetector(name);
    mDebugDetectors.push_back({min, max, name});
}

void CPlayerInput::RemoveDebugDetector(const std::string& name) {
    mDebugDetectors.erase(std::remove_if(mDebugDetectors.begin(), mDebugDetectors.end(),
                                         [&](const TDebugDetector& d) { return d.mName == name; }),
                          mDebugDetectors.end());
}

// Keeps one button per grenade: a known grenade only has its position changed, a new one is
// appended.
void CPlayerInput::SyncGrenadeButton(uint32_t grenade, const GVec2<int>& position) {
    for (TGrenadeButton& b : mGrenadeButtons) {
        if (b.mGrenade == grenade) {
            b.mPosition = position;
            return;
        }
    }
    mGrenadeButtons.push_back({grenade, position});
}

void CPlayerInput::SetTouchControl(ETouchControl control, const GVec2<float>& centre, float radius) {
    if (control < 0 || control >= eTouchControlCount) return;
    mTouchAreas[control].mCentre = centre;
    // A radius that is not finite becomes 0, and Hits turns down every touch on such an area,
    // which takes the control off the screen.
    mTouchAreas[control].mRadius = std::isfinite(radius) ? radius : 0.0f;
}

bool CPlayerInput::Hits(ETouchControl control, float x, float y) const {
    const TTouchArea& area = mTouchAreas[control];
    const float dx = x - area.mCentre.x, dy = y - area.mCentre.y;
    // Compares squares, so no root is needed, and the edge counts as a hit: with radius 50 a touch
    // at offset (30, 40) gives 900 + 1600 = 2500 and hits. Without the radius test a zero area
    // would be hit at its exact centre.
    return area.mRadius > 0.0f && dx * dx + dy * dy <= area.mRadius * area.mRadius;
}

// Divides by the radius, so the stick area must have a positive one; the Hits test ensures that
// when the touch starts.
void CPlayerInput::MoveStick(float x, float y) {
    const TTouchArea& area = mTouchAreas[eTouchStick];
    GVec2<float> stick((x - area.mCentre.x) / area.mRadius, (y - area.mCentre.y) / area.mRadius);
    const float length = std::sqrt(stick.x * stick.x + stick.y * stick.y);
    // Beyond the circle the stick keeps its direction at length 1: with radius 50, offset (60, 80)
    // scales to (1.2, 1.6), has length 2 and becomes (0.6, 0.8).
    if (length > 1.0f) stick = GVec2<float>(stick.x / length, stick.y / length);
    mStick = stick;
    mStickActive = true;
}

// Phase 1 starts a touch, 3 moves it and 2 ends it; other phases change nothing. The id ties later
// phases to the control that took the touch, so several fingers can work at once.
void CPlayerInput::TouchEvent(uint32_t phase, float x, float y, uintptr_t id) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const bool stickTouch = mStickPressed && mStickTouchId >= 0 && uintptr_t(mStickTouchId) == id;
    EControls used = EControls(0);
    switch (phase) {
        case 1: {
            const auto enabled = [&](EControls control) { return IsControlEnabled(control); };
            // The first enabled area that is hit takes the touch, so the order of the tests
            // decides where areas overlap. A disabled control lets the touch fall through to those
            // behind it.
            if (enabled(eControlFire) && Hits(eTouchFire, x, y)) {
                mFire = eFireTapped;
                mFireChanged = true;
                mFireTouched = true;
                mFireTouchId = id;
                used = eControlFire;
            } else if (enabled(eControlCrouch) && Hits(eTouchCrouch, x, y)) {
                mCrouch = !mCrouch;
                mCrouchChanged = true;
                used = eControlCrouch;
            } else if (enabled(eControlAim) && Hits(eTouchAim, x, y)) {
                // With hold-to-aim the press aims until that touch ends; otherwise each tap flips
                // the aim. mAimTouched is set only in the first case, so ending a tap does not
                // undo the flip.
                SetAim(mHoldToAim ? true : !mAim);
                mAimTouched = mHoldToAim;
                mAimTouchId = id;
                used = eControlAim;
            } else if (enabled(eControlReload) && Hits(eTouchReload, x, y)) {
                mReload = 1;
                mReloadChanged = true;
                used = eControlReload;
            } else if (enabled(eControlHandGrenade) && Hits(eTouchHandGrenade, x, y)) {
                mHandGrenade = 1;
                mGrenadeChanged = true;
                used = eControlHandGrenade;
            } else if (enabled(eControlPickup) && Hits(eTouchContext, x, y)) {
                mContextTapped = true;
                used = eControlPickup;
            } else if (enabled(eControlMove) && !mStickPressed && Hits(eTouchStick, x, y)) {
                mStickPressed = true;
                mStickTouchId = int32_t(id & 0x7FFFFFFF);
                const TTouchArea& area = mTouchAreas[eTouchStick];
                mStickStart = GVec2<int>(int(area.mCentre.x), int(area.mCentre.y));
                MoveStick(x, y);
            } else if (enabled(eControlLookAt) && !mLookAreaTouched && x >= float(mWidth) / 2.0f) {
                mLookAreaTouched = true;
                mLookTouchId = id;
                mLookLast = GVec2<float>(x, y);
            }
            break;
        }
        case 3:
            if (stickTouch) {
                MoveStick(x, y);
            } else if (mFireTouched && id == mFireTouchId) {
                mFire = eFireHeld;
            } else if (mLookAreaTouched && id == mLookTouchId) {
                // Movements add up until the target is consumed, and mLookLast moves along so that
                // none counts twice: x going 600, 610, 625 adds 10 and then 15 units.
                mTargetYaw += (x - mLookLast.x) * kLookPerUnit;
                mTargetPitch += (y - mLookLast.y) * kLookPerUnit;
                mTargetPending = true;
                mLookLast = GVec2<float>(x, y);
            }
            break;
        case 2:
            if (stickTouch) {
                mStickPressed = false;
                mStickTouchId = -1;
                mStick = GVec2<float>(0.0f, 0.0f);
                mStickActive = false;
            }
            if (mFireTouched && id == mFireTouchId) {
                mFireTouched = false;
                mFire = eFireReleased;
                mFireChanged = true;
            }
            if (mAimTouched && id == mAimTouchId) {
                mAimTouched = false;
                SetAim(false);
            }
            if (mLookAreaTouched && id == mLookTouchId) {
                mLookAreaTouched = false;
            }
            break;
        default:
            break;
    }
    // The stick and the look drag are measured by their use times instead.
    if (used != 0) PostInputEvent(used);
}

// To be called once the tick has read the input; an earlier call would clear taps and changes
// before they are seen.
void CPlayerInput::Consumed() {
    ConsumeTarget();
    mFireChanged = false;
    // A tap ends with its tick; a button still held fires on.
    if (mFire == eFireTapped) mFire = mFireTouched ? eFireHeld : eFireReleased;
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
    // -1 stands for no grenade button, as 0 could be a valid index.
    mGrenadeButtonTapped = -1;
}

}  // namespace GR4
}  // namespace vdl
