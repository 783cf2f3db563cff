#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "krt/app/CApplicationBase.h"
#include "krt/app/KernelServices.h"
#include "krt/time/CScheduler.h"
#include "krt/time/Clock.h"
#include "vdltest/NotifyCapture.h"
#include "vdltest/TempDir.h"

using vdl::krt::time::CScheduler;

namespace {

uint64_t gSchedulerTestNanos = 0;
uint64_t SchedulerTestClock() { return gSchedulerTestNanos; }
void AdvanceSchedulerTestClock(uint32_t ms) { gSchedulerTestNanos += uint64_t(ms) * 1000000u; }

// One call as a process saw it: who, with which dt, at which scheduler time.
struct SchedulerCall {
    std::string name;
    unsigned dt;
    uint32_t time;
    bool operator==(const SchedulerCall& o) const {
        return name == o.name && dt == o.dt && time == o.time;
    }
};

std::ostream& operator<<(std::ostream& out, const SchedulerCall& c) {
    return out << "{" << c.name << ", dt " << c.dt << ", t " << c.time << "}";
}

std::vector<SchedulerCall> gSchedulerCalls;

// A process that logs its calls and then runs an optional action.
struct SchedulerProbe {
    std::string name;
    std::function<void(CScheduler&)> action;

    explicit SchedulerProbe(std::string n) : name(std::move(n)) {}
    void Step(unsigned int dt, CScheduler& scheduler) {
        gSchedulerCalls.push_back({name, dt, scheduler.GetLastUpdateTime()});
        if (action) action(scheduler);
    }
    CScheduler::TDelegate Delegate() { return CScheduler::TDelegate(this, &SchedulerProbe::Step); }
};

std::vector<unsigned> SchedulerDts(const std::string& name) {
    std::vector<unsigned> dts;
    for (const SchedulerCall& c : gSchedulerCalls) {
        if (c.name == name) dts.push_back(c.dt);
    }
    return dts;
}

std::vector<std::string> SchedulerOrder() {
    std::vector<std::string> names;
    for (const SchedulerCall& c : gSchedulerCalls) names.push_back(c.name);
    return names;
}

class SchedulerTest : public testing::Test {
protected:
    void SetUp() override {
        gSchedulerCalls.clear();
        gSchedulerTestNanos = 7000000000u;
        vdl::krt::time::SetClockSource(&SchedulerTestClock);
        ASSERT_TRUE(mScheduler.Init());
    }
    void TearDown() override {
        mScheduler.End();
        vdl::krt::time::SetClockSource(nullptr);
    }
    // Takes in pending processes without advancing the time line.
    void TakeIn() { mScheduler.Update(); }

    CScheduler mScheduler;
};

}  // namespace

TEST_F(SchedulerTest, FixedStepConnectedMidPeriodCatchesUpInWholeSteps) {
    mScheduler.UpdateWithTime(250);
    SchedulerProbe fixed("fixed");
    const uint32_t id = mScheduler.Connect(fixed.Delegate(), CScheduler::eFixedStep, 100, 0);
    ASSERT_NE(mScheduler.GetInfo(id), nullptr) << "pending processes are found";
    EXPECT_EQ(mScheduler.GetInfo(id)->mLastTime, 200u);
    TakeIn();
    EXPECT_TRUE(gSchedulerCalls.empty()) << "its first step is due at 300";

    mScheduler.UpdateWithTime(210);  // target 460
    const std::vector<SchedulerCall> expected = {{"fixed", 100, 250}, {"fixed", 100, 300}};
    EXPECT_EQ(gSchedulerCalls, expected) << "the time line never moves back during a step";
    EXPECT_EQ(mScheduler.GetInfo(id)->mLastTime, 400u);
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 460u);
}

