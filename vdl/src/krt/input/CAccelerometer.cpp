/*
 * Collects accelerometer records between frames and hands them out as one batch per frame. The
 * event callback appends to a pending array, gathering stamps the new records with its time, and
 * Update publishes the batch when its time is later than the last one. Readers get the published
 * array itself, so its contents change at the next publishing Update.
 */
#include "krt/input/CAccelerometer.h"

#include "krt/input/InputDeviceQueue.h"

namespace vdl {
namespace krt {
namespace input {

namespace {

struct TDefaultAccelerometerEvents {
    TDefaultAccelerometerEvents() {
        const TAccelerometerEvent record = MakeAccelerometerEvent(0.0f, 0.0f, 0.0f);
        for (uint32_t i = 0; i < Accelerometer::kMaxEvents; ++i) {
            Accelerometer::sPendingEvents[i] = record;
            Accelerometer::sEvents[i] = record;
        }
    }
};

}  // namespace

TAccelerometerEvent Accelerometer::sPendingEvents[Accelerometer::kMaxEvents];
TAccelerometerEvent Accelerometer::sEvents[Accelerometer::kMaxEvents];
uint32_t Accelerometer::sPendingEventsCount = 0;
uint32_t Accelerometer::sTimedEventsCount = 0;
uint32_t Accelerometer::sEventsCount = 0;
uint32_t Accelerometer::sLastUpdateTime = 0;

// Must stay below the two arrays: dynamic initialisation within a source file follows definition
// order.
static const TDefaultAccelerometerEvents sDefaultAccelerometerEvents;

void Accelerometer::AddPendingEvent(const TAccelerometerEvent& event) {
    device::AppendPending(sPendingEvents, sPendingEventsCount, event);
}

void Accelerometer::SetPendingEventsTime(uint32_t time) {
    device::StampPending(sPendingEvents, sPendingEventsCount, sTimedEventsCount, time,
                         [](TAccelerometerEvent&) {});
}

void Accelerometer::Update(uint32_t time) {
    SetPendingEventsTime(time);
    // A repeated or earlier time publishes nothing; records stamped above stay pending and keep
    // that first stamp.
    if (!device::IsLater(time, sLastUpdateTime)) return;
    device::Publish(sPendingEvents, sPendingEventsCount, sTimedEventsCount, sEvents, sEventsCount);
    sLastUpdateTime = time;
}

uint32_t Accelerometer::GetEvents(const TAccelerometerEvent** events) {
    if (events != nullptr) *events = sEvents;
    return sEventsCount;
}

void EventHandlerAccelerometerCallback(const TInputEvent& event) {
    if (event.GetType() == INPUT_EVENT_ACCELEROMETER) {
        Accelerometer::AddPendingEvent(event.mAccelerometer);
    }
}

}  // namespace input
}  // namespace krt
}  // namespace vdl
