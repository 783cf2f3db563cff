/*
 * Shares a time budget among queues of tasks at three priorities. A krtQueueManager is a handle
 * that forwards to a reference-counted CQueueManager and answers with false or an empty object
 * when it holds none. On each update the manager divides the time left among the priorities by
 * weight, and RunPriority then gives the queues of one priority their turns in rotation. Tasks may
 * add or remove queues while they run, so positions and counts are checked again after every step.
 * Init has to run before the default asynchronous queues can be used. A self-test at the end fills
 * a manager with sample queues.
 */
#include "krt/time/CQueueManager.h"

#include <new>

#include "krt/dbg/Debug.h"
#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/dbg/IGuiDebugObj.h"
#include "sal/libc/libc.h"
#include "sal/sys/Sleep.h"

namespace vdl {

// --- krtQueueManager --------------------------------------------------------

krtQueueManager::krtQueueManager(krt::CQueueManager* manager) : mManager(manager) {}

bool krtQueueManager::Init(int budgetMs) {
    // Creates a manager only for an empty handle and a positive budget. An empty handle with a
    // budget of 0 or less gives false, while an existing manager receives the budget as it is.
    if (!mManager && budgetMs > 0) {
        mManager = new krt::CQueueManager();
    }
    return mManager ? mManager->Init(budgetMs) : false;
}

void krtQueueManager::Update() {
    if (mManager) {
        // A task may drop the last handle on the manager while it runs.
        const dtl::CRefPtr<krt::CQueueManager> manager(mManager);
        manager->Update();
    }
}

krtTaskQueue krtQueueManager::AddQueue(const krt::HashString<krt::CHStrMgrNS>& name,
                                       krtTaskQueue::EType type, EPriority priority) {
    return mManager ? krtTaskQueue(mManager->AddQueue(name, type, priority)) : krtTaskQueue();
}

bool krtQueueManager::RemoveQueue(const krtTaskQueue& queue) {
    return mManager ? mManager->RemoveQueue(queue.GetPtr()) : false;
}

void krtQueueManager::SetPaused(bool paused) {
    if (mManager) mManager->SetPaused(paused);
}

void krtQueueManager::ToggleDrawDebugInfo() {
    if (mManager) mManager->ToggleDrawDebugInfo();
}

krtQueueManager& krtQueueManager::GetDefault() { return krt::CQueueManager::mQueueManagerDefault; }

void krtQueueManager::SetDefault(const krtQueueManager& manager) {
    // Replaces only the manager inside the shared handle, so references obtained earlier from
    // GetDefault see the new manager too.
    krt::CQueueManager::mQueueManagerDefault.mManager = manager.mManager;
}

krtTask krtQueueManager::DefaultAsyncQueueAddTask(EPriority priority,
                                                  const krtTask::TDelegate& callback,
                                                  const dtl::any_ptr& userData,
                                                  const krt::HashString<krt::CHStrMgrNS>& name) {
    const krtQueueManager& manager = GetDefault();
    // An invalid priority also ends up as an empty queue here, because GetDefaultAsyncQueue checks
    // the range. One test below thus covers both failures, and the caller gets an empty task.
    const krtTaskQueue queue =
        manager.IsOk() ? manager.mManager->GetDefaultAsyncQueue(priority) : krtTaskQueue();
    if (!queue.IsOk()) {
        VDL_NOTIFY(krt::dbg::LIB_KRT,
                   "task '%s' not added: no default queue manager or priority %d not valid",
                   name.GetText(), static_cast<int>(priority));
        return krtTask();
    }
    return krtTask(queue.Get()->AddTask(callback, userData, name));
}

bool krtQueueManager::DefaultAsyncQueueRemoveTask(const krtTask& task) {
    const krtQueueManager& manager = GetDefault();
    if (!manager.IsOk() || !task.IsOk()) {
        return false;
    }
    // The caller does not say which priority the task was added with, so each default queue is
    // asked in turn until one gives it up. The loop relies on the priorities being consecutive
    // values from eHigh to eIdle.
    for (int priority = eHigh; priority <= eIdle; ++priority) {
        const krtTaskQueue queue = manager.mManager->GetDefaultAsyncQueue(EPriority(priority));
        if (queue.IsOk() && queue.Get()->RemoveTask(task.GetPtr())) {
            return true;
        }
    }
    return false;
}

namespace krt {

// --- CQueueManager ----------------------------------------------------------

const char* const CQueueManager::mPriorityNamesArray[krtQueueManager::kNumPriorities] = {
    "High", "Normal", "Idle"};
// The weights add up to 1, and Update divides each one by the weight not yet handed out in the
// pass: 0.5/1.0, then 0.3/0.5, then 0.2/0.2. The last priority is thereby offered all the time
// that is left.
const float CQueueManager::mPriorityWeightArray[krtQueueManager::kNumPriorities] = {0.5f, 0.3f,
                                                                                    0.2f};
krtQueueManager CQueueManager::mQueueManagerDefault;

namespace {

const dbg::IGuiDebugObj::TColor lPriorityColor = {1.0f, 1.0f, 0.0f, 1.0f};
const char lDefaultQueueName[] = "Default Queue";
constexpr int kQueueManagerLineHeight = 12;

}  // namespace

// Counts the running and paused queues; those in other states go into neither number. RunPriority
// divides its time by mNumRunning, so this has to be called again whenever tasks may have changed
// a queue's state.
void CQueueManager::TInfoPriority::CalculateStates() {
    mNumRunning = 0;
    mNumPaused = 0;
    for (const dtl::CRefPtr<CTaskQueue>& queue : mQueues) {
        const krtTask::EState state = queue->GetState();
        if (state == krtTask::eRunning) {
            ++mNumRunning;
        } else if (state == krtTask::ePaused) {
            ++mNumPaused;
        }
    }
}

CQueueManager::CQueueManager()
    : mTimeBudget(0), mDrawDebugInfo(false), mPaused(false), mUpdating(false) {}

// Takes the default queues out of the lists, then drops the others, each from the back so that no
// element has to move. The handles in mDefaultAsyncQueues are released last, so they keep their
// queues alive until the lists are empty.
CQueueManager::~CQueueManager() {
    for (krtTaskQueue& queue : mDefaultAsyncQueues) {
        if (queue.IsOk()) RemoveQueue(queue.GetPtr());
    }
    for (TInfoPriority& info : mInfoPriority) {
        while (!info.mQueues.empty()) {
            info.mQueues.erase(info.mQueues.end() - 1);
        }
    }
    for (krtTaskQueue& queue : mDefaultAsyncQueues) {
        queue = krtTaskQueue();
    }
}

bool CQueueManager::Init(int budgetMs) {
    mTimeBudget = budgetMs;
    bool complete = true;
    for (int priority = krtQueueManager::eHigh; priority <= krtQueueManager::eIdle; ++priority) {
        mDefaultAsyncQueues[priority] =
            krtTaskQueue(AddQueue(lDefaultQueueName, krtTaskQueue::eAsync, EPriority(priority)));
        // A failure does not stop the loop: the remaining priorities still get their queues, and
        // the result is true only when all were made.
        complete = complete && mDefaultAsyncQueues[priority].IsOk();
    }
    return complete;
}

dtl::CRefPtr<CTaskQueue> CQueueManager::AddQueue(const HashString<CHStrMgrNS>& name,
                                                 krtTaskQueue::EType type, EPriority priority) {
    if (!IsValid(priority)) {
        VDL_NOTIFY(dbg::LIB_KRT, "queue '%s' not added: priority %d not valid", name.GetText(),
                   static_cast<int>(priority));
        return dtl::CRefPtr<CTaskQueue>();
    }
    const dtl::CRefPtr<CTaskQueue> queue(new CTaskQueue(name, type));
    TInfoPriority& info = mInfoPriority[priority];
    // push_back reports a lack of memory by returning null. The new queue is then held only by the
    // local reference, and the caller gets an empty one.
    if (!queue || info.mQueues.push_back(queue) == nullptr) {
        return dtl::CRefPtr<CTaskQueue>();
    }
    info.CalculateStates();
    return queue;
}

// Removes a queue without disturbing the rotation, so a task may call this while RunPriority is at
// work. AddQueue puts each new queue in one list, so the search can stop at the first match.
bool CQueueManager::RemoveQueue(const dtl::CRefPtr<CTaskQueue>& queue) {
    if (!queue) {
        return false;
    }
    for (TInfoPriority& info : mInfoPriority) {
        for (uint32_t index = 0; index < info.mQueues.size(); ++index) {
            if (info.mQueues[index] != queue) continue;
            info.mQueues.erase(info.mQueues.begin() + index);
            info.CalculateStates();
            // With A, B, C, D and position 2 on C, removing A moves the position to 1, still on C.
            // Removing C leaves it at 2, now on D. Removing the last queue while the position is
            // on it wraps to 0.
            if (index < info.mCurrentQueue) --info.mCurrentQueue;
            if (info.mCurrentQueue >= info.mQueues.size()) info.mCurrentQueue = 0;
            // mRoundStart has a meaning only while RunPriority is going round. It is shifted like
            // the position, or the end of the round would be missed or found too early.
            if (info.mInRound) {
                if (index < info.mRoundStart) --info.mRoundStart;
                if (info.mRoundStart >= info.mQueues.size()) info.mRoundStart = 0;
            }
            return true;
        }
    }
    return false;
}

// Asks the queues for their state instead of using the counters, which may be out of date after a
// task has run.
bool CQueueManager::WorkToDo() const {
    for (const TInfoPriority& info : mInfoPriority) {
        for (const dtl::CRefPtr<CTaskQueue>& queue : info.mQueues) {
            if (queue->GetState() == krtTask::eRunning) return true;
        }
    }
    return false;
}

const CQueueManager::TInfoPriority* CQueueManager::GetInfoPriority(EPriority priority) const {
    return IsValid(priority) ? &mInfoPriority[priority] : nullptr;
}

krtTaskQueue CQueueManager::GetDefaultAsyncQueue(EPriority priority) const {
    return IsValid(priority) ? mDefaultAsyncQueues[priority] : krtTaskQueue();
}

// Runs the queues of one priority from where the previous call stopped until the deadline, or for
// one full round when the update is late. It returns whether any step did work and leaves the
// latest time in elapsed for the caller. mCurrentQueue is kept between calls, so a queue that
// missed its turn comes first next time.
bool CQueueManager::RunPriority(TInfoPriority& info, int deadline, bool late, int& elapsed) {
    if (info.mQueues.empty()) {
        info.mCurrentQueue = 0;
        return false;
    }
    if (info.mCurrentQueue >= info.mQueues.size()) {
        info.mCurrentQueue = 0;
    }
    // Tasks may unregister queues of this priority, down to none: RemoveQueue
    // keeps mCurrentQueue and mRoundStart on their queues, and every index is
    // checked against the list as it is after each step.
    info.mInRound = true;
    info.mRoundStart = info.mCurrentQueue;
    int rounds = 0;
    // The running queues still to be visited in this round; the time left is split among them.
    // With deadline 12 and three queues the first slice is 4. If that queue uses only 1, the next
    // slice is (12 - 1) / 2, cut to 5.
    int numToVisit = info.mNumRunning;
    bool worked = false;
    bool roundWorked = false;
    for (;;) {
        // Noted before the step, because a task that removes queues can change both indexes.
        const bool atRoundStart = info.mCurrentQueue == info.mRoundStart;
        // Held for the step: a task may unregister its own queue.
        const dtl::CRefPtr<CTaskQueue> queue(info.mQueues[info.mCurrentQueue]);
        int slice = int(float(deadline - elapsed) / float(numToVisit < 1 ? 1 : numToVisit));
        // In a late update the deadline equals the time already elapsed, which gives a slice of 0;
        // every turn still gets at least 1.
        if (slice < 1) {
            slice = 1;
        }
        if (queue->GetState() == krtTask::eRunning) {
            // The limit passed on is a point on mTimer, not a duration, hence elapsed plus the
            // slice.
            queue->Update(&mTimer, elapsed + slice, late, true);
            roundWorked = roundWorked || queue->LastUpdateWorked();
            --numToVisit;
        }
        const uint32_t count = info.mQueues.size();
        if (count == 0) {
            info.mCurrentQueue = 0;
            info.CalculateStates();
            break;
        }
        bool roundComplete;
        // Tests by identity whether the queue just run still holds the current place. If not,
        // RemoveQueue has already left its successor there, and moving on would skip that one.
        if (info.mCurrentQueue < count && info.mQueues[info.mCurrentQueue] == queue) {
            info.mCurrentQueue = info.mCurrentQueue + 1 < count ? info.mCurrentQueue + 1 : 0;
            roundComplete = info.mCurrentQueue == info.mRoundStart;
        } else {
            // The queue left the list during its step; its successor took its
            // place. When it was the round's first queue, that successor has
            // not had its turn yet and now begins the round.
            if (info.mCurrentQueue >= count) info.mCurrentQueue = 0;
            // With A and B and a round begun at A, A leaving puts B at index 0, which is also the
            // round's start, yet B has not run. If B leaves instead, the position wraps to 0 and
            // the round really is over.
            roundComplete = !atRoundStart && info.mCurrentQueue == info.mRoundStart;
        }
        bool idleRound = false;
        if (roundComplete) {
            // Tasks may have finished, paused or restarted queues during the round, so the divisor
            // for the next slices is counted again.
            info.CalculateStates();
            numToVisit = info.mNumRunning;
            ++rounds;
            idleRound = !roundWorked;
            worked = worked || roundWorked;
            roundWorked = false;
        }
        elapsed = mTimer.GetElapsed();
        // A priority whose queues have all stopped, or whose last round found
        // nothing to do, hands its time on rather than spinning until its deadline.
        if (!WorkToDo() || !info.WorkToDo() || idleRound) break;
        // A late update stops after one complete round, whatever the clock says.
        if (late ? rounds != 0 : elapsed >= deadline) break;
    }
    info.mInRound = false;
    // roundWorked covers the round that was under way when the loop ended, which has not yet been
    // added to worked.
    return worked || roundWorked;
}

void CQueueManager::Update() {
    // Returns without restarting mTimer, so the first update after a pause counts the paused time
    // against its budget and may well be late.
    if (mPaused) {
        return;
    }
    if (mUpdating) {
        VDL_NOTIFY(dbg::LIB_KRT, "queue manager updated from inside one of its tasks");
        return;
    }
    mUpdating = true;
    // Hold the manager for the update: a task may drop the last handle on it.
    const dtl::CRefPtr<CQueueManager> keepAlive(GetRefCount() > 0 ? this : nullptr);

    // Time since the last update finished, so what the program did in between is charged to the
    // budget. With a budget of 10 and 4 elapsed, 6 remain. With 15 elapsed the update is late, and
    // one pass runs with every share at 0.
    int elapsed = mTimer.GetElapsed();
    const bool late = elapsed >= mTimeBudget;
    const int end = late ? elapsed : mTimeBudget;
    if (WorkToDo()) {
        int passes = 0;
        float remaining = 1.0f;
        int priority = krtQueueManager::eHigh;
        bool ranThisPass = false;
        bool workedThisPass = false;
        for (;;) {
            TInfoPriority& info = mInfoPriority[priority];
            const float weight = mPriorityWeightArray[priority];
            // From 0 to 10 the first deadline is 5. If the high priority uses all of it, the next
            // deadlines are 5 + 3 = 8 and 8 + 2 = 10. If it stops at 1, normal gets 9 * 0.6, cut
            // to 5, and so runs until 6: unused time passes down.
            const int deadline = elapsed + int(float(end - elapsed) * (weight / remaining));
            // Counted afresh: tasks added since the last count may have
            // restarted a finished queue.
            info.CalculateStates();
            // In the first pass a share that comes to 0 still earns a turn, as with 1 left, where
            // half is cut to 0. Later passes need real time.
            if ((elapsed < deadline || passes == 0) && info.mNumRunning > 0) {
                // The call has to stand on the left of the ||; on the right it would be skipped as
                // soon as an earlier priority had worked.
                workedThisPass = RunPriority(info, deadline, late, elapsed) || workedThisPass;
                ranThisPass = true;
            }
            info.CalculateStates();
            remaining -= weight;
            if (++priority == krtQueueManager::kNumPriorities) {
                priority = krtQueueManager::eHigh;
                remaining = 1.0f;
                ++passes;
                // Shares only shrink from here on: a pass without a turn for
                // any queue would repeat itself until the end time, and so
                // would a pass whose calls all found nothing to do.
                if (!ranThisPass || !workedThisPass) break;
                ranThisPass = false;
                workedThisPass = false;
            }
            elapsed = mTimer.GetElapsed();
            if (!WorkToDo()) break;
            if (late ? passes != 0 : elapsed >= end) break;
        }
    }
    // The time to the next update counts from here; drawing is not charged to it.
    mTimer.Restart();
    mUpdating = false;
    if (mDrawDebugInfo) {
        DrawDebugInfo();
    }
    sal::sys::Sleep(0);
}

void CQueueManager::DrawDebugInfo() const {
    dbg::IGuiDebugObj* gui = dbg::GetFirstGuiDebugObj();
    int y = 1;
    for (int priority = krtQueueManager::eHigh; priority <= krtQueueManager::eIdle; ++priority) {
        if (gui != nullptr) {
            char text[256];
            sal::SPrintf(text, sizeof text, "=== %s Priority ===", mPriorityNamesArray[priority]);
            const float scale = 1.0f;
            gui->DrawText({5.0f, float(y)}, text, false, lPriorityColor, scale);
        }
        // The line position advances even without a debug object, because it is also handed to
        // each queue, which receives it by pointer.
        y += kQueueManagerLineHeight;
        for (const dtl::CRefPtr<CTaskQueue>& queue : mInfoPriority[priority].mQueues) {
            queue->DrawDebugInfo(&y, kQueueManagerLineHeight);
        }
    }
}

// --- Self-test ----------------------------------------------------------------

namespace {

// The one self-test instance, owned from QueueManagerTest_Init to QueueManagerTest_End; null means
// that none is running.
CQueueManagerTest* sQueueManagerTest = nullptr;

const char* const lQueueManagerTestNames[CQueueManagerTest::kNumTestQueues] = {
    "Test Queue High Sync",  "Test Queue Normal Sync",  "Test Queue Idle Sync",
    "Test Queue High Async", "Test Queue Normal Async", "Test Queue Idle Async"};

}  // namespace

CQueueManagerTest::CQueueManagerTest(const krtQueueManager& manager) : mManager(manager) {
    mUserData.mTarget = kTargetCount;
    const krtTask::TDelegate errorCallback(this, &CQueueManagerTest::TaskTestErrorDelegate);
    mErrorQueues[0] =
        mManager.AddQueue("Test Queue Error Sync", krtTaskQueue::eSync, krtQueueManager::eNormal);
    mErrorQueues[1] =
        mManager.AddQueue("Test Queue Error Async", krtTaskQueue::eAsync, krtQueueManager::eNormal);
    for (krtTaskQueue& queue : mErrorQueues) {
        if (queue.IsOk()) queue.AddTask(errorCallback, nullptr, "Task with an Error");
    }

    const krtTask::TDelegate callback(this, &CQueueManagerTest::TaskTestDelegate);
    for (int index = 0; index < kNumTestQueues; ++index) {
        // The index encodes both properties in the order of the names table: 4 is not below 3, so
        // it is asynchronous, and 4 % 3 = 1 is normal priority.
        const krtTaskQueue::EType type = index < 3 ? krtTaskQueue::eSync : krtTaskQueue::eAsync;
        const auto priority = krtQueueManager::EPriority(index % 3);
        mQueues[index] = mManager.AddQueue(lQueueManagerTestNames[index], type, priority);
        if (!mQueues[index].IsOk()) continue;
        for (int task = 0; task < kTasksPerQueue; ++task) {
            char name[32];
            sal::SPrintf(name, sizeof name, "Task %d", task);
            // The tasks are given the address of mUserData, a member, so it has to outlive them.
            mQueues[index].AddTask(callback, &mUserData, name);
        }
    }
    mManager.ToggleDrawDebugInfo();
}

CQueueManagerTest::~CQueueManagerTest() {
    for (krtTaskQueue& queue : mQueues) {
        mManager.RemoveQueue(queue);
        queue = krtTaskQueue();
    }
    for (krtTaskQueue& queue : mErrorQueues) {
        queue = krtTaskQueue();
    }
}

krtTask::EState CQueueManagerTest::TaskTestDelegate(int count, krtTask task,
                                                    dtl::any_ptr& userData) {
    const TUserData* data = userData.get<TUserData>();
    // Missing data or a target of 0 or less counts as 1, which keeps the division below defined
    // and ends the task by count 1.
    const int target = data != nullptr && data->mTarget > 0 ? data->mTarget : 1;
    task.SetProgress(float(count) / float(target));
    return count >= target ? krtTask::eFinished : krtTask::eRunning;
}

// Reports an error for count 0 and running for any other count, to exercise the queues' handling
// of a failed task.
krtTask::EState CQueueManagerTest::TaskTestErrorDelegate(int count, krtTask task, dtl::any_ptr&) {
    task.SetProgress(float(count) / 2000.0f);
    return count == 0 ? krtTask::eError : krtTask::eRunning;
}

bool QueueManagerTest_Init(const krtQueueManager& manager) {
    if (!manager.IsOk()) {
        return false;
    }
    // Ends an earlier self-test first, so that its instance is not lost when the pointer is
    // overwritten.
    QueueManagerTest_End();
    void* block = mem::Alloc(sizeof(CQueueManagerTest));
    if (block == nullptr) {
        return false;
    }
    // Built in place in memory from mem::Alloc, so it has to be taken down by an explicit
    // destructor call and mem::Free, as QueueManagerTest_End does.
    sQueueManagerTest = new (block) CQueueManagerTest(manager);
    return true;
}

void QueueManagerTest_End() {
    if (sQueueManagerTest != nullptr) {
        sQueueManagerTest->~CQueueManagerTest();
        mem::Free(sQueueManagerTest);
        sQueueManagerTest = nullptr;
    }
}

}  // namespace krt
}  // namespace vdl