TEST_F(SchedulerTest, AlignedProcessIsCutAtMultiplesOfItsPeriod) {
    SchedulerProbe aligned("aligned");
    mScheduler.Connect(aligned.Delegate(), CScheduler::eAligned, 100, 0);
    TakeIn();
    gSchedulerCalls.clear();  // the take-in frame's dt-0 call
    mScheduler.UpdateWithTime(250);
    EXPECT_EQ(SchedulerDts("aligned"), (std::vector<unsigned>{100, 100, 50}));
    gSchedulerCalls.clear();
    mScheduler.UpdateWithTime(80);
    EXPECT_EQ(SchedulerDts("aligned"), (std::vector<unsigned>{50, 30}));
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 330u);
}

TEST_F(SchedulerTest, VariableStepGetsEachFramesDt) {
    SchedulerProbe variable("variable");
    mScheduler.Connect(variable.Delegate(), CScheduler::eVariableStep, 0, 0);
    TakeIn();
    const uint32_t frames[] = {16, 17, 0, 33, 499};
    for (uint32_t ms : frames) {
        AdvanceSchedulerTestClock(ms);
        mScheduler.Update();
    }
    EXPECT_EQ(SchedulerDts("variable"), (std::vector<unsigned>{0, 16, 17, 0, 33, 499}));
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 16u + 17 + 33 + 499);
}

TEST_F(SchedulerTest, FrameGapOf500MsOrMoreIsDropped) {
    struct GapCase {
        uint32_t gap;
        bool runs;
    };
    const GapCase cases[] = {{499, true}, {500, false}, {501, false}, {60000, false}};
    for (const GapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap);
        SchedulerProbe fixed("fixed");
        const uint32_t id = mScheduler.Connect(fixed.Delegate(), CScheduler::eFixedStep, 1, 0);
        TakeIn();
        gSchedulerCalls.clear();
        const uint32_t before = mScheduler.GetLastUpdateTime();
        AdvanceSchedulerTestClock(c.gap);
        mScheduler.Update();
        EXPECT_EQ(mScheduler.GetLastUpdateTime() - before, c.runs ? c.gap : 0u);
        EXPECT_EQ(gSchedulerCalls.size(), c.runs ? c.gap : 0u) << "period-1 steps";

        // The next frame is measured from the reading after the gap.
        gSchedulerCalls.clear();
        AdvanceSchedulerTestClock(16);
        mScheduler.Update();
        EXPECT_EQ(gSchedulerCalls.size(), 16u);
        mScheduler.Disconnect(id);
    }
}

