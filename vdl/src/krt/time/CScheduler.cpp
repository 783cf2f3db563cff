/*
 * Calls connected delegates as time advances: at fixed steps, once per update with the time
 * passed, or at multiples of a period and then once more for the remainder. Connect puts a record
 * in a pending list and Disconnect only marks one; TakeIn sorts new records into the run lists and
 * sweeps out marked ones before an update starts. The run lists therefore keep their size while
 * delegates run. Update measures real time in milliseconds, and RunSteps does the calling. Init
 * has to come before Connect, and End releases all state.
 */
#include "krt/time/CScheduler.h"

#include <new>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace krt {
namespace time {

namespace {

// Frames further apart than this are dropped, not clamped.
const uint32_t kSchedulerMaxFrameGap = 500;

bool IsSchedulerRecordLive(const CScheduler::TInfo& info) {
    return (info.mFlags & CScheduler::TData::FLAG_REMOVED) == 0;
}

// Tests both bits at once: enabled has to be set and removed has to be clear.
bool IsSchedulerRecordRunnable(const CScheduler::TInfo& info) {
    return (info.mFlags & (CScheduler::TData::FLAG_ENABLED | CScheduler::TData::FLAG_REMOVED)) ==
           CScheduler::TData::FLAG_ENABLED;
}

// Rounds down to a multiple of the period: 1234 with period 100 gives 1200. A period of 0 leaves
// the time as it is and avoids a division by zero.
uint32_t AlignSchedulerTime(uint32_t time, uint32_t period) {
    return period != 0 ? time - time % period : time;
}

// Removes the records marked removed, keeping the order of the others.
void SweepSchedulerList(dtl::svector<CScheduler::TInfo>& list) {
    uint32_t index = 0;
    while (index < list.size()) {
        if (IsSchedulerRecordLive(list[index])) {
            ++index;
        } else {
            // The index stays put, because the next record has just moved into this place.
            list.erase(list.begin() + index);
        }
    }
}

// After every record of equal or higher priority.
void InsertSchedulerRecord(dtl::svector<CScheduler::TInfo>& list, const CScheduler::TInfo& info) {
    // Binary search in a list sorted from high to low priority. Inserting 5 into 9, 5, 5, 1 looks
    // at index 2, then at 3, and inserts at 3, behind its equals, so records of equal priority run
    // in the order they were connected.
    uint32_t low = 0;
    uint32_t high = list.size();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (list[middle].mPriority < info.mPriority) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    const bool inserted = list.insert_array(list.begin() + low, 1, &info) != nullptr;
    VDL_ASSERT_MSG(dbg::LIB_KRT, inserted, "scheduler: no memory for process %u", info.mId);
}

bool IsSchedulerReentered(const CScheduler::TData* data) {
    if (data != nullptr && data->mUpdating) {
        VDL_NOTIFY(dbg::LIB_KRT, "scheduler: update called from inside a process");
        return true;
    }
    return false;
}

}  // namespace

bool CScheduler::Init() {
    if (mData != nullptr) {
        return true;
    }
    void* block = mem::Alloc(uint32_t(sizeof(TData)), mem::POOL_DEFAULT);
    if (block == nullptr) {
        return false;
    }
    mData = new (block) TData();
    mData->mNextId = 0;
    mData->mTime = 0;
    // Real time counts from here, so the first Update does not see the whole clock value as one
    // gap.
    mData->mLastRealTime = GetCurrentMili();
    mData->mPaused = false;
    mData->mUpdating = false;
    return true;
}

// A delegate may call this during an update, which is why RunSteps and UpdateWithTime test mData
// again after calling out.
void CScheduler::End() {
    if (mData == nullptr) {
        return;
    }
    mData->mPending.destroyall();
    mData->mAligned.destroyall();
    mData->mVariable.destroyall();
    mData->mFixed.destroyall();
    mData->~TData();
    mem::Free(mData);
    mData = nullptr;
}

uint32_t CScheduler::Connect(const TDelegate& process, EProcessType type, uint32_t period,
                             uint32_t priority) {
    if (mData == nullptr) {
        VDL_NOTIFY(dbg::LIB_KRT, "scheduler: Connect before Init");
        return INVALID_ID;
    }
    // A fixed step of 0 would never move time forward. An aligned process may have period 0:
    // RunSteps then leaves it out of the step phase and calls it only once per update.
    if (type == eFixedStep && period == 0) {
        VDL_NOTIFY(dbg::LIB_KRT, "scheduler: fixed-step process with period 0 refused");
        return INVALID_ID;
    }
    TInfo info;
    info.mType = type;
    info.mPriority = priority;
    info.mPeriod = period;
    info.mDelegate = process;
    info.mId = mData->mNextId++;
    // At time 1234 a process with period 100 starts from 1200, so its first fixed step is due at
    // 1300. Processes with the same period thus fall due together.
    info.mLastTime = AlignSchedulerTime(mData->mTime, period);
    info.mFlags = TData::FLAG_ENABLED;
    if (mData->mPending.push_back(info) == nullptr) {
        VDL_NOTIFY(dbg::LIB_KRT, "scheduler: no memory for a new process");
        return INVALID_ID;
    }
    return info.mId;
}

// Also searches the pending list, so an id works as soon as Connect returns it. A record marked
// removed counts as not found. The pointer must not be kept: Connect and TakeIn can move the
// records.
CScheduler::TInfo* CScheduler::Find(uint32_t id) const {
    if (mData == nullptr) {
        return nullptr;
    }
    dtl::svector<TInfo>* lists[] = {&mData->mFixed, &mData->mVariable, &mData->mAligned,
                                    &mData->mPending};
    for (dtl::svector<TInfo>* list : lists) {
        for (TInfo& info : *list) {
            if (info.mId == id) {
                return IsSchedulerRecordLive(info) ? &info : nullptr;
            }
        }
    }
    return nullptr;
}

void CScheduler::Disconnect(uint32_t id) {
    // Every kind, pending ones included: a disconnected delegate's object may
    // be gone, so it must never be called again.
    if (TInfo* info = Find(id)) {
        info->mFlags |= TData::FLAG_REMOVED;
    }
}

void CScheduler::Enable(uint32_t id, bool enable) {
    TInfo* info = Find(id);
    if (info == nullptr) {
        return;
    }
    if (enable) {
        info->mFlags |= TData::FLAG_ENABLED;
        // Counting starts again from now, so disabled time is not made up. With period 100, a
        // process disabled at 1000 and enabled at 5000 is next due at 5100 instead of first
        // running 40 old steps.
        info->mLastTime = AlignSchedulerTime(mData->mTime, info->mPeriod);
    } else {
        info->mFlags &= uint8_t(~TData::FLAG_ENABLED);
    }
}

bool CScheduler::IsEnabled(uint32_t id) const {
    const TInfo* info = Find(id);
    return info != nullptr && (info->mFlags & TData::FLAG_ENABLED) != 0;
}

const CScheduler::TInfo* CScheduler::GetInfo(uint32_t id) const { return Find(id); }

uint32_t CScheduler::FindProcess(const TDelegate& process) const {
    if (mData == nullptr) {
        return INVALID_ID;
    }
    const dtl::svector<TInfo>* lists[] = {&mData->mFixed, &mData->mVariable, &mData->mAligned,
                                          &mData->mPending};
    for (const dtl::svector<TInfo>* list : lists) {
        for (const TInfo& info : *list) {
            if (info.mDelegate == process) {
                return IsSchedulerRecordLive(info) ? info.mId : INVALID_ID;
            }
        }
    }
    return INVALID_ID;
}

void CScheduler::ChangePriority(uint32_t id, uint32_t priority) {
    if (TInfo* info = Find(id)) {
        info->mPriority = priority;
    }
}

void CScheduler::ChangePeriod(uint32_t id, uint32_t period) {
    TInfo* info = Find(id);
    if (info == nullptr) {
        return;
    }
    if (info->mType == eFixedStep && period == 0) {
        VDL_NOTIFY(dbg::LIB_KRT, "scheduler: period 0 refused for fixed-step process %u", id);
        return;
    }
    // The last time stays, so the new period counts from it. Going from 100 to 250 with last time
    // 1200, a fixed step is due at 1450, and an aligned one at 1250, the next multiple.
    info->mPeriod = period;
}

void CScheduler::SetTimePaused(bool paused) {
    if (mData == nullptr || (paused && mData->mPaused)) {
        return;
    }
    // Taking the clock again on resume keeps the paused time out of the next difference.
    mData->mLastRealTime = GetCurrentMili();
    mData->mPaused = paused;
}

bool CScheduler::IsTimePaused() const { return mData != nullptr && mData->mPaused; }

uint32_t CScheduler::GetLastUpdateTime() const { return mData != nullptr ? mData->mTime : 0; }

// Must not run while delegates are being called, as it resizes the lists RunSteps walks through.
// Both callers check for re-entry first.
void CScheduler::TakeIn() {
    SweepSchedulerList(mData->mFixed);
    SweepSchedulerList(mData->mVariable);
    SweepSchedulerList(mData->mAligned);
    for (const TInfo& info : mData->mPending) {
        // Disconnected before its first update, so it never reaches a run list.
        if (!IsSchedulerRecordLive(info)) {
            continue;
        }
        switch (info.mType) {
            case eFixedStep:
                InsertSchedulerRecord(mData->mFixed, info);
                break;
            case eVariableStep:
                InsertSchedulerRecord(mData->mVariable, info);
                break;
            case eAligned:
                InsertSchedulerRecord(mData->mAligned, info);
                break;
            default:
                break;
        }
    }
    mData->mPending.destroyall();
}

void CScheduler::Update() {
    if (mData == nullptr || IsSchedulerReentered(mData)) {
        return;
    }
    TakeIn();
    if (mData->mPaused) {
        // Paused time still calls the variable and aligned processes, with no time added.
        UpdateWithTime(0);
        return;
    }
    const uint32_t now = GetCurrentMili();
    // Unsigned subtraction stays right when the clock wraps: 5 minus 0xFFFFFFFB is 10.
    const uint32_t dt = now - mData->mLastRealTime;
    mData->mLastRealTime = now;
    // The real time is already stored above, so a gap of 500 or more is forgotten: scheduler time
    // stands still and the next update measures from now. A gap of 499 is run in full.
    if (dt >= kSchedulerMaxFrameGap) {
        return;
    }
    UpdateWithTime(dt);
}

void CScheduler::UpdateFixedStep(uint32_t step) {
    if (mData == nullptr || IsSchedulerReentered(mData)) {
        return;
    }
    TakeIn();
    // Takes effect only while paused, which lets a caller advance time by hand one step at a time.
    if (mData->mPaused) {
        UpdateWithTime(step);
    }
}

void CScheduler::UpdateWithTime(uint32_t dt) {
    if (mData == nullptr || IsSchedulerReentered(mData)) {
        return;
    }
    mData->mUpdating = true;
    RunSteps(mData->mTime + dt);
    if (mData != nullptr) {
        mData->mUpdating = false;
    }
}

// With a fixed period of 10 and an aligned one of 20, both at 0 and of equal priority, target 25
// calls fixed for 10, fixed for 20, then aligned for 20. The aligned process then gets the
// remaining 5 in the variable phase, while the fixed one keeps its 5 for a later update.
void CScheduler::RunSteps(uint32_t target) {
    // Steps: the earliest due step first. Every call moves its process's last
    // time forward by at least 1 ms towards the target, so this ends.
    for (;;) {
        TInfo* chosen = nullptr;
        uint32_t chosenDue = 0;
        uint32_t chosenStep = 0;
        for (TInfo& info : mData->mFixed) {
            if (!IsSchedulerRecordRunnable(info) || info.mPeriod == 0) {
                continue;
            }
            const uint32_t due = info.mLastTime + info.mPeriod;
            if (due <= target && (chosen == nullptr || due < chosenDue ||
                                  (due == chosenDue && info.mPriority > chosen->mPriority))) {
                chosen = &info;
                chosenDue = due;
                chosenStep = info.mPeriod;
            }
        }
        for (TInfo& info : mData->mAligned) {
            if (!IsSchedulerRecordRunnable(info) || info.mPeriod == 0) {
                continue;
            }
            // The last time may lie between multiples after a variable phase: from 25 with period
            // 20 the step is 20 - 5 = 15, due at 40.
            const uint32_t step = info.mPeriod - info.mLastTime % info.mPeriod;
            const uint32_t due = info.mLastTime + step;
            if (due <= target && (chosen == nullptr || due < chosenDue ||
                                  (due == chosenDue && info.mPriority > chosen->mPriority))) {
                chosen = &info;
                chosenDue = due;
                chosenStep = step;
            }
        }
        if (chosen == nullptr) {
            break;
        }
        // During a step the scheduler's time is the start of that step, and it is never moved
        // back.
        if (mData->mTime < chosen->mLastTime) {
            mData->mTime = chosen->mLastTime;
        }
        // The run lists are never resized during an update, so `chosen` stays valid.
        chosen->mDelegate(chosenStep, *this);
        if (mData == nullptr) {
            return;  // ended from inside the delegate
        }
        chosen->mLastTime += chosenStep;
    }

    // Variable phase: both lists merged by priority, aligned first on ties.
    dtl::svector<TInfo>& variable = mData->mVariable;
    dtl::svector<TInfo>& aligned = mData->mAligned;
    uint32_t v = 0;
    uint32_t a = 0;
    while (v < variable.size() || a < aligned.size()) {
        TInfo* info;
        if (a < aligned.size() &&
            (v >= variable.size() || aligned[a].mPriority >= variable[v].mPriority)) {
            info = &aligned[a++];
        } else {
            info = &variable[v++];
        }
        // Keeps the unsigned difference from wrapping. Equal times still make a call, with 0, as
        // when an aligned step has just landed on the target.
        if (target >= info->mLastTime && IsSchedulerRecordRunnable(*info)) {
            info->mDelegate(target - info->mLastTime, *this);
            if (mData == nullptr) {
                return;
            }
            info->mLastTime = target;
        }
    }
    // Set only after the variable phase, so delegates called there still see the earlier time.
    mData->mTime = target;
}

CScheduler& GetEngineScheduler() {
    // Never destroyed: its state lives in engine memory, which may be gone at exit.
    alignas(CScheduler) static unsigned char sEngineSchedulerStorage[sizeof(CScheduler)];
    // A static local is initialised on the first call only, so the object is built once and later
    // calls return the same one.
    static CScheduler* sEngineScheduler = new (sEngineSchedulerStorage) CScheduler();
    return *sEngineScheduler;
}

}  // namespace time
}  // namespace krt
}  // namespace vdl
