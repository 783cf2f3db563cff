/*
 * Runs tasks through a CTaskQueue and checks what their krtTask handles report. Each test adds one
 * or more callbacks, usually those of a TaskProbe, then drives them with Round() through the queue
 * or by calling Update() on the CTask itself. Afterwards it compares the call counts the probe
 * recorded with the state, progress, queue link and reference count read through the handle. The
 * queue's list holds its own reference on a task, so handles and queue can let go in either order.
 * The debug drawing and the state labels are checked at the end.
 */
#include <gtest/gtest.h>

#include <functional>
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

namespace {

// A task callback that records its call counts and runs an optional action,
// whose result becomes the returned state.
struct TaskProbe {
    // The count argument of each call in order of arrival, so its size is the number of calls
    // made.
    std::vector<int> counts;
    // When empty, Call() returns eRunning and the task just keeps going. The handle and data come
    // by reference, so an action can replace the data pointer the task keeps.
    std::function<krtTask::EState(int, krtTask&, any_ptr&)> action;

    krtTask::EState Call(int count, krtTask task, any_ptr& data) {
        counts.push_back(count);
        return action ? action(count, task, data) : krtTask::eRunning;
    }
    // Binds this probe's address, so the probe must stay in place and alive for as long as its
    // task can still be updated.
    krtTask::TDelegate Delegate() { return krtTask::TDelegate(this, &TaskProbe::Call); }
};

class TaskTest : public testing::Test {
protected:
    // One round of the queue: every running task once.
    void Round() { mQueue->Update(nullptr, CTaskQueue::kNoEndTime, true); }
    // Wraps the result of AddTask in a handle, which holds a reference of its own beside the one
    // of the queue's list.
    krtTask Add(TaskProbe& probe, const char* name = "probe", any_ptr data = nullptr) {
        return krtTask(mQueue->AddTask(probe.Delegate(), data, name));
    }

