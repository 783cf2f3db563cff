// Task queues: an ordered list of tasks that the queue manager calls when it
// gives the queue a share of the frame. Synchronous queues run their tasks one
// after another in the order added; asynchronous queues give every running
// task a call in turn. Main thread only. Task callbacks may add and remove
// tasks of their own queue during its update: additions take their turn in the
// same update, removals only mark the task finished until the update ends.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "krt/time/CTask.h"
#include "krt/time/CTemplateTimer.h"

namespace vdl {

// Counted handle of a task queue; empty when it refers to none.
class krtTaskQueue {
public:
    using EState = krtTask::EState;
    enum EType : int32_t {
        eSync = 0,   // only the head task runs; the next starts when it has finished
        eAsync = 1   // running tasks are called round-robin
    };

    krtTaskQueue() = default;
    krtTaskQueue(krt::CTaskQueue* queue) : mQueue(queue) {}
    krtTaskQueue(const dtl::CRefPtr<krt::CTaskQueue>& queue) : mQueue(queue) {}

    bool IsOk() const { return static_cast<bool>(mQueue); }
    // eError on an empty handle.
    EState GetState() const;
    // The empty shared string on an empty handle.
    krt::HashString<krt::CHStrMgrNS> GetName() const;
    // The handle must refer to a queue (reported; an empty task handle results).
    krtTask AddTask(const krtTask::TDelegate& callback, const dtl::any_ptr& userData,
                    const krt::HashString<krt::CHStrMgrNS>& name);
    // False on an empty handle or for an empty task handle.
    bool RemoveTask(const krtTask& task);
    // As CTaskQueue::FinishNow; eError on an empty handle.
    EState FinishNow();
    EState FinishNow(int limitMs);

    krt::CTaskQueue* Get() const { return mQueue.Get(); }
    const dtl::CRefPtr<krt::CTaskQueue>& GetPtr() const { return mQueue; }

    bool operator==(const krtTaskQueue& other) const { return mQueue == other.mQueue; }
    bool operator!=(const krtTaskQueue& other) const { return mQueue != other.mQueue; }

private:
    dtl::CRefPtr<krt::CTaskQueue> mQueue;
};

namespace krt {

class CTaskQueue : public dtl::CRefCount {
public:
    using EState = krtTask::EState;
    using EType = krtTaskQueue::EType;
    using TTimer = time::CTemplateTimer<int>;

    // Bound of FinishNow(), in engine-clock milliseconds.
    static constexpr int kFinishNowLimitMs = 5000;
    // End time meaning "no limit".
    static constexpr int kNoEndTime = -1;

    // Empty, eFinished. A type outside EType fails the queue at its first update.
    CTaskQueue(const HashString<CHStrMgrNS>& name, EType type);
    // Removes every listed task (last to first) as RemoveTask does; tasks still
    // held elsewhere survive, eFinished and without queue.
    ~CTaskQueue() override;

    // Appends a new eRunning task bound to this queue and recomputes the state.
    // Null when no memory could be had (nothing changes then).
    dtl::CRefPtr<CTask> AddTask(const krtTask::TDelegate& callback, const dtl::any_ptr& userData,
                                const HashString<CHStrMgrNS>& name);
    // Marks a listed task eFinished and counts it as removed; it leaves the list
    // now, or at the end of the update in progress. False for a task that is
    // not listed or was removed already. The queue state is not recomputed.
    bool RemoveTask(const dtl::CRefPtr<CTask>& task);

    // Calls tasks until the queue leaves eRunning, the timer's elapsed time
    // reaches endTime (kNoEndTime: no limit, the timer may be null) or, with
    // oneRound, after one round (one head call for a synchronous queue); the
    // time is not read then. With stopWhenIdle it also ends after a round in
    // which every call marked itself idle (krtTask::MarkIdle) and kept running.
    // Refused (with a report, state returned unchanged) when called from inside
    // one of this queue's own tasks.
    EState Update(const TTimer* timer, int endTime, bool oneRound, bool stopWhenIdle = false);
    // Whether the last Update made a call that did not mark itself idle or that
    // left eRunning.
    bool LastUpdateWorked() const { return mWorked; }
    // Runs the queue until it leaves eRunning, but for at most limitMs of engine
    // time: a queue whose tasks never finish comes back eRunning.
    EState FinishNow(int limitMs = kFinishNowLimitMs);

    // Recounts running and paused tasks and derives the state; ePaused and
    // eError are final and leave the counts 0.
    void CalculateState();
    // (removed + sum over listed tasks of 1 for finished, else their progress)
    // / (listed + removed); 1 when both are 0.
    float CalculateProgress() const;
    bool WorkToDo() const { return mNumRunning > 0; }
    // Drops every eFinished task from the list, keeping the others' order.
    void CleanQueue();

    // The queue's debug line, then one line per listed task; advances *y.
    void DrawDebugInfo(int* y, int lineHeight) const;
    // "[   running   ]", "[   paused    ]", "[   finished  ]", "[    error    ]",
    // else "[unknown state]".
    static const char* GetStateLabel(EState state);

    const HashString<CHStrMgrNS>& GetName() const { return mName; }
    EType GetType() const { return mType; }
    EState GetState() const { return mState; }
    int GetNumRunning() const { return mNumRunning; }
    int GetNumPaused() const { return mNumPaused; }
    int GetNumRemoved() const { return mNumRemoved; }
    uint32_t GetCurrentTask() const { return mCurrentTask; }
    uint32_t GetNumTasks() const { return mTasks.size(); }
    CTask* GetTask(uint32_t index) const { return index < mTasks.size() ? mTasks[index].Get() : nullptr; }
    bool IsUpdating() const { return mUpdating; }

private:
    EState Update_Sync(const TTimer* timer, int endTime, bool oneRound, bool stopWhenIdle);
    EState Update_Async(const TTimer* timer, int endTime, bool oneRound, bool stopWhenIdle);
    // One call of a running task; *worked tells (and mWorked collects) whether
    // it did work: it did not mark itself idle, or it left eRunning.
    EState CallTask(CTask* task, bool* worked);
    // Takes the head out of the list (it is finished) and lets go of it.
    void EraseHead();
    // Index of the task in the list, or -1.
    int64_t IndexOf(const CTask* task) const;
    static bool TimeIsUp(const TTimer* timer, int endTime);

    HashString<CHStrMgrNS> mName;
    EType mType;
    dtl::svector<dtl::CRefPtr<CTask> > mTasks;
    uint32_t mCurrentTask;
    EState mState;
    int32_t mNumRunning;
    int32_t mNumPaused;
    int32_t mNumRemoved;
    bool mUpdating;
    bool mWorked;  // see LastUpdateWorked
};

}  // namespace krt

inline krtTaskQueue::EState krtTaskQueue::GetState() const {
    return mQueue ? mQueue->GetState() : krtTask::eError;
}
inline krt::HashString<krt::CHStrMgrNS> krtTaskQueue::GetName() const {
    return mQueue ? mQueue->GetName() : krt::HashString<krt::CHStrMgrNS>();
}

}  // namespace vdl
