/*
 * Builds the input event records and the wrapper that carries one of them through the queue. The
 * Make functions set the type tag that receivers test before reading the matching member. Times
 * start at 0 and are filled in when a device stamps its pending records.
 */
#include "krt/input/TInputEvent.h"

#include <cstring>

namespace vdl {
namespace krt {
namespace input {

TInputEvent::TInputEvent() { std::memset(this, 0, sizeof *this); }

// Delegating first zeroes the whole object, so bytes the keyboard record does not cover have a
// defined value.
TInputEvent::TInputEvent(const TKeyboardEvent& event) : TInputEvent() { mKeyboard = event; }

TInputEvent::TInputEvent(const TMouseEvent& event) : TInputEvent() { mMouse = event; }

TInputEvent::TInputEvent(const TAccelerometerEvent& event) : TInputEvent() {
    mAccelerometer = event;
}

TMyEventHolder::TMyEventHolder() { std::memset(mBytes, 0, sizeof mBytes); }

TKeyboardEvent MakeKeyboardEvent(EKeyboardEventType kind, int32_t keyCode) {
    TKeyboardEvent event;
    event.mType = INPUT_EVENT_KEYBOARD;
    event.mTime = 0;
    event.mKind = kind;
    event.mKeyCode = keyCode;
    event.mHandled = 0;
    return event;
}

TMouseEvent MakeMouseEvent(EMouseEventType kind, int32_t x, int32_t y, uint32_t button,
                           uint32_t buttons, uintptr_t touchId) {
    TMouseEvent event;
    // Clears the fields not set below, among them the time and the float position, which the
    // dispatcher fills in before delivery.
    std::memset(&event, 0, sizeof event);
    event.mType = INPUT_EVENT_MOUSE;
    event.mKind = kind;
    event.mX = x;
    event.mY = y;
    event.mButton = button;
    event.mButtons = buttons;
    event.mTouchId = touchId;
    return event;
}

TAccelerometerEvent MakeAccelerometerEvent(float x, float y, float z) {
    TAccelerometerEvent event;
    event.mType = INPUT_EVENT_ACCELEROMETER;
    event.mTime = 0;
    event.mX = x;
    event.mY = y;
    event.mZ = z;
    return event;
}

}  // namespace input
}  // namespace krt
}  // namespace vdl
