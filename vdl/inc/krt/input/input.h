// The input system: wires the dispatcher to the input devices and the touch
// screen, and drives their per-frame work.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {
namespace input {

// Empties the devices' pending and published events and forgets their last
// publishing time, so that the clock of an engine started again (which counts
// from its own start) is not taken for one that runs backwards.
void ResetDevices();
// Resets the devices, then registers, in this order, the keyboard handler
// (after clearing key states), the pointer handler, the accelerometer handler
// (each when its flag is set) and, always, the virtual-button handler.
void Init(bool keyboard, bool mouse, bool accelerometer);
// Unregisters the four handlers and frees the dispatcher's lists.
void End();
// Once per frame: the dispatcher delivers the queued events, the devices
// stamp them with `milliseconds`, the touch screen turns touches into keys.
// Matches the kernel services' GatherInput slot.
void GatherPendingEvents(uint32_t milliseconds);
// Once per frame after gathering: the devices publish this frame's events.
void Update(uint32_t milliseconds);

}  // namespace input
}  // namespace krt
}  // namespace vdl
