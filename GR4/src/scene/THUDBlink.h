// A HUD display's blink: while active, its alpha is 1 in the second half of
// each period and 0 in the first, for the duration (milliseconds); then 1.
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
