// Network time-outs on the engine clock (krt::time::GetCurrentMili): a polled
// time-out that its owner tests in its own update, and a pool of 10 time-out
// tasks that call a callback once their time has passed. Both also require a
// minimum number of checks or updates before they expire. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/delegate.h"
#include "krt/net/krtNetInt64.h"
#include "krt/time/CTask.h"

namespace vdl {

class krtNetTimeOut {
public:
    krtNetTimeOut() : mStart(0), mPaused(false), mDuration(0), mChecks(0), mMinChecks(0) {}

    // Stores both, restarts the timer and the check count.
    void Set(int32_t durationMs, int32_t minChecks);
    void Reset();
    // Counts one check; true when more than the duration has passed since the
    // last Set or Reset and at least the minimum number of checks were made.
    bool IsReached();

    int32_t Duration() const { return mDuration; }
    int32_t Checks() const { return mChecks; }

private:
    int32_t mStart;  // start time, or the elapsed time while paused
    bool mPaused;
    int32_t mDuration;
    int32_t mChecks;
    int32_t mMinChecks;
};

enum : int { MAX_TIMEOUT_TASKS = 10 };

struct TTimeOutTaskState {
    krtNetInt64 mId;  // krtNetTimeOutIdInvalid while the entry is free
    int32_t mTimerStart;
    bool mTimerPaused;
    int32_t mDuration;
    int32_t mUpdateCount;
    dtl::delegate<void(krtNetInt64)> mCallback;
    bool mCancelled;
};

// Target of every time-out task.
class CTimeOutTask {
public:
    // One update of the task of one entry (its user data).
    krtTask::EState Update(int count, krtTask task, dtl::any_ptr& userData);
};

// Starts a time-out of `ms` milliseconds; it fires at the first update of its
// task that finds more than `ms` elapsed and at least 121 earlier updates.
// krtNetTimeOutIdInvalid (with a notify report) when all 10 entries are busy.
krtNetInt64 krtNetTimeOut_Start(const dtl::delegate<void(krtNetInt64)>& callback, int32_t ms);
// The callback of a running time-out will not be called; the entry is freed at
// its task's next update. The invalid id and unknown ids are ignored.
void krtNetTimeOut_Cancel(const krtNetInt64& id);
// The entry array (tests read it).
const TTimeOutTaskState* krtNetTimeOut_States();

}  // namespace vdl
