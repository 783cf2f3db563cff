#include "krt/time/Clock.h"

#include "sal/sys/SysClock.h"

namespace vdl {
namespace krt {
namespace time {

namespace {

bool sClockInit = false;
uint64_t sClockStartTime = 0;
TClockSource sClockSource = nullptr;

uint64_t ReadClockSource() {
    return sClockSource != nullptr ? sClockSource() : sal::sys::ReadMonotonicNanos();
}

}  // namespace

uint64_t GetTicksPerSecond() { return 1000000000u; }

uint64_t GetCurrentTick() {
    const uint64_t reading = ReadClockSource();
    if (!sClockInit) {
        sClockStartTime = reading;
        sClockInit = true;
    }
    // The readings count nanoseconds already: the timebase ratio is 1/1.
    return reading - sClockStartTime;
}

uint32_t GetCurrentMili() { return uint32_t(GetCurrentTick() / 1000000u); }

double GetCurrentSec() { return double(GetCurrentTick()) / 1e9; }

int64_t GetUnivelsalTime() {
    static int64_t lTime1900 = 0;
    static bool lTime1900Set = false;
    if (!lTime1900Set) {
        // Unrepresentable 1900 leaves the reference at the 1970 epoch: the
        // result still grows with the calendar time.
        sal::sys::ReadLocal1900(lTime1900);
        lTime1900Set = true;
    }
    return sal::sys::ReadCalendarSeconds() - lTime1900;
}

void SetClockSource(TClockSource source) {
    sClockSource = source;
    sClockInit = false;
}

}  // namespace time
}  // namespace krt
}  // namespace vdl
