/*
 * Gives the program one shared touch screen of virtual buttons and a key driven by the
 * accelerometer's z value. Mouse events from the dispatcher are queued by the callback and take
 * effect in Update. Accelerometer samples are forwarded as events and, while the shake key is
 * enabled, also compared with two thresholds.
 */
#include "krt/input/CVirtualKeyButton.h"

#include "krt/input/CTouchScreen.h"
#include "krt/input/InputDispatcher.h"

namespace vdl {
namespace krt {
namespace input {

namespace {

CTouchScreen gTouchScreen;

void SendShakeKey(EKeyboardEventType kind) {
    InputDispatcher::SendEvent(TInputEvent(
        MakeKeyboardEvent(kind, static_cast<int32_t>(VirtualKeyButton::mShakeKeyCode))));
}

}  // namespace

bool VirtualKeyButton::mShakeEnabled = false;
float VirtualKeyButton::mShakeThreshold = 0.0f;
float VirtualKeyButton::mShakeRecoveryThreshold = 0.0f;
uint32_t VirtualKeyButton::mShakeKeyCode = 0;
bool VirtualKeyButton::mShakeMode = false;

bool VirtualKeyButton::AddButton(uint32_t slot, int32_t x, int32_t y, uint32_t width,
                                 uint32_t height, uint32_t keyCode) {
    return gTouchScreen.AddButton(slot, x, y, width, height, keyCode);
}

bool VirtualKeyButton::RemoveButton(uint32_t slot) { return gTouchScreen.RemoveButton(slot); }

void VirtualKeyButton::RemoveAllButtons() { gTouchScreen.RemoveAllButtons(); }

// Acts at once on held buttons, while mouse events still queued are replayed by the next Update.
void VirtualKeyButton::ResetTouch() { gTouchScreen.ClearStatus(); }

void VirtualKeyButton::Update() { gTouchScreen.Update(); }

void VirtualKeyButton::EnableShakeButton(float threshold, float recoveryThreshold,
                                         uint32_t keyCode) {
    mShakeThreshold = threshold;
    mShakeRecoveryThreshold = recoveryThreshold;
    mShakeKeyCode = keyCode;
    mShakeEnabled = true;
    mShakeMode = false;
}

void VirtualKeyButton::DisableShakeButton() { mShakeEnabled = false; }

void VirtualKeyButton::AddAccelerometerEvent(float x, float y, float z) {
    InputDispatcher::SendEvent(TInputEvent(MakeAccelerometerEvent(x, y, z)));
    if (!mShakeEnabled) return;
    // Two thresholds keep the key from flickering around one value. With -1.5 and -0.5, a z of
    // -1.6 presses, -1.0 changes nothing and -0.4 releases.
    if (!mShakeMode) {
        if (z < mShakeThreshold) {
            mShakeMode = true;
            SendShakeKey(KEYBOARD_EVENT_PRESSED);
        }
    } else if (z >= mShakeRecoveryThreshold) {
        mShakeMode = false;
        SendShakeKey(KEYBOARD_EVENT_RELEASED);
    }
}

// Sends a complete tap of the shake key without looking at the enabled flag, the thresholds or the
// current shake mode.
void VirtualKeyButton::AddAccelerometerEvent() {
    SendShakeKey(KEYBOARD_EVENT_PRESSED);
    SendShakeKey(KEYBOARD_EVENT_RELEASED);
}

void EventHandlerVirtualKeyButtonCallback(const TInputEvent& event) {
    // The dispatcher converts mouse positions before delivery, so button rectangles are compared
    // in reference coordinates.
    if (event.GetType() == INPUT_EVENT_MOUSE) gTouchScreen.AddEvent(event.mMouse);
}

}  // namespace input
}  // namespace krt
}  // namespace vdl
