// Turns the platform's focus events into two ordered lists of callbacks and
// pauses and resumes a sound device around them. Only the first loss of a run
// of losses runs the background sequence (callbacks, then the device paused);
// only the gain that brings the count back to 0 runs the foreground sequence
// (device resumed, then callbacks). Update also empties the platform's event
// queue every frame. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/delegate.h"
#include "snd/snd.h"

namespace vdl {
namespace GR4 {

class CAppStateMgr {
public:
    using TCallback = dtl::delegate<void()>;

    void AddCallbackOnForeground(TCallback callback) { mForeground.push_back(callback); }
    void AddCallbackOnBackground(TCallback callback) { mBackground.push_back(callback); }
    // The device to pause and resume from now on (an empty handle: none).
    void ManageSound(sndDevice device) { mSoundDevice = device; }

    void OnBackground();
    void OnForeground();
    // Reads the pending focus events, then flushes the platform's events.
    void Update();

private:
    friend struct CAppStateMgrProbe;

    std::vector<TCallback> mForeground;
    std::vector<TCallback> mBackground;
    sndDevice mSoundDevice;
    int32_t mBackgroundCount = 0;
};

}  // namespace GR4
}  // namespace vdl
