// The local player's controls: touches on the touch controls, the keyboard's
// movement, fire, reload, aim and weapon-swap keys, and a debug mode whose
// named tap targets replace the normal controls. The results a tick reads
// (one TPlayerTickCommand), the disabled-controls mask and the one-shot
// results cleared by Consumed.
// The HUD sees it as its IHudControls, whose members tests may override.
// Coordinates are screen pixels; times milliseconds of the player
// controller's tick clock. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/IControlsLayout.h"
#include "scene/IHudControls.h"
#include "scene/input/PlayerTickCommand.h"
#include "scene/input/TouchDetectors.h"
#include "dtl/delegate.h"
#include "krt/input/TInputEvent.h"
#include "krt/strings/HashString.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {
class CSettings;
}
namespace GR4 {

class CPlayerInput : public IHudControls {
public:
    enum EControls : uint32_t {
        eControlAll = 0xFFFF,
        eControlLookAt = 1,
        eControlMove = 2,
        eControlWeaponSwap = 4,
        eControlReload = 8,
        eControlAim = 16,
        eControlFire = 32,
        eControlCrouch = 64,
        eControlPickup = 128,
        eControlLeaveVehicle = 256,
        eControlLeaveSpecialWeapon = 512,
        eControlFireSpecialWeapon = 1024,
        eControlHandGrenade = 2048,
    };
    // In debug mode the normal controls are dead and the debug detectors
    // take the touches.
    enum EInputMode : int32_t { eInputNormal = 0, eInputDebug = 1 };
    // Key codes of the keyboard table.
    enum EKey : int32_t {
        eKeyFire = 16,
        eKeyDebugMode = 30,
        eKeyWeaponSwap = 42,
        eKeyForward = 43,
        eKeyReload = 45,
        eKeyLeft = 52,
        eKeyBackward = 53,
        eKeyRight = 54,
        eKeyMapDisplay = 59,
        eKeyAim = 62,
        eKeyVisibilityChecks = 64,
    };
    // Fire states: released, tapped, held.
    enum EFire : int32_t { eFireReleased = 0, eFireTapped = 1, eFireHeld = 2 };

    CPlayerInput() : CPlayerInput(480, 320) {}
    // The display scale is taken from the main display and the reference
    // resolution as they stand now.
    CPlayerInput(uint32_t width, uint32_t height) : mWidth(width), mHeight(height) { mDisplayScale = DisplayScale(); }
    ~CPlayerInput() override = default;

    // --- results of a tick: the command (mCommand) and the look target
    // True with the pending (yaw, pitch) deltas.
    bool GetTarget(float& yaw, float& pitch) const {
        yaw = mTargetYaw;
        pitch = mTargetPitch;
        return mTargetPending;
    }
    void ConsumeTarget() {
        mTargetPending = false;
        mTargetYaw = mTargetPitch = 0.0f;
    }
    // --- touches
    // A touch (1 down, 2 up, 3 move: the engine's mouse event kinds) at a
    // screen point, routed through the layout's controls; dropped until they
    // were read and when the point is not finite. Disabled controls take no
    // new touch.
    void TouchEvent(uint32_t phase, float x, float y, uintptr_t id);

    bool IsStickHeld() const override { return mStickPressed && mStickTouchId != -1; }
    GVec2<int> StickBase() const override { return mStickStart; }
    bool IsPickupEnabled() const override { return IsControlEnabled(eControlPickup); }
    bool OffersThrowBack() const override { return mOfferThrowBack; }

