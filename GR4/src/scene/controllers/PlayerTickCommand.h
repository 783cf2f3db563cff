// What the local player asks of one tick: the input's results as they stood
// when the tick began, less what the tick has dropped since. The controller
// and its mode objects read the player's intent here alone; what a tick
// drops reaches the input once, when the tick has read its last (Flush).
#pragma once

#include <cstdint>

#include "scene/input/CPlayerInput.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace GR4 {

struct TPlayerTickCommand {
    GVec2<float> stick{0.0f, 0.0f};
    bool stickActive = false;
    int32_t fire = CPlayerInput::eFireReleased;
    bool fireChanged = false;
    bool aim = false;
    bool aimChanged = false;
    int32_t reload = 0;
    bool reloadChanged = false;
    // The primary slot (0 or 1) the swap control selects.
    int32_t selectedWeapon = 0;
    bool weaponChanged = false;
    int32_t special = 0;
    bool specialChanged = false;
    int32_t grenade = 0;
    bool grenadeChanged = false;
    bool crouch = false;
    bool crouchChanged = false;
    bool contextTapped = false;
    bool leaveVehicleTapped = false;
    bool leaveSpecialTapped = false;
    bool fireSpecialTapped = false;
    bool debugTapped = false;
    // The grenade of the first throw-back button a tap completed; -1: none.
    int32_t throwBack = -1;
    // A tap of the fire area ends with its tick (control method A).
    bool tapEndsWithTick = false;

    static TPlayerTickCommand From(const CPlayerInput& input);
    // What CPlayerInput::InvalidateAllEvents drops of the controls in the
    // mask, SetAim(false) and Consumed do to the input's results.
    void Drop(uint16_t mask);
    void DropAim() {
        if (aim) aimChanged = true;
        aim = false;
    }
    void Consume();
};

// A tick's command and what the tick dropped, to be handed to the input at
// the tick's end. Outside a tick the drops act on the input at once.
class CPlayerTickInput {
public:
    explicit CPlayerTickInput(CPlayerInput& input) : mInput(input) {}

    // The tick starts: its command is read from the input.
    void Begin();
    // The tick has read its last: the input drops what the tick dropped
    // (aim first, then the events, then a mode change; the throw-back
    // buttons a take resets), in one go.
    void Flush();
    bool InTick() const { return mInTick; }
    // Outside a tick, the input's results as they stand.
    const TPlayerTickCommand& Command() const {
        if (!mInTick) mCommand = TPlayerTickCommand::From(mInput);
        return mCommand;
    }
    TPlayerTickCommand& Command() {
        if (!mInTick) mCommand = TPlayerTickCommand::From(mInput);
        return mCommand;
    }

    void DropEvents(uint16_t mask);
    void DropAim();
    // The input's disabled mask gains the control, whose events are dropped.
    void DisableControl(CPlayerInput::EControls control);
    void EnableControl(CPlayerInput::EControls control) { mInput.SetControlEnabled(control, true); }
    bool IsControlEnabled(CPlayerInput::EControls control) const { return mInput.IsControlEnabled(control); }
    // The disabled mask as a mode found it, and put back as it was.
    uint16_t DisabledControls() const { return mInput.mDisabled; }
    void RestoreDisabledControls(uint16_t mask) { mInput.mDisabled = mask; }
    // The fire is held released from now on; the tick reads it changed.
    void ReleaseFire();
    // The throw-back button's grenade (-1: none), taken: every button is
    // reset.
    int32_t TakeThrowBack();
    // This tick's one-shot results are spent.
    void Consume();
    // The input goes back to its normal mode (its events all dropped).
    void LeaveDebugMode();

private:
    CPlayerInput& mInput;
    mutable TPlayerTickCommand mCommand;
    bool mInTick = false;
    uint16_t mDropped = 0;
    bool mAimDropped = false;
    bool mModeNormal = false;
    bool mThrowBackTaken = false;
};

}  // namespace GR4
}  // namespace vdl
