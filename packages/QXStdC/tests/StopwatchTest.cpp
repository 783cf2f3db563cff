/*
 * Runs Stopwatch and LimitStopwatch on a counter that moves only when a test adds to gTicks, so
 * elapsed times can be checked against chosen numbers. Before each test the fixture points
 * PlatformClock at FakeTicks, then measures how many ticks a stopwatch takes off for its own
 * reading and keeps that in overhead. Tests that need an exact total advance gTicks by the wanted
 * time plus overhead. TearDown removes the fake source again.
 */
#include "QXStdC/Stopwatch.h"

#include <gtest/gtest.h>

#include "PlatformClock.h"

using namespace QX::StdC;

namespace {

uint64_t gTicks = 1000;
uint64_t FakeTicks() { return gTicks; }

// Installs a hand-driven tick counter (in nanoseconds, as the platform's).
class StopwatchTest : public testing::Test {
protected:
    void SetUp() override {
        QXStdCStopwatchSetup();  // measure the real counter before faking it
        gTicks = 1000;
        PlatformClock::SetTickSource(&FakeTicks);
        // The probe sees a step of exactly 1000000 ticks; what is missing from its reading is the
        // cost. A reading of 999960 would give an overhead of 40. This must follow SetTickSource,
        // or the probe would start on the real counter.
        Stopwatch probe(Stopwatch::kUnitsStopwatchCycles, true);
        gTicks += 1000000;
        overhead = 1000000 - probe.GetElapsedTime();
    }
    void TearDown() override { PlatformClock::SetTickSource(nullptr); }

    uint64_t overhead = 0;  // the measured cost of one counter reading
};

}  // namespace

TEST_F(StopwatchTest, RunsAccumulateAndStopKeepsTheTotal) {
    // Fails if the probe read zero, which makes overhead 1000000, or read more than the step,
    // which wraps the unsigned subtraction to a huge value.
    EXPECT_LT(overhead, 1000000u);
    Stopwatch sw(Stopwatch::kUnitsStopwatchCycles, true);
    sw.Stop();
    EXPECT_EQ(sw.GetElapsedTime(), 1u) << "a run no longer than the reading cost counts one tick";
    Stopwatch run(Stopwatch::kUnitsNanoseconds, true);
    gTicks += 5000 + overhead;
    run.Stop();
    EXPECT_EQ(run.GetElapsedTime(), 5000u);
    // Time passes while the stopwatch is stopped, so a second Stop that added the time since the
    // start would show up here.
    gTicks += 99999;
    run.Stop();
    EXPECT_EQ(run.GetElapsedTime(), 5000u) << "Stop on a stopped stopwatch changes nothing";
    Stopwatch idle(Stopwatch::kUnitsSeconds, false);
    gTicks += 5000000000ull;
    EXPECT_EQ(idle.GetElapsedTime(), 0u);
}

TEST_F(StopwatchTest, UnitsAndRounding) {
    struct Case { int units; uint64_t ticks; uint64_t rounded; float exact; };
    const Case cases[] = {
        {Stopwatch::kUnitsMilliseconds, 2600000, 3, 2.6f},
        {Stopwatch::kUnitsMilliseconds, 1500000, 1, 1.5f},  // the offset is 0.49999, not 0.5
        {Stopwatch::kUnitsMicroseconds, 1234567, 1235, 1234.567f},
        {Stopwatch::kUnitsSeconds, 90000000000ull, 90, 90.0f},
        {Stopwatch::kUnitsMinutes, 90000000000ull, 1, 1.5f},
        {Stopwatch::kUnitsCPUCycles, 123456789012ull, 123456789012ull, 123456789012.0f},
        {Stopwatch::kUnitsStopwatchCycles, 123456789012ull, 123456789012ull, 123456789012.0f},
    };
    for (const Case& c : cases) {
        Stopwatch sw(c.units, true);
        // The clock stands still between the two readings below, so both convert the same ticks.
        // For 2600000 ticks in milliseconds, 2.6 + 0.49999 = 3.09999 gives 3, while the float
        // keeps 2.6.
        gTicks += c.ticks + overhead;
        EXPECT_EQ(sw.GetElapsedTime(), c.rounded) << "units " << c.units;
        EXPECT_FLOAT_EQ(sw.GetElapsedTimeFloat(), c.exact) << "units " << c.units;
    }
    Stopwatch s(Stopwatch::kUnitsSeconds);
    s.SetElapsedTime(2);
    EXPECT_EQ(s.GetElapsedTime(), 2u);
    s.SetElapsedTimeFloat(0.25f);
    EXPECT_FLOAT_EQ(s.GetElapsedTimeFloat(), 0.25f);
    s.SetUnits(Stopwatch::kUnitsMilliseconds);
    EXPECT_EQ(s.GetElapsedTime(), 250u) << "changing units keeps the ticks";
    // The 0.25 s set above is 250000000 ticks. Floats of that size are 16 apart, which is why the
    // check allows a difference of 50.
    s.SetUnits(99);
    EXPECT_NEAR(double(s.GetElapsedTime()), 250000000.0, 50.0) << "unknown units count ticks (float coefficient)";
    s.SetUnits(Stopwatch::kUnitsNanoseconds);
    s.SetElapsedTime(~0ull);
    EXPECT_GT(s.GetElapsedTime(), 0u) << "saturates instead of overflowing";
}

TEST_F(StopwatchTest, FrequenciesAndCoefficients) {
    EXPECT_EQ(Stopwatch::GetStopwatchFrequency(), 1000000000u);
    EXPECT_EQ(Stopwatch::GetCPUFrequency(), Stopwatch::GetStopwatchFrequency());
    EXPECT_EQ(Stopwatch::GetUnitsPerStopwatchCycle(Stopwatch::kUnitsStopwatchCycles), 1.0f);
    EXPECT_EQ(Stopwatch::GetUnitsPerStopwatchCycle(Stopwatch::kUnitsCPUCycles), 1.0f);
    EXPECT_EQ(Stopwatch::GetUnitsPerCPUCycle(-1), 1.0f);
    EXPECT_FLOAT_EQ(Stopwatch::GetUnitsPerStopwatchCycle(Stopwatch::kUnitsMilliseconds), 1e-6f);
    EXPECT_FLOAT_EQ(Stopwatch::GetUnitsPerCPUCycle(Stopwatch::kUnitsMinutes), 0.016666668f / 1e9f);
}

TEST_F(StopwatchTest, LimitCountsDownAndGoesNegative) {
    LimitStopwatch lim(Stopwatch::kUnitsMilliseconds);
    lim.SetTimeLimit(10, true);
    EXPECT_FLOAT_EQ(lim.GetTimeRemainingFloat(), 10.0f);
    // No overhead is added here: the remaining time is expected from the plain ticks, 10 ms - 4 ms
    // = 6 ms.
    gTicks += 4000000;
    EXPECT_FLOAT_EQ(lim.GetTimeRemainingFloat(), 6.0f);
    gTicks += 7000000;
    EXPECT_FLOAT_EQ(lim.GetTimeRemainingFloat(), -1.0f);
    EXPECT_EQ(lim.GetElapsedTime(), 11u) << "start made it run";
    LimitStopwatch idle(Stopwatch::kUnitsMilliseconds);
    idle.SetTimeLimit(1, false);
    // The remaining time runs down even though the stopwatch was not started: 3 ms pass against a
    // limit of 1 ms, while the elapsed time stays 0.
    gTicks += 3000000;
    EXPECT_EQ(idle.GetElapsedTime(), 0u);
    EXPECT_LT(idle.GetTimeRemainingFloat(), 0.0f);
}