    // --- input events
    using TInputListener = dtl::delegate<void(EControls)>;
    // "all", "lookat", "move", "weapon_swap", "reload", "aim", "fire",
    // "crouch", "pickup_item" and "pickup_weapon", "leave_vehicle",
    // "leave_special_weapon", "fire_special_weapon", "hand_grenade" (any
    // case); 0 for any other name.
    static uint32_t GetControlTypeFromName(const krt::HashString<krt::CHStrMgrNS>& name);
    // The listener is called with each event whose control shares a bit with
    // the mask, until it is withdrawn; the input does not own it, and whoever
    // registers must withdraw before the listener's object goes.
    void RegisterToInputEvents(uint32_t mask, const TInputListener& listener);
    // Removes the listener equal to it; nothing when none is.
    void UnregisterFromInputEvents(const TInputListener& listener);
    // Passes one event to the listeners registered for its control.
    void PostInputEvent(EControls control);

    // --- operations
    // The clock in milliseconds; the time since the last call counts as use
    // of the look control while a look drag is held and of the move control
    // while the stick is.
    void Update(float milliseconds);
    // Drops the pending results of the controls in the mask (the command's
    // Drop) and their touches.
    void InvalidateAllEvents(uint16_t mask);
    // False disables the control (its bits join the disabled mask).
    void SetControlEnabled(EControls control, bool enabled);
    bool IsControlEnabled(EControls control) const { return (mDisabled & control) == 0; }
    // Drops every touch and every debug detector, then sets the mode.
    void SetMode(EInputMode mode);
    // One key press (action 1) or release (action 2) of the keyboard table;
    // afterwards, while no finger holds the stick, the held direction keys
    // give the movement (right beats left, backward beats forward; a
    // diagonal at length 1).
    void KeyboardEvent(const krt::input::TKeyboardEvent& event);
    // A finger or key let go while the input was not listening (the level
    // paused, in the background or under a pop-up that holds it): whatever
    // it held is let go as if it had never completed. A released touch taps
    // no button, fires nothing and swaps nothing; the stick or fire it held
    // stops, a held aim or hand grenade ends at the next Update as a
    // cancelled press does. A released key lets its direction or aim go and
    // acts on nothing else (the fire, reload and swap keys act on their
    // release, which did not happen for the game). Touches and keys the
    // input does not hold are ignored.
    void ReleaseTouch(uintptr_t id);
    void ReleaseKey(int32_t code);
    // The swap to the other primary slot (0 or 1) a swap gesture makes.
    void GenerateWeaponSwapEvent();
    // The reload the reload button asks for; nothing while reloading.
    void GenerateReloadWeaponEvent();
    void SetAim(bool aim) { mCommand.SetAim(aim); }
    // A change re-reads the layout's controls when they were read.
    void SetOnRailsMode(bool onRails);
    // Reads every touch control from the layout (the HUD's of the level it
    // plays; not owned, kept to read again on a settings or on-rails change)
    // for the input's control method (0 to 2 for layouts A to C, from the
    // settings) and the on-rails flag; touches are routed through those
    // controls.
    void UpdateHandedControls(IControlsLayout& layout);
    // The same with controls read elsewhere (tests, tools).
    void SetHandedControls(const CHandedControls& controls, int32_t method);
    // The screen areas of the look drag (the right half), the movement stick
    // (the lower-left quarter) and the fire button (a 80-pixel square at the
    // lower right), as corners.
    void GetLookAtArea(GVec2<int>& min, GVec2<int>& max) const {
        min = GVec2<int>(static_cast<int>(mWidth / 2), 0);
        max = GVec2<int>(static_cast<int>(mWidth), static_cast<int>(mHeight));
    }
    void GetMoveArea(GVec2<int>& min, GVec2<int>& max) const {
        min = GVec2<int>(0, static_cast<int>(mHeight / 2));
        max = GVec2<int>(static_cast<int>(mWidth / 2), static_cast<int>(mHeight));
    }
    void GetFireArea(GVec2<int>& min, GVec2<int>& max) const {
        min = GVec2<int>(static_cast<int>(mWidth) - 80, static_cast<int>(mHeight) - 80);
        max = GVec2<int>(static_cast<int>(mWidth), static_cast<int>(mHeight));
    }
    // A named tap target of the debug mode: the first entry of the name
    // takes the rectangle (its tracking is kept); otherwise a new entry,
    // reset, is appended.
    void AddDebugDetector(const GVec2<int>& min, const GVec2<int>& max, const std::string& name);
    // Removes every entry of the name.
    void RemoveDebugDetector(const std::string& name);
    // The turning factor ("turning_speed"), the hand ("left_handed") and the
    // control method ("control_method") from the settings (none: left as
    // they are); then, when the controls were read, they are read again.
    void UpdateFromSettings(const gui::CSettings* settings);
    // Clears this tick's one-shot results (the command's Consume).
    void Consumed();

