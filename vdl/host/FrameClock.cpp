/*
 * Serves the engine's clock from the installed CFrameClock's seconds, turned into nanoseconds.
 */
#include "FrameClock.h"

#include <cstdint>

#include "krt/time/Clock.h"

namespace vdl {
namespace host {

namespace {

const CFrameClock* sInstalledFrameClock = nullptr;

uint64_t FrameClockNanoseconds() {
    // Adding 0.5 before the cast cuts the fraction rounds to nearest: 1.6 becomes 2.
    return sInstalledFrameClock != nullptr ? uint64_t(sInstalledFrameClock->Seconds() * 1e9 + 0.5) : 0u;
}

}  // namespace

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
