// What the platform's view and application delegate call as touches, keys and
// accelerometer samples happen. Each call only queues events in the input
// dispatcher; they are delivered at the next frame's gathering.
#pragma once

#include <cstdint>

#include "krt/input/TInputEvent.h"

namespace vdl {
namespace krt {
namespace input {

// One touch of a platform batch, in device pixels along the view's own axes.
struct TTouchPoint {
    int32_t mX;
    int32_t mY;
    uintptr_t mTouchId;  // the platform's touch object, stable from began to ended
};

// A view location to device pixels: each coordinate truncated, multiplied by
// the content scale in single precision and truncated again.
TTouchPoint MakeTouchPoint(float viewX, float viewY, float scale, uintptr_t touchId);

// One pointer event per touch, in the batch's order: button 1 for the first,
// 2 for the second, 0 for the rest (always 0 for moves); buttons 1 for a
// batch of one touch, 3 for more.
void SendTouchesBegan(const TTouchPoint* touches, uint32_t count);
void SendTouchesMoved(const TTouchPoint* touches, uint32_t count);
// Up events; when `count` equals `touchesOnView` (every finger is up) the
// virtual buttons are reset.
void SendTouchesEnded(const TTouchPoint* touches, uint32_t count, uint32_t touchesOnView);
// Same as ended.
void SendTouchesCancelled(const TTouchPoint* touches, uint32_t count, uint32_t touchesOnView);

// One accelerometer sample in g: an accelerometer event to the dispatcher,
// then the same vector to the shake detector (which sends it once more).
void SendAccelerometerSample(float x, float y, float z);

// A keyboard event (pressed, released or a typed character).
void SendKeyEvent(EKeyboardEventType kind, int32_t keyCode);

}  // namespace input
}  // namespace krt
}  // namespace vdl