    // --- what the touches ask of the ammunition display
    // The latest since it was last taken: to follow the swap drag (its
    // offset in pixels; 0: back in place), or, a swap made, to leave the
    // screen on the side it leans to (+200 while its offset is above 0,
    // else -200). The player's controller moves the HUD's display by it
    // after each call that passes the input a touch, a key or the clock.
    struct TAmmoDisplayMove {
        enum EKind : int32_t { eNone = 0, eFollow = 1, eLeave = 2 };
        int32_t mKind = eNone;
        int32_t mOffset = 0;
    };
    // The pending move, which is then none.
    TAmmoDisplayMove TakeAmmoDisplayMove() {
        const TAmmoDisplayMove move = mAmmoDisplayMove;
        mAmmoDisplayMove = TAmmoDisplayMove();
        return move;
    }

    // --- grenade throw-back buttons and the message area
    // The grenade of the first button a tap completed, -1 when none did;
    // with one completed every button is reset.
    int32_t GrenadeButtonTapped();
    // The same without the offer's check and without the reset.
    int32_t TappedGrenadeButton() const;
    void ResetGrenadeButtons();
    // Places the grenade's throw-back button at a screen point: a new button
    // takes the square of half-side 20 round it, a known one of half-side 40.
    void SyncGrenadeButton(uint32_t grenade, const GVec2<int>& position) override;
    // Drops the grenade's button; the HUD calls this every frame the button
    // is not shown, so each grenade is recorded once.
    void InvalidateGrenadeButton(uint32_t grenade) override;
    bool MessageAreaTapped() override {
        const bool tapped = mMessageAreaTapped;
        mMessageAreaTapped = false;
        return tapped;
    }
    void SetSwapWeaponPosition(const GVec2<int>& position, const GVec2<int>& size) override {
        mSwapPosition = position;
        mSwapSize = size;
        ++mSwapPositionCalls;
    }

    uint32_t mWidth;
    uint32_t mHeight;
    float mTime = 0.0f;
    int32_t mMode = eInputNormal;
    uint16_t mDisabled = 0;
    uint16_t mSavedDisabled = 0;
    bool mStickPressed = false;
    int32_t mStickTouchId = -1;
    // The movement stick's base where the HUD draws it: its centre.
    GVec2<int> mStickStart{0, 0};
    // Grenade throw-back buttons are offered (cleared while the player rides
    // a vehicle): the HUD places them and their taps are reported.
    bool mOfferThrowBack = true;
    float mAimPrecision = 0.5f;
    // Copied from the weapon by the player controller; the aim button is
    // held in every case.
    bool mHoldToAim = true;
    bool mOnRails = false;

    // What the controls ask of the next tick.
    TPlayerTickCommand mCommand;
    // The movement changed since the last Consumed.
    bool mMovementChanged = false;
    bool mTargetPending = false;
    float mTargetYaw = 0.0f;
    float mTargetPitch = 0.0f;
    bool mReloading = false;
    std::string mDebugLabel;
    // Set by the player controller each tick: whether the pick-up,
    // leave-vehicle, leave-special-weapon and fire-special-weapon buttons are
    // offered. A button not offered takes no touch.
    bool mPickupAvailable = false;
    bool mLeaveVehicleAvailable = false;
    bool mLeaveSpecialAvailable = false;
    bool mFireSpecialAvailable = false;

