/*
 * Counts a blink's time down and derives its alpha from what is left; Update does nothing until
 * Start has run.
 */
#include "scene/THUDBlink.h"

namespace vdl {
namespace GR4 {

void THUDBlink::Start() {
    if (mActive) {
        // With 350 left, period 200 and duration 1000, the remainder 150 is kept, giving 1150.
        mRemaining = int32_t(uint32_t(mRemaining) % (mPeriod != 0 ? mPeriod : 1u) + mDuration);
    } else {
        mActive = true;
        mRemaining = int32_t(mDuration);
    }
}

void THUDBlink::Update(uint32_t milliseconds) {
    if (!mActive) {
        return;
    }
    const uint32_t r = uint32_t(mRemaining) % (mPeriod != 0 ? mPeriod : 1u);
    mAlpha = r > mHalf ? 1.0f : 0.0f;
    mRemaining -= int32_t(milliseconds);
    if (mRemaining < 0) {
        mActive = false;
        mAlpha = 1.0f;
    }
}

}  // namespace GR4
}  // namespace vdl
