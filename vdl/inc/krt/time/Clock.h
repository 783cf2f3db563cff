// The engine clock: one process-wide monotonic clock counting from its first
// query. Ticks are nanoseconds; milliseconds are unsigned 32-bit and wrap after
// 2^32 ms, so compare them by unsigned subtraction (now - then).
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {
namespace time {

// 1,000,000,000.
uint64_t GetTicksPerSecond();
// Nanoseconds since the origin. The first query of the process (of any of the
// three queries) fixes the origin and returns 0.
uint64_t GetCurrentTick();
// GetCurrentTick() / 1,000,000, truncated, modulo 2^32.
uint32_t GetCurrentMili();
// GetCurrentTick() / 1e9.
double GetCurrentSec();
// Whole seconds from 1900-01-01 00:00:00 local time to now; grows with the
// calendar time. The 1900 reference is taken once, at the first call.
int64_t GetUnivelsalTime();

// Where the clock's readings come from: nanoseconds on any origin, never going
// back. Null selects the platform's monotonic clock (the default). Installing
// a source resets the origin, so the next query returns 0. Main thread only;
// meant for tests that advance time by hand.
using TClockSource = uint64_t (*)();
void SetClockSource(TClockSource source);

}  // namespace time
}  // namespace krt
}  // namespace vdl
