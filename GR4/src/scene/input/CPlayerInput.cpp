#include "scene/input/CPlayerInput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "debug/CDebugDrawer.h"
#include "entity/TraceRay.h"
#include "utils/DataReaders.h"
#include "krt/dbg/Debug.h"
#include "krt/dbg/IGuiDebugObj.h"
#include "gui/CSettings.h"
#include "gui/GuiConvert.h"
#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/display/CDisplayBase.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {

namespace {

// Touch coordinates reach ±2^31: differences in 64 bits.
int64_t HorizontalDrag(const GVec2<int>& from, const GVec2<int>& to) { return int64_t(to.x) - from.x; }

}  // namespace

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
        for (const TListener& current : mListeners) still = still || current.mListener == entry.mListener;
        if (still) entry.mListener(control);
    }
}

void CPlayerInput::Update(float milliseconds) {
    if (mMode == eInputDebug) {
        InvalidateAllEvents(eControlAll);
        DebugDraw();
    }
    if (mControlsRead && mMode == eInputNormal) UpdateControls(milliseconds);
    const float elapsed = milliseconds - mTime;
    if (std::isfinite(elapsed) && elapsed > 0.0f) {
        if (mControls.mLookStick.mActive) mLookUseTime += elapsed;
        if (mCommand.stickActive) mMoveUseTime += elapsed;
    }
    mTime = milliseconds;
}

void CPlayerInput::InvalidateAllEvents(uint16_t mask) {
    ResetControls(mask);
    if (mask & eControlLookAt) ConsumeTarget();
    if (mask & eControlMove) mMovementChanged = true;
    mCommand.Drop(mask);
}

void CPlayerInput::SetControlEnabled(EControls control, bool enabled) {
    const uint16_t bits = static_cast<uint16_t>(control & 0xFFFF);
    mDisabled = enabled ? static_cast<uint16_t>(mDisabled & ~bits) : static_cast<uint16_t>(mDisabled | bits);
    if (!enabled) InvalidateAllEvents(bits);
}

void CPlayerInput::AddDebugDetector(const GVec2<int>& min, const GVec2<int>& max, const std::string& name) {
    for (TDbgDetector& entry : mDebugDetectors) {
        if (entry.mName != name) continue;
        entry.mDetector.mStartMin = entry.mDetector.mEndMin = min;
        entry.mDetector.mStartMax = entry.mDetector.mEndMax = max;
        return;
    }
    TDbgDetector entry;
    entry.mName = name;
    entry.mDetector.mStartMin = entry.mDetector.mEndMin = min;
    entry.mDetector.mStartMax = entry.mDetector.mEndMax = max;
    entry.mDetector.Reset();
    mDebugDetectors.push_back(entry);
}

void CPlayerInput::RemoveDebugDetector(const std::string& name) {
    mDebugDetectors.erase(std::remove_if(mDebugDetectors.begin(), mDebugDetectors.end(),
                                         [&](const TDbgDetector& d) { return d.mName == name; }),
                          mDebugDetectors.end());
}

void CPlayerInput::SetMode(EInputMode mode) {
    InvalidateAllEvents(eControlAll);
    // Every finger is dropped as well.
    mStickPressed = false;
    mStickTouchId = -1;
    mDebugDetectors.clear();
    mMode = mode;
}

void CPlayerInput::DebugTouchEvent(uint32_t phase, const GVec2<int>& position, int32_t touchId) {
    for (TDbgDetector& entry : mDebugDetectors) {
        CSimpleDragDetector& detector = entry.mDetector;
        detector.mTime = mTime;
        detector.Touch(ETouchAction(phase), position, touchId);
        if (detector.Owns(touchId) && detector.mCompleted) {
            mDebugLabel = entry.mName;
            mCommand.debugTapped = true;
            detector.Reset();
            return;
        }
    }
    if (phase == krt::input::MOUSE_EVENT_UP) {
        mDebugLabel.clear();
        mCommand.debugTapped = true;
    }
}

