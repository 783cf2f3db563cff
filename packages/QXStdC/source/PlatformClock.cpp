/*
 * Serves ticks, wall-clock time and processor time through three atomic function pointers. Each
 * getter loads its pointer and calls the result; each setter stores the given function, or the
 * platform one for null, so a pointer is never null when called.
 */
#include "PlatformClock.h"

#include <atomic>
#include <ctime>

namespace QX {
namespace StdC {
namespace PlatformClock {

namespace {

// Seconds are widened to 64 bits before the multiply: 2 s and 5 ns give 2000000005.
uint64_t PlatformTicks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * kPlatformTicksPerSecond + uint64_t(ts.tv_nsec);
}

int64_t PlatformNow() { return static_cast<int64_t>(time(nullptr)); }
int64_t PlatformProcessorClock() { return static_cast<int64_t>(clock()); }

std::atomic<TickSource> gTickSource{&PlatformTicks};
std::atomic<TimeSource> gTimeSource{&PlatformNow};
std::atomic<ClockSource> gClockSource{&PlatformProcessorClock};

}  // namespace

uint64_t Ticks() { return gTickSource.load(std::memory_order_relaxed)(); }
int64_t Now() { return gTimeSource.load(std::memory_order_relaxed)(); }
int64_t ProcessorClock() { return gClockSource.load(std::memory_order_relaxed)(); }

void SetTickSource(TickSource source) { gTickSource.store(source ? source : &PlatformTicks); }
void SetTimeSource(TimeSource source) { gTimeSource.store(source ? source : &PlatformNow); }
void SetClockSource(ClockSource source) { gClockSource.store(source ? source : &PlatformProcessorClock); }

}  // namespace PlatformClock
}  // namespace StdC
}  // namespace QX
