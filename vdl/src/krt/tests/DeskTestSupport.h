// Synthetic input events for the debug desktop tests.
#pragma once

#include "krt/input/TInputEvent.h"

namespace desktest {

// The braces zero the fields that are not set here. The position goes in twice, as integers and as
// floats, so both forms agree.
inline vdl::krt::input::TMouseEvent Mouse(uint32_t kind, int x, int y, uint32_t buttons) {
    vdl::krt::input::TMouseEvent event{};
    event.mType = vdl::krt::input::INPUT_EVENT_MOUSE;
    event.mKind = kind;
    event.mX = x;
    event.mY = y;
    event.mFX = float(x);
    event.mFY = float(y);
    event.mButtons = buttons;
    return event;
}
// Bit 0 of the buttons is the state after the event: set by a press, clear after a release. The
// desktop drops clicks that leave this bit unchanged, so tests depend on it.
inline vdl::krt::input::TMouseEvent Press(int x, int y) { return Mouse(vdl::krt::input::MOUSE_EVENT_DOWN, x, y, 1); }
inline vdl::krt::input::TMouseEvent Release(int x, int y) { return Mouse(vdl::krt::input::MOUSE_EVENT_UP, x, y, 0); }
inline vdl::krt::input::TMouseEvent Move(int x, int y, uint32_t buttons = 1) {
    return Mouse(vdl::krt::input::MOUSE_EVENT_MOVE, x, y, buttons);
}

inline vdl::krt::input::TKeyboardEvent Key(uint32_t kind, int32_t code) {
    vdl::krt::input::TKeyboardEvent event{};
    event.mType = vdl::krt::input::INPUT_EVENT_KEYBOARD;
    event.mKind = kind;
    event.mKeyCode = code;
    return event;
}

}  // namespace desktest
