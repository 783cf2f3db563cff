// Backend with no window: runs the frames back to back on a fixed 1/60 s frame
// clock, so a run is the same on every machine and never waits.
#pragma once

#include <vector>

#include "FrameClock.h"
#include "sal/app/IHostBackend.h"

namespace vdl {
namespace host {

class CHeadlessBackend : public sal::app::IHostBackend {
public:
    using FrameHook = host::FrameHook;

    const char* GetName() const override { return "headless"; }
    // Launch, activation, frames, resign, background, termination. The
    // application leaves the foreground only where the input script says so.
    int Run(sal::app::CAppShell& shell, int argc, char** argv,
            const sal::app::THostRunOptions& options) override;

    // Seconds of frame time the last run covered (sum of the timer intervals).
    double GetFrameClock() const { return mFrameClock; }
    // The wall-clock milliseconds each frame of the last run took (the
    // frame and its hook, without the pacing's wait).
    const std::vector<float>& GetFrameMilliseconds() const { return mFrameMilliseconds; }
    // Frames at 60 per real second (the frame clock stays frame time).
    void SetPaced(bool paced) { mPaced = paced; }
    // Called after every frame (screenshots, injected events).
    void SetFrameHook(FrameHook hook, void* context) {
        mFrameHook = hook;
        mFrameHookContext = context;
    }

private:
    double mFrameClock = 0.0;
    std::vector<float> mFrameMilliseconds;
    bool mPaced = false;
    FrameHook mFrameHook = nullptr;
    void* mFrameHookContext = nullptr;
};

}  // namespace host
}  // namespace vdl