TEST_F(SchedulerTest, StepsDueTogetherRunByPriorityThenFixedBeforeAligned) {
    struct OrderCase {
        uint32_t fixedPriority, alignedPriority;
        std::vector<std::string> order;
    };
    const OrderCase cases[] = {
        {1, 5, {"aligned", "fixed"}},
        {5, 1, {"fixed", "aligned"}},
        {3, 3, {"fixed", "aligned"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "priorities " << c.fixedPriority << "/" << c.alignedPriority);
        CScheduler scheduler;
        ASSERT_TRUE(scheduler.Init());
        SchedulerProbe fixed("fixed");
        SchedulerProbe aligned("aligned");
        // Connected in the opposite order of the expected run to rule out connection order.
        scheduler.Connect(aligned.Delegate(), CScheduler::eAligned, 100, c.alignedPriority);
        scheduler.Connect(fixed.Delegate(), CScheduler::eFixedStep, 100, c.fixedPriority);
        scheduler.UpdateFixedStep(0);  // take-in only: not paused
        scheduler.UpdateWithTime(100);
        gSchedulerCalls.pop_back();  // the aligned process's variable-phase call of dt 0
        EXPECT_EQ(SchedulerOrder(), c.order);
        gSchedulerCalls.clear();
    }
}

TEST_F(SchedulerTest, VariablePhaseTakesAlignedFirstOnEqualPriority) {
    SchedulerProbe variable("variable");
    SchedulerProbe aligned("aligned");
    SchedulerProbe urgent("urgent");
    mScheduler.Connect(variable.Delegate(), CScheduler::eVariableStep, 0, 2);
    mScheduler.Connect(aligned.Delegate(), CScheduler::eAligned, 1000, 2);
    mScheduler.Connect(urgent.Delegate(), CScheduler::eVariableStep, 0, 3);
    TakeIn();
    EXPECT_EQ(SchedulerOrder(), (std::vector<std::string>{"urgent", "aligned", "variable"}));
}

TEST_F(SchedulerTest, EqualPrioritiesRunInTheOrderTakenIn) {
    SchedulerProbe a("a"), b("b"), c("c"), d("d");
    mScheduler.Connect(a.Delegate(), CScheduler::eFixedStep, 10, 5);
    mScheduler.Connect(b.Delegate(), CScheduler::eFixedStep, 10, 1);
    mScheduler.Connect(c.Delegate(), CScheduler::eFixedStep, 10, 5);
    TakeIn();
    mScheduler.Connect(d.Delegate(), CScheduler::eFixedStep, 10, 5);
    TakeIn();
    mScheduler.UpdateWithTime(10);
    EXPECT_EQ(SchedulerOrder(), (std::vector<std::string>{"a", "c", "d", "b"}));
}

TEST_F(SchedulerTest, ProcessConnectedInsideADelegateStartsNextUpdate) {
    SchedulerProbe parent("parent");
    SchedulerProbe child("child");
    uint32_t childId = CScheduler::INVALID_ID;
    parent.action = [&](CScheduler& s) {
        if (childId != CScheduler::INVALID_ID) return;
        childId = s.Connect(child.Delegate(), CScheduler::eVariableStep, 0, 0);
        EXPECT_TRUE(s.IsEnabled(childId));
        EXPECT_NE(s.GetInfo(childId), nullptr);
        s.Enable(childId, true);
    };
    mScheduler.Connect(parent.Delegate(), CScheduler::eFixedStep, 10, 0);
    TakeIn();
    mScheduler.UpdateWithTime(30);
    EXPECT_TRUE(SchedulerDts("child").empty()) << "not called in the update it was connected in";
    AdvanceSchedulerTestClock(10);
    mScheduler.Update();
    EXPECT_EQ(SchedulerDts("child"), (std::vector<unsigned>{40}))
        << "measured from the step time it was connected at (0)";
}

TEST_F(SchedulerTest, ProcessDisconnectedInsideADelegateIsNeverCalledAgain) {
    // Each kind, disconnected by a higher-priority fixed-step process during its first step.
    const CScheduler::EProcessType kinds[] = {CScheduler::eFixedStep, CScheduler::eVariableStep,
                                              CScheduler::eAligned};
    for (CScheduler::EProcessType kind : kinds) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        CScheduler scheduler;
        ASSERT_TRUE(scheduler.Init());
        SchedulerProbe killer("killer");
        SchedulerProbe victim("victim");
        const uint32_t victimId = scheduler.Connect(victim.Delegate(), kind, 10, 0);
        killer.action = [&](CScheduler& s) { s.Disconnect(victimId); };
        scheduler.Connect(killer.Delegate(), CScheduler::eFixedStep, 10, 9);
        scheduler.UpdateFixedStep(0);
        scheduler.UpdateWithTime(30);
        EXPECT_TRUE(SchedulerDts("victim").empty());
        EXPECT_EQ(scheduler.GetInfo(victimId), nullptr);
        EXPECT_FALSE(scheduler.IsEnabled(victimId));
        scheduler.UpdateFixedStep(0);
        scheduler.UpdateWithTime(30);
        EXPECT_TRUE(SchedulerDts("victim").empty());
        gSchedulerCalls.clear();
    }
}

TEST_F(SchedulerTest, DisconnectBeforeTakeInDropsThePendingProcess) {
    SchedulerProbe probe("probe");
    const uint32_t id = mScheduler.Connect(probe.Delegate(), CScheduler::eAligned, 10, 0);
    mScheduler.Disconnect(id);
    EXPECT_EQ(mScheduler.FindProcess(probe.Delegate()), CScheduler::INVALID_ID);
    TakeIn();
    mScheduler.UpdateWithTime(50);
    EXPECT_TRUE(gSchedulerCalls.empty());
}

