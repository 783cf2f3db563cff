// Cooperative multitasking on the main thread: task queues in three priorities
// share a per-frame time budget. Each priority gets a fixed fraction of the
// remaining time, split evenly over its running queues visited round-robin.
// When the frame has used up the budget already (the usual case), every
// priority gets exactly one round instead, so every running task is called
// once per frame, High before Normal before Idle. Tasks that found nothing to
// do say so (krtTask::MarkIdle): a round in which every call did so ends its
// priority's turn, and a pass in which no priority did work ends the update,
// so a frame with nothing to do returns without using up the budget.
//
// The kernel owns one manager, made the process default, with one asynchronous
// default queue per priority; libraries put their periodic work there through
// krtQueueManager::DefaultAsyncQueueAddTask and take it out again with
// DefaultAsyncQueueRemoveTask.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "krt/time/CTaskQueue.h"
#include "krt/time/CTemplateTimer.h"

namespace vdl {

namespace krt {
class CQueueManager;
}  // namespace krt

// Counted handle of a queue manager. Every operation on an empty handle does
// nothing and answers false or an empty handle.
class krtQueueManager {
public:
    enum EPriority : int32_t { eHigh = 0, eNormal = 1, eIdle = 2 };
    enum : int32_t { kNumPriorities = 3 };

    krtQueueManager() = default;
    krtQueueManager(krt::CQueueManager* manager);

    bool IsOk() const { return static_cast<bool>(mManager); }
    // Creates a manager first when the handle is empty and budgetMs > 0; then
    // initialises it (see CQueueManager::Init). False when the handle stays empty.
    bool Init(int budgetMs);
    void Update();
    // Empty for a priority outside EPriority or when no memory could be had.
    krtTaskQueue AddQueue(const krt::HashString<krt::CHStrMgrNS>& name, krtTaskQueue::EType type,
                          EPriority priority);
    bool RemoveQueue(const krtTaskQueue& queue);
    void SetPaused(bool paused);
    void ToggleDrawDebugInfo();

    // The process-wide default manager (possibly empty).
    static krtQueueManager& GetDefault();
    // Makes `manager` (or none) the default; counted.
    static void SetDefault(const krtQueueManager& manager);
    // Adds a task to the default manager's default queue of that priority.
    // Reported, with an empty result, when no default manager is set or the
    // priority is outside EPriority.
    static krtTask DefaultAsyncQueueAddTask(EPriority priority, const krtTask::TDelegate& callback,
                                           const dtl::any_ptr& userData,
                                           const krt::HashString<krt::CHStrMgrNS>& name);
    // Tries the default queues High, Normal, Idle and stops at the first that
    // removes the task. False when none does or no default manager is set.
    static bool DefaultAsyncQueueRemoveTask(const krtTask& task);

    krt::CQueueManager* Get() const { return mManager.Get(); }

private:
    dtl::CRefPtr<krt::CQueueManager> mManager;
};

namespace krt {

class CQueueManager : public dtl::CRefCount {
public:
    using EPriority = krtQueueManager::EPriority;
    using TTimer = time::CTemplateTimer<int>;

    struct TInfoPriority {
        dtl::svector<dtl::CRefPtr<CTaskQueue> > mQueues;  // in the order added
        int32_t mNumRunning;
        int32_t mNumPaused;
        uint32_t mCurrentQueue;  // round-robin position
        // While a round-robin runs: where its round began, kept pointing at the
        // same queue when queues before it are unregistered.
        uint32_t mRoundStart;
        bool mInRound;

        TInfoPriority()
            : mNumRunning(0), mNumPaused(0), mCurrentQueue(0), mRoundStart(0), mInRound(false) {}
        // Recounts running and paused queues from their states.
        void CalculateStates();
        bool WorkToDo() const { return mNumRunning > 0; }
    };

    static const char* const mPriorityNamesArray[krtQueueManager::kNumPriorities];
    static const float mPriorityWeightArray[krtQueueManager::kNumPriorities];

