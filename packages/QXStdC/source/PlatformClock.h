// The platform clocks the library reads, each replaceable for tests
// (library-internal). A null source restores the platform's.
#pragma once

#include <cstdint>

namespace QX {
namespace StdC {
namespace PlatformClock {

using TickSource = uint64_t (*)();   // monotonic ticks, never 0 in practice
using TimeSource = int64_t (*)();    // seconds since 1970 (the C library's time)
using ClockSource = int64_t (*)();   // processor time (the C library's clock)

// Ticks per second of Ticks() with the platform source.
constexpr uint64_t kPlatformTicksPerSecond = 1000000000u;

uint64_t Ticks();
int64_t Now();
int64_t ProcessorClock();

void SetTickSource(TickSource source);
void SetTimeSource(TimeSource source);
void SetClockSource(ClockSource source);

}  // namespace PlatformClock
}  // namespace StdC
}  // namespace QX
