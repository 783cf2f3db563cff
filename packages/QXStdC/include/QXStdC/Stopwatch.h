// Elapsed time on the platform's monotonic tick counter, reported in a chosen
// unit, and a stopwatch with a deadline. A stopwatch belongs to one thread.
#pragma once

#include <cstdint>

namespace QX {
namespace StdC {

class Stopwatch {
public:
    enum Units {
        kUnitsStopwatchCycles = 0,  // raw ticks
        kUnitsCPUCycles = 1,
        kUnitsNanoseconds = 2,
        kUnitsMicroseconds = 3,
        kUnitsMilliseconds = 4,
        kUnitsSeconds = 5,
        kUnitsMinutes = 6
    };

    // Stopped with nothing elapsed, or running from now when start is true.
    explicit Stopwatch(int units = kUnitsStopwatchCycles, bool start = false);

    int GetUnits() const { return mnUnits; }
    // Unknown units count in ticks.
    void SetUnits(int units);

    // Adds the current run to the elapsed time; does nothing when stopped.
    void Stop();

    // Elapsed time in the units, rounded (+0.49999) down; includes the current run.
    uint64_t GetElapsedTime() const;
    float GetElapsedTimeFloat() const;
    void SetElapsedTime(uint64_t elapsed);
    void SetElapsedTimeFloat(float elapsed);

    // Ticks per second.
    static uint64_t GetStopwatchFrequency();
    static uint64_t GetCPUFrequency();
    // Units per tick for nanoseconds to minutes; 1 for any other units.
    static float GetUnitsPerStopwatchCycle(int units);
    static float GetUnitsPerCPUCycle(int units);

protected:
    // Ticks of the current run, less the cost of reading the counter (at least 1).
    uint64_t RunTicks(uint64_t now) const;

    uint64_t mnStartTime;         // 0 when stopped
    uint64_t mnTotalElapsedTime;  // ticks of completed runs
    int mnUnits;
    float mfStopwatchCyclesToUnitsCoefficient;
};

class LimitStopwatch : public Stopwatch {
public:
    explicit LimitStopwatch(int units = kUnitsStopwatchCycles) : Stopwatch(units, false), mnEndTime(0) {}

    // The limit is in the units and counts from now; start also starts a stopped stopwatch.
    void SetTimeLimit(uint64_t limit, bool start);
    // Negative once the limit has passed.
    float GetTimeRemainingFloat() const;

private:
    uint64_t mnEndTime;
};

// Measures the counter's frequency and reading cost; runs once (later calls
// and first use of a stopwatch find it done).
void QXStdCStopwatchSetup();

}  // namespace StdC
}  // namespace QX