    struct TDbgDetector {
        std::string mName;
        CSimpleDragDetector mDetector;
    };
    std::vector<TDbgDetector> mDebugDetectors;
    struct TGrenadeButton {
        CSimpleDragDetector mButton;
        uint32_t mGrenade;
    };
    std::vector<TGrenadeButton> mGrenadeButtons;
    // A weapon-swap drag is under way; the look stick's knob offset in
    // pixels ((0, 0) while it is not held).
    bool mSwapDragging = false;
    GVec2<float> mLookKnobOffset{0.0f, 0.0f};
    GVec2<int> mSwapPosition{0, 0};
    GVec2<int> mSwapSize{0, 0};
    int32_t mSwapPositionCalls = 0;
    bool mMessageAreaTapped = false;
    // The grenades whose buttons were dropped, each once.
    std::vector<uint32_t> mInvalidatedGrenades;
    // Milliseconds the look drag and the stick have been used.
    float mLookUseTime = 0.0f;
    float mMoveUseTime = 0.0f;
    struct TListener {
        uint32_t mMask;
        TInputListener mListener;
    };
    std::vector<TListener> mListeners;

    // The layout's controls and their routing state.
    CHandedControls mControls;
    IControlsLayout* mControlsLayout = nullptr;
    TAmmoDisplayMove mAmmoDisplayMove;
    bool mControlsRead = false;
    int32_t mControlMethod = 0;
    // Display width over the reference width; the turning factor and the
    // game's turning scale multiply the look target.
    float mDisplayScale = 1.0f;
    float mTurningFactor = 1.0f;
    bool mLeftHanded = false;
    float mTurningScale = 2.0f;
    float mAimTurningScale = 0.5f;
    GVec2<int> mStickOrigin{0, 0};
    int32_t mFireHoldCountdown = 0;
    struct TSwapGesture {
        GVec2<int> mStart{0, 0};
        GVec2<int> mCurrent{0, 0};
        bool mActive = false;
        int32_t mTouchId = -1;
        bool mTriggered = false;
        bool mCancelled = false;
    };
    static constexpr int32_t kSwapMinDrag = 8;
    TSwapGesture mSwap;
    // The direction keys held down, this input's alone.
    struct TDirectionKeys {
        bool mForward = false;
        bool mLeft = false;
        bool mBackward = false;
        bool mRight = false;
    };
    TDirectionKeys mDirectionKeys;

private:
    // A follow replaces whatever was asked before; a leave after a follow
    // is the follow of the side it leaned to.
    void FollowAmmoDisplay(int32_t offset) { mAmmoDisplayMove = {TAmmoDisplayMove::eFollow, offset}; }
    void LeaveAmmoDisplay() {
        if (mAmmoDisplayMove.mKind == TAmmoDisplayMove::eFollow) {
            mAmmoDisplayMove.mOffset = mAmmoDisplayMove.mOffset > 0 ? 200 : -200;
        } else {
            mAmmoDisplayMove.mKind = TAmmoDisplayMove::eLeave;
        }
    }
    // A touch through the layout's controls.
    void RouteTouch(ETouchAction action, const GVec2<float>& at, int32_t id);
    // The per-tick half of that routing.
    void UpdateControls(float now);
    // Drops the detectors' touches of the controls in the mask.
    void ResetControls(uint16_t mask);
    // The movement of the held direction keys, while no finger holds the
    // stick.
    void ApplyDirectionKeys();
    // The main display's oriented width over the reference width; 1 while the
    // reference resolution is off or there is no display of a positive size.
    static float DisplayScale();
    void ResetSwapGesture() { mSwap = TSwapGesture(); }
    // A touch in debug mode: the first target it completes is reported; an
    // ending touch beside every target reports the empty name.
    void DebugTouchEvent(uint32_t phase, const GVec2<int>& position, int32_t touchId);
    void DebugDraw() const;
};

}  // namespace GR4
}  // namespace vdl