TEST_F(SchedulerTest, PausedTimeIsNeverCounted) {
    SchedulerProbe variable("variable");
    mScheduler.Connect(variable.Delegate(), CScheduler::eVariableStep, 0, 0);
    AdvanceSchedulerTestClock(20);
    mScheduler.SetTimePaused(true);
    EXPECT_TRUE(mScheduler.IsTimePaused());
    AdvanceSchedulerTestClock(3000);
    mScheduler.SetTimePaused(true);  // no effect while paused
    mScheduler.Update();
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 0u);
    mScheduler.UpdateFixedStep(40);
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 40u) << "a paused scheduler steps by hand";
    mScheduler.SetTimePaused(false);
    mScheduler.UpdateFixedStep(40);
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 40u) << "UpdateFixedStep does nothing unpaused";
    AdvanceSchedulerTestClock(16);
    mScheduler.Update();
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 56u) << "measured from the unpausing";
    EXPECT_EQ(SchedulerDts("variable"), (std::vector<unsigned>{0, 40, 16}));
}

TEST_F(SchedulerTest, EnableFalseSkipsAndEnableTrueRealigns) {
    SchedulerProbe fixed("fixed");
    const uint32_t id = mScheduler.Connect(fixed.Delegate(), CScheduler::eFixedStep, 100, 0);
    TakeIn();
    mScheduler.Enable(id, false);
    EXPECT_FALSE(mScheduler.IsEnabled(id));
    mScheduler.UpdateWithTime(350);
    EXPECT_TRUE(gSchedulerCalls.empty());
    mScheduler.Enable(id, true);
    EXPECT_EQ(mScheduler.GetInfo(id)->mLastTime, 300u) << "no catch-up for the disabled time";
    mScheduler.UpdateWithTime(60);
    EXPECT_EQ(SchedulerDts("fixed"), (std::vector<unsigned>{100}));

    mScheduler.ChangePeriod(id, 30);
    EXPECT_EQ(mScheduler.GetInfo(id)->mLastTime, 400u) << "not re-aligned by a period change";
    mScheduler.ChangePriority(id, 7);
    EXPECT_EQ(mScheduler.GetInfo(id)->mPriority, 7u);
}

TEST_F(SchedulerTest, FindProcessReportsOnlyLiveProcesses) {
    SchedulerProbe probe("probe");
    SchedulerProbe other("other");
    EXPECT_EQ(mScheduler.FindProcess(probe.Delegate()), CScheduler::INVALID_ID);
    const uint32_t first = mScheduler.Connect(other.Delegate(), CScheduler::eVariableStep, 0, 0);
    const uint32_t id = mScheduler.Connect(probe.Delegate(), CScheduler::eVariableStep, 0, 0);
    EXPECT_NE(first, id);
    EXPECT_EQ(mScheduler.FindProcess(probe.Delegate()), id) << "found while pending";
    TakeIn();
    EXPECT_EQ(mScheduler.FindProcess(probe.Delegate()), id);
    mScheduler.Disconnect(id);
    EXPECT_EQ(mScheduler.FindProcess(probe.Delegate()), CScheduler::INVALID_ID);
}

TEST_F(SchedulerTest, UnknownKindIsDroppedAtTakeIn) {
    SchedulerProbe probe("probe");
    const uint32_t id =
        mScheduler.Connect(probe.Delegate(), static_cast<CScheduler::EProcessType>(7), 10, 0);
    ASSERT_NE(mScheduler.GetInfo(id), nullptr);
    TakeIn();
    EXPECT_EQ(mScheduler.GetInfo(id), nullptr);
    mScheduler.UpdateWithTime(100);
    EXPECT_TRUE(gSchedulerCalls.empty());
}

TEST_F(SchedulerTest, FixedStepWithPeriodZeroIsRefused) {
    SchedulerProbe probe("probe");
    vdltest::NotifyCapture capture;
    EXPECT_EQ(mScheduler.Connect(probe.Delegate(), CScheduler::eFixedStep, 0, 0),
              CScheduler::INVALID_ID);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(mScheduler.FindProcess(probe.Delegate()), CScheduler::INVALID_ID);

    const uint32_t id = mScheduler.Connect(probe.Delegate(), CScheduler::eFixedStep, 10, 0);
    mScheduler.ChangePeriod(id, 0);
    EXPECT_EQ(capture.Count(), 2u);
    EXPECT_EQ(mScheduler.GetInfo(id)->mPeriod, 10u) << "the period stays usable";
    TakeIn();
    mScheduler.UpdateWithTime(20);
    EXPECT_EQ(SchedulerDts("probe"), (std::vector<unsigned>{10, 10}));
}