    // The fixture's reference is what keeps the queue alive: resetting it destroys the queue even
    // while handles to its tasks remain.
    CRefPtr<CTaskQueue> mQueue{new CTaskQueue("task test queue", krtTaskQueue::eAsync)};
};

// The count passed in is the number of calls made before this one, so ten rounds record 0 to 9
// while GetUpdateCount() ends at 10.
TEST_F(TaskTest, CallbackGetsEarlierCallCountHandleAndReplaceableData) {
    int first = 1;
    int second = 2;
    TaskProbe probe;
    krtTask handle = Add(probe, "counter", &first);
    std::vector<int> seenData;
    // The action can be set after Add() because the delegate reaches it through the probe at call
    // time, and it needs the finished handle to compare with.
    probe.action = [&](int count, krtTask& self, any_ptr& data) {
        EXPECT_EQ(self, handle) << "the callback gets a handle on its own task";
        seenData.push_back(*data.get<int>());
        // The value is recorded before the swap, so call 4 still sees 1 and call 5 is the first to
        // see 2: five ones, then five twos.
        if (count == 4) data = &second;
        return krtTask::eRunning;
    };
    for (int i = 0; i < 10; ++i) Round();
    EXPECT_EQ(probe.counts, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(seenData, (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2}))
        << "data replaced by the callback is what later calls see";
    EXPECT_EQ(handle.Get()->GetUpdateCount(), 10u);
}

// Update() is called on the task directly, so the second call happens although the task no longer
// runs. The callback is entered again, hence two recorded counts, but its eRunning result is
// dropped.
TEST_F(TaskTest, StateLeftByACallIsFinal) {
    for (krtTask::EState returned : {krtTask::ePaused, krtTask::eFinished, krtTask::eError}) {
        TaskProbe probe;
        probe.action = [&](int count, krtTask&, any_ptr&) {
            return count == 0 ? returned : krtTask::eRunning;
        };
        krtTask handle = Add(probe);
        CTask* task = handle.Get();
        EXPECT_EQ(task->Update(), returned);
        EXPECT_EQ(task->Update(), returned) << "a later eRunning return must not revive it";
        EXPECT_EQ(handle.GetState(), returned);
        EXPECT_EQ(probe.counts.size(), 2u);
    }
}

// The watcher is a second handle that keeps the task readable after the queue's list and the first
// handle have dropped it.
TEST_F(TaskTest, RemovingItselfDuringItsCallEndsFinishedAndSurvivesTheCall) {
    TaskProbe probe;
    krtTask handle = Add(probe, "self-remover");
    krtTask watcher = handle;
    probe.action = [&](int, krtTask& self, any_ptr&) {
        EXPECT_TRUE(mQueue->RemoveTask(self.GetPtr()));
        handle = krtTask();  // drop an outside handle during the call as well
        // The task must still be alive here although it was removed and an outside handle was
        // dropped within this same call.
        self.SetProgress(0.5f);
        return krtTask::eRunning;
    };
    Round();
    EXPECT_EQ(watcher.GetState(), krtTask::eFinished) << "removal wins over the returned state";
    EXPECT_EQ(mQueue->GetNumTasks(), 0u) << "the removed task leaves the list when the update ends";
    EXPECT_FLOAT_EQ(watcher.GetProgress(), 0.5f) << "a finished task still answers";
    EXPECT_EQ(watcher.Get()->GetRefCount(), 1u) << "only the watcher holds it now";
    // A further round must not reach the removed task, so the call count stays at 1.
    Round();
    EXPECT_EQ(probe.counts.size(), 1u);
}

// The reference held by the queue's list is enough to keep the task alive and updated.
TEST_F(TaskTest, ListedTaskRunsOnWithoutOutsideHandles) {
    TaskProbe probe;
    Add(probe, "orphan");  // the returned handle is dropped at once
    Round();
    Round();
    EXPECT_EQ(probe.counts, (std::vector<int>{0, 1}));
    // Asserted, because the next line reads entry 0 of the list.
    ASSERT_EQ(mQueue->GetNumTasks(), 1u);
    EXPECT_EQ(mQueue->GetTask(0)->GetState(), krtTask::eRunning);
}

// A handle without a task takes calls without failing: the 0.7 set here goes nowhere and progress
// reads back as 0.
TEST_F(TaskTest, EmptyHandleAnswersDefaults) {
    krtTask empty;
    EXPECT_FALSE(empty.IsOk());
    EXPECT_EQ(empty.GetState(), krtTask::eError);
    empty.SetProgress(0.7f);
    EXPECT_EQ(empty.GetProgress(), 0.0f);
    EXPECT_TRUE(empty.GetName().IsEmpty());
    EXPECT_EQ(empty.GetName(), vdl::krt::HashString<vdl::krt::CHStrMgrNS>());
    EXPECT_FALSE(empty.GetTaskQueue().IsOk());
}

TEST_F(TaskTest, HandleAnswersForItsTask) {
    TaskProbe probe;
    krtTask handle = Add(probe, "Named Task");
    EXPECT_TRUE(handle.IsOk());
    EXPECT_EQ(handle.GetState(), krtTask::eRunning);
    EXPECT_EQ(handle.GetProgress(), 0.0f);
    handle.SetProgress(0.25f);
    EXPECT_FLOAT_EQ(handle.GetProgress(), 0.25f);
    EXPECT_STREQ(handle.GetName().GetText(), "Named Task");
    // The text keeps the case it was given, as the line above shows, while comparing two names
    // ignores case.
    EXPECT_EQ(handle.GetName(), vdl::krt::HashString<vdl::krt::CHStrMgrNS>("named task"))
        << "task names are case-insensitive shared strings";
    EXPECT_EQ(handle.GetTaskQueue().Get(), mQueue.Get());
    krtTask copy = handle;
    EXPECT_EQ(handle.Get()->GetRefCount(), 3u) << "list, handle and copy";
}

// Two ways to lose the queue: being removed from it, and outliving it. Removing one task leaves
// the link of the other intact.
TEST_F(TaskTest, QueueLinkClearedWhenTheQueueLetsGo) {
    TaskProbe removedProbe;
    TaskProbe keptProbe;
    krtTask removed = Add(removedProbe);
    krtTask kept = Add(keptProbe);
    ASSERT_TRUE(mQueue->RemoveTask(removed.GetPtr()));
    EXPECT_FALSE(removed.GetTaskQueue().IsOk()) << "a removed task has no queue";
    EXPECT_EQ(kept.GetTaskQueue().Get(), mQueue.Get());
    // The handle on the kept task outlives the queue, so the queue must finish its tasks and clear
    // their links as it goes.
    mQueue.Reset();  // the queue ends with its last reference
    EXPECT_EQ(kept.GetState(), krtTask::eFinished);
    EXPECT_FALSE(kept.GetTaskQueue().IsOk()) << "no dangling link to the destroyed queue";
}

TEST_F(TaskTest, ContractBreachesFailTheTask) {
    vdltest::NotifyCapture capture;
    TaskProbe probe;
    // 7 lies outside the states that have a label, so Update() must turn it into eError instead of
    // storing it.
    probe.action = [](int, krtTask&, any_ptr&) { return krtTask::EState(7); };
    krtTask unknown = Add(probe, "bad state");
    // AddTask accepts an empty delegate and still gives a task; the breach shows as eError when
    // that task is updated.
    krtTask noCallback(mQueue->AddTask(krtTask::TDelegate(), nullptr, "no callback"));
    EXPECT_EQ(unknown.Get()->Update(), krtTask::eError);
    EXPECT_EQ(noCallback.Get()->Update(), krtTask::eError);
    EXPECT_TRUE(capture.Contains("unknown state 7")) << "an unknown returned state is reported";
    EXPECT_TRUE(capture.Contains("no callback"));
}

// The line's y moves on by the given height, 100 + 12 = 112. The frame is drawn first and the bar
// over it: at progress 0.5 the bar runs from 30 to 30 + 0.5 * 100 = 80.
TEST_F(TaskTest, DebugLineLayout) {
    tasktest::RecordingGui gui;
    TaskProbe probe;
    krtTask handle = Add(probe, "Loader");
    handle.SetProgress(0.5f);
    int y = 100;
    handle.Get()->DrawDebugInfo(&y, 12);
    EXPECT_EQ(y, 112);
    ASSERT_EQ(gui.boxes.size(), 2u);
    const tasktest::DrawnBox& frame = gui.boxes[0];
    EXPECT_EQ(frame.x0, 30.0f);
    EXPECT_EQ(frame.y0, 114.0f);
    EXPECT_EQ(frame.x1, 130.0f);
    EXPECT_EQ(frame.y1, 120.0f);
    EXPECT_EQ(frame.border.z, 1.0f);
    EXPECT_EQ(frame.fill.x, 0.5f);
    const tasktest::DrawnBox& bar = gui.boxes[1];
    EXPECT_EQ(bar.x0, 30.0f);
    EXPECT_EQ(bar.x1, 80.0f) << "half of the 100-wide frame";
    EXPECT_EQ(bar.y0, 114.0f);
    EXPECT_EQ(bar.y1, 120.0f);
    EXPECT_EQ(bar.fill.z, 0.75f);
    ASSERT_EQ(gui.texts.size(), 1u);
    EXPECT_EQ(gui.texts[0].text, "          [running ] Loader");
    EXPECT_EQ(gui.texts[0].x, 30.0f);
    EXPECT_EQ(gui.texts[0].y, 100.0f);
    EXPECT_FALSE(gui.texts[0].centred);
    EXPECT_EQ(gui.texts[0].scale, 1.0f);
}

// No RecordingGui exists here, so nothing can be drawn, yet y still advances, 3 + 9 = 12, and the
// lines below keep their places.
TEST_F(TaskTest, DebugLineWithoutDrawingObjectOnlyAdvances) {
    TaskProbe probe;
    krtTask handle = Add(probe);
    int y = 3;
    handle.Get()->DrawDebugInfo(&y, 9);
    EXPECT_EQ(y, 12);
}

// States are given as plain numbers so that values on both sides of the valid range, -1 and 4, can
// be tried. The four valid labels are equally wide, which keeps the task names aligned.
TEST(Task, StateLabels) {
    const struct {
        int state;
        const char* label;
    } cases[] = {{0, "[running ]"}, {1, "[ paused ]"}, {2, "[finished]"},
                 {3, "[ error  ]"}, {4, "[unknown]"},  {-1, "[unknown]"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(CTask::GetStateLabel(krtTask::EState(c.state)), c.label) << c.state;
    }
}

}  // namespace
