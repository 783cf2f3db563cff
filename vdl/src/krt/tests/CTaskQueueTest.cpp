#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TaskTestSupport.h"
#include "krt/time/CTask.h"
#include "krt/time/CTaskQueue.h"
#include "vdltest/NotifyCapture.h"

using vdl::krtTask;
using vdl::krtTaskQueue;
using vdl::dtl::any_ptr;
using vdl::dtl::CRefPtr;
using vdl::krt::CTask;
using vdl::krt::CTaskQueue;
using tasktest::HandClock;

namespace {

// Every call of every probe in one order log.
std::vector<std::string> gQueueCalls;

struct QueueProbe {
    std::string name;
    std::function<krtTask::EState(int, krtTask&)> action;
    int calls = 0;

    explicit QueueProbe(std::string n) : name(std::move(n)) {}
    krtTask::EState Call(int count, krtTask task, any_ptr&) {
        gQueueCalls.push_back(name);
        ++calls;
        return action ? action(count, task) : krtTask::eRunning;
    }
    krtTask::TDelegate Delegate() { return krtTask::TDelegate(this, &QueueProbe::Call); }
};

krtTask::EState FinishAtOnce(int, krtTask&) { return krtTask::eFinished; }

class TaskQueueTest : public testing::Test {
protected:
    void SetUp() override { gQueueCalls.clear(); }
    CRefPtr<CTaskQueue> MakeQueue(krtTaskQueue::EType type) {
        return CRefPtr<CTaskQueue>(new CTaskQueue("queue", type));
    }
    static krtTask Add(const CRefPtr<CTaskQueue>& queue, QueueProbe& probe) {
        return krtTask(queue->AddTask(probe.Delegate(), nullptr, probe.name.c_str()));
    }
    static krtTaskQueue::EState OneRound(const CRefPtr<CTaskQueue>& queue) {
        return queue->Update(nullptr, CTaskQueue::kNoEndTime, true);
    }

