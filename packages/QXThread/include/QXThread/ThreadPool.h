// Thread pool: runs jobs on workers that are started on demand up to a
// maximum and leave after an idle time-out.
#pragma once

#include <QXThread/Condition.h>
#include <QXThread/Mutex.h>
#include <QXThread/QXThreadBase.h>
#include <QXThread/Thread.h>

#include <atomic>
#include <cstddef>

namespace QX {
namespace Thread {

struct ThreadPoolParameters {
    ThreadPoolParameters();

    int mnMinCount;                 // bounds the count at Init only
    int mnMaxCount;                 // at most 16
    int mnInitialCount;             // clamped to [min, max]
    int mnIdleTimeoutMilliseconds;  // an idle worker leaves after this
    int mnProcessorMask;            // -1: every processor
    ThreadParameters mDefaultThreadParameters;
};

class ThreadPool {
public:
    enum JobWait { kJobWaitNone = 0, kJobWaitCurrent = 1, kJobWaitAll = 2 };
    enum { kMaxThreadCount = 16 };

    struct Job {
        Job();
        int mnJobId;
        IRunnable* mpRunnable;
        RunnableFunction mpFunction;
        void* mpContext;
    };

    struct ThreadInfo {
        ThreadInfo();
        bool mbActive;     // running a job
        bool mbQuit;       // leave at the next look at the queue
        Thread* mpThread;  // owned
        ThreadPool* mpThreadPool;
        Job mCurrentJob;
    };

    explicit ThreadPool(const ThreadPoolParameters* pParameters = nullptr, bool bDefaultParameters = true);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    bool Init(const ThreadPoolParameters* pParameters);
    // The job id (from 1), or -1 when it could not be queued.
    int Begin(RunnableFunction pFunction, void* pContext = nullptr, Thread** ppThread = nullptr,
              bool bEnableDeferred = false);
    int Begin(IRunnable* pRunnable, void* pContext = nullptr, Thread** ppThread = nullptr,
              bool bEnableDeferred = false);
    // -3 (queued), or -1 when the pool is not initialised or out of memory.
    // Null is stored through ppThread when given.
    int QueueJob(const Job& job, Thread** ppThread = nullptr, bool bEnableDeferred = false);

    // 0 when done, -2 when the deadline passed first.
    int WaitForJobCompletion(int jobId = -1, JobWait jobWait = kJobWaitAll, const ThreadTime& deadline = kTimeoutNone);
    // Stops every worker; true when the wait of `jobWait` completed in time.
    bool Shutdown(JobWait jobWait = kJobWaitAll, const ThreadTime& deadline = kTimeoutNone);

    void AdjustThreadCount(int count);
    void FixThreads();
    void AddThread(ThreadInfo* pInfo);
    ThreadInfo* AddThread(const ThreadParameters& threadParameters, bool bBeginThread);
    void RemoveThread(ThreadInfo* pInfo);
    ThreadInfo* CreateThreadInfo();
    void SetupThreadParameters(ThreadParameters& threadParameters);

    // The index-th worker in list order; valid while the pool lock is held.
    ThreadInfo* GetThreadInfo(int index);
    int GetThreadCount();
    // Counted: each true needs a false.
    bool Pause(bool bPause);
    void Lock();
    void Unlock();

    static intptr_t ThreadFunction(void* pContext);

private:
    template <typename T>
    struct ListNode {
        ListNode* mpPrev;
        ListNode* mpNext;
        T mValue;
    };
    template <typename T>
    struct List {
        ListNode<T>* mpHead;  // sentinel
        ListNode<T>* mpTail;  // sentinel
        size_t mnCount;
    };
    using JobNode = ListNode<Job>;
    using ThreadInfoNode = ListNode<ThreadInfo*>;

    bool IsThreadOver(const ThreadInfo* pInfo) const;
    void RemoveEndedThreads();
    void RecoverFromWorkerExit(ThreadInfo* pInfo);
    bool IsJobPending(int jobId);
    int NextJobId();
    void DestroyThreadInfo(ThreadInfo* pInfo);

    std::atomic<bool> mbInitialized;
    int mnMinCount;
    int mnMaxCount;
    std::atomic<int> mnCurrentCount;
    std::atomic<int> mnActiveJobs;
    int mnIdleTimeoutMilliseconds;
    int mnProcessorMask;
    int mnProcessorCount;
    int mnNextProcessor;
    std::atomic<int> mnPauseCount;
    std::atomic<int> mnLastJobId;
    ThreadParameters mDefaultThreadParameters;
    char mDefaultThreadName[32];  // mDefaultThreadParameters.mpName points here
    Condition mCondition;
    Mutex mMutex;
    List<ThreadInfo*> mThreadInfoList;
    List<Job> mJobList;
};

class ThreadPoolFactory {
public:
    static ThreadPool* CreateThreadPool();
    static void DestroyThreadPool(ThreadPool* pThreadPool);
    static ThreadPool* ConstructThreadPool(void* pMemory);
    static void DestructThreadPool(ThreadPool* pThreadPool);
    static size_t GetThreadPoolSize();
};

}  // namespace Thread
}  // namespace QX