void CPlayerInput::DebugDraw() const {
    krt::dbg::IGuiDebugObj* draw = krt::dbg::GetFirstGuiDebugObj();
    if (draw == nullptr) return;
    const krt::dbg::IGuiDebugObj::TColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const krt::dbg::IGuiDebugObj::TColor clear(0.0f, 0.0f, 0.0f, 0.0f);
    const auto corner = [](const GVec2<int>& p) { return GVec2<float>(float(p.x), float(p.y)); };
    for (const TDbgDetector& entry : mDebugDetectors) {
        const CSimpleDragDetector& d = entry.mDetector;
        draw->DrawBox2D(corner(d.mStartMin), corner(d.mStartMax), white, clear);
        draw->DrawBox2D(corner(d.mEndMin), corner(d.mEndMax), white, clear);
        if (d.mActive) draw->DrawLine(corner(d.mStartPosition), corner(d.mCurrentPosition), white);
    }
    draw->DrawText(GVec2<float>(15.0f, 50.0f), "Debug Mode", false, white, 1.0f);
}

void CPlayerInput::GenerateWeaponSwapEvent() {
    mCommand.selectedWeapon = mCommand.selectedWeapon == 0 ? 1 : 0;
    mCommand.weaponChanged = true;
    ResetSwapGesture();
    // The ammunition display leaves the screen on the side it leans to.
    LeaveAmmoDisplay();
}

void CPlayerInput::GenerateReloadWeaponEvent() {
    if (mCommand.reload != 0) return;
    PostInputEvent(eControlReload);
    mCommand.reload = 1;
    mCommand.reloadChanged = true;
    mControls.mReload.Reset();
    ResetControls(eControlLookAt);
}

void CPlayerInput::KeyboardEvent(const krt::input::TKeyboardEvent& event) {
    const int32_t key = event.mKeyCode;
    if (event.mKind == krt::input::KEYBOARD_EVENT_PRESSED) {
        bool entry = true;
        switch (key) {
            case eKeyForward: mDirectionKeys.mForward = true; break;
            case eKeyLeft: mDirectionKeys.mLeft = true; break;
            case eKeyBackward: mDirectionKeys.mBackward = true; break;
            case eKeyRight: mDirectionKeys.mRight = true; break;
            case eKeyAim:
                mCommand.aim = true;
                mCommand.aimChanged = true;
                break;
            case eKeyVisibilityChecks: gDrawVisibilityChecks = !gDrawVisibilityChecks; break;
            case 46:
            case 51:
                break;
            default:
                entry = false;
                mMovementChanged = false;
                break;
        }
        GVec2<float>& stick = mCommand.stick;
        const float length = std::sqrt(double(stick.x) * stick.x + double(stick.y) * stick.y);
        if (entry && mMovementChanged && length > 0.0f) stick = GVec2<float>(stick.x / length, stick.y / length);
    } else if (event.mKind == krt::input::KEYBOARD_EVENT_RELEASED) {
        switch (key) {
            case eKeyFire:
                mCommand.fire = eFireTapped;
                mCommand.fireChanged = true;
                break;
            case eKeyDebugMode: SetMode(mMode == eInputDebug ? eInputNormal : eInputDebug); break;
            case eKeyWeaponSwap: GenerateWeaponSwapEvent(); break;
            case eKeyForward: mDirectionKeys.mForward = false; break;
            case eKeyReload: GenerateReloadWeaponEvent(); break;
            case eKeyLeft: mDirectionKeys.mLeft = false; break;
            case eKeyBackward: mDirectionKeys.mBackward = false; break;
            case eKeyRight: mDirectionKeys.mRight = false; break;
            case eKeyMapDisplay:
                // None, then the physics map, then the logic map.
                if (gDrawLogicMap) {
                    gDrawLogicMap = gDrawPhysicsMap = false;
                } else if (gDrawPhysicsMap) {
                    gDrawPhysicsMap = false;
                    gDrawLogicMap = true;
                } else {
                    gDrawPhysicsMap = true;
                }
                break;
            case eKeyAim:
                mCommand.aim = false;
                mCommand.aimChanged = true;
                break;
            default: break;
        }
    }
    ApplyDirectionKeys();
}

