/*
 * Converts the platform's touch, accelerometer and key input into events on the dispatcher's
 * queue. Touches are first scaled to pixels by MakeTouchPoint, then sent in batches that become
 * one mouse event per touch.
 */
#include "krt/input/PlatformInput.h"

#include "krt/input/CVirtualKeyButton.h"
#include "krt/input/InputDispatcher.h"

namespace vdl {
namespace krt {
namespace input {

namespace {

void SendTouchBatch(EMouseEventType kind, const TTouchPoint* touches, uint32_t count) {
    if (touches == nullptr) return;
    const uint32_t buttons = count == 1 ? 1 : 3;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t button = 0;
        // Only the first two touches of a down or up batch get a button number: three touches
        // going down carry 1, 2 and 0, while moves carry 0.
        if (kind != MOUSE_EVENT_MOVE && i < 2) button = i + 1;
        InputDispatcher::SendEvent(TInputEvent(MakeMouseEvent(
            kind, touches[i].mX, touches[i].mY, button, buttons, touches[i].mTouchId)));
    }
}

int32_t TouchPixel(float viewCoordinate, float scale) {
    // The view coordinate loses its fraction before scaling, so 10.9 at scale 2 gives 20, not 21.
    const float scaled = static_cast<float>(static_cast<int32_t>(viewCoordinate)) * scale;
    return static_cast<int32_t>(scaled);
}

}  // namespace

TTouchPoint MakeTouchPoint(float viewX, float viewY, float scale, uintptr_t touchId) {
    TTouchPoint point;
    point.mX = TouchPixel(viewX, scale);
    point.mY = TouchPixel(viewY, scale);
    point.mTouchId = touchId;
    return point;
}

void SendTouchesBegan(const TTouchPoint* touches, uint32_t count) {
    SendTouchBatch(MOUSE_EVENT_DOWN, touches, count);
}

void SendTouchesMoved(const TTouchPoint* touches, uint32_t count) {
    SendTouchBatch(MOUSE_EVENT_MOVE, touches, count);
}

void SendTouchesEnded(const TTouchPoint* touches, uint32_t count, uint32_t touchesOnView) {
    SendTouchBatch(MOUSE_EVENT_UP, touches, count);
    // When the last touches leave the view, held virtual buttons are released at once, including
    // one whose finger lifted outside its rectangle. The up events sent above are still only
    // queued at this point.
    if (count == touchesOnView) VirtualKeyButton::ResetTouch();
}

void SendTouchesCancelled(const TTouchPoint* touches, uint32_t count, uint32_t touchesOnView) {
    SendTouchesEnded(touches, count, touchesOnView);
}

void SendAccelerometerSample(float x, float y, float z) {
    InputDispatcher::SendEvent(TInputEvent(MakeAccelerometerEvent(x, y, z)));
    VirtualKeyButton::AddAccelerometerEvent(x, y, z);
}

void SendKeyEvent(EKeyboardEventType kind, int32_t keyCode) {
    InputDispatcher::SendEvent(TInputEvent(MakeKeyboardEvent(kind, keyCode)));
}

}  // namespace input
}  // namespace krt
}  // namespace vdl
