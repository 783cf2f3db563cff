/*
 * Runs lists of tasks step by step within a caller's time limit. The handle methods check for an
 * empty handle and pass the call on to the shared queue. Update then works in one of two ways: a
 * synchronous queue calls only its first task until that one finishes, while an asynchronous queue
 * goes round its list. While mUpdating is set, RemoveTask only marks a task as finished, and the
 * task leaves the list later. mState sums up the tasks for the caller, and CalculateState never
 * lifts an error or a pause from it.
 */
#include "krt/time/CTaskQueue.h"

#include "krt/dbg/Debug.h"
#include "krt/dbg/Notify.h"
#include "krt/dbg/IGuiDebugObj.h"
#include "sal/libc/libc.h"

namespace vdl {

krtTask krtTaskQueue::AddTask(const krtTask::TDelegate& callback, const dtl::any_ptr& userData,
                              const krt::HashString<krt::CHStrMgrNS>& name) {
    if (!mQueue) {
        VDL_NOTIFY(krt::dbg::LIB_KRT, "task '%s' added through an empty queue handle",
                   name.GetText());
        return krtTask();
    }
    return krtTask(mQueue->AddTask(callback, userData, name));
}

bool krtTaskQueue::RemoveTask(const krtTask& task) {
    if (!mQueue || !task.IsOk()) {
        return false;
    }
    // Erasing the task can destroy its delegate, and with it a queue handle that the delegate
    // holds, so a local reference keeps the queue alive until the call returns.
    const dtl::CRefPtr<krt::CTaskQueue> queue(mQueue);
    return queue->RemoveTask(task.GetPtr());
}

krtTaskQueue::EState krtTaskQueue::FinishNow() {
    return FinishNow(krt::CTaskQueue::kFinishNowLimitMs);
}

krtTaskQueue::EState krtTaskQueue::FinishNow(int limitMs) {
    if (!mQueue) {
        return krtTask::eError;
    }
    // A task may drop the last handle on its queue while the queue runs.
    const dtl::CRefPtr<krt::CTaskQueue> queue(mQueue);
    return queue->FinishNow(limitMs);
}

namespace krt {

namespace {

const dbg::IGuiDebugObj::TColor lQueueBFrameColor = {0.8f, 0.8f, 0.8f, 1.0f};
const dbg::IGuiDebugObj::TColor lQueueBGColor = {0.5f, 0.5f, 0.5f, 1.0f};
const dbg::IGuiDebugObj::TColor lQueueBarColor = {1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

CTaskQueue::CTaskQueue(const HashString<CHStrMgrNS>& name, EType type)
    : mName(name),
      mType(type),
      mCurrentTask(0),
      mState(krtTask::eFinished),
      mNumRunning(0),
      mNumPaused(0),
      mNumRemoved(0),
      mUpdating(false),
      mWorked(false) {}

CTaskQueue::~CTaskQueue() {
    // Walking from the back means that an erase shifts no task still to be visited. The decrement
    // inside the test also suits the unsigned index: a size of 3 visits 2, 1, 0 and stops.
    for (uint32_t index = mTasks.size(); index-- > 0;) {
        CTask* task = mTasks[index].Get();
        if (!task->mRemoved) {
            task->mRemoved = true;
            ++mNumRemoved;
        }
        // Outside handles can keep the task alive after the queue is gone. It must therefore be
        // ended and cut off from the queue before the list lets go of it.
        task->mState = krtTask::eFinished;
        task->mQueue = nullptr;
        // A handle may outlive the engine's shared strings (a process-wide
        // holder across engine runs): the task lets go of its name with its queue.
        task->mName = HashString<CHStrMgrNS>();
        mTasks.erase(mTasks.begin() + index);
    }
}

dtl::CRefPtr<CTask> CTaskQueue::AddTask(const krtTask::TDelegate& callback,
                                        const dtl::any_ptr& userData,
                                        const HashString<CHStrMgrNS>& name) {
    const dtl::CRefPtr<CTask> task(new CTask(callback, userData, name, this));
    if (!task || mTasks.push_back(task) == nullptr) {
        // The task was built with a pointer to this queue but never joined the list, so the link
        // is cut before the task is let go.
        if (task) task->mQueue = nullptr;
        return dtl::CRefPtr<CTask>();
    }
    // Turns a finished queue back to running. Update_Sync needs this, because it goes on to a
    // further call only while mState is eRunning.
    CalculateState();
    return task;
}

// Compares by identity. The signed 64-bit result has room for every 32-bit index as well as -1 for
// a task that is not in the list.
int64_t CTaskQueue::IndexOf(const CTask* task) const {
    for (uint32_t index = 0; index < mTasks.size(); ++index) {
        if (mTasks[index].Get() == task) return index;
    }
    return -1;
}

bool CTaskQueue::RemoveTask(const dtl::CRefPtr<CTask>& task) {
    // The list search also refuses a task that belongs to another queue.
    if (!task || task->mRemoved || IndexOf(task.Get()) < 0) {
        return false;
    }
    // The finished state is what takes effect later: the update loops do not call such a task, and
    // CleanQueue erases it.
    task->mState = krtTask::eFinished;
    task->mRemoved = true;
    ++mNumRemoved;
    if (!mUpdating) {
        CleanQueue();
    }
    return true;
}

bool CTaskQueue::TimeIsUp(const TTimer* timer, int endTime) {
    // Without a stopwatch a time limit cannot be checked: stop rather than run on.
    return timer == nullptr || timer->GetElapsed() >= endTime;
}

// Only a task that is still running and was idle in this call counts as not having worked;
// finishing, pausing or failing is work too. mWorked gathers the answer over the whole update.
CTaskQueue::EState CTaskQueue::CallTask(CTask* task, bool* worked) {
    const EState state = task->Update();
    *worked = state != krtTask::eRunning || !task->WasIdle();
    mWorked = mWorked || *worked;
    return state;
}

CTaskQueue::EState CTaskQueue::Update(const TTimer* timer, int endTime, bool oneRound,
                                      bool stopWhenIdle) {
    mWorked = false;
    if (mUpdating) {
        VDL_NOTIFY(dbg::LIB_KRT, "queue '%s' updated from inside its own update", mName.GetText());
        return mState;
    }
    mUpdating = true;
    EState result;
    switch (mType) {
        case krtTaskQueue::eSync:
            result = Update_Sync(timer, endTime, oneRound, stopWhenIdle);
            break;
        case krtTaskQueue::eAsync:
            result = Update_Async(timer, endTime, oneRound, stopWhenIdle);
            break;
        default:
            // An unknown type leaves the queue in error, and CalculateState will not clear that.
            mState = krtTask::eError;
            result = krtTask::eError;
            break;
    }
    // The flag must fall before CleanQueue is called, since CleanQueue returns at once while it is
    // set.
    mUpdating = false;
    CleanQueue();
    return result;
}

CTaskQueue::EState CTaskQueue::FinishNow(int limitMs) {
    const TTimer timer;
    // The time is checked only between task calls, so a single call of 50 ms overruns a limit of
    // 20.
    return Update(&timer, limitMs < 0 ? 0 : limitMs, false);
}

CTaskQueue::EState CTaskQueue::Update_Async(const TTimer* timer, int endTime, bool oneRound,
                                            bool stopWhenIdle) {
    if (mCurrentTask >= mTasks.size()) {
        mCurrentTask = 0;
    }
    // The position is kept from one update to the next, so an update cut short by its time limit
    // is carried on from there instead of favouring the first tasks.
    const uint32_t start = mCurrentTask;
    int rounds = 0;
    // Whether some call of the round in progress did work.
    bool roundWorked = false;
    // The list only grows while the update runs (removals are deferred), so the
    // position stays valid; the size is read afresh for tasks added meanwhile.
    while (!mTasks.empty()) {
        CTask* task = mTasks[mCurrentTask].Get();
        bool worked = false;
        const EState state =
            task->GetState() == krtTask::eRunning ? CallTask(task, &worked) : task->GetState();
        roundWorked = roundWorked || worked;
        if (state == krtTask::eRunning || state == krtTask::eFinished) {
            // No division on this path: one call per task and frame.
            mCurrentTask = mCurrentTask + 1 < mTasks.size() ? mCurrentTask + 1 : 0;
        } else {
            // The position stays on a paused or failed task, and the changed mState ends the loop
            // below.
            mState = state == krtTask::ePaused ? krtTask::ePaused : krtTask::eError;
        }
        // Whether the states were counted after the last task ran.
        bool counted = false;
        bool idleRound = false;
        // Coming back to the start closes a round: with three tasks and a start of 1, the order is
        // 1, 2, 0. A task added on the way at index 3 is still visited before the wrap to 0.
        if (mCurrentTask == start) {
            CalculateState();
            counted = true;
            ++rounds;
            idleRound = !roundWorked;
            roundWorked = false;
        }
        if (mState != krtTask::eRunning || (oneRound && rounds > 0) || (stopWhenIdle && idleRound) ||
            (!oneRound && endTime != kNoEndTime && TimeIsUp(timer, endTime))) {
            // The last call may have changed a task or added one, so the state is counted again
            // unless the end of a round has just done so.
            if (!counted) CalculateState();
            return mState;
        }
    }
    CalculateState();
    return mState;
}

void CTaskQueue::EraseHead() {
    CTask* head = mTasks[0].Get();
    // The link is cut first, because the erase may release the last reference to the task.
    // Counting the removal is left to the caller.
    head->mQueue = nullptr;
    mTasks.erase(mTasks.begin());
}

CTaskQueue::EState CTaskQueue::Update_Sync(const TTimer* timer, int endTime, bool oneRound,
                                           bool stopWhenIdle) {
    if (mTasks.empty()) {
        return mState;
    }
    for (;;) {
        // A head removed during this update leaves without being called.
        while (mTasks[0]->GetState() == krtTask::eFinished) {
            EraseHead();
            if (mTasks.empty()) {
                mState = krtTask::eFinished;
                return mState;
            }
        }
        CTask* head = mTasks[0].Get();
        bool worked = false;
        const EState state =
            head->GetState() == krtTask::eRunning ? CallTask(head, &worked) : head->GetState();
        // The head keeps its place, so the tasks behind it wait for as long as it is paused or
        // failed.
        if (state == krtTask::ePaused || state == krtTask::eError) {
            mState = state;
            return mState;
        }
        if (state == krtTask::eFinished) {
            // Additions are appended, so the head is still first. A head that
            // removed itself during its call is counted once.
            if (!head->mRemoved) {
                head->mRemoved = true;
                ++mNumRemoved;
            }
            EraseHead();
            if (mTasks.empty()) {
                mState = krtTask::eFinished;
                return mState;
            }
        }
        // Here oneRound means a single task call, not a pass over the list. Without it, a finished
        // head is followed by the next task in the same update.
        if (mState != krtTask::eRunning || oneRound) return mState;
        if (stopWhenIdle && !worked) return mState;
        if (endTime != kNoEndTime && TimeIsUp(timer, endTime)) return mState;
    }
}

// A paused task is only counted here; the queue itself becomes paused when an update reaches that
// task. One running and one paused task thus give eRunning with both counts at 1. A failed task
// ends the count early, and an empty list gives eFinished.
void CTaskQueue::CalculateState() {
    mNumRunning = 0;
    mNumPaused = 0;
    if (mState == krtTask::eError || mState == krtTask::ePaused) {
        return;
    }
    mState = krtTask::eRunning;
    for (const dtl::CRefPtr<CTask>& task : mTasks) {
        const EState state = task->GetState();
        if (state == krtTask::ePaused) {
            ++mNumPaused;
        } else if (state == krtTask::eRunning) {
            ++mNumRunning;
        } else if (state == krtTask::eError) {
            mState = krtTask::eError;
            return;
        }
    }
    if (mNumRunning == 0 && mNumPaused == 0) {
        mState = krtTask::eFinished;
    }
}

// Tasks counted as removed weigh as fully done. With two of them and two listed tasks at 0.5 and
// 0.25, the result is (2 + 0.75) / 4 = 0.6875. With nothing to count, the queue reports 1 and the
// division by zero is avoided.
float CTaskQueue::CalculateProgress() const {
    const uint32_t divisor = mTasks.size() + static_cast<uint32_t>(mNumRemoved);
    if (divisor == 0) {
        return 1.0f;
    }
    float done = float(mNumRemoved);
    for (const dtl::CRefPtr<CTask>& task : mTasks) {
        done += task->GetState() == krtTask::eFinished ? 1.0f : task->GetProgress();
    }
    return done / float(divisor);
}

void CTaskQueue::CleanQueue() {
    // During an update the walk relies on stable positions; Update cleans at its end.
    if (mUpdating) {
        return;
    }
    uint32_t index = 0;
    while (index < mTasks.size()) {
        CTask* task = mTasks[index].Get();
        if (task->GetState() == krtTask::eFinished) {
            task->mQueue = nullptr;
            // The next task slides into this index, so the index moves on only when nothing was
            // erased.
            mTasks.erase(mTasks.begin() + index);
        } else {
            ++index;
        }
    }
    if (mCurrentTask >= mTasks.size()) {
        mCurrentTask = 0;
    }
}

const char* CTaskQueue::GetStateLabel(EState state) {
    switch (state) {
        case krtTask::eRunning: return "[   running   ]";
        case krtTask::ePaused: return "[   paused    ]";
        case krtTask::eFinished: return "[   finished  ]";
        case krtTask::eError: return "[    error    ]";
    }
    return "[unknown state]";
}

void CTaskQueue::DrawDebugInfo(int* y, int lineHeight) const {
    dbg::IGuiDebugObj* gui = dbg::GetFirstGuiDebugObj();
    if (gui != nullptr) {
        const float top = float(*y + lineHeight + 2);
        const float bottom = float(*y + lineHeight + 8);
        gui->DrawBox2D({10.0f, top}, {110.0f, bottom}, lQueueBFrameColor, lQueueBGColor);
        gui->DrawBox2D({10.0f, top}, {10.0f + CalculateProgress() * 100.0f, bottom},
                       lQueueBFrameColor, lQueueBarColor);
        char text[256];
        sal::SPrintf(text, sizeof text, "%s %s", GetStateLabel(mState), mName.GetText());
        const float scale = 1.0f;
        gui->DrawText({110.0f, float(*y)}, text, false, lQueueBarColor, scale);
    }
    *y += lineHeight;
    for (const dtl::CRefPtr<CTask>& task : mTasks) {
        task->DrawDebugInfo(y, lineHeight);
    }
}

}  // namespace krt
}  // namespace vdl