TEST_F(SchedulerTest, UpdateFromInsideAProcessIsRefused) {
    SchedulerProbe nested("nested");
    SchedulerProbe late("late");
    nested.action = [&](CScheduler& s) {
        s.Connect(late.Delegate(), CScheduler::eFixedStep, 10, 0);
        s.Update();  // would take in and move the records being walked
        s.UpdateFixedStep(10);
        s.UpdateWithTime(10);
    };
    mScheduler.Connect(nested.Delegate(), CScheduler::eFixedStep, 10, 0);
    TakeIn();
    vdltest::NotifyCapture capture;
    mScheduler.UpdateWithTime(20);
    EXPECT_GE(capture.Count(), 1u);
    EXPECT_TRUE(capture.Contains("inside a process"));
    EXPECT_EQ(SchedulerDts("nested"), (std::vector<unsigned>{10, 10}));
    EXPECT_TRUE(SchedulerDts("late").empty());
    EXPECT_EQ(mScheduler.GetLastUpdateTime(), 20u) << "the outer update alone moves the time line";
}

TEST_F(SchedulerTest, UninitialisedSchedulerRefusesAndIgnores) {
    CScheduler scheduler;
    SchedulerProbe probe("probe");
    vdltest::NotifyCapture capture;
    EXPECT_EQ(scheduler.Connect(probe.Delegate(), CScheduler::eVariableStep, 0, 0),
              CScheduler::INVALID_ID);
    EXPECT_EQ(capture.Count(), 1u);
    scheduler.Update();
    scheduler.UpdateWithTime(10);
    scheduler.Enable(0, true);
    EXPECT_FALSE(scheduler.IsEnabled(0));
    EXPECT_EQ(scheduler.GetLastUpdateTime(), 0u);
    scheduler.End();
}

namespace {

class SchedulerTestApplication : public vdl::krt::CApplicationBase {
public:
    explicit SchedulerTestApplication(const std::string& dataPath) : mDataPath(dataPath) {}
    const char* GetDataPath() const override { return mDataPath.c_str(); }

private:
    std::string mDataPath;
};

}  // namespace

TEST_F(SchedulerTest, ApplicationFramesRunAPeriodicProcess) {
    vdl::krt::KernelServices() = vdl::krt::DefaultKernelServices();
    vdltest::TempDir data;
    SchedulerTestApplication app(data.Path());
    ASSERT_TRUE(app.Init());
    CScheduler& scheduler = app.GetScheduler();
    ASSERT_TRUE(scheduler.IsInitialised());

    SchedulerProbe fixed("fixed");
    SchedulerProbe variable("variable");
    scheduler.Connect(fixed.Delegate(), CScheduler::eFixedStep, 100, 0);
    scheduler.Connect(variable.Delegate(), CScheduler::eVariableStep, 0, 0);
    uint32_t elapsed = 0;
    for (int frame = 0; frame < 100; ++frame) {
        const uint32_t ms = (frame % 2 == 0) ? 16 : 17;
        AdvanceSchedulerTestClock(ms);
        elapsed += ms;
        ASSERT_TRUE(app.Update());
    }
    EXPECT_EQ(elapsed, 1650u);
    EXPECT_EQ(scheduler.GetLastUpdateTime(), 1650u);
    EXPECT_EQ(SchedulerDts("fixed").size(), 16u) << "steps at 100, 200, ... 1600";
    EXPECT_EQ(SchedulerDts("variable").size(), 100u) << "once per frame";
    app.End();
    EXPECT_FALSE(scheduler.IsInitialised()) << "the application's End ends the scheduler";
}