void CPlayerInput::ApplyDirectionKeys() {
    if (mStickPressed && mStickTouchId != -1) return;
    const float x = mDirectionKeys.mRight ? 1.0f : (mDirectionKeys.mLeft ? -1.0f : 0.0f);
    const float y = mDirectionKeys.mBackward ? 1.0f : (mDirectionKeys.mForward ? -1.0f : 0.0f);
    const float scale = x != 0.0f && y != 0.0f ? float(1.0 / std::sqrt(2.0)) : 1.0f;
    const GVec2<float> keys(x * scale, y * scale);
    if (keys.x == mCommand.stick.x && keys.y == mCommand.stick.y) return;
    mCommand.stick = keys;
    mCommand.stickActive = keys.x != 0.0f || keys.y != 0.0f;
    mMovementChanged = true;
}

void CPlayerInput::ReleaseKey(int32_t code) {
    // The held keys' release is the heard one; the others' is not played.
    if (code != eKeyForward && code != eKeyLeft && code != eKeyBackward && code != eKeyRight && code != eKeyAim) return;
    krt::input::TKeyboardEvent release{};
    release.mType = krt::input::INPUT_EVENT_KEYBOARD;
    release.mKind = krt::input::KEYBOARD_EVENT_RELEASED;
    release.mKeyCode = code;
    KeyboardEvent(release);
}

void CPlayerInput::ReleaseTouch(uintptr_t touch) {
    const int32_t id = int32_t(touch & 0x7FFFFFFF);
    CHandedControls& c = mControls;
    const auto drop = [id](CSimpleDragDetector& button) {
        if (button.Owns(id)) button.Reset();
    };
    if (mStickPressed && mStickTouchId == id) {
        mMovementChanged = true;
        mStickTouchId = -1;
        mStickPressed = false;
        mCommand.stickActive = false;
        mCommand.stick = GVec2<float>(0.0f, 0.0f);
        ApplyDirectionKeys();
    }
    if (c.mLookStick.mTouchId != -1 && c.mLookStick.mTouchId == id) {
        c.mLookStick.mActive = false;
        c.mLookStick.mTouchId = -1;
        c.mLookStick.mMoveCount = 0;
        ConsumeTarget();
    }
    if (mSwap.mTouchId != -1 && mSwap.mTouchId == id) {
        ResetSwapGesture();
        FollowAmmoDisplay(0);
        mSwapDragging = false;
    }
    // Fire stops, and the released press counts as no press for the next
    // one's double press.
    const bool tapArea = c.mFire.mTouchId != -1 && c.mFire.mTouchId == id;
    if (tapArea) {
        c.mFire.mActive = false;
        c.mFire.mDoublePress = false;
        c.mFire.mTapped = false;
        c.mFire.mTouchId = -1;
        c.mFire.mLastReleaseTime = c.mFire.mTime - c.mFire.mTimeThreshold;
    }
    if (tapArea || c.mFireB.Owns(id)) {
        c.mFireB.Reset();
        mFireHoldCountdown = 0;
        if (mCommand.fire != eFireReleased) {
            mCommand.fire = eFireReleased;
            mCommand.fireChanged = true;
        }
    }
    // Held buttons end as a cancelled press, which the next Update reads.
    for (CSimpleDragDetector* held : {&c.mAim, &c.mHandGrenade}) {
        if (!held->Owns(id)) continue;
        held->mActive = false;
        held->mCompleted = false;
        held->mTouchId = -1;
        held->mCancelled = true;
    }
    for (CSimpleDragDetector* button : {&c.mCrouch, &c.mReload, &c.mSpecialWeapon, &c.mLeaveVehicle,
                                        &c.mLeaveSpecialWeapon, &c.mSkip, &c.mPickup, &c.mFireSpecialWeapon}) {
        drop(*button);
    }
    for (TGrenadeButton& entry : mGrenadeButtons) drop(entry.mButton);
}

