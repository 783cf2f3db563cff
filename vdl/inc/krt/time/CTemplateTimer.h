// Millisecond stopwatch on the engine clock (GetCurrentMili). While running,
// mValue is the start reading and the elapsed time is now - start (unsigned
// subtraction, so it survives the clock's 2^32 ms wrap); while stopped, mValue
// is the elapsed time itself.
#pragma once

#include "krt/time/Clock.h"

namespace vdl {
namespace krt {
namespace time {

template <class T>
class CTemplateTimer {
public:
    // Starts running at construction.
    CTemplateTimer() : mValue(T(GetCurrentMili())), mStopped(false) {}

    // Clears the stopped flag and starts again from now.
    void Restart() {
        mValue = T(GetCurrentMili());
        mStopped = false;
    }
    // Freezes the elapsed time.
    void Stop() {
        if (!mStopped) {
            mValue = GetElapsed();
            mStopped = true;
        }
    }
    bool IsStopped() const { return mStopped; }

    T GetElapsed() const {
        return mStopped ? mValue : T(GetCurrentMili() - static_cast<uint32_t>(mValue));
    }

private:
    T mValue;
    bool mStopped;
};

}  // namespace time
}  // namespace krt
}  // namespace vdl
