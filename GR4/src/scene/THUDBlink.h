// A HUD blink: while active, the alpha is 1 in the later half of each
// period of the time left and 0 in the earlier, and 1 once the time runs
// out. Times are milliseconds (33 a tick).
#pragma once

#include <cstdint>

namespace vdl {
namespace GR4 {

struct THUDBlink {
    THUDBlink() = default;
    THUDBlink(uint32_t duration, uint32_t period) : mDuration(duration), mPeriod(period), mHalf(period / 2) {}
    // Restarts the time, keeping the phase of a running blink.
    void Start();
    void Update(uint32_t milliseconds);

    float mAlpha = 0.0f;
    bool mActive = false;
    int32_t mRemaining = 0;
    uint32_t mDuration = 0;
    uint32_t mPeriod = 1;
    uint32_t mHalf = 0;
};

}  // namespace GR4
}  // namespace vdl
