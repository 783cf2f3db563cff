#include "krt/net/krtNetTimeOut.h"

#include "krt/dbg/Notify.h"
#include "krt/time/CQueueManager.h"
#include "krt/time/Clock.h"

namespace vdl {

namespace {

int32_t Now() { return static_cast<int32_t>(krt::time::GetCurrentMili()); }

TTimeOutTaskState MakeFreeEntry() {
    TTimeOutTaskState entry;
    entry.mId = krtNetTimeOutIdInvalid;
    entry.mTimerStart = 0;
    entry.mTimerPaused = false;
    entry.mDuration = 0;
    entry.mUpdateCount = 0;
    entry.mCancelled = false;
    return entry;
}

TTimeOutTaskState sTimeOutTaskStates[MAX_TIMEOUT_TASKS] = {
    MakeFreeEntry(), MakeFreeEntry(), MakeFreeEntry(), MakeFreeEntry(), MakeFreeEntry(),
    MakeFreeEntry(), MakeFreeEntry(), MakeFreeEntry(), MakeFreeEntry(), MakeFreeEntry()};
CTimeOutTask sTimeOutTask;

}  // namespace

void krtNetTimeOut::Set(int32_t durationMs, int32_t minChecks) {
    mDuration = durationMs;
    mMinChecks = minChecks;
    Reset();
}

void krtNetTimeOut::Reset() {
    mPaused = false;
    mStart = Now();
    mChecks = 0;
}

bool krtNetTimeOut::IsReached() {
    ++mChecks;
    // Unsigned difference: the millisecond clock wraps after 2^32 ms.
    const int32_t elapsed = mPaused ? mStart : static_cast<int32_t>(static_cast<uint32_t>(Now()) -
                                                                    static_cast<uint32_t>(mStart));
    return elapsed > mDuration && mChecks >= mMinChecks;
}

krtTask::EState CTimeOutTask::Update(int, krtTask, dtl::any_ptr& userData) {
    TTimeOutTaskState* entry = userData.get<TTimeOutTaskState>();
    if (entry == nullptr) {
        return krtTask::eFinished;
    }
    if (entry->mCancelled) {
        *entry = MakeFreeEntry();
        return krtTask::eFinished;
    }
    const int32_t elapsed =
        static_cast<int32_t>(static_cast<uint32_t>(Now()) - static_cast<uint32_t>(entry->mTimerStart));
    if (elapsed <= entry->mDuration || entry->mUpdateCount <= 120) {
        ++entry->mUpdateCount;
        return krtTask::eRunning;
    }
    // Freed before the call: the callback may start a new time-out in this entry.
    const krtNetInt64 id = entry->mId;
    const dtl::delegate<void(krtNetInt64)> callback = entry->mCallback;
    *entry = MakeFreeEntry();
    if (!callback.empty()) callback(id);
    return krtTask::eFinished;
}

krtNetInt64 krtNetTimeOut_Start(const dtl::delegate<void(krtNetInt64)>& callback, int32_t ms) {
    for (TTimeOutTaskState& entry : sTimeOutTaskStates) {
        if (entry.mId != krtNetTimeOutIdInvalid) continue;
        entry.mId = krtNetCreateUnicId();
        entry.mDuration = ms;
        entry.mUpdateCount = 0;
        entry.mCallback = callback;
        entry.mCancelled = false;
        entry.mTimerPaused = false;
        entry.mTimerStart = Now();
        const krtTask task = krtQueueManager::DefaultAsyncQueueAddTask(
            krtQueueManager::eNormal, krtTask::TDelegate(&sTimeOutTask, &CTimeOutTask::Update), dtl::any_ptr(&entry),
            krt::HashString<krt::CHStrMgrNS>("TimeOut"));
        if (!task.IsOk()) {
            entry = MakeFreeEntry();
            return krtNetTimeOutIdInvalid;
        }
        return entry.mId;
    }
    static bool lIgnoreAll = false;
    if (!lIgnoreAll) {
        krt::dbg::OnNotify(&lIgnoreAll, 0, 1, 256, __FILE__, __LINE__, "false",
                           "Se ha llegado al m\xC3\xA1ximo de TimeOutTask (%d). Augmenta MAX_TIMEOUT_TASKS si es "
                           "necesario",
                           int(MAX_TIMEOUT_TASKS));
    }
    return krtNetTimeOutIdInvalid;
}

void krtNetTimeOut_Cancel(const krtNetInt64& id) {
    if (id == krtNetTimeOutIdInvalid) {
        return;
    }
    for (TTimeOutTaskState& entry : sTimeOutTaskStates) {
        if (entry.mId == id) entry.mCancelled = true;
    }
}

const TTimeOutTaskState* krtNetTimeOut_States() { return sTimeOutTaskStates; }

}  // namespace vdl