void CPlayerInput::SyncGrenadeButton(uint32_t grenade, const GVec2<int>& position) {
    const auto square = [&position](CSimpleDragDetector& button, int64_t half) {
        const auto at = [](int64_t v) { return gui::SaturateToInt(double(v)); };
        button.mStartMin = button.mEndMin = GVec2<int>(at(int64_t(position.x) - half), at(int64_t(position.y) - half));
        button.mStartMax = button.mEndMax = GVec2<int>(at(int64_t(position.x) + half), at(int64_t(position.y) + half));
    };
    for (TGrenadeButton& entry : mGrenadeButtons) {
        if (entry.mGrenade == grenade) {
            square(entry.mButton, 40);
            return;
        }
    }
    TGrenadeButton entry;
    entry.mGrenade = grenade;
    square(entry.mButton, 20);
    entry.mButton.Reset();
    mGrenadeButtons.push_back(entry);
}

void CPlayerInput::InvalidateGrenadeButton(uint32_t grenade) {
    for (size_t i = 0; i < mGrenadeButtons.size(); ++i) {
        if (mGrenadeButtons[i].mGrenade == grenade) {
            mGrenadeButtons.erase(mGrenadeButtons.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    if (std::find(mInvalidatedGrenades.begin(), mInvalidatedGrenades.end(), grenade) == mInvalidatedGrenades.end()) {
        mInvalidatedGrenades.push_back(grenade);
    }
}

int32_t CPlayerInput::GrenadeButtonTapped() {
    if (!mOfferThrowBack) return -1;
    const int32_t grenade = TappedGrenadeButton();
    if (grenade != -1) ResetGrenadeButtons();
    return grenade;
}

int32_t CPlayerInput::TappedGrenadeButton() const {
    for (const TGrenadeButton& entry : mGrenadeButtons) {
        if (entry.mButton.mCompleted) return int32_t(entry.mGrenade);
    }
    return -1;
}

void CPlayerInput::ResetGrenadeButtons() {
    for (TGrenadeButton& entry : mGrenadeButtons) entry.mButton.Reset();
}

void CPlayerInput::TouchEvent(uint32_t phase, float x, float y, uintptr_t id) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (mMode == eInputDebug) {
        DebugTouchEvent(phase, GVec2<int>(TruncateCoordinate(x), TruncateCoordinate(y)), int32_t(id & 0x7FFFFFFF));
        return;
    }
    if (mControlsRead && phase >= 1 && phase <= 3) {
        RouteTouch(ETouchAction(phase), GVec2<float>(x, y), int32_t(id & 0x7FFFFFFF));
    }
}


float CPlayerInput::DisplayScale() {
    using sal::ReferenceResolution;
    if (!ReferenceResolution::mEnabled || ReferenceResolution::mReferenceWidth <= 0) return 1.0f;
    const sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay();
    if (display == nullptr || display->GetOrientedWidth() <= 0 || display->GetOrientedHeight() <= 0) return 1.0f;
    return ReferenceResolution::GetDisplayWidth() / float(ReferenceResolution::mReferenceWidth);
}

void CPlayerInput::SetOnRailsMode(bool onRails) {
    if (onRails == mOnRails) return;
    mOnRails = onRails;
    if (mControlsLayout != nullptr) UpdateHandedControls(*mControlsLayout);
}

void CPlayerInput::UpdateFromSettings(const gui::CSettings* settings) {
    if (settings == nullptr) return;
    const auto real = [settings](const char* key) { return settings->GetTReal(gui::CSettings::TStr(key)); };
    float factor = real("turning_speed") * 0.01f;
    factor = factor >= 0.5f ? factor * 2.0f : factor + 0.5f;
    if (sal::app::iPhone::IsIPadDevice()) factor *= 1.5f;
    // A stored value that is not a number turns at the default speed.
    mTurningFactor = std::isfinite(factor) ? factor : 1.0f;
    mLeftHanded = std::fabs(real("left_handed")) > 0.5f;
    mControlMethod = std::min(2, std::max(0, IntFromReal(double(real("control_method")), 0)));
    if (const TGameParams* params = CSingleton<TGameParams>::GetPointer()) {
        if (std::isfinite(params->mTurningScale)) mTurningScale = params->mTurningScale;
    }
    if (mControlsLayout != nullptr) UpdateHandedControls(*mControlsLayout);
}

void CPlayerInput::UpdateHandedControls(IControlsLayout& layout) {
    mControlsLayout = &layout;
    const TMovementStick stick = mControls.mMovementStick;
    mControls.UpdateHandedControls(layout, mControlMethod, mOnRails, ReferenceScreenSize());
    // The stick's centre follows its finger: kept while the finger is down on
    // a stick that the read left where it was.
    TMovementStick& read = mControls.mMovementStick;
    if (mStickPressed && stick.mRadius == read.mRadius && stick.mMin.x == read.mMin.x && stick.mMin.y == read.mMin.y &&
        stick.mMax.x == read.mMax.x && stick.mMax.y == read.mMax.y) {
        read = stick;
    }
    mControlsRead = true;
}

void CPlayerInput::SetHandedControls(const CHandedControls& controls, int32_t method) {
    mControls = controls;
    mControlMethod = std::min(2, std::max(0, method));
    mControls.mMethod = mControlMethod;
    mControlsRead = true;
}

void CPlayerInput::ResetControls(uint16_t mask) {
    CHandedControls& c = mControls;
    if (mask & eControlLookAt) {
        c.mLookStick.mActive = false;
        c.mLookStick.mTouchId = -1;
        c.mLookStick.mMoveCount = 0;
    }
    if (mask & eControlMove) {
        mStickPressed = false;
        mStickTouchId = -1;
    }
    if (mask & eControlWeaponSwap) {
        ResetSwapGesture();
        c.mSpecialWeapon.Reset();
        c.mHandGrenade.Reset();
    }
    if (mask & eControlReload) c.mReload.Reset();
    if (mask & eControlCrouch) c.mCrouch.Reset();
    if (mask & eControlPickup) c.mPickup.Reset();
    if (mask & eControlLeaveVehicle) c.mLeaveVehicle.Reset();
    if (mask & eControlLeaveSpecialWeapon) c.mLeaveSpecialWeapon.Reset();
    if (mask & eControlFireSpecialWeapon) c.mFireSpecialWeapon.Reset();
    if (mask & eControlAim) c.mAim.Reset();
    if (mask & eControlFire) {
        c.mFire.mActive = false;
        c.mFire.mDoublePress = false;
        c.mFire.mTouchId = -1;
        c.mFire.mTapped = false;
        c.mFireB.Reset();
    }
    if (mask & eControlHandGrenade) {
        c.mSpecialWeapon.Reset();
        c.mHandGrenade.Reset();
    }
}

void CPlayerInput::RouteTouch(ETouchAction action, const GVec2<float>& at, int32_t id) {
    using namespace krt::input;
    CHandedControls& c = mControls;
    const GVec2<int> pos(TruncateCoordinate(at.x), TruncateCoordinate(at.y));
    const auto step = [&](CSimpleDragDetector& button) {
        button.mTime = mTime;
        button.Touch(action, pos, id);
    };
    InvalidateAllEvents(mDisabled);
    step(c.mSkip);
    if (c.mSkip.Owns(id) && c.mSkip.mCompleted) {
        mMessageAreaTapped = true;
        c.mSkip.Reset();
    }
    // A throw-back button keeps its completion for GrenadeButtonTapped.
    for (TGrenadeButton& entry : mGrenadeButtons) {
        step(entry.mButton);
        if (entry.mButton.Owns(id)) return;
    }
    // One-shot buttons, each only while the controller offers it: a finger
    // on them goes nowhere else. A finger that pressed the pick-up button
    // while it was offered is swallowed and its request dropped; one on
    // another button no longer offered is let go, so that the button can be
    // pressed again once it is.
    if (!mPickupAvailable && c.mPickup.Owns(id)) {
        c.mPickup.Reset();
        mCommand.contextTapped = false;
        return;
    }
    const struct {
        bool mAvailable;
        CSimpleDragDetector* mButton;
        bool* mTapped;
        EControls mNotify;
    } oneShots[] = {{mPickupAvailable, &c.mPickup, &mCommand.contextTapped, eControlPickup},
                    {mLeaveVehicleAvailable, &c.mLeaveVehicle, &mCommand.leaveVehicleTapped, eControlLeaveVehicle},
                    {mLeaveSpecialAvailable, &c.mLeaveSpecialWeapon, &mCommand.leaveSpecialTapped, EControls(0)},
                    {mFireSpecialAvailable, &c.mFireSpecialWeapon, &mCommand.fireSpecialTapped, EControls(0)}};
    for (const auto& b : oneShots) {
        if (!b.mAvailable) {
            if (b.mButton != &c.mPickup && b.mButton->mTouchId != -1) b.mButton->Reset();
            continue;
        }
        step(*b.mButton);
        if (!b.mButton->Owns(id)) continue;
        if (b.mButton->mCompleted) {
            *b.mTapped = true;
            b.mButton->Reset();
            if (b.mNotify != 0) PostInputEvent(b.mNotify);
        }
        return;
    }
    step(c.mAim);
    step(c.mCrouch);
    step(c.mReload);
    // The weapon-swap gesture: a horizontal drag across the swap area.
    if (action == MOUSE_EVENT_UP && mSwap.mActive && mSwap.mTouchId == id) {
        if (std::abs(HorizontalDrag(mSwap.mStart, mSwap.mCurrent)) >= kSwapMinDrag) {
            mSwap.mCurrent = pos;
            mSwap.mActive = false;
            mSwap.mTriggered = true;
        } else {
            mSwap.mActive = false;
            mSwap.mTouchId = -1;
            mSwap.mTriggered = false;
            mSwap.mCancelled = true;
        }
    } else if (action == MOUSE_EVENT_DOWN && !mSwap.mActive && pos.x >= mSwapPosition.x &&
               pos.y >= mSwapPosition.y && pos.x <= int64_t(mSwapPosition.x) + mSwapSize.x &&
               pos.y <= int64_t(mSwapPosition.y) + mSwapSize.y) {
        mSwap.mActive = true;
        mSwap.mTouchId = id;
        mSwap.mStart = mSwap.mCurrent = pos;
    } else if (action == MOUSE_EVENT_MOVE && mSwap.mActive && mSwap.mTouchId == id) {
        mSwap.mCurrent = pos;
    }
    if (mSwap.mCancelled) {
        FollowAmmoDisplay(0);
        ResetSwapGesture();
    }
    if (mSwap.mTouchId != -1 && mSwap.mTouchId == id && mSwap.mActive) {
        FollowAmmoDisplay(gui::SaturateToInt(double(HorizontalDrag(mSwap.mStart, mSwap.mCurrent))));
        mSwapDragging = true;
        return;
    }
    mSwapDragging = false;
    if (c.mReload.Owns(id) && c.mReload.mActive) return;
    // The movement stick.
    TMovementStick& stick = c.mMovementStick;
    const bool stickFinger = mStickPressed && mStickTouchId == id;
    if (action == MOUSE_EVENT_UP && stickFinger) {
        mMovementChanged = true;
        mStickTouchId = -1;
        mStickPressed = false;
        mCommand.stickActive = false;
        mCommand.stick = GVec2<float>(0.0f, 0.0f);
    } else if (action == MOUSE_EVENT_DOWN && !mStickPressed && !c.mAim.Owns(id)) {
        bool start = false;
        if (mControlMethod != 2) {
            start = pos.x >= stick.mMin.x && pos.y >= stick.mMin.y && pos.x <= stick.mMax.x && pos.y <= stick.mMax.y;
            if (start) stick.mCentre = mStickStart = pos;
        } else {
            const double dx = double(at.x) - stick.mCentre.x, dy = double(at.y) - stick.mCentre.y;
            start = dx * dx + dy * dy < double(stick.mRadiusSquared);
        }
        if (start) {
            mStickOrigin = pos;
            mStickTouchId = id;
            mStickPressed = true;
            mCommand.stickActive = true;
        }
    } else if (action == MOUSE_EVENT_MOVE && stickFinger) {
        const double dx = double(pos.x) - mStickOrigin.x, dy = double(pos.y) - mStickOrigin.y;
        const double d2 = dx * dx + dy * dy;
        if (d2 == 0.0) {
            mCommand.stick = GVec2<float>(0.0f, 0.0f);
        } else if (d2 <= double(stick.mRadiusSquared) && stick.mRadius > 0.0f) {
            mCommand.stick = GVec2<float>(float(dx / stick.mRadius), float(dy / stick.mRadius));
        } else {
            const double length = std::sqrt(d2);
            mCommand.stick = GVec2<float>(float(dx / length), float(dy / length));
            if (mControlMethod != 2) {
                const double trail = double(stick.mRadius) + 1.0;
                stick.mCentre = GVec2<int>(TruncateCoordinate(float(pos.x - trail * dx / length)),
                                           TruncateCoordinate(float(pos.y - trail * dy / length)));
                mStickOrigin = mStickStart = stick.mCentre;
            }
        }
        mMovementChanged = true;
    }
    if (mStickPressed && mStickTouchId == id) return;
    // A finger on the aim button is that button's alone, in every method:
    // the look stick stays free for another finger while the aim is held.
    if (c.mAim.Owns(id)) return;
    // The look stick: finger travel over the screen width, the vertical halved.
    CAnalogStickDetector& look = c.mLookStick;
    if (action == MOUSE_EVENT_UP && look.mTouchId != -1 && look.mTouchId == id) ConsumeTarget();
    look.mTime = mTime;
    look.Touch(action, at, id);
    if (look.mMoved) {
        look.mMoved = false;
        const float width = mWidth > 0 ? float(mWidth) : 1.0f;
        const float dx = (look.mLastPosition.x - look.mPreviousPosition.x) / width;
        const float dy = (look.mLastPosition.y - look.mPreviousPosition.y) / width * 0.5f;
        const float k = mDisplayScale * (mCommand.aim ? mAimTurningScale : mTurningScale) * mTurningFactor;
        if (std::isfinite(dx) && std::isfinite(dy)) {
            if (!mTargetPending) mTargetYaw = mTargetPitch = 0.0f;
            mTargetYaw += k * dx;
            mTargetPitch += k * dy;
            mTargetPending = true;
        }
        // Each move adds the travel since the one before: moves of one
        // tick (a finger moved every frame) are not counted from its start
        // again.
        look.mPreviousPosition = look.mLastPosition;
        mLookKnobOffset = look.GetKnobOffset();
    }
    if (c.mAim.Owns(id) || c.mCrouch.Owns(id)) return;
    step(c.mSpecialWeapon);
    step(c.mHandGrenade);
    if (c.mCrouch.Owns(id) || c.mAim.Owns(id) || c.mHandGrenade.Owns(id)) return;
    c.mFire.mTime = mTime;
    c.mFire.Touch(action, pos, id);
    step(c.mFireB);
    const auto setFire = [this](int32_t state) {
        mCommand.fire = state;
        mCommand.fireChanged = true;
    };
    if (mControlMethod == 0) {
        if (c.mFire.mDoublePress) {
            setFire(eFireHeld);
        } else if (mCommand.fire == eFireHeld) {
            setFire(eFireReleased);
        }
        if (c.mFire.mTapped) {
            c.mFire.mTapped = false;
            setFire(eFireTapped);
        }
        return;
    }
    if ((mDisabled & eControlFire) != 0) return;
    if (!c.mFireB.mActive) {
        if (mCommand.fire != eFireReleased) {
            setFire(eFireReleased);
            c.mFireB.Reset();
            mFireHoldCountdown = 0;
        }
    } else if (mCommand.fire == eFireReleased) {
        c.mFire.mTapped = false;
        setFire(eFireTapped);
        mFireHoldCountdown = 2;
    } else if (mCommand.fire == eFireTapped) {
        setFire(eFireHeld);
    }
}

void CPlayerInput::UpdateControls(float now) {
    CHandedControls& c = mControls;
    InvalidateAllEvents(mDisabled);
    if (c.mAim.mActive && !mCommand.aim) {
        PostInputEvent(eControlAim);
        mCommand.aim = true;
        mCommand.aimChanged = true;
    } else if (!c.mAim.mActive && (c.mAim.mCompleted || c.mAim.mCancelled)) {
        PostInputEvent(eControlAim);
        mCommand.aim = false;
        mCommand.aimChanged = true;
        c.mAim.Reset();
    }
    c.mFire.mTime = now;
    c.mFire.Expire();
    if (mSwap.mTriggered) GenerateWeaponSwapEvent();
    if (c.mSpecialWeapon.mCompleted) {
        mCommand.special = mCommand.special != 0 ? 0 : 1;
        mCommand.specialChanged = true;
        c.mSpecialWeapon.Reset();
        ResetSwapGesture();
        mCommand.grenade = 0;
        c.mHandGrenade.Reset();
    }
    if (mCommand.grenade == 2) {
        mCommand.grenade = 0;
        mCommand.grenadeChanged = true;
    }
    if (c.mHandGrenade.mActive && mCommand.grenade == 0) {
        mCommand.grenade = 1;
        mCommand.grenadeChanged = true;
        ResetSwapGesture();
        mCommand.special = 0;
    } else if (!c.mHandGrenade.mActive && (c.mHandGrenade.mCompleted || c.mHandGrenade.mCancelled)) {
        mCommand.grenade = 2;
        mCommand.grenadeChanged = true;
        ResetSwapGesture();
        mCommand.special = 0;
        c.mHandGrenade.Reset();
    }
    if (c.mCrouch.mCompleted) {
        PostInputEvent(eControlCrouch);
        mCommand.crouch = !mCommand.crouch;
        mCommand.crouchChanged = true;
        c.mCrouch.Reset();
    }
    // A reload waits while one is pending, not for the controller's
    // reloading flag, which nothing clears once a reload ends.
    if (c.mReload.mCompleted) {
        c.mReload.Reset();
        if (mCommand.reload == 0) {
            PostInputEvent(eControlReload);
            mCommand.reload = 1;
            mCommand.reloadChanged = true;
            ResetControls(eControlLookAt);
        }
    }
    if (!c.mLookStick.mActive) {
        mLookKnobOffset = GVec2<float>(0.0f, 0.0f);
    }
    c.mLookStick.mPreviousPosition = c.mLookStick.mLastPosition;
    c.mLookStick.mTime = now;
    if (mFireHoldCountdown == 1) {
        mCommand.fire = eFireHeld;
        mCommand.fireChanged = true;
    }
    if (mFireHoldCountdown > 0) --mFireHoldCountdown;
}

// The look target is not a one-shot result: the frame's view takes it
// (ConsumeTarget), so a drag that arrives before a tick still turns the view.
void CPlayerInput::Consumed() {
    // A tap on the fire area ends with its tick, while a press on "FireB"
    // turns continuous through the hold countdown.
    mCommand.Consume(mControlMethod == 0);
    mMovementChanged = false;
}

}  // namespace GR4
}  // namespace vdl
