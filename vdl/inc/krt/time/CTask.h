// Cooperative tasks: a callback with caller data and a name that its task queue
// calls again and again on the main thread; every call returns the task's next
// state. Tasks are made by task queues (krt/time/CTaskQueue.h); everybody else
// holds them through the counted handle vdl::krtTask.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/any_ptr.h"
#include "dtl/delegate.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {
class CTask;
class CTaskQueue;
}  // namespace krt

class krtTaskQueue;

// Counted handle of a task; empty when it refers to none.
class krtTask {
public:
    // State of a task, and the summary state of a task queue. No transition
    // leaves ePaused, eFinished or eError. Fixed underlying type: a callback
    // may hand back any int, which is then a valid (if unknown) value.
    enum EState : int32_t {
        eRunning = 0,   // wants to be called again
        ePaused = 1,    // stopped for good
        eFinished = 2,  // done, or removed from its queue
        eError = 3      // failed
    };

    // (number of earlier calls, handle on the task, the task's caller data,
    // which the callback may replace) -> the task's next state.
    using TDelegate = dtl::delegate<EState(int, krtTask, dtl::any_ptr&)>;

    krtTask() = default;
    krtTask(krt::CTask* task) : mTask(task) {}
    krtTask(const dtl::CRefPtr<krt::CTask>& task) : mTask(task) {}

    // True when the handle refers to a task, whatever its state.
    bool IsOk() const { return static_cast<bool>(mTask); }
    // eError on an empty handle.
    EState GetState() const;
    // Ignored on an empty handle.
    void SetProgress(float progress);
    // Said by the task's callback during its call: this call found nothing to
    // do. Queue updates run for the queue manager then end early, once a whole
    // round of calls found nothing (CTaskQueue::Update); the task's state and
    // later calls are not affected. Ignored on an empty handle.
    void MarkIdle();
    // 0 on an empty handle.
    float GetProgress() const;
    // The empty shared string on an empty handle.
    krt::HashString<krt::CHStrMgrNS> GetName() const;
    // The queue that made the task; empty once the queue has let go of the task
    // (removal, finish or the queue's end) and on an empty handle.
    krtTaskQueue GetTaskQueue() const;

    krt::CTask* Get() const { return mTask.Get(); }
    const dtl::CRefPtr<krt::CTask>& GetPtr() const { return mTask; }

    bool operator==(const krtTask& other) const { return mTask == other.mTask; }
    bool operator!=(const krtTask& other) const { return mTask != other.mTask; }

private:
    dtl::CRefPtr<krt::CTask> mTask;
};

namespace krt {

// One task. Lives while referenced: by its queue's list while listed, by every
// krtTask, and by itself during its own call.
class CTask : public dtl::CRefCount {
public:
    using EState = krtTask::EState;

    // Copies callback and caller data (whose target it does not own), takes a
    // reference on the name and records the queue (not counted). Count 0,
    // eRunning, progress 0.
    CTask(const krtTask::TDelegate& callback, const dtl::any_ptr& userData,
          const HashString<CHStrMgrNS>& name, CTaskQueue* queue);
    ~CTask() override;

    // One call of the callback with the number of earlier calls. The returned
    // state is taken only while the task is still eRunning afterwards (a task
    // removed during its call stays eFinished). A returned value outside
    // EState, or a task without callback, fails the task (eError, reported).
    // Returns the task's state.
    EState Update();

    // Draws the task's debug line (progress bar, state label, name) at *y on
    // the first debug drawing object, if any, and advances *y by lineHeight.
    void DrawDebugInfo(int* y, int lineHeight) const;

    // "[running ]", "[ paused ]", "[finished]", "[ error  ]", else "[unknown]".
    static const char* GetStateLabel(EState state);

    EState GetState() const { return mState; }
    uint32_t GetUpdateCount() const { return mUpdateCount; }
    float GetProgress() const { return mProgress; }
    void SetProgress(float progress) { mProgress = progress; }
    void MarkIdle() { mIdle = true; }
    // Whether the last call marked itself idle (see krtTask::MarkIdle).
    bool WasIdle() const { return mIdle; }
    const HashString<CHStrMgrNS>& GetName() const { return mName; }
    const dtl::any_ptr& GetUserData() const { return mUserData; }
    // Null once the queue has let go of the task.
    CTaskQueue* GetQueue() const { return mQueue; }

private:
    friend class CTaskQueue;

    uint32_t mUpdateCount;
    EState mState;
    krtTask::TDelegate mDelegate;
    dtl::any_ptr mUserData;
    HashString<CHStrMgrNS> mName;
    float mProgress;
    CTaskQueue* mQueue;
    // Taken out through its queue's RemoveTask: counted as removed once.
    bool mRemoved;
    // The last call marked itself idle; cleared as each call begins.
    bool mIdle;
};

}  // namespace krt

inline krtTask::EState krtTask::GetState() const {
    return mTask ? mTask->GetState() : eError;
}
inline void krtTask::SetProgress(float progress) {
    if (mTask) mTask->SetProgress(progress);
}
inline void krtTask::MarkIdle() {
    if (mTask) mTask->MarkIdle();
}
inline float krtTask::GetProgress() const { return mTask ? mTask->GetProgress() : 0.0f; }
inline krt::HashString<krt::CHStrMgrNS> krtTask::GetName() const {
    return mTask ? mTask->GetName() : krt::HashString<krt::CHStrMgrNS>();
}

}  // namespace vdl
