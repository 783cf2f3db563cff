// The network's periodic tasks tell the queue manager when they found nothing
// to do, so that a frame without network work ends its queue update early.
#include <gtest/gtest.h>

#include "TaskTestSupport.h"
#include "krt/net/krtNetMsg.h"
#include "krt/time/CQueueManager.h"
#include "sal/net/CNetReachability.h"

namespace {

using tasktest::HandClock;
using vdl::krtQueueManager;
using vdl::krtTask;
using vdl::dtl::any_ptr;

// Costs 1 ms of the hand clock a call and finds nothing to do either.
krtTask::EState IdleProbe(int, krtTask task, any_ptr& data) {
    ++*data.get<int>();
    HandClock::Advance(1);
    task.MarkIdle();
    return krtTask::eRunning;
}

TEST(IdleNetTasks, SocketManagerAndReachabilityLetAQuietFrameEndEarly) {
    HandClock clock;
    krtQueueManager manager;
    ASSERT_TRUE(manager.Init(30));
    krtQueueManager::SetDefault(manager);
    ASSERT_TRUE(vdl::krt::NetCoreInit());
    vdl::sal::CReachabilityMonitor monitor(vdl::sal::CReachabilityMonitor::eInternet, "0.0.0.0");
    monitor.StartNotifier();
    int calls = 0;
    const krtTask probe = krtQueueManager::DefaultAsyncQueueAddTask(
        krtQueueManager::eNormal,
        vdl::dtl::static_delegate<krtTask::EState(int, krtTask, any_ptr&), &IdleProbe>(), &calls,
        "Idle Probe");
    ASSERT_TRUE(probe.IsOk());

    // The first frame drains what the routing socket had queued already.
    manager.Update();
    calls = 0;
    HandClock::Advance(5);
    const uint32_t start = HandClock::Now();
    manager.Update();
    // A task still marked busy would keep the rounds going until the budget
    // (25 calls); a routing message arriving meanwhile may add one round.
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, 2);
    EXPECT_LE(HandClock::Now() - start, 2u);

    EXPECT_TRUE(krtQueueManager::DefaultAsyncQueueRemoveTask(probe));
    monitor.StopNotifier();
    vdl::krt::NetCoreEnd();
    krtQueueManager::SetDefault(krtQueueManager());
}

}  // namespace
