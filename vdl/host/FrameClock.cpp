#include "FrameClock.h"

#include <cstdint>

#include "krt/time/Clock.h"
#include "sal/app/CAppShell.h"

namespace vdl {
namespace host {

namespace {

const CFrameClock* sInstalledFrameClock = nullptr;

uint64_t FrameClockNanoseconds() {
    return sInstalledFrameClock != nullptr ? uint64_t(sInstalledFrameClock->Seconds() * 1e9 + 0.5) : 0u;
}

}  // namespace

unsigned HalfWayTripFrame(unsigned frames) { return frames / 2; }

void TripToBackground(sal::app::CAppShell& shell) {
    shell.Resign();
    shell.EnterBackground();
    shell.EnterForeground();
    shell.Activate();
}

CFrameClock::CFrameClock() {
    sInstalledFrameClock = this;
    krt::time::SetClockSource(&FrameClockNanoseconds);
}

CFrameClock::~CFrameClock() {
    krt::time::SetClockSource(nullptr);
    sInstalledFrameClock = nullptr;
}

}  // namespace host
}  // namespace vdl