    HandClock mClock;
};

TEST_F(TaskQueueTest, NewQueueIsFinishedAndDone) {
    for (auto type : {krtTaskQueue::eSync, krtTaskQueue::eAsync}) {
        CRefPtr<CTaskQueue> queue = MakeQueue(type);
        EXPECT_EQ(queue->GetState(), krtTask::eFinished);
        EXPECT_EQ(queue->CalculateProgress(), 1.0f);
        EXPECT_FALSE(queue->WorkToDo());
        EXPECT_EQ(queue->Update(nullptr, CTaskQueue::kNoEndTime, false), krtTask::eFinished)
            << "an empty queue has nothing to run";
    }
}

TEST_F(TaskQueueTest, AddingTasksMakesTheQueueRun) {
    CRefPtr<CTaskQueue> queue = MakeQueue(krtTaskQueue::eAsync);
    QueueProbe a("a");
    Add(queue, a);
    EXPECT_EQ(queue->GetState(), krtTask::eRunning);
    EXPECT_EQ(queue->GetNumRunning(), 1);
    EXPECT_TRUE(queue->WorkToDo());
}

TEST_F(TaskQueueTest, AsyncOneRoundCallsEachRunningTaskOnceFromWhereItStopped) {
    CRefPtr<CTaskQueue> queue = MakeQueue(krtTaskQueue::eAsync);
    QueueProbe a("a"), b("b"), c("c");
    a.action = [](int, krtTask&) {
        HandClock::Advance(5);
        return krtTask::eRunning;
    };
    Add(queue, a);
    Add(queue, b);
    Add(queue, c);
    // A timed update that runs out of time after the first task.
    const CTaskQueue::TTimer timer;
    EXPECT_EQ(queue->Update(&timer, 5, false), krtTask::eRunning);
    EXPECT_EQ(gQueueCalls, (std::vector<std::string>{"a"}));
    ASSERT_EQ(queue->GetCurrentTask(), 1u);
    gQueueCalls.clear();
    EXPECT_EQ(OneRound(queue), krtTask::eRunning);
    EXPECT_EQ(gQueueCalls, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(queue->GetCurrentTask(), 1u) << "one round ends where it started";
}

TEST_F(TaskQueueTest, TimedAsyncUpdateRunsUntilTheEndTime) {
    CRefPtr<CTaskQueue> queue = MakeQueue(krtTaskQueue::eAsync);
    QueueProbe a("a"), b("b");
    a.action = b.action = [](int, krtTask&) {
        HandClock::Advance(1);
        return krtTask::eRunning;
    };
    Add(queue, a);
    Add(queue, b);
    const CTaskQueue::TTimer timer;
    queue->Update(&timer, 7, false);
    EXPECT_EQ(gQueueCalls, (std::vector<std::string>{"a", "b", "a", "b", "a", "b", "a"}));
}

// Every call costs 1 ms, so that an update that does not stop at an idle
// round still ends at its end time (7). "i" marks each call idle, "w" never,
// "w2" works on its first two calls and is idle after.
TEST_F(TaskQueueTest, TimedUpdateForTheManagerEndsAfterARoundOfIdleCalls) {
    const struct {
        krtTaskQueue::EType type;
        bool stopWhenIdle;
        std::vector<std::string> tasks;
        std::vector<std::string> calls;
        bool worked;
    } cases[] = {
        {krtTaskQueue::eAsync, true, {"i", "i"}, {"i", "i"}, false},
        {krtTaskQueue::eAsync, false, {"i", "i"}, {"i", "i", "i", "i", "i", "i", "i"}, false},
        {krtTaskQueue::eAsync, true, {"i", "w"}, {"i", "w", "i", "w", "i", "w", "i"}, true},
        {krtTaskQueue::eAsync, true, {"w2", "i"}, {"w2", "i", "w2", "i", "w2", "i"}, true},
        {krtTaskQueue::eSync, true, {"i", "w"}, {"i"}, false},
        {krtTaskQueue::eSync, false, {"i", "w"}, {"i", "i", "i", "i", "i", "i", "i"}, false},
        {krtTaskQueue::eSync, true, {"w2", "w"}, {"w2", "w2", "w2"}, true},
    };
    for (const auto& c : cases) {
        gQueueCalls.clear();
        CRefPtr<CTaskQueue> queue = MakeQueue(c.type);
        std::vector<QueueProbe> probes;
        probes.reserve(c.tasks.size());
        for (const std::string& kind : c.tasks) {
            probes.emplace_back(kind);
            probes.back().action = [kind](int count, krtTask& task) {
                HandClock::Advance(1);
                if (kind == "i" || (kind == "w2" && count >= 2)) task.MarkIdle();
                return krtTask::eRunning;
            };
            Add(queue, probes.back());
        }
        const CTaskQueue::TTimer timer;
        const std::string label = std::to_string(c.type) + (c.stopWhenIdle ? " stop" : " run") + " " +
                                  c.tasks[0] + "," + c.tasks[1];
        EXPECT_EQ(queue->Update(&timer, 7, false, c.stopWhenIdle), krtTask::eRunning) << label;
        EXPECT_EQ(gQueueCalls, c.calls) << label;
        EXPECT_EQ(queue->LastUpdateWorked(), c.worked) << label;
        EXPECT_EQ(queue->GetState(), krtTask::eRunning) << label << ": idle calls change no state";
    }
}

TEST_F(TaskQueueTest, AsyncTaskFinishingByItselfIsNotCountedRemoved) {
    CRefPtr<CTaskQueue> queue = MakeQueue(krtTaskQueue::eAsync);
    QueueProbe done("done"), stays("stays"), removed("removed");
    done.action = FinishAtOnce;
    krtTask doneTask = Add(queue, done);
    Add(queue, stays);
    krtTask removedTask = Add(queue, removed);
    OneRound(queue);
    EXPECT_EQ(queue->GetNumTasks(), 2u);
    EXPECT_EQ(queue->GetNumRemoved(), 0);
    EXPECT_EQ(doneTask.GetState(), krtTask::eFinished);
    EXPECT_TRUE(queue->RemoveTask(removedTask.GetPtr()));
    EXPECT_EQ(queue->GetNumRemoved(), 1);
    EXPECT_EQ(queue->GetNumTasks(), 1u) << "outside an update removal cleans at once";
    EXPECT_FALSE(queue->RemoveTask(removedTask.GetPtr())) << "no longer listed";
    EXPECT_FALSE(queue->RemoveTask(doneTask.GetPtr()));
    EXPECT_FALSE(queue->RemoveTask(CRefPtr<CTask>()));
    EXPECT_EQ(queue->GetNumRemoved(), 1);
}

TEST_F(TaskQueueTest, PausedOrFailedTaskStopsTheQueueForGood) {
    for (auto type : {krtTaskQueue::eSync, krtTaskQueue::eAsync}) {
        for (krtTask::EState stop : {krtTask::ePaused, krtTask::eError}) {
            gQueueCalls.clear();
            CRefPtr<CTaskQueue> queue = MakeQueue(type);
            QueueProbe a("a"), b("b");
            a.action = [stop](int, krtTask&) { return stop; };
            Add(queue, a);
            Add(queue, b);
            EXPECT_EQ(queue->Update(nullptr, CTaskQueue::kNoEndTime, false), stop);
            EXPECT_EQ(gQueueCalls, (std::vector<std::string>{"a"})) << "the queue stops at once";
            QueueProbe late("late");
            Add(queue, late);
            EXPECT_EQ(queue->GetState(), stop) << "adding a task does not revive the queue";
            EXPECT_EQ(queue->GetNumRunning(), 0);
        }
    }
}

TEST_F(TaskQueueTest, TaskRemovedDuringTheUpdateIsNeverCalledAgain) {
    for (auto type : {krtTaskQueue::eSync, krtTaskQueue::eAsync}) {
        gQueueCalls.clear();
        CRefPtr<CTaskQueue> queue = MakeQueue(type);
        QueueProbe a("a"), b("b"), c("c");
        krtTask bTask;
        a.action = [&](int, krtTask&) {
            EXPECT_TRUE(queue->RemoveTask(bTask.GetPtr()));
            EXPECT_EQ(queue->GetNumTasks(), 3u) << "erasing waits for the end of the update";
            return type == krtTaskQueue::eSync ? krtTask::eFinished : krtTask::eRunning;
        };
        c.action = FinishAtOnce;
        Add(queue, a);
        bTask = Add(queue, b);
        Add(queue, c);
        queue->Update(nullptr, CTaskQueue::kNoEndTime, type == krtTaskQueue::eAsync);
        EXPECT_EQ(gQueueCalls, (std::vector<std::string>{"a", "c"})) << type;
        EXPECT_EQ(bTask.GetState(), krtTask::eFinished);
        for (uint32_t i = 0; i < queue->GetNumTasks(); ++i) {
            EXPECT_NE(queue->GetTask(i), bTask.Get()) << "b is out of the list after the update";
        }
        EXPECT_EQ(queue->GetNumRemoved(), type == krtTaskQueue::eSync ? 3 : 1);
    }
}

TEST_F(TaskQueueTest, TasksAddedDuringTheUpdateRunInTheSameUpdate) {
    for (auto type : {krtTaskQueue::eSync, krtTaskQueue::eAsync}) {
        gQueueCalls.clear();
        CRefPtr<CTaskQueue> queue = MakeQueue(type);
        QueueProbe a("a"), added("added");
        a.action = [&](int count, krtTask&) {
            if (count == 0) Add(queue, added);
            return krtTask::eFinished;
        };
        added.action = FinishAtOnce;
        Add(queue, a);
        EXPECT_EQ(queue->Update(nullptr, CTaskQueue::kNoEndTime, false), krtTask::eFinished);
        EXPECT_EQ(gQueueCalls, (std::vector<std::string>{"a", "added"})) << type;
    }
}

TEST_F(TaskQueueTest, SyncRunsTasksInOrderUntilAllFinish) {
    CRefPtr<CTaskQueue> queue = MakeQueue(krtTaskQueue::eSync);
    QueueProbe a("a"), b("b"), c("c");
    a.action = b.action = c.action = FinishAtOnce;
    Add(queue, a);
    Add(queue, b);
    Add(queue, c);
    EXPECT_EQ(queue->Update(nullptr, CTaskQueue::kNoEndTime, false), krtTask::eFinished);
    EXPECT_EQ(gQueueCalls, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(queue->GetNumRemoved(), 3);
    EXPECT_EQ(queue->GetNumTasks(), 0u);
    EXPECT_EQ(queue->CalculateProgress(), 1.0f);
}

TEST_F(TaskQueueTest, SyncOneRoundCallsOnlyTheHead) {
    CRefPtr<CTaskQueue> queue = MakeQueue(krtTaskQueue::eSync);
    QueueProbe a("a"), b("b");
    Add(queue, a);
    Add(queue, b);
    EXPECT_EQ(OneRound(queue), krtTask::eRunning);
    EXPECT_EQ(OneRound(queue), krtTask::eRunning);
    EXPECT_EQ(gQueueCalls, (std::vector<std::string>{"a", "a"}));
}

TEST_F(TaskQueueTest, SyncHeadRemovingItselfIsCountedOnce) {
    CRefPtr<CTaskQueue> queue = MakeQueue(krtTaskQueue::eSync);
    QueueProbe a("a"), b("b");
    a.action = [&](int, krtTask& self) {
        queue->RemoveTask(self.GetPtr());
        return krtTask::eFinished;
    };
    Add(queue, a);
    Add(queue, b);
    OneRound(queue);
    EXPECT_EQ(queue->GetNumRemoved(), 1);
    EXPECT_EQ(queue->GetNumTasks(), 1u);
}

TEST_F(TaskQueueTest, UnknownTypeFailsAtFirstUpdate) {
    CRefPtr<CTaskQueue> queue(new CTaskQueue("odd", krtTaskQueue::EType(2)));
    QueueProbe a("a");
    Add(queue, a);
    EXPECT_EQ(queue->GetState(), krtTask::eRunning);
    EXPECT_EQ(OneRound(queue), krtTask::eError);
    EXPECT_EQ(queue->GetState(), krtTask::eError);
    EXPECT_EQ(a.calls, 0);
}

TEST_F(TaskQueueTest, ProgressCountsRemovedTasksAsDone) {
    CRefPtr<CTaskQueue> queue = MakeQueue(krtTaskQueue::eAsync);
    QueueProbe a("a"), b("b"), gone("gone");
    Add(queue, a).SetProgress(0.25f);
    Add(queue, b).SetProgress(0.75f);
    queue->RemoveTask(Add(queue, gone).GetPtr());
    EXPECT_NEAR(queue->CalculateProgress(), 2.0f / 3.0f, 1e-6f);
}

// Tasks that never finish: the update may only end on the time bound. Each
// call advances the engine clock; the probe gives up after a safety count so
// that a missing bound fails the test instead of hanging it.
TEST_F(TaskQueueTest, FinishNowIsBoundedByTheEngineClock) {
    for (auto type : {krtTaskQueue::eSync, krtTaskQueue::eAsync}) {
        const struct {
            int limit;
            int expectedCalls;
        } cases[] = {{100, 10}, {0, 1}, {-1, 1}, {CTaskQueue::kFinishNowLimitMs, 500}};
        for (const auto& c : cases) {
            CRefPtr<CTaskQueue> queue = MakeQueue(type);
            QueueProbe endless("endless");
            endless.action = [&](int count, krtTask&) {
                HandClock::Advance(10);
                return count < 100000 ? krtTask::eRunning : krtTask::eFinished;
            };
            Add(queue, endless);
            const krtTaskQueue::EState state = c.limit == CTaskQueue::kFinishNowLimitMs
                                                   ? krtTaskQueue(queue).FinishNow()
                                                   : queue->FinishNow(c.limit);
            EXPECT_EQ(state, krtTask::eRunning) << type << " limit " << c.limit;
            EXPECT_EQ(endless.calls, c.expectedCalls) << type << " limit " << c.limit;
        }
    }
}

TEST_F(TaskQueueTest, FinishNowRunsAQueueToItsEnd) {
    CRefPtr<CTaskQueue> queue = MakeQueue(krtTaskQueue::eAsync);
    QueueProbe a("a"), b("b");
    a.action = [](int count, krtTask&) { return count == 3 ? krtTask::eFinished : krtTask::eRunning; };
    b.action = [](int count, krtTask&) { return count == 1 ? krtTask::eFinished : krtTask::eRunning; };
    Add(queue, a);
    Add(queue, b);
    EXPECT_EQ(krtTaskQueue(queue).FinishNow(), krtTask::eFinished);
    EXPECT_EQ(gQueueCalls, (std::vector<std::string>{"a", "b", "a", "b", "a", "a"}));
}

TEST_F(TaskQueueTest, UpdateFromInsideItsOwnTaskIsRefused) {
    vdltest::NotifyCapture capture;
    CRefPtr<CTaskQueue> queue = MakeQueue(krtTaskQueue::eAsync);
    QueueProbe a("a"), b("b");
    a.action = [&](int, krtTask&) {
        EXPECT_EQ(queue->FinishNow(), krtTask::eRunning);
        return krtTask::eRunning;
    };
    Add(queue, a);
    Add(queue, b);
    OneRound(queue);
    EXPECT_EQ(gQueueCalls, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(capture.Contains("inside its own update"));
}

TEST_F(TaskQueueTest, DestructionFinishesTheTasksItHeld) {
    CRefPtr<CTaskQueue> queue = MakeQueue(krtTaskQueue::eAsync);
    QueueProbe a("a"), b("b");
    b.action = [](int, krtTask&) { return krtTask::ePaused; };
    krtTask aTask = Add(queue, a);
    krtTask bTask = Add(queue, b);
    OneRound(queue);
    ASSERT_EQ(bTask.GetState(), krtTask::ePaused);
    queue.Reset();
    EXPECT_EQ(aTask.GetState(), krtTask::eFinished);
    EXPECT_EQ(bTask.GetState(), krtTask::eFinished);
    EXPECT_EQ(aTask.Get()->GetRefCount(), 1u);
    EXPECT_TRUE(aTask.GetName().IsEmpty()) << "the name goes with the queue";
}

// A handle kept past the queue (and so possibly past the shared strings' end)
// holds no reference on its name: dropping it later leaves the text's count alone.
TEST_F(TaskQueueTest, HandleOutlivingItsQueueHoldsNoName) {
    const vdl::krt::HashString<vdl::krt::CHStrMgrNS> probe("task name held past its queue");
    const uint32_t before = probe.GetItem()->mCount;
    CRefPtr<CTaskQueue> queue = MakeQueue(krtTaskQueue::eAsync);
    QueueProbe a("a");
    krtTask kept(queue->AddTask(a.Delegate(), nullptr, probe));
    EXPECT_EQ(probe.GetItem()->mCount, before + 1);
    queue.Reset();
    EXPECT_EQ(probe.GetItem()->mCount, before);
    kept = krtTask();
    EXPECT_EQ(probe.GetItem()->mCount, before);
}

TEST_F(TaskQueueTest, TaskMayDropTheLastHandleOnItsQueue) {
    krtTaskQueue handle(new CTaskQueue("held once", krtTaskQueue::eAsync));
    QueueProbe a("a");
    a.action = [&](int, krtTask&) {
        handle = krtTaskQueue();
        return krtTask::eRunning;
    };
    handle.AddTask(a.Delegate(), nullptr, "a");
    krtTaskQueue caller = handle;
    caller = krtTaskQueue();  // the handle inside the task is the last one
    EXPECT_EQ(handle.FinishNow(0), krtTask::eRunning);
    EXPECT_FALSE(handle.IsOk());
}

TEST_F(TaskQueueTest, EmptyHandleAnswersDefaults) {
    vdltest::NotifyCapture capture;
    krtTaskQueue empty;
    QueueProbe a("a");
    EXPECT_FALSE(empty.IsOk());
    EXPECT_EQ(empty.GetState(), krtTask::eError);
    EXPECT_TRUE(empty.GetName().IsEmpty());
    EXPECT_EQ(empty.FinishNow(), krtTask::eError);
    EXPECT_FALSE(empty.AddTask(a.Delegate(), nullptr, "a").IsOk());
    EXPECT_EQ(capture.Count(), 1u) << "adding through an empty handle is a reported misuse";

    krtTaskQueue queue(MakeQueue(krtTaskQueue::eAsync));
    EXPECT_FALSE(queue.RemoveTask(krtTask()));
    krtTask task = queue.AddTask(a.Delegate(), nullptr, "a");
    EXPECT_FALSE(empty.RemoveTask(task));
    EXPECT_TRUE(queue.RemoveTask(task));
}

TEST_F(TaskQueueTest, StateLabels) {
    const struct {
        int state;
        const char* label;
    } cases[] = {{0, "[   running   ]"}, {1, "[   paused    ]"}, {2, "[   finished  ]"},
                 {3, "[    error    ]"}, {9, "[unknown state]"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(CTaskQueue::GetStateLabel(krtTask::EState(c.state)), c.label) << c.state;
    }
}

TEST_F(TaskQueueTest, DebugDisplayDrawsTheQueueThenItsTasks) {
    tasktest::RecordingGui gui;
    CRefPtr<CTaskQueue> queue(new CTaskQueue("Loading", krtTaskQueue::eAsync));
    QueueProbe a("first"), b("second");
    Add(queue, a).SetProgress(0.5f);
    Add(queue, b);
    int y = 20;
    queue->DrawDebugInfo(&y, 10);
    EXPECT_EQ(y, 50) << "one line for the queue and one per task";
    ASSERT_EQ(gui.texts.size(), 3u);
    EXPECT_EQ(gui.texts[0].text, "[   running   ] Loading");
    EXPECT_EQ(gui.texts[0].x, 110.0f);
    EXPECT_EQ(gui.texts[0].y, 20.0f);
    EXPECT_EQ(gui.texts[0].colour.y, 1.0f);
    EXPECT_EQ(gui.texts[1].text, "          [running ] first");
    EXPECT_EQ(gui.texts[1].y, 30.0f);
    EXPECT_EQ(gui.texts[2].text, "          [running ] second");
    EXPECT_EQ(gui.texts[2].y, 40.0f);
    ASSERT_EQ(gui.boxes.size(), 6u);
    EXPECT_EQ(gui.boxes[0].x0, 10.0f);
    EXPECT_EQ(gui.boxes[0].x1, 110.0f);
    EXPECT_EQ(gui.boxes[0].y0, 32.0f);
    EXPECT_EQ(gui.boxes[0].y1, 38.0f);
    EXPECT_EQ(gui.boxes[0].border.x, 0.8f);
    EXPECT_EQ(gui.boxes[1].x1, 10.0f + 0.25f * 100.0f) << "queue progress (0.5 + 0) / 2";

    gui.texts.clear();
    gui.boxes.clear();
    CRefPtr<CTaskQueue> empty(new CTaskQueue("Idle", krtTaskQueue::eSync));
    y = 0;
    empty->DrawDebugInfo(&y, 10);
    ASSERT_EQ(gui.boxes.size(), 2u);
    EXPECT_EQ(gui.boxes[1].x1, 110.0f) << "an empty queue shows as done";
    EXPECT_EQ(gui.texts[0].text, "[   finished  ] Idle");
}

}  // namespace
