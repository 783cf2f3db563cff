#include "CHeadlessBackend.h"

#include <chrono>
#include <thread>

#include "FrameClock.h"
#include "sal/app/CAppShell.h"

namespace vdl {
namespace host {

int CHeadlessBackend::Run(sal::app::CAppShell& shell, int, char**,
                          const sal::app::THostRunOptions& options) {
    mFrameClock = 0.0;
    mFrameMilliseconds.clear();
    // Engine time is frame time.
    CFrameClock clock;
    shell.Launch(nullptr, nullptr);
    if (!shell.Activate()) {
        shell.Terminate();
        return 1;
    }
    // Without a platform to ask for quitting, a count of 0 runs one frame.
    const unsigned frames = options.mFrameCount ? options.mFrameCount : 1;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned frame = 0; frame < frames; ++frame) {
        if (options.mStopRequest != nullptr && *options.mStopRequest != 0) {
            break;
        }
        const auto frameStart = std::chrono::steady_clock::now();
        clock.Advance(shell.FrameInterval());
        mFrameClock = clock.Seconds();
        if (!shell.DrawFrame()) {
            break;
        }
        if (mFrameHook) {
            mFrameHook(shell, frame, mFrameHookContext);
        }
        mFrameMilliseconds.push_back(
            std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - frameStart).count());
        if (mPaced) {
            // Frame n + 1 ends (n + 1) / 60 s after the start: late frames catch up.
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(frame + 1) * 1000000 / 60));
        }
    }
    shell.Resign();
    shell.EnterBackground();
    shell.Terminate();
    return 0;
}

}  // namespace host
}  // namespace vdl
