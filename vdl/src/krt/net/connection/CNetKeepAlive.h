// The keep-alive rhythm of accepted connections and talkers: a keep-alive
// goes out after 750 ms without a send, and a peer that sends nothing for
// more than three windows of 2250 ms (the watch starts with the first message
// received once online) has timed out.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {

class CNetKeepAlive {
public:
    enum : int32_t { kSendMs = 750, kWindowMs = 2250, kMissedWindows = 3 };

    void Reset() {
        mLastSendTime = 0;
        mLastReceiveTime = 0;
        mMissedCount = 0;
    }
    void Sent(int32_t now) { mLastSendTime = now; }
    void Received(int32_t now) {
        mLastReceiveTime = now;
        mMissedCount = 0;
    }
    // One update of an online connection. True when a keep-alive is due (its
    // send time is taken); `timedOut` is set when a window was missed once
    // too often.
    bool Step(int32_t now, bool& timedOut) {
        const bool due = mLastSendTime == 0 || mLastSendTime < now - kSendMs;
        if (due) mLastSendTime = now;
        timedOut = false;
        if (mLastReceiveTime != 0 && now > mLastReceiveTime + kWindowMs) {
            mLastReceiveTime = now;
            timedOut = ++mMissedCount > kMissedWindows;
        }
        return due;
    }

private:
    int32_t mLastSendTime = 0;
    int32_t mLastReceiveTime = 0;
    int32_t mMissedCount = 0;
};

}  // namespace krt
}  // namespace vdl
