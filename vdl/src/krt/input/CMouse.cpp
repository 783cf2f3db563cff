/*
 * Queues mouse records between frames and publishes them as one batch per frame. The callback
 * appends, gathering stamps the records with its time, and Update copies them to the published
 * array when its time has advanced. No button or position state is derived here; readers walk the
 * records themselves.
 */
#include "krt/input/CMouse.h"

#include "krt/input/InputDeviceQueue.h"

namespace vdl {
namespace krt {
namespace input {

namespace {

struct TDefaultMouseEvents {
    TDefaultMouseEvents() {
        const TMouseEvent record = MakeMouseEvent(MOUSE_EVENT_DOWN, 0, 0, 0, 0, 0);
        for (uint32_t i = 0; i < Mouse::kMaxEvents; ++i) {
            Mouse::sPendingEvents[i] = record;
            Mouse::sPendingEvents[i].mKind = 0;
            Mouse::sEvents[i] = Mouse::sPendingEvents[i];
        }
    }
};

}  // namespace

TMouseEvent Mouse::sPendingEvents[Mouse::kMaxEvents];
TMouseEvent Mouse::sEvents[Mouse::kMaxEvents];
uint32_t Mouse::sPendingEventsCount = 0;
uint32_t Mouse::sTimedEventsCount = 0;
uint32_t Mouse::sEventsCount = 0;
uint32_t Mouse::sLastUpdateTime = 0;

// Defined after the arrays so that its constructor fills them once they are initialised.
static const TDefaultMouseEvents sDefaultMouseEvents;

void Mouse::AddPendingEvent(const TMouseEvent& event) {
    device::AppendPending(sPendingEvents, sPendingEventsCount, event);
}

void Mouse::SetPendingEventsTime(uint32_t time) {
    device::StampPending(sPendingEvents, sPendingEventsCount, sTimedEventsCount, time,
                         [](TMouseEvent&) {});
}

void Mouse::Update(uint32_t time) {
    SetPendingEventsTime(time);
    // Without a later time the previous batch stays published and the stamped records wait for the
    // next accepted Update.
    if (!device::IsLater(time, sLastUpdateTime)) return;
    device::Publish(sPendingEvents, sPendingEventsCount, sTimedEventsCount, sEvents, sEventsCount);
    sLastUpdateTime = time;
}

// The pointer refers to the shared array, so records must be used or copied before the next
// publishing Update.
uint32_t Mouse::GetEvents(const TMouseEvent** events) {
    if (events != nullptr) *events = sEvents;
    return sEventsCount;
}

void EventHandlerMouseCallback(const TInputEvent& event) {
    if (event.GetType() == INPUT_EVENT_MOUSE) Mouse::AddPendingEvent(event.mMouse);
}

}  // namespace input
}  // namespace krt
}  // namespace vdl
