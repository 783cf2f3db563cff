// The headless driver runs the kernel's frame: default task queues and the
// scheduler, on the engine clock, which this test advances by hand one frame
// interval per frame.
#include <gtest/gtest.h>

#include <cstdint>

#include "CHeadlessBackend.h"
#include "krt/app/CApplicationBase.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/strings/HashString.h"
#include "krt/time/CQueueManager.h"
#include "krt/time/CScheduler.h"
#include "krt/time/Clock.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/app/iPhone/EAGLView.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/init.h"
#include "sal/platform/info.h"
#include "vdltest/TempDir.h"

using namespace vdl;

namespace {

uint64_t gNow = 0;  // ns
constexpr uint64_t kFrameNs = 16666667;  // 1/60 s
uint64_t HandClock() { return gNow; }

class CountingApplication : public krt::CApplicationBase {
public:
    static CountingApplication* sLast;
    static std::string sDataPath;
    int mPeriodicRuns = 0;
    int mTaskCalls = 0;
    int mUpdates = 0;

    bool Init() override {
        sLast = this;
        if (!CApplicationBase::Init()) return false;
        mProcess = krt::time::GetEngineScheduler().Connect(
            krt::time::CScheduler::TDelegate(this, &CountingApplication::OnPeriod),
            krt::time::CScheduler::eFixedStep, 100, 0);
        mTask = krtQueueManager::DefaultAsyncQueueAddTask(
            krtQueueManager::eIdle, krtTask::TDelegate(this, &CountingApplication::OnTask), nullptr,
            krt::HashString<krt::CHStrMgrNS>("counting"));
        // The first frame comes one interval after start-up. (A frame that comes
        // within the queue manager's budget runs its queues until the budget is
        // spent, which a clock that stands still would never reach.)
        gNow += kFrameNs;
        return mProcess != krt::time::CScheduler::INVALID_ID && mTask.IsOk();
    }
    bool Update() override {
        ++mUpdates;
        return CApplicationBase::Update();
    }
    void End() override {
        krtQueueManager::DefaultAsyncQueueRemoveTask(mTask);
        mTask = krtTask();
        krt::time::GetEngineScheduler().Disconnect(mProcess);
        CApplicationBase::End();
        sLast = nullptr;
        delete this;
    }
    const char* GetDataPath() const override { return sDataPath.c_str(); }

    void OnPeriod(unsigned int, krt::time::CScheduler&) { ++mPeriodicRuns; }
    krtTask::EState OnTask(int, krtTask, dtl::any_ptr&) {
        ++mTaskCalls;
        return krtTask::eRunning;
    }

    // Totals survive the application's End.
    static int sRuns, sCalls, sUpdates;

private:
    uint32_t mProcess = krt::time::CScheduler::INVALID_ID;
    krtTask mTask;
};
CountingApplication* CountingApplication::sLast = nullptr;
std::string CountingApplication::sDataPath;
int CountingApplication::sRuns = 0;
int CountingApplication::sCalls = 0;
int CountingApplication::sUpdates = 0;

krt::app::IApplication* CreateCounting(int, char**) { return new CountingApplication(); }
void CountingParams(bool& logger, bool& profiler) { logger = profiler = false; }

// After every frame: note the totals, then move the clock on by one interval.
void AfterFrame(sal::app::CAppShell&, unsigned, void*) {
    if (CountingApplication* app = CountingApplication::sLast) {
        CountingApplication::sRuns = app->mPeriodicRuns;
        CountingApplication::sCalls = app->mTaskCalls;
        CountingApplication::sUpdates = app->mUpdates;
    }
    gNow += kFrameNs;
}

}  // namespace

TEST(KernelFrames, HundredFramesRunQueuesAndSchedulerOnTheEngineClock) {
    vdltest::TempDir folder;
    CountingApplication::sDataPath = folder.Path();
    sal::host::SetLogRedirection(false);
    sal::app::iPhone::host::ResetDevice(sal::app::iPhone::TDeviceProfile());
    sal::app::iPhone::host::ResetViewState();
    sal::app::iPhone::host::ResetDelegateState();
    sal::host::SetAppFolders(folder.Path().c_str(), folder.Path().c_str());
    gNow = 0;
    krt::time::SetClockSource(&HandClock);

    sal::app::CAppShell shell(&CreateCounting, &CountingParams);
    host::CHeadlessBackend backend;
    backend.SetFrameHook(&AfterFrame, nullptr);
    sal::app::THostRunOptions options;
    options.mFrameCount = 100;
    EXPECT_EQ(backend.Run(shell, 0, nullptr, options), 0);
    krt::time::SetClockSource(nullptr);
    sal::host::SetLogRedirection(true);

    EXPECT_EQ(CountingApplication::sUpdates, 100);
    EXPECT_EQ(CountingApplication::sCalls, 100) << "the default queues call a running task once per frame";
    // The last frame's update saw 100 intervals = 1666 ms: whole periods of 100 ms.
    EXPECT_EQ(CountingApplication::sRuns, 16) << "a 100 ms process runs once per whole period";

    // The test main's string manager was running before the platform layer
    // started: the layer's end leaves it running, so names interned after the
    // run (by the next test in this process) are still real names.
    EXPECT_TRUE(krt::CHStrMgr::Holder().IsRunning());
    EXPECT_STREQ(krt::HashString<krt::CHStrMgrNS>("interned_after_the_shell").GetText(), "interned_after_the_shell");
}
