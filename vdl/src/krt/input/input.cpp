/*
 * Connects the keyboard, mouse, accelerometer and virtual key button callbacks to InputDispatcher
 * and passes time on to the devices. Init clears the device counters and then registers handlers,
 * and End takes the handlers out again. GatherPendingEvents lets the dispatcher gather first and
 * then gives the devices their pending time, while Update hands its milliseconds to the three
 * devices.
 */
#include "krt/input/input.h"

#include "dtl/delegate.h"
#include "krt/input/CAccelerometer.h"
#include "krt/input/CKeyboard.h"
#include "krt/input/CMouse.h"
#include "krt/input/CVirtualKeyButton.h"
#include "krt/input/InputDispatcher.h"

namespace vdl {
namespace krt {
namespace input {

namespace {

using TInputHandler = void(const TInputEvent&);

TEventHandler KeyboardHandler() {
    return dtl::static_delegate<TInputHandler, &EventHandlerKeyboardCallback>();
}
TEventHandler MouseHandler() {
    return dtl::static_delegate<TInputHandler, &EventHandlerMouseCallback>();
}
TEventHandler AccelerometerHandler() {
    return dtl::static_delegate<TInputHandler, &EventHandlerAccelerometerCallback>();
}
TEventHandler VirtualKeyButtonHandler() {
    return dtl::static_delegate<TInputHandler, &EventHandlerVirtualKeyButtonCallback>();
}

// The counters are static members, so a device type is reset without an instance; it must have all
// four.
template <class TDevice>
void ResetDevice() {
    TDevice::sPendingEventsCount = 0;
    TDevice::sTimedEventsCount = 0;
    TDevice::sEventsCount = 0;
    TDevice::sLastUpdateTime = 0;
}

}  // namespace

void ResetDevices() {
    ResetDevice<Keyboard>();
    ResetDevice<Mouse>();
    ResetDevice<Accelerometer>();
}

void Init(bool keyboard, bool mouse, bool accelerometer) {
    ResetDevices();
    if (keyboard) {
        Keyboard::Init();
        InputDispatcher::RegisterEventHandler(KeyboardHandler());
    }
    if (mouse) InputDispatcher::RegisterEventHandler(MouseHandler());
    if (accelerometer) InputDispatcher::RegisterEventHandler(AccelerometerHandler());
    // Registered whatever the flags say: the virtual key button has no switch.
    InputDispatcher::RegisterEventHandler(VirtualKeyButtonHandler());
}

void End() {
    // Init's flags are not kept, so all four handlers are unregistered, even those Init skipped.
    // Each delegate is built anew from its fixed callback, so no handle has to be stored.
    InputDispatcher::UnregisterEventHandler(KeyboardHandler());
    InputDispatcher::UnregisterEventHandler(MouseHandler());
    InputDispatcher::UnregisterEventHandler(AccelerometerHandler());
    InputDispatcher::UnregisterEventHandler(VirtualKeyButtonHandler());
    InputDispatcher::FreeEventHandlers();
}

void GatherPendingEvents(uint32_t milliseconds) {
    InputDispatcher::GatherPendingEvents();
    Mouse::SetPendingEventsTime(milliseconds);
    VirtualKeyButton::Update();
    Keyboard::SetPendingEventsTime(milliseconds);
    Accelerometer::SetPendingEventsTime(milliseconds);
}

void Update(uint32_t milliseconds) {
    Mouse::Update(milliseconds);
    Keyboard::Update(milliseconds);
    Accelerometer::Update(milliseconds);
}

}  // namespace input
}  // namespace krt
}  // namespace vdl
