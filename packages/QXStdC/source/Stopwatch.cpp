/*
 * Measures elapsed time as raw platform ticks and scales them to the chosen units only when a
 * value is read or set. Frequencies, coefficients and the cost of a clock reading are worked out
 * once and shared by every stopwatch. A start time of 0 means stopped, and finished runs add up in
 * a tick total. Reading a running stopwatch adds the current run to that total without ending it.
 */
#include "QXStdC/Stopwatch.h"

#include "PlatformClock.h"

namespace QX {
namespace StdC {

namespace {
namespace StopwatchImpl {

struct StopwatchValues {
    uint64_t mnStopwatchFrequency = 1;
    uint64_t mnCPUFrequency = 1;
    uint64_t mnStopwatchCycleReadingOverhead = 0;
    uint64_t mnCPUCycleReadingOverhead = 0;
    // Units per tick, indexed by Stopwatch::Units (entries 0 and 1 unused).
    float mfStopwatchCoefficients[7] = {1, 1, 1, 1, 1, 1, 1};
    float mfCPUCoefficients[7] = {1, 1, 1, 1, 1, 1, 1};
};

// Takes the smallest of eight gaps, since an interruption between two readings can only lengthen a
// gap.
uint64_t MeasureReadingOverhead() {
    uint64_t best = ~uint64_t(0);
    for (int i = 0; i < 8; ++i) {
        const uint64_t a = PlatformClock::Ticks();
        const uint64_t b = PlatformClock::Ticks();
        if (b - a < best)
            best = b - a;
    }
    return best;
}

// At 1000000000 ticks per second the milliseconds entry is 0.000001, so 2500000 ticks read as 2.5.
void FillCoefficients(float* c, uint64_t frequency) {
    const float f = static_cast<float>(frequency);
    c[Stopwatch::kUnitsMinutes] = 0.016666668f / f;
    c[Stopwatch::kUnitsSeconds] = 1.0f / f;
    c[Stopwatch::kUnitsMilliseconds] = 1000.0f / f;
    c[Stopwatch::kUnitsMicroseconds] = 1000000.0f / f;
    c[Stopwatch::kUnitsNanoseconds] = 1000000000.0f / f;
}

StopwatchValues Measure() {
    StopwatchValues v;
    v.mnStopwatchFrequency = PlatformClock::kPlatformTicksPerSecond;
    v.mnCPUFrequency = v.mnStopwatchFrequency;
    FillCoefficients(v.mfStopwatchCoefficients, v.mnStopwatchFrequency);
    FillCoefficients(v.mfCPUCoefficients, v.mnCPUFrequency);
    v.mnStopwatchCycleReadingOverhead = MeasureReadingOverhead();
    v.mnCPUCycleReadingOverhead = MeasureReadingOverhead();
    return v;
}

// Set up on first use, once, thread-safely.
const StopwatchValues& Values() {
    static const StopwatchValues values = Measure();
    return values;
}

// Runs the set-up during static initialisation as well, so its measurement is
// not taken inside the first timed run.
struct StopwatchStartup {
    StopwatchStartup() { QXStdCStopwatchSetup(); }
} gStopwatchStartup;

// Tick count of a non-negative double, saturating instead of overflowing.
uint64_t ToTicks(double ticks) {
    // Written as a negation so that NaN also gives 0.
    if (!(ticks > 0))
        return 0;
    // The literal rounds to 2^64 as a double. Converting a value that large to 64 bits would be
    // undefined, so it is caught first.
    return ticks >= 18446744073709551615.0 ? ~uint64_t(0) : static_cast<uint64_t>(ticks);
}

// Guards the table lookups; units outside this range get a coefficient of 1.
bool KnownUnits(int units) { return units >= Stopwatch::kUnitsNanoseconds && units <= Stopwatch::kUnitsMinutes; }

}  // namespace StopwatchImpl
}  // namespace

using namespace StopwatchImpl;

void QXStdCStopwatchSetup() { Values(); }

Stopwatch::Stopwatch(int units, bool start)
    : mnStartTime(0), mnTotalElapsedTime(0), mnUnits(kUnitsStopwatchCycles), mfStopwatchCyclesToUnitsCoefficient(1.0f) {
    SetUnits(units);
    if (start)
        mnStartTime = PlatformClock::Ticks();
}

// Totals are kept in ticks, so new units also apply to time already measured.
void Stopwatch::SetUnits(int units) {
    mnUnits = units;
    const StopwatchValues& v = Values();
    if (units == kUnitsCPUCycles)
        mfStopwatchCyclesToUnitsCoefficient =
            static_cast<float>(v.mnCPUFrequency) / static_cast<float>(v.mnStopwatchFrequency);
    else if (KnownUnits(units))
        mfStopwatchCyclesToUnitsCoefficient = v.mfStopwatchCoefficients[units];
    else
        mfStopwatchCyclesToUnitsCoefficient = 1.0f;
}

// With an overhead of 20, a gap of 150 counts as 130 and a gap of 15 as 1. The floor keeps the
// unsigned subtraction from wrapping.
uint64_t Stopwatch::RunTicks(uint64_t now) const {
    const uint64_t d = now - mnStartTime;
    const uint64_t overhead = Values().mnStopwatchCycleReadingOverhead;
    return d > overhead ? d - overhead : 1;
}

void Stopwatch::Stop() {
    if (mnStartTime != 0) {
        mnTotalElapsedTime += RunTicks(PlatformClock::Ticks());
        mnStartTime = 0;
    }
}

// The products are taken in double: a single-precision product would round
// tick counts above 2^24 (17 ms of nanosecond ticks).
uint64_t Stopwatch::GetElapsedTime() const {
    uint64_t ticks = mnTotalElapsedTime;
    if (mnStartTime != 0)
        ticks += RunTicks(PlatformClock::Ticks());
    // Rounds to nearest with an exact half going down: 2.6 gives 3, 2.5 gives 2.
    return ToTicks(static_cast<double>(ticks) * mfStopwatchCyclesToUnitsCoefficient + 0.49999);
}

float Stopwatch::GetElapsedTimeFloat() const {
    uint64_t ticks = mnTotalElapsedTime;
    if (mnStartTime != 0)
        ticks += RunTicks(PlatformClock::Ticks());
    return static_cast<float>(static_cast<double>(ticks) * mfStopwatchCyclesToUnitsCoefficient);
}

void Stopwatch::SetElapsedTime(uint64_t elapsed) {
    // Replaces the finished total only; a run in progress keeps its start time and still adds to
    // it.
    mnTotalElapsedTime = ToTicks(static_cast<double>(elapsed) / mfStopwatchCyclesToUnitsCoefficient + 0.49999);
}

void Stopwatch::SetElapsedTimeFloat(float elapsed) {
    mnTotalElapsedTime = ToTicks(static_cast<double>(elapsed) / mfStopwatchCyclesToUnitsCoefficient);
}

uint64_t Stopwatch::GetStopwatchFrequency() { return Values().mnStopwatchFrequency; }
uint64_t Stopwatch::GetCPUFrequency() { return Values().mnCPUFrequency; }

float Stopwatch::GetUnitsPerStopwatchCycle(int units) {
    return KnownUnits(units) ? Values().mfStopwatchCoefficients[units] : 1.0f;
}

float Stopwatch::GetUnitsPerCPUCycle(int units) {
    return KnownUnits(units) ? Values().mfCPUCoefficients[units] : 1.0f;
}

void LimitStopwatch::SetTimeLimit(uint64_t limit, bool start) {
    // One reading serves both the deadline and the start, so they share the same instant.
    const uint64_t now = PlatformClock::Ticks();
    // The deadline is fixed in ticks, so a later change of units does not move it.
    mnEndTime = now + ToTicks(static_cast<double>(limit) / mfStopwatchCyclesToUnitsCoefficient);
    if (start && mnStartTime == 0)
        mnStartTime = now;
}

float LimitStopwatch::GetTimeRemainingFloat() const {
    // The signed view makes a passed deadline negative: an end of 1000 read at 1300 gives -300
    // ticks.
    const int64_t remaining = static_cast<int64_t>(mnEndTime - PlatformClock::Ticks());
    return static_cast<float>(static_cast<double>(remaining) * mfStopwatchCyclesToUnitsCoefficient);
}

}  // namespace StdC
}  // namespace QX
