#include "CHeadlessBackend.h"

#include "krt/time/Clock.h"
#include "sal/app/CAppShell.h"

namespace vdl {
namespace host {

namespace {

// The frame clock of the running headless backend, as the engine's clock.
const double* sHeadlessFrameClock = nullptr;

uint64_t HeadlessClock() {
    return sHeadlessFrameClock != nullptr ? uint64_t(*sHeadlessFrameClock * 1e9 + 0.5) : 0u;
}

}  // namespace

int CHeadlessBackend::Run(sal::app::CAppShell& shell, int, char**,
                          const sal::app::THostRunOptions& options) {
    mFrameClock = 0.0;
    // Engine time is frame time: what a run shows at frame N does not depend
    // on how fast the machine draws.
    sHeadlessFrameClock = &mFrameClock;
    krt::time::SetClockSource(&HeadlessClock);
    struct TRestoreClock {
        ~TRestoreClock() {
            krt::time::SetClockSource(nullptr);
            sHeadlessFrameClock = nullptr;
        }
    } restoreClock;
    shell.Launch(nullptr, nullptr);
    if (!shell.Activate()) {
        shell.Terminate();
        return 1;
    }
    // Without a platform to ask for quitting, a count of 0 runs one frame.
    const unsigned frames = options.mFrameCount ? options.mFrameCount : 1;
    // Half-way the application resigns, goes to the background and comes
    // back, as when the player switches away and returns.
    const unsigned pauseAt = frames / 2;
    for (unsigned frame = 0; frame < frames; ++frame) {
        if (options.mStopRequest != nullptr && *options.mStopRequest != 0) {
            break;
        }
        if (frame == pauseAt && frame > 0) {
            shell.Resign();
            shell.EnterBackground();
            shell.EnterForeground();
            shell.Activate();
        }
        mFrameClock += shell.FrameInterval();
        if (!shell.DrawFrame()) {
            break;
        }
        if (mFrameHook) {
            mFrameHook(shell, frame, mFrameHookContext);
        }
    }
    shell.Resign();
    shell.EnterBackground();
    shell.Terminate();
    return 0;
}

}  // namespace host
}  // namespace vdl
