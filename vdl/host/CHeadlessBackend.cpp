#include "CHeadlessBackend.h"

#include "sal/app/CAppShell.h"

namespace vdl {
namespace host {

int CHeadlessBackend::Run(sal::app::CAppShell& shell, int argc, char** argv,
                          const sal::app::THostRunOptions& options) {
    mFrameClock = 0.0;
    if (!shell.Launch(argc, argv)) {
        return 1;
    }
    if (!shell.Activate()) {
        shell.Terminate();
        return 1;
    }
    // Without a platform to ask for quitting, a count of 0 runs one frame.
    const unsigned frames = options.mFrameCount ? options.mFrameCount : 1;
    for (unsigned frame = 0; frame < frames; ++frame) {
        shell.DrawFrame();
        mFrameClock += shell.FrameInterval();
    }
    shell.Resign();
    shell.EnterBackground();
    shell.Terminate();
    return 0;
}

}  // namespace host
}  // namespace vdl
