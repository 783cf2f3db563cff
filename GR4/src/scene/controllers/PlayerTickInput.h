// The local player's input as one tick sees it. The controller and its mode
// objects read the player's intent in the tick's command alone: the input's
// command (CPlayerInput::mCommand) as it stood when the tick began, less
// what the tick has dropped since. What a tick drops reaches the input once,
// when the tick has read its last (Flush).
#pragma once

#include <cstdint>

#include "scene/input/CPlayerInput.h"
#include "scene/input/PlayerTickCommand.h"

namespace vdl {
namespace GR4 {

// A tick's command and what the tick dropped, to be handed to the input at
// the tick's end. Outside a tick the command is the input's own and the
// drops act on the input at once.
class CPlayerTickInput {
public:
    explicit CPlayerTickInput(CPlayerInput& input) : mInput(input) {}

    // The tick starts: its command is a copy of the input's.
    void Begin();
    // The tick has read its last: the input drops what the tick dropped
    // (aim first, then the events, then a mode change; the throw-back
    // buttons a take resets), in one go.
    void Flush();
    // Read only: a tick writes what it keeps through Change and what it
    // drops through the drops below.
    const TPlayerTickCommand& Command() const { return mInTick ? mCommand : mInput.mCommand; }

    // A change the input keeps: made to its command at once and, in a tick,
    // to the tick's as well.
    template <typename TChange>
    void Change(TChange change) {
        change(mInput.mCommand);
        if (mInTick) change(mCommand);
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
    TPlayerTickCommand mCommand;
    // The grenade of the throw-back button a tap completed when the tick
    // began (-1: none), until the tick takes it.
    int32_t mThrowBack = -1;
    bool mInTick = false;
    uint16_t mDropped = 0;
    bool mAimDropped = false;
    bool mModeNormal = false;
    bool mThrowBackTaken = false;
};

}  // namespace GR4
}  // namespace vdl
