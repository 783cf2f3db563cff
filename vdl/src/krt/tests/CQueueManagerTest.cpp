/*
 * Checks the queue manager's scheduling by letting probe tasks log their name and start time into
 * one shared list, which each test compares with the exact sequence or times it expects. Time
 * comes from a hand-driven clock, so it moves when a test or a probe's cost advances it. An update
 * takes one of two routes: while budget remains since the last update, the rest is shared out by
 * priority weight; once the budget is used up, running tasks get one turn. Further tests cover
 * unregistering, handles dropped during an update, the default queues, the debug display, the
 * self-test and the kernel entry points.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TaskTestSupport.h"
#include "krt/app/KernelServices.h"
#include "krt/krt.h"
#include "krt/time/CQueueManager.h"
#include "krt/time/KernelQueueManager.h"
#include "vdltest/NotifyCapture.h"

using vdl::krtQueueManager;
using vdl::krtTask;
using vdl::krtTaskQueue;
using vdl::dtl::any_ptr;
using vdl::dtl::CRefPtr;
using vdl::krt::CQueueManager;
using vdl::krt::CTaskQueue;
using tasktest::HandClock;

namespace {

// One call of a manager probe: who, and the engine-clock millisecond it began.
struct ManagerCall {
    std::string name;
    uint32_t at;
};
// Shared by the probes and cleared by SetUp. Tests that compare single frames also clear it
// between updates, because calls are appended and otherwise add up.
std::vector<ManagerCall> gManagerCalls;

std::vector<std::string> ManagerCallNames() {
    std::vector<std::string> names;
    for (const ManagerCall& c : gManagerCalls) names.push_back(c.name);
    return names;
}
std::vector<uint32_t> ManagerCallTimes(const std::string& name) {
    std::vector<uint32_t> times;
    for (const ManagerCall& c : gManagerCalls) {
        if (c.name == name) times.push_back(c.at);
    }
    return times;
}
// The end is excluded: Millis(10, 13) gives 10, 11, 12. With tasks that cost 1 ms, `to` is
// therefore the clock value at which the last call ends.
std::vector<uint32_t> Millis(uint32_t from, uint32_t to) {
    std::vector<uint32_t> times;
    for (uint32_t t = from; t < to; ++t) times.push_back(t);
    return times;
}

// A task that logs its calls, advances the clock by `cost` ms per call and
// gives up after a safety count, so that a manager that never stops fails the
// test instead of hanging it.
struct ManagerProbe {
    std::string name;
    uint32_t cost = 0;
    // May stay empty; the probe then keeps reporting eRunning. It can be set or replaced after the
    // task was added, since Call looks it up at call time.
    std::function<krtTask::EState(int)> action;

    explicit ManagerProbe(std::string n, uint32_t c = 0) : name(std::move(n)), cost(c) {}
    bool idle = false;  // every call marks itself idle

    krtTask::EState Call(int count, krtTask task, any_ptr&) {
        // Logged before the clock moves, so `at` is the start of the call and not its end.
        gManagerCalls.push_back({name, HandClock::Now()});
        HandClock::Advance(cost);
        if (idle) task.MarkIdle();
        // The safety stop comes before the action, so it also ends a probe whose action would keep
        // running.
        if (count >= 10000) return krtTask::eFinished;
        return action ? action(count) : krtTask::eRunning;
    }
    // The delegate refers to this very object, so a probe must stay alive and in place while an
    // update can still call it; a copy would not be the one that gets called.
    krtTask::TDelegate Delegate() { return krtTask::TDelegate(this, &ManagerProbe::Call); }
};

class QueueManagerTest : public testing::Test {
protected:
    void SetUp() override { gManagerCalls.clear(); }

    // A manager whose stopwatch starts at clock 0.
    krtQueueManager MakeManager(int budget) {
        krtQueueManager manager;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. A
        // failed Init therefore shows up here but does not stop the test.
        EXPECT_TRUE(manager.Init(budget));
        return manager;
    }
    // A new asynchronous queue at `priority` with the probe as its one task.
    static krtTaskQueue AddQueueWith(krtQueueManager& manager, krtQueueManager::EPriority priority,
                                     ManagerProbe& probe,
                                     krtTaskQueue::EType type = krtTaskQueue::eAsync) {
        // Queue and task both take the probe's name, so the call log, the queue list and the debug
        // display can be matched by that one string.
        krtTaskQueue queue = manager.AddQueue(probe.name.c_str(), type, priority);
        queue.AddTask(probe.Delegate(), nullptr, probe.name.c_str());
        return queue;
    }
    // Returns a reference into the manager's own state, not a snapshot: kept across updates it
    // shows the new counts, and it must not be used after the manager is gone.
    static const CQueueManager::TInfoPriority& Info(const krtQueueManager& manager,
                                                    krtQueueManager::EPriority priority) {
        return *manager.Get()->GetInfoPriority(priority);
    }

    // As a member of the base fixture the clock is built before SetUp and destroyed after the
    // members of derived fixtures, so a manager held by such a fixture never outlives it.
    HandClock mClock;
};

TEST_F(QueueManagerTest, InitMakesThreeDefaultAsyncQueues) {
    krtQueueManager empty;
    // Compare the Init(0) further down: the same budget is refused on an empty handle but accepted
    // once the handle has a manager.
    EXPECT_FALSE(empty.Init(0)) << "an empty handle needs a positive budget";
    EXPECT_FALSE(empty.IsOk());
    krtQueueManager manager = MakeManager(16);
    ASSERT_TRUE(manager.IsOk());
    EXPECT_EQ(manager.Get()->GetTimeBudget(), 16);
    for (auto priority : {krtQueueManager::eHigh, krtQueueManager::eNormal, krtQueueManager::eIdle}) {
        const krtTaskQueue queue = manager.Get()->GetDefaultAsyncQueue(priority);
        ASSERT_TRUE(queue.IsOk()) << priority;
        EXPECT_STREQ(queue.GetName().GetText(), "Default Queue");
        EXPECT_EQ(queue.Get()->GetType(), krtTaskQueue::eAsync);
        // A queue without tasks counts as finished, which is why WorkToDo is false although three
        // queues are registered.
        EXPECT_EQ(queue.GetState(), krtTask::eFinished);
        EXPECT_EQ(Info(manager, priority).mQueues.size(), 1u);
    }
    EXPECT_FALSE(manager.Get()->WorkToDo());
    EXPECT_TRUE(manager.Init(0)) << "a second Init on a manager re-runs it";
    EXPECT_EQ(manager.Get()->GetTimeBudget(), 0);
    // One default queue from the first Init plus one from the second. Code that indexes mQueues
    // must not assume that a single default queue sits at the front.
    EXPECT_EQ(Info(manager, krtQueueManager::eIdle).mQueues.size(), 2u)
        << "earlier default queues stay registered";
}

TEST_F(QueueManagerTest, PriorityTables) {
    EXPECT_STREQ(CQueueManager::mPriorityNamesArray[0], "High");
    EXPECT_STREQ(CQueueManager::mPriorityNamesArray[1], "Normal");
    EXPECT_STREQ(CQueueManager::mPriorityNamesArray[2], "Idle");
    // Compared exactly, without tolerance: weights whose float sum misses 1 by a rounding step
    // fail here.
    EXPECT_EQ(CQueueManager::mPriorityWeightArray[0] + CQueueManager::mPriorityWeightArray[1] +
                  CQueueManager::mPriorityWeightArray[2],
              1.0f);
}

// Budget 30, 10 ms since the last update, one running queue per priority whose
// task costs 1 ms: High may run to 20, Normal to 26, Idle to 30.
TEST_F(QueueManagerTest, TimedPathDeadlines) {
    krtQueueManager manager = MakeManager(30);
    ManagerProbe high("high", 1), normal("normal", 1), idle("idle", 1);
    AddQueueWith(manager, krtQueueManager::eHigh, high);
    AddQueueWith(manager, krtQueueManager::eNormal, normal);
    AddQueueWith(manager, krtQueueManager::eIdle, idle);
    HandClock::Advance(10);
    // 20 ms are left. High gets 20 x 0.5 = 10 ms; Normal gets 0.3/0.5 of the remaining 10, so 6
    // ms; Idle gets the last 4. Each weight is divided by the weights not yet served, so the last
    // running priority receives everything that is left.
    manager.Update();
    EXPECT_EQ(ManagerCallTimes("high"), Millis(10, 20));
    EXPECT_EQ(ManagerCallTimes("normal"), Millis(20, 26));
    EXPECT_EQ(ManagerCallTimes("idle"), Millis(26, 30));
    EXPECT_EQ(gManagerCalls.size(), 20u) << "nothing runs past the budget";
}

// Budget 40 from 0: High has nothing running, so its weight passes on. Normal
// gets T(40 x 0.3/0.5) = 24 ms split over its two queues; Idle the rest.
TEST_F(QueueManagerTest, TimedPathSplitsSharesOverQueuesAndPassesSkippedWeight) {
    krtQueueManager manager = MakeManager(40);
    ManagerProbe a("a", 1), b("b", 1), c("c", 1);
    AddQueueWith(manager, krtQueueManager::eNormal, a);
    AddQueueWith(manager, krtQueueManager::eNormal, b);
    AddQueueWith(manager, krtQueueManager::eIdle, c);
    manager.Update();
    // Normal lists three queues, but its finished default queue takes no share: 24 / 2 = 12 ms
    // each, not 24 / 3 = 8.
    EXPECT_EQ(ManagerCallTimes("a"), Millis(0, 12));
    EXPECT_EQ(ManagerCallTimes("b"), Millis(12, 24));
    EXPECT_EQ(ManagerCallTimes("c"), Millis(24, 40));
}

// Time left after a pass is shared again by the weights until the shares
// truncate to nothing; a pass in which no queue gets a turn ends the update.
TEST_F(QueueManagerTest, FurtherPassesShareTheRemainingTime) {
    krtQueueManager manager = MakeManager(30);
    ManagerProbe only("only", 1);
    AddQueueWith(manager, krtQueueManager::eNormal, only);
    HandClock::Advance(10);
    // High is skipped, so Normal gets 0.3/0.5 of the rest in each pass: 20 gives 12, 8 gives 4
    // (4.8 truncated), 4 gives 2, 2 gives 1 and 1 gives 0. Idle's weight stays in the divisor
    // although Idle has nothing running, so the last millisecond goes unused.
    manager.Update();
    // Normal's deadlines per pass: 10+12, 22+4, 26+2, 28+1, then 29+0.
    EXPECT_EQ(ManagerCallTimes("only"), Millis(10, 29));
}

// Tasks that find nothing to do: one round each, High before Normal before
// Idle, and the update returns long before its budget of 30 ms.
TEST_F(QueueManagerTest, FrameWithOnlyIdleTasksReturnsBeforeItsBudget) {
    krtQueueManager manager = MakeManager(30);
    ManagerProbe high("high", 1), n1("n1", 1), n2("n2", 1), idle("idle", 1);
    // The list holds pointers because a list of probes would copy them and set the flag on the
    // copies.
    for (ManagerProbe* probe : {&high, &n1, &n2, &idle}) probe->idle = true;
    AddQueueWith(manager, krtQueueManager::eHigh, high);
    krtTaskQueue normal = AddQueueWith(manager, krtQueueManager::eNormal, n1);
    // A second task in the same queue, so the test also shows that one queue turn reaches both of
    // its tasks.
    normal.AddTask(n2.Delegate(), nullptr, "n2");
    AddQueueWith(manager, krtQueueManager::eIdle, idle);
    HandClock::Advance(10);
    manager.Update();
    EXPECT_EQ(ManagerCallNames(), (std::vector<std::string>{"high", "n1", "n2", "idle"}));
    // Four calls of 1 ms from clock 10. The budget would have allowed running until 30.
    EXPECT_EQ(HandClock::Now(), 14u) << "the update ends with its last call";
    // The next frame starts where this one ended; late frames are unchanged.
    gManagerCalls.clear();
    // 40 ms exceed the budget of 30, so this frame takes the late route. It gives the same four
    // calls, so marking a task idle does not cost it its late turn.
    HandClock::Advance(40);
    manager.Update();
    EXPECT_EQ(ManagerCallNames(), (std::vector<std::string>{"high", "n1", "n2", "idle"}));
}

// Idle tasks beside one with work change nothing for the busy one: it is
// called at the same times as when it runs alone (see
// FurtherPassesShareTheRemainingTime), and the idle ones keep their turns.
TEST_F(QueueManagerTest, IdleTasksLeaveTheBudgetToTasksWithWork) {
    krtQueueManager manager = MakeManager(30);
    ManagerProbe busy("busy", 1), quiet("quiet"), later("later");
    // Both idle probes cost 0 ms, so their turns do not move the clock and busy's call times can
    // be compared with those of a run without them.
    quiet.idle = later.idle = true;
    AddQueueWith(manager, krtQueueManager::eNormal, busy);
    AddQueueWith(manager, krtQueueManager::eNormal, quiet);
    AddQueueWith(manager, krtQueueManager::eIdle, later);
    HandClock::Advance(10);
    manager.Update();
    EXPECT_EQ(ManagerCallTimes("busy"), Millis(10, 29));
    EXPECT_EQ(HandClock::Now(), 29u);
    // The gaps are busy's slices: 6, 3, 1, 1, 1, 4 and 2 ms, from 10 to 28. Time that quiet hands
    // back goes to busy in ever smaller slices. Busy's last call starts at 28, with no turn for
    // quiet after it.
    EXPECT_EQ(ManagerCallTimes("quiet"), (std::vector<uint32_t>{16, 19, 20, 21, 22, 26, 28}))
        << "once after each of busy's slices";
    // Just a turn for the Idle priority is required; its times are left open.
    EXPECT_FALSE(ManagerCallTimes("later").empty());
}

TEST_F(QueueManagerTest, LatePathCallsEveryRunningTaskOnceInPriorityOrder) {
    krtQueueManager manager = MakeManager(5);
    ManagerProbe n1a("n1a"), n1b("n1b"), n2("n2"), idle("idle"), high("high");
    krtTaskQueue n1 = AddQueueWith(manager, krtQueueManager::eNormal, n1a);
    n1.AddTask(n1b.Delegate(), nullptr, "n1b");
    AddQueueWith(manager, krtQueueManager::eNormal, n2);
    AddQueueWith(manager, krtQueueManager::eIdle, idle);
    // High is registered last yet expected first, so the order comes from the priority and not
    // from the order of AddQueue calls.
    AddQueueWith(manager, krtQueueManager::eHigh, high);
    for (int frame = 0; frame < 3; ++frame) {
        gManagerCalls.clear();
        // 16 ms against a budget of 5, so the update starts late. The probes cost nothing here, so
        // the timed route would not stop after a single round.
        HandClock::Advance(16);  // the rest of the frame used up the budget
        manager.Update();
        EXPECT_EQ(ManagerCallNames(), (std::vector<std::string>{"high", "n1a", "n1b", "n2", "idle"}))
            << "frame " << frame;
        // The late round passes all three Normal queues, the finished default one included, and
        // wraps to its start. Without a full wrap the next frame would begin with another queue.
        EXPECT_EQ(Info(manager, krtQueueManager::eNormal).mCurrentQueue, 0u);
    }
}

TEST_F(QueueManagerTest, NoRunningQueueOnlyRestartsTheStopwatch) {
    krtQueueManager manager = MakeManager(30);
    HandClock::Advance(100);
    // Nothing runs, but the stopwatch restarts at 100. The next update at 110 then sees 10 ms
    // elapsed and has 20 left, all of it for Idle. If the first 100 ms were still counted, 110
    // would exceed the budget and p would be called once.
    manager.Update();
    ManagerProbe p("p", 1);
    AddQueueWith(manager, krtQueueManager::eIdle, p);
    HandClock::Advance(10);
    manager.Update();
    EXPECT_EQ(ManagerCallTimes("p"), Millis(110, 130))
        << "timed path: the 100 ms before the first update were not carried over";
}

TEST_F(QueueManagerTest, PausedManagerDoesNothingAndResumesLate) {
    krtQueueManager manager = MakeManager(30);
    ManagerProbe p("p", 1), q("q", 1);
    AddQueueWith(manager, krtQueueManager::eNormal, p);
    AddQueueWith(manager, krtQueueManager::eNormal, q);
    manager.SetPaused(true);
    HandClock::Advance(5);
    // The paused update returns without calling tasks. By the next one 105 ms have passed against
    // a budget of 30, so p and q get one late turn instead of 1 ms calls up to a deadline.
    manager.Update();
    EXPECT_TRUE(gManagerCalls.empty());
    HandClock::Advance(100);
    manager.SetPaused(false);
    manager.Update();
    EXPECT_EQ(ManagerCallNames(), (std::vector<std::string>{"p", "q"}))
        << "the pause counts as elapsed time: one late round";
}

TEST_F(QueueManagerTest, StoppedQueuesAreSkippedAndCounted) {
    krtQueueManager manager = MakeManager(1);
    ManagerProbe pauses("pauses"), fails("fails"), runs("runs");
    pauses.action = [](int) { return krtTask::ePaused; };
    fails.action = [](int) { return krtTask::eError; };
    AddQueueWith(manager, krtQueueManager::eNormal, pauses);
    AddQueueWith(manager, krtQueueManager::eNormal, fails);
    AddQueueWith(manager, krtQueueManager::eNormal, runs);
    for (int frame = 0; frame < 3; ++frame) {
        HandClock::Advance(16);
        manager.Update();
    }
    // The first frame calls all three. After that the paused and the failed queue are passed over,
    // and just `runs` is called in frames two and three.
    EXPECT_EQ(ManagerCallNames(),
              (std::vector<std::string>{"pauses", "fails", "runs", "runs", "runs"}));
    // The failed queue is in neither count: three queues had a task, one is now paused, one is
    // running and one is in error.
    EXPECT_EQ(Info(manager, krtQueueManager::eNormal).mNumPaused, 1);
    EXPECT_EQ(Info(manager, krtQueueManager::eNormal).mNumRunning, 1);
}

TEST_F(QueueManagerTest, RemoveQueue) {
    krtQueueManager manager = MakeManager(1);
    ManagerProbe a("a"), b("b");
    krtTaskQueue qa = AddQueueWith(manager, krtQueueManager::eIdle, a);
    krtTaskQueue qb = AddQueueWith(manager, krtQueueManager::eIdle, b);
    // Built directly and not registered with the manager, so RemoveQueue has to refuse it although
    // the handle itself is valid.
    krtTaskQueue stray(new CTaskQueue("stray", krtTaskQueue::eAsync));
    EXPECT_FALSE(manager.RemoveQueue(stray));
    EXPECT_FALSE(manager.RemoveQueue(krtTaskQueue()));
    EXPECT_EQ(Info(manager, krtQueueManager::eIdle).mQueues.size(), 3u);

    // Leave Idle's round-robin position on its last queue, then remove it.
    const_cast<CQueueManager::TInfoPriority&>(Info(manager, krtQueueManager::eIdle)).mCurrentQueue =
        2;
    // Idle lists the default queue at 0, qa at 1 and qb at 2. Removing qb leaves two entries, so a
    // position of 2 would point past the end and has to go back to 0.
    EXPECT_TRUE(manager.RemoveQueue(qb));
    EXPECT_EQ(Info(manager, krtQueueManager::eIdle).mCurrentQueue, 0u);
    EXPECT_EQ(Info(manager, krtQueueManager::eIdle).mNumRunning, 1);
    EXPECT_FALSE(manager.RemoveQueue(qb)) << "already gone";
    // Removal only unregisters. The caller's handle keeps the queue alive, and its task is still
    // in the running state.
    EXPECT_EQ(qb.GetState(), krtTask::eRunning) << "its tasks are not touched";
    // RemoveQueue on an empty manager handle must simply return; qa is just a valid argument for
    // it.
    krtQueueManager().RemoveQueue(qa);
    EXPECT_TRUE(qa.IsOk());
}

// A task may unregister queues of the priority being run, down to none. The
// round-robin must neither divide by the emptied count nor lose its way: the
// queues still listed get their one late turn, none twice.
TEST_F(QueueManagerTest, TaskUnregisteringQueuesDuringTheRoundRobin) {
    struct Case {
        const char* what;
        // Removed in this order from inside q2's own call, while the manager is in the middle of
        // its round over the same list.
        std::vector<std::string> removedByQ2;
        // Starts with q2 because the timed update leaves the position there. The round then goes
        // on and wraps: with q2 itself removed, q3 follows, the finished default queue is passed
        // over, and q0 and q1 come last.
        std::vector<std::string> expected;
    } cases[] = {
        {"every queue of the priority", {"default", "q0", "q1", "q2", "q3"}, {"q2", "idle"}},
        {"itself", {"q2"}, {"q2", "q3", "q0", "q1", "idle"}},
        {"itself and the later queue", {"q2", "q3"}, {"q2", "q0", "q1", "idle"}},
        {"the later queue", {"q3"}, {"q2", "q0", "q1", "idle"}},
        {"the earlier queues", {"q0", "q1"}, {"q2", "q3", "idle"}},
    };
    for (const Case& c : cases) {
        gManagerCalls.clear();
        krtQueueManager manager = MakeManager(100);
        ManagerProbe p0("q0", 30), p1("q1", 100), p2("q2"), p3("q3"), idle("idle");
        // The map holds a handle to each queue, so a queue unregistered during its own update is
        // not destroyed under the running call.
        std::map<std::string, krtTaskQueue> queues = {
            {"default", manager.Get()->GetDefaultAsyncQueue(krtQueueManager::eNormal)},
            {"q0", AddQueueWith(manager, krtQueueManager::eNormal, p0)},
            {"q1", AddQueueWith(manager, krtQueueManager::eNormal, p1)},
            {"q2", AddQueueWith(manager, krtQueueManager::eNormal, p2)},
            {"q3", AddQueueWith(manager, krtQueueManager::eNormal, p3)}};
        // Timed update: q0 and q1 use up Normal's time, so the position stops at q2.
        manager.Update();
        // Normal's share is 100 x 0.3/0.5 = 60 ms. One call of q0 takes 30 and one of q1 takes
        // 100, which passes it. The list is default, q0, q1, q2, q3, so index 3 is q2.
        ASSERT_EQ(Info(manager, krtQueueManager::eNormal).mCurrentQueue, 3u) << c.what;
        p0.cost = p1.cost = 0;
        // The Idle queue shows that the update goes on to the next priority even after Normal's
        // list has been emptied.
        AddQueueWith(manager, krtQueueManager::eIdle, idle);
        p2.action = [&](int) {
            for (const std::string& name : c.removedByQ2) {
                // The names in the table must be keys of the map: operator[] makes an empty handle
                // for an unknown one, which RemoveQueue refuses.
                EXPECT_TRUE(manager.RemoveQueue(queues[name])) << name;
            }
            return krtTask::eRunning;
        };
        // Drops the calls of q0 and q1 from the timed update, so the log holds the late round
        // alone.
        gManagerCalls.clear();
        HandClock::Advance(200);  // late: one round from q2
        manager.Update();
        EXPECT_EQ(ManagerCallNames(), c.expected) << c.what;
        const CQueueManager::TInfoPriority& normal = Info(manager, krtQueueManager::eNormal);
        // The rule that removal has to keep: the position is a valid index unless the list is
        // empty.
        EXPECT_TRUE(normal.mQueues.empty() || normal.mCurrentQueue < normal.mQueues.size())
            << c.what;
        EXPECT_EQ(queues["q2"].GetState(), krtTask::eRunning) << "q2 survived its own update";
    }
}

TEST_F(QueueManagerTest, UpdateFromInsideATaskIsRefused) {
    vdltest::NotifyCapture capture;
    krtQueueManager manager = MakeManager(1);
    ManagerProbe nested("nested");
    nested.action = [&](int) {
        // The inner call arrives while the outer update is running this task. It is refused with a
        // notification, and the single logged call shows that it did not start another round.
        manager.Update();
        return krtTask::eRunning;
    };
    AddQueueWith(manager, krtQueueManager::eHigh, nested);
    HandClock::Advance(5);
    manager.Update();
    EXPECT_EQ(gManagerCalls.size(), 1u);
    EXPECT_TRUE(capture.Contains("inside one of its tasks"));
}

TEST_F(QueueManagerTest, TaskDroppingTheLastHandleOnTheManager) {
    krtQueueManager manager = MakeManager(1);
    ManagerProbe dropper("dropper");
    dropper.action = [&](int) {
        manager = krtQueueManager();
        return krtTask::eRunning;
    };
    AddQueueWith(manager, krtQueueManager::eNormal, dropper);
    HandClock::Advance(5);
    // Updates through a temporary handle, because the task overwrites `manager` during the call.
    // The temporary lasts until the end of this statement and keeps the manager alive until Update
    // has returned; afterwards no handle is left.
    krtQueueManager(manager).Update();
    EXPECT_FALSE(manager.IsOk());
    EXPECT_EQ(gManagerCalls.size(), 1u);
}

// Makes its manager the process-wide default, which the static DefaultAsyncQueue functions work
// on. The budget of 1 ms means that a frame of 5 ms takes the late route.
class DefaultQueuesTest : public QueueManagerTest {
protected:
    void SetUp() override {
        QueueManagerTest::SetUp();
        mManager = MakeManager(1);
        krtQueueManager::SetDefault(mManager);
    }
    // The default is shared by the whole process, so it is cleared here; otherwise it would hold
    // on to this manager after the test and be found by later ones.
    void TearDown() override { krtQueueManager::SetDefault(krtQueueManager()); }
    krtQueueManager mManager;
};

TEST_F(DefaultQueuesTest, AddAndRemoveTasksOnTheDefaultQueues) {
    ManagerProbe high("high"), normal("normal"), idle("idle");
    krtTask highTask =
        krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::eHigh, high.Delegate(), nullptr, "h");
    krtTask normalTask = krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::eNormal,
                                                                  normal.Delegate(), nullptr, "n");
    krtTask idleTask =
        krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::eIdle, idle.Delegate(), nullptr, "i");
    EXPECT_EQ(idleTask.GetTaskQueue(), mManager.Get()->GetDefaultAsyncQueue(krtQueueManager::eIdle));
    HandClock::Advance(5);
    mManager.Update();
    EXPECT_EQ(ManagerCallNames(), (std::vector<std::string>{"high", "normal", "idle"}));

    krtTaskQueue other = mManager.AddQueue("other", krtTaskQueue::eAsync, krtQueueManager::eIdle);
    ManagerProbe foreign("foreign");
    krtTask foreignTask = other.AddTask(foreign.Delegate(), nullptr, "foreign");
    EXPECT_FALSE(krtQueueManager::DefaultAsyncQueueRemoveTask(krtTask()));
    // The foreign task sits in the same manager at the same priority, but not in a default queue,
    // so it is refused and left running.
    EXPECT_FALSE(krtQueueManager::DefaultAsyncQueueRemoveTask(foreignTask));
    EXPECT_EQ(foreignTask.GetState(), krtTask::eRunning);
    EXPECT_TRUE(krtQueueManager::DefaultAsyncQueueRemoveTask(idleTask));
    EXPECT_EQ(idleTask.GetState(), krtTask::eFinished);
    // A removed task no longer belongs to a default queue, so removing it twice is harmless and
    // reported as false.
    EXPECT_FALSE(krtQueueManager::DefaultAsyncQueueRemoveTask(idleTask));

    krtQueueManager::SetDefault(krtQueueManager());
    // The task's queue still exists, since mManager holds it, but the static function finds its
    // manager through the default and has none to ask.
    EXPECT_FALSE(krtQueueManager::DefaultAsyncQueueRemoveTask(highTask)) << "no default manager";
    EXPECT_EQ(highTask.GetState(), krtTask::eRunning);
    (void)normalTask;
}

TEST_F(DefaultQueuesTest, AddingWithoutDefaultOrWithABadPriorityIsRefused) {
    vdltest::NotifyCapture capture;
    ManagerProbe p("p");
    EXPECT_FALSE(krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::EPriority(3),
                                                           p.Delegate(), nullptr, "p")
                     .IsOk());
    EXPECT_FALSE(mManager.AddQueue("bad", krtTaskQueue::eAsync, krtQueueManager::EPriority(-1)).IsOk());
    krtQueueManager::SetDefault(krtQueueManager());
    EXPECT_FALSE(krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::eNormal, p.Delegate(),
                                                           nullptr, "p")
                     .IsOk());
    // One notification per refusal: priority 3, one past the last of the three priorities;
    // priority -1; and a valid priority without a default manager.
    EXPECT_EQ(capture.Count(), 3u);
}

TEST_F(DefaultQueuesTest, DestroyingTheManagerFinishesItsQueuesTasks) {
    ManagerProbe p("p");
    krtTask task =
        krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::eNormal, p.Delegate(), nullptr, "p");
    krtQueueManager::SetDefault(krtQueueManager());
    // Both handles have to go, the default above and this member, before the manager is destroyed.
    // The task handle outlives it and can still be asked for its state.
    mManager = krtQueueManager();
    EXPECT_EQ(task.GetState(), krtTask::eFinished);
    EXPECT_FALSE(task.GetTaskQueue().IsOk());
}

TEST_F(QueueManagerTest, DebugDisplayAfterTheUpdate) {
    tasktest::RecordingGui gui;
    krtQueueManager manager = MakeManager(1);
    ManagerProbe p("p");
    krtTaskQueue queue = AddQueueWith(manager, krtQueueManager::eNormal, p);
    HandClock::Advance(5);
    manager.Update();
    EXPECT_TRUE(gui.texts.empty()) << "the display starts off";
    manager.ToggleDrawDebugInfo();
    // The clock has not moved since the last update, yet the display is drawn: drawing does not
    // depend on a task having had a turn.
    manager.Update();
    std::vector<std::string> texts;
    std::vector<float> rows;
    for (const tasktest::DrawnText& t : gui.texts) {
        texts.push_back(t.text);
        rows.push_back(t.y);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "=== High Priority ===", "[   finished  ] Default Queue",
                         "=== Normal Priority ===", "[   finished  ] Default Queue",
                         "[   running   ] p", "          [running ] p", "=== Idle Priority ===",
                         "[   finished  ] Default Queue"}));
    // Eight lines, 12 apart from 1: the last is at 1 + 7 x 12 = 85. A queue's tasks follow it as
    // indented lines, and the empty default queues have none.
    EXPECT_EQ(rows, (std::vector<float>{1, 13, 25, 37, 49, 61, 73, 85}));
    EXPECT_EQ(gui.texts[0].x, 5.0f);
    EXPECT_EQ(gui.texts[0].colour.z, 0.0f);
    EXPECT_EQ(gui.texts[0].colour.x, 1.0f);
}

TEST_F(QueueManagerTest, SelfTestRunsToItsEnd) {
    krtQueueManager manager = MakeManager(1);
    ASSERT_FALSE(vdl::krt::QueueManagerTest_Init(krtQueueManager()));
    ASSERT_TRUE(vdl::krt::QueueManagerTest_Init(manager));
    EXPECT_TRUE(manager.Get()->GetDrawDebugInfo());
    // A reference into the manager, so the sizes checked below are the current ones, also after
    // QueueManagerTest_End.
    const auto& normal = Info(manager, krtQueueManager::eNormal);
    ASSERT_EQ(normal.mQueues.size(), 5u) << "default, two error queues, two numbered";
    int frames = 0;
    // The frame limit lies above the expected 15005, so a self-test that does not finish fails the
    // count below instead of looping on.
    while (manager.Get()->WorkToDo() && frames < 20000) {
        HandClock::Advance(16);
        manager.Update();
        ++frames;
    }
    // Synchronous queues run their five tasks of 3001 calls one after another.
    EXPECT_EQ(frames, 5 * 3001);
    EXPECT_EQ(normal.mQueues[1]->GetState(), krtTask::eError);
    EXPECT_EQ(normal.mQueues[2]->GetState(), krtTask::eError);
    EXPECT_STREQ(normal.mQueues[3]->GetName().GetText(), "Test Queue Normal Sync");
    EXPECT_EQ(normal.mQueues[3]->GetState(), krtTask::eFinished);
    EXPECT_EQ(normal.mQueues[3]->GetNumRemoved(), 5);
    vdl::krt::QueueManagerTest_End();
    // The default queue and the two error queues remain; the numbered ones are unregistered by the
    // end function.
    EXPECT_EQ(normal.mQueues.size(), 3u) << "the error queues stay registered";
    EXPECT_EQ(Info(manager, krtQueueManager::eHigh).mQueues.size(), 1u);
}

// The kernel's own manager through the kernel start-up, frame and end.
krtTask::EState CountKernelFrames(int, krtTask, any_ptr& data) {
    // The counter is the test's local variable, handed over as &frames when the task is added, so
    // it has to outlive the task.
    ++*data.get<int>();
    return krtTask::eRunning;
}

TEST_F(QueueManagerTest, KernelServicesRunTheDefaultQueues) {
    namespace krt = vdl::krt;
    // Starts from an empty table and fills in just the three queue manager entries, so the
    // kernel's start-up, frame and end are tried with this service alone.
    krt::KernelServices() = krt::TKernelServices{};
    krt::KernelServices().QueueManagerInit = &krt::QueueManagerInit;
    krt::KernelServices().QueueManagerUpdate = &krt::QueueManagerUpdate;
    krt::KernelServices().QueueManagerEnd = &krt::QueueManagerEnd;
    ASSERT_TRUE(krt::Init(nullptr));
    ASSERT_TRUE(krtQueueManager::GetDefault().IsOk());
    EXPECT_EQ(krtQueueManager::GetDefault().Get(), krt::KernelQueueManager().Get());
    EXPECT_EQ(krt::KernelQueueManager().Get()->GetTimeBudget(), krt::kKernelQueueBudgetMs);

    // Another library's periodic work, as a free function.
    int frames = 0;
    krtTask task = krtQueueManager::DefaultAsyncQueueAddTask(
        krtQueueManager::eNormal,
        vdl::dtl::static_delegate<krtTask::EState(int, krtTask, any_ptr&), &CountKernelFrames>(),
        &frames, "Socket Update");
    ASSERT_TRUE(task.IsOk());
    // The counting task neither moves the clock nor marks itself idle, so a count of exactly 4
    // needs one call per update.
    for (int i = 0; i < 4; ++i) {
        HandClock::Advance(16);
        krt::Update();
    }
    EXPECT_EQ(frames, 4) << "once per frame";
    EXPECT_TRUE(krtQueueManager::DefaultAsyncQueueRemoveTask(task));
    HandClock::Advance(16);
    krt::Update();
    EXPECT_EQ(frames, 4);

    krt::End();
    EXPECT_FALSE(krtQueueManager::GetDefault().IsOk());
    EXPECT_FALSE(krt::KernelQueueManager().IsOk());
    krt::Update();  // after the end: nothing
    // The service table is global, so it is put back for the tests that run afterwards in the same
    // process.
    krt::KernelServices() = krt::DefaultKernelServices();
}

}  // namespace
