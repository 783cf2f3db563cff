// Backend with no window: runs the frames back to back on a fixed 1/60 s frame
// clock, so a run is the same on every machine and never waits.
#pragma once

#include "sal/app/IHostBackend.h"

namespace vdl {
namespace host {

class CHeadlessBackend : public sal::app::IHostBackend {
public:
    const char* GetName() const override { return "headless"; }
    int Run(sal::app::CAppShell& shell, int argc, char** argv,
            const sal::app::THostRunOptions& options) override;

    // Seconds of frame time the last run covered (frames x frame interval).
    double GetFrameClock() const { return mFrameClock; }

private:
    double mFrameClock = 0.0;
};

}  // namespace host
}  // namespace vdl
