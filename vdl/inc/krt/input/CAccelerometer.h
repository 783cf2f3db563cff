// The accelerometer device: samples gathered per frame. Static storage only;
// main thread only.
#pragma once

#include <cstdint>

#include "krt/input/TInputEvent.h"

namespace vdl {
namespace krt {
namespace input {

class Accelerometer {
public:
    static const uint32_t kMaxEvents = 512;  // of which 511 are used

    static bool Init() { return true; }
    static void End() {}

    // Appends a copy unless 511 events are pending.
    static void AddPendingEvent(const TAccelerometerEvent& event);
    // Stamps the pending events not yet stamped with `time`.
    static void SetPendingEventsTime(uint32_t time);
    // Stamps, then publishes when `time` is later than the last publishing
    // (wrap-safe on the 32-bit millisecond counter).
    static void Update(uint32_t time);
    // Points `events` at the published array; returns the published count.
    static uint32_t GetEvents(const TAccelerometerEvent** events);

    static TAccelerometerEvent sPendingEvents[kMaxEvents];
    static TAccelerometerEvent sEvents[kMaxEvents];
    static uint32_t sPendingEventsCount;
    static uint32_t sTimedEventsCount;
    static uint32_t sEventsCount;
    static uint32_t sLastUpdateTime;

    Accelerometer() = delete;
};

// The accelerometer's dispatcher handler: appends accelerometer events.
void EventHandlerAccelerometerCallback(const TInputEvent& event);

}  // namespace input
}  // namespace krt
}  // namespace vdl
