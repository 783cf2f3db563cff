// Shared event bookkeeping of the input devices: a pending array filled by the
// device's handler, stamped with the gathering time, and published once per
// frame into the device's published array.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {
namespace input {
namespace device {

// Pending arrays hold one record less than their size.
template <class TEvent, uint32_t N>
inline void AppendPending(TEvent (&pending)[N], uint32_t& pendingCount, const TEvent& event) {
    if (pendingCount >= N - 1) return;
    pending[pendingCount++] = event;
}

// Stamps the records from `timedCount` on; `onEvent` sees each stamped record.
template <class TEvent, uint32_t N, class F>
inline void StampPending(TEvent (&pending)[N], uint32_t pendingCount, uint32_t& timedCount,
                         uint32_t time, F onEvent) {
    for (uint32_t i = timedCount; i < pendingCount; ++i) {
        pending[i].mTime = time;
        onEvent(pending[i]);
    }
    timedCount = pendingCount;
}

// `time` is later than `last` on the wrapping 32-bit millisecond counter: less
// than half the counter's range ahead of it.
inline bool IsLater(uint32_t time, uint32_t last) {
    return time != last && static_cast<uint32_t>(time - last) < 0x80000000u;
}

// Moves the pending records to the published array and empties the pending one.
template <class TEvent, uint32_t N>
inline void Publish(const TEvent (&pending)[N], uint32_t& pendingCount, uint32_t& timedCount,
                    TEvent (&published)[N], uint32_t& publishedCount) {
    for (uint32_t i = 0; i < pendingCount; ++i) published[i] = pending[i];
    publishedCount = pendingCount;
    pendingCount = 0;
    timedCount = 0;
}

}  // namespace device
}  // namespace input
}  // namespace krt
}  // namespace vdl
