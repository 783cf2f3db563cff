/*
 * Gives one tick a private copy of the input's command, so that what the tick drops is hidden from
 * its later reads at once but reaches the input only in Flush. Each drop therefore has two parts,
 * a change to the copy and a mark for Flush, and with no tick open it acts on the input instead.
 * Changes meant to last take the other way, through Change, and need no mark.
 */
#include "scene/controllers/PlayerTickInput.h"

namespace vdl {
namespace GR4 {

void CPlayerTickInput::Begin() {
    mCommand = mInput.mCommand;
    // The throw-back grenade is not part of the command, so it is read apart from it, at the same
    // moment.
    mThrowBack = mInput.TappedGrenadeButton();
    mInTick = true;
    mDropped = 0;
    mAimDropped = false;
    mModeNormal = false;
    mThrowBackTaken = false;
}

void CPlayerTickInput::Flush() {
    if (!mInTick) return;
    mInTick = false;
    // Dropping the events of several masks one by one leaves what dropping
    // their union does; the aim let go first reports no change once the aim
    // control's events are dropped, as the order in the tick did.
    if (mAimDropped) mInput.SetAim(false);
    if (mDropped != 0) mInput.InvalidateAllEvents(mDropped);
    if (mModeNormal) mInput.SetMode(CPlayerInput::eInputNormal);
    if (mThrowBackTaken) mInput.ResetGrenadeButtons();
}

int32_t CPlayerTickInput::TakeThrowBack() {
    if (!mInTick) return mInput.GrenadeButtonTapped();
    const int32_t grenade = mThrowBack;
    if (grenade != -1) {
        mThrowBack = -1;
        mThrowBackTaken = true;
    }
    return grenade;
}

void CPlayerTickInput::DropEvents(uint16_t mask) {
    if (!mInTick) {
        mInput.InvalidateAllEvents(mask);
        return;
    }
    mCommand.Drop(mask);
    mDropped = static_cast<uint16_t>(mDropped | mask);
}

void CPlayerTickInput::DropAim() {
    if (!mInTick) {
        mInput.SetAim(false);
        return;
    }
    mCommand.SetAim(false);
    mAimDropped = true;
}

void CPlayerTickInput::DisableControl(CPlayerInput::EControls control) {
    if (!mInTick) {
        mInput.SetControlEnabled(control, false);
        return;
    }
    const uint16_t bits = static_cast<uint16_t>(control & 0xFFFF);
    mInput.mDisabled = static_cast<uint16_t>(mInput.mDisabled | bits);
    DropEvents(bits);
}

void CPlayerTickInput::ReleaseFire() {
    // Change reaches the input's command in or out of a tick, so no branch on mInTick is needed
    // here.
    Change([](TPlayerTickCommand& command) {
        command.fire = CPlayerInput::eFireReleased;
        command.fireChanged = true;
    });
}

void CPlayerTickInput::Consume() {
    if (!mInTick) {
        mInput.Consumed();
        return;
    }
    // The control method is read when the one-shots are spent, not when the tick began.
    mCommand.Consume(mInput.mControlMethod == 0);
}

void CPlayerTickInput::LeaveDebugMode() {
    if (!mInTick) {
        mInput.SetMode(CPlayerInput::eInputNormal);
        return;
    }
    mCommand.Drop(CPlayerInput::eControlAll);
    mModeNormal = true;
}

}  // namespace GR4
}  // namespace vdl
