// Input event records. Every record starts with the same two fields (type and
// time), so the type can be read through any member of TInputEvent. Records
// are plain data, copied as bytes.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {
namespace input {

enum EInputEventType : uint32_t {
    INPUT_EVENT_NONE = 0,  // only in an empty holder
    INPUT_EVENT_KEYBOARD = 1,
    INPUT_EVENT_MOUSE = 2,
    INPUT_EVENT_ACCELEROMETER = 3,
};

enum EKeyboardEventType : uint32_t {
    KEYBOARD_EVENT_PRESSED = 1,
    KEYBOARD_EVENT_RELEASED = 2,
    KEYBOARD_EVENT_CHAR = 3,  // the key code is the character typed
};

enum EMouseEventType : uint32_t {
    MOUSE_EVENT_DOWN = 1,  // touch began
    MOUSE_EVENT_UP = 2,    // touch ended or cancelled
    MOUSE_EVENT_MOVE = 3,
};

struct TInputEventHeader {
    uint32_t mType;  // EInputEventType
    uint32_t mTime;  // engine milliseconds; 0 as sent
};

struct TKeyboardEvent {
    uint32_t mType;  // INPUT_EVENT_KEYBOARD
    uint32_t mTime;
    uint32_t mKind;    // EKeyboardEventType
    int32_t mKeyCode;  // EKeyCode, or the character for KEYBOARD_EVENT_CHAR
    uint32_t mHandled;  // set to 1 by a consumer that acted on the event
};

struct TMouseEvent {
    uint32_t mType;  // INPUT_EVENT_MOUSE
    uint32_t mTime;
    uint32_t mKind;  // EMouseEventType
    // As sent: device pixels along the screen's natural axes. As delivered:
    // reference coordinates truncated toward zero.
    int32_t mX;
    int32_t mY;
    // As delivered: the same reference coordinates, not truncated.
    float mFX;
    float mFY;
    // Among a batch of began or ended touches: 1 for the first, 2 for the
    // second, 0 for later ones and for moves.
    uint32_t mButton;
    // 1 when the platform reported one touch in the batch, 3 for more.
    uint32_t mButtons;
    // Identity of the platform's touch object, the same from down to up.
    uintptr_t mTouchId;
};

struct TAccelerometerEvent {
    uint32_t mType;  // INPUT_EVENT_ACCELEROMETER
    uint32_t mTime;
    // Acceleration along the device's axes, in g.
    float mX;
    float mY;
    float mZ;
};

union TInputEvent {
    TInputEventHeader mHeader;
    TKeyboardEvent mKeyboard;
    TMouseEvent mMouse;
    TAccelerometerEvent mAccelerometer;

    // All zero: type INPUT_EVENT_NONE.
    TInputEvent();
    TInputEvent(const TKeyboardEvent& event);
    TInputEvent(const TMouseEvent& event);
    TInputEvent(const TAccelerometerEvent& event);

    uint32_t GetType() const { return mHeader.mType; }
};

// Fixed 64-byte block with room for any event record.
union TMyEventHolder {
    TInputEvent mEvent;
    uint8_t mBytes[64];

    TMyEventHolder();
};

static_assert(sizeof(TMyEventHolder) == 64, "event holders are 64 bytes");

// Records as senders fill them: time 0, handled 0, fx and fy 0.
TKeyboardEvent MakeKeyboardEvent(EKeyboardEventType kind, int32_t keyCode);
TMouseEvent MakeMouseEvent(EMouseEventType kind, int32_t x, int32_t y, uint32_t button,
                           uint32_t buttons, uintptr_t touchId);
TAccelerometerEvent MakeAccelerometerEvent(float x, float y, float z);

}  // namespace input
}  // namespace krt
}  // namespace vdl