    // Starts the stopwatch; no default queues until Init.
    CQueueManager();
    // Unregisters the default queues and then every queue, last first. Queues
    // and tasks referenced elsewhere survive.
    ~CQueueManager() override;

    // Sets the budget (ms after the end of the previous update that queues may
    // run) and adds one asynchronous "Default Queue" per priority. A second call
    // adds three more; the earlier ones stay registered. True.
    bool Init(int budgetMs);
    // Null for a priority outside EPriority or when no memory could be had.
    dtl::CRefPtr<CTaskQueue> AddQueue(const HashString<CHStrMgrNS>& name, krtTaskQueue::EType type,
                                      EPriority priority);
    // Unregisters the queue from the first priority (High, Normal, Idle) that
    // lists it; its tasks are untouched. False when no priority lists it. The
    // priority's round-robin position keeps pointing at the same next queue.
    bool RemoveQueue(const dtl::CRefPtr<CTaskQueue>& queue);
    // One frame's share of queue work (see the header comment), then restarts
    // the stopwatch, draws the debug display when on and yields. Does nothing
    // while paused (the stopwatch keeps running) or when called from inside
    // one of its own tasks (reported).
    void Update();
    // True when some queue of some priority is eRunning.
    bool WorkToDo() const;
    void DrawDebugInfo() const;

    void SetPaused(bool paused) { mPaused = paused; }
    bool IsPaused() const { return mPaused; }
    void ToggleDrawDebugInfo() { mDrawDebugInfo = !mDrawDebugInfo; }
    bool GetDrawDebugInfo() const { return mDrawDebugInfo; }
    int GetTimeBudget() const { return mTimeBudget; }
    // Null for a priority outside EPriority.
    const TInfoPriority* GetInfoPriority(EPriority priority) const;
    // Empty before Init or for a priority outside EPriority.
    krtTaskQueue GetDefaultAsyncQueue(EPriority priority) const;

    static krtQueueManager mQueueManagerDefault;

private:
    static bool IsValid(EPriority priority) {
        return priority >= krtQueueManager::eHigh && priority <= krtQueueManager::eIdle;
    }
    // The round-robin of one priority up to `deadline`, or until a round in
    // which no queue did work (CTaskQueue::LastUpdateWorked); updates `elapsed`.
    // Whether some queue did work.
    bool RunPriority(TInfoPriority& info, int deadline, bool late, int& elapsed);

    int32_t mTimeBudget;
    TInfoPriority mInfoPriority[krtQueueManager::kNumPriorities];
    TTimer mTimer;
    bool mDrawDebugInfo;
    krtTaskQueue mDefaultAsyncQueues[krtQueueManager::kNumPriorities];
    bool mPaused;
    bool mUpdating;  // inside Update: nested updates are refused
};

// Self-test of the queue manager: error queues and numbered synchronous and
// asynchronous queues at every priority, with the debug display toggled.
// Started only by QueueManagerTest_Init.
struct TUserData {
    int mTarget;
};

class CQueueManagerTest {
public:
    explicit CQueueManagerTest(const krtQueueManager& manager);
    // Unregisters the numbered queues; the error queues stay registered.
    ~CQueueManagerTest();

    krtTask::EState TaskTestDelegate(int count, krtTask task, dtl::any_ptr& userData);
    krtTask::EState TaskTestErrorDelegate(int count, krtTask task, dtl::any_ptr& userData);

    enum : int { kNumTestQueues = 6, kTasksPerQueue = 5, kTargetCount = 3000 };

private:
    krtQueueManager mManager;
    krtTaskQueue mErrorQueues[2];
    krtTaskQueue mQueues[kNumTestQueues];
    TUserData mUserData;
};

// Starts the self-test on `manager` (a second call restarts it); false for an
// empty handle.
bool QueueManagerTest_Init(const krtQueueManager& manager);
void QueueManagerTest_End();

}  // namespace krt
}  // namespace vdl
