#include <QXThread/ThreadPool.h>

#include "QXThreadAlloc.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace QX {
namespace Thread {

namespace {

// Carried by quit jobs; real job ids run from 1 to INT_MAX.
constexpr int kQXPoolQuitJobId = 0;

const ThreadTime kQXPoolShutdownPoll = {0, 1000000};
const ThreadTime kQXPoolCompletionPoll = {0, 10000000};

template <typename L>
using QXPoolNodeOf = std::remove_pointer_t<decltype(L::mpHead)>;

template <typename L>
void QXPoolListInit(L& list) {
    using Node = QXPoolNodeOf<L>;
    list.mnCount = 0;
    void* pHead = Detail::AllocateStorage(sizeof(Node));
    void* pTail = Detail::AllocateStorage(sizeof(Node));
    if (!pHead || !pTail) {
        Detail::FreeStorage(pHead);
        Detail::FreeStorage(pTail);
        list.mpHead = list.mpTail = nullptr;
        return;
    }
    list.mpHead = new (pHead) Node();
    list.mpTail = new (pTail) Node();
    list.mpHead->mpPrev = nullptr;
    list.mpHead->mpNext = list.mpTail;
    list.mpTail->mpPrev = list.mpHead;
    list.mpTail->mpNext = nullptr;
}

template <typename L, typename V>
bool QXPoolListPushBack(L& list, const V& value) {
    using Node = QXPoolNodeOf<L>;
    if (!list.mpHead)
        return false;
    void* p = Detail::AllocateStorage(sizeof(Node));
    if (!p)
        return false;
    Node* pNode = new (p) Node();
    pNode->mValue = value;
    pNode->mpPrev = list.mpTail->mpPrev;
    pNode->mpNext = list.mpTail;
    list.mpTail->mpPrev->mpNext = pNode;
    list.mpTail->mpPrev = pNode;
    ++list.mnCount;
    return true;
}

template <typename L>
void QXPoolListErase(L& list, QXPoolNodeOf<L>* pNode) {
    using Node = QXPoolNodeOf<L>;
    pNode->mpPrev->mpNext = pNode->mpNext;
    pNode->mpNext->mpPrev = pNode->mpPrev;
    --list.mnCount;
    pNode->~Node();
    Detail::FreeStorage(pNode);
}

template <typename L>
void QXPoolListClear(L& list) {
    if (!list.mpHead)
        return;
    while (list.mpHead->mpNext != list.mpTail)
        QXPoolListErase(list, list.mpHead->mpNext);
}

template <typename L>
void QXPoolListFree(L& list) {
    using Node = QXPoolNodeOf<L>;
    if (!list.mpHead)
        return;
    QXPoolListClear(list);
    list.mpHead->~Node();
    list.mpTail->~Node();
    Detail::FreeStorage(list.mpHead);
    Detail::FreeStorage(list.mpTail);
    list.mpHead = list.mpTail = nullptr;
}

// now + ms, normalised.
ThreadTime QXPoolDeadlineAfter(int milliseconds) {
    const ThreadTime now = GetThreadTime();
    ThreadTime t;
    t.mSeconds = now.mSeconds + milliseconds / 1000;
    t.mNanoseconds = now.mNanoseconds + static_cast<int64_t>(milliseconds % 1000) * 1000000;
    if (t.mNanoseconds > 999999999) {
        t.mNanoseconds -= 1000000000;
        ++t.mSeconds;
    } else if (t.mNanoseconds < 0) {
        t.mNanoseconds += 1000000000;
        --t.mSeconds;
    }
    return t;
}

}  // namespace

// ---- records ---------------------------------------------------------------

ThreadPoolParameters::ThreadPoolParameters()
    : mnMinCount(0), mnMaxCount(4), mnInitialCount(0), mnIdleTimeoutMilliseconds(60000), mnProcessorMask(-1),
      mDefaultThreadParameters() {}

ThreadPool::Job::Job() : mnJobId(0), mpRunnable(nullptr), mpFunction(nullptr), mpContext(nullptr) {}

ThreadPool::ThreadInfo::ThreadInfo() : mbActive(false), mbQuit(false), mpThread(nullptr), mpThreadPool(nullptr) {}

// ---- life ------------------------------------------------------------------

ThreadPool::ThreadPool(const ThreadPoolParameters* pParameters, bool bDefaultParameters)
    : mbInitialized(false),
      mnMinCount(0),
      mnMaxCount(4),
      mnCurrentCount(0),
      mnActiveJobs(0),
      mnIdleTimeoutMilliseconds(60000),
      mnProcessorMask(-1),
      mnProcessorCount(1),
      mnNextProcessor(0),
      mnPauseCount(0),
      mnLastJobId(0),
      mDefaultThreadParameters(),
      mDefaultThreadName(),
      mCondition(),
      mMutex() {
    QXPoolListInit(mThreadInfoList);
    QXPoolListInit(mJobList);
    if (pParameters) {
        Init(pParameters);
    } else if (bDefaultParameters) {
        const ThreadPoolParameters defaults;
        Init(&defaults);
    }
}

ThreadPool::~ThreadPool() {
    Shutdown(kJobWaitAll, kTimeoutNone);
    QXPoolListFree(mJobList);
    QXPoolListFree(mThreadInfoList);
}

bool ThreadPool::Init(const ThreadPoolParameters* pParameters) {
    if (mbInitialized.load() || !pParameters || mnCurrentCount.load() != 0)
        return false;
    if (!mThreadInfoList.mpHead || !mJobList.mpHead)
        return false;  // the lists could not be made
    Lock();
    mbInitialized.store(true);
    mnMinCount = pParameters->mnMinCount;
    mnMaxCount = pParameters->mnMaxCount;
    int count = pParameters->mnInitialCount;
    mnIdleTimeoutMilliseconds = pParameters->mnIdleTimeoutMilliseconds;
    mnProcessorMask = pParameters->mnProcessorMask;
    mDefaultThreadParameters = pParameters->mDefaultThreadParameters;

    mnProcessorCount = GetProcessorCount();
    if (mnMaxCount > kMaxThreadCount)
        mnMaxCount = kMaxThreadCount;
    // A pool that may start no worker would hold its jobs (and its destructor) for ever.
    if (mnMaxCount < 1)
        mnMaxCount = 1;
    if (count < mnMinCount)
        count = mnMinCount;
    if (count > mnMaxCount)
        count = mnMaxCount;

    const uint32_t usable = mnProcessorCount >= 32 ? UINT32_MAX : ((1u << mnProcessorCount) - 1u);
    if ((static_cast<uint32_t>(mnProcessorMask) & usable) == 0)
        mnProcessorMask = -1;

    mDefaultThreadParameters.mpStack = nullptr;
    mDefaultThreadParameters.mbPlatformOption = false;
    mDefaultThreadParameters.mnProcessor = -1;
    const char* pName = mDefaultThreadParameters.mpName ? mDefaultThreadParameters.mpName : "";
    strncpy(mDefaultThreadName, pName, sizeof(mDefaultThreadName) - 1);
    mDefaultThreadName[sizeof(mDefaultThreadName) - 1] = 0;
    mDefaultThreadParameters.mpName = mDefaultThreadName;

    mnCurrentCount.store(0);
    AdjustThreadCount(count);
    Unlock();
    return true;
}

// ---- jobs ------------------------------------------------------------------

int ThreadPool::NextJobId() {
    int id = mnLastJobId.load();
    int next;
    do {
        next = id >= INT_MAX || id < 0 ? 1 : id + 1;
    } while (!mnLastJobId.compare_exchange_weak(id, next));
    return next;
}

int ThreadPool::Begin(RunnableFunction pFunction, void* pContext, Thread** ppThread, bool bEnableDeferred) {
    Job job;
    job.mnJobId = NextJobId();
    job.mpFunction = pFunction;
    job.mpContext = pContext;
    return QueueJob(job, ppThread, bEnableDeferred) == kResultError ? kResultError : job.mnJobId;
}

int ThreadPool::Begin(IRunnable* pRunnable, void* pContext, Thread** ppThread, bool bEnableDeferred) {
    Job job;
    job.mnJobId = NextJobId();
    job.mpRunnable = pRunnable;
    job.mpContext = pContext;
    return QueueJob(job, ppThread, bEnableDeferred) == kResultError ? kResultError : job.mnJobId;
}

int ThreadPool::QueueJob(const Job& job, Thread** ppThread, bool) {
    if (ppThread)
        *ppThread = nullptr;
    if (!mbInitialized.load())
        return kResultError;
    Lock();
    const int count = mnCurrentCount.load();
    if ((mnActiveJobs.load() >= count || mJobList.mnCount > 0) && count < mnMaxCount)
        AdjustThreadCount(count + 1);
    if (!QXPoolListPushBack(mJobList, job)) {
        Unlock();
        return kResultError;
    }
    FixThreads();
    if (mnPauseCount.load() == 0)
        mCondition.Signal(false);
    Unlock();
    return kResultDeferred;
}

bool ThreadPool::IsJobPending(int jobId) {
    for (JobNode* p = mJobList.mpHead->mpNext; p != mJobList.mpTail; p = p->mpNext) {
        if (p->mValue.mnJobId == jobId)
            return true;
    }
    for (ThreadInfoNode* p = mThreadInfoList.mpHead->mpNext; p != mThreadInfoList.mpTail; p = p->mpNext) {
        if (p->mValue->mbActive && p->mValue->mCurrentJob.mnJobId == jobId)
            return true;
    }
    return false;
}

int ThreadPool::WaitForJobCompletion(int jobId, JobWait jobWait, const ThreadTime& deadline) {
    if (!mJobList.mpHead || !mThreadInfoList.mpHead)
        return 0;
    if (jobId != -1) {
        for (;;) {
            Lock();
            const bool bPending = IsJobPending(jobId);
            Unlock();
            if (!bPending)
                return 0;
            if (!(GetThreadTime() < deadline))
                return kResultTimeout;
            ThreadSleep(kQXPoolCompletionPoll);
        }
    }
    if (jobWait == kJobWaitNone)
        return 0;
    if (jobWait == kJobWaitCurrent) {
        while (mnActiveJobs.load() != 0 && GetThreadTime() < deadline)
            ThreadSleep(kQXPoolCompletionPoll);
        return mnActiveJobs.load() != 0 ? kResultTimeout : 0;
    }
    for (;;) {
        Lock();
        bool bBusy = mnActiveJobs.load() != 0 || mJobList.mnCount != 0;
        Unlock();
        if (!bBusy)
            return 0;
        if (!(GetThreadTime() < deadline)) {
            Lock();
            bBusy = mnActiveJobs.load() != 0 || mJobList.mnCount != 0;
            Unlock();
            return bBusy ? kResultTimeout : 0;
        }
        ThreadSleep(kQXPoolCompletionPoll);
    }
}

bool ThreadPool::Shutdown(JobWait jobWait, const ThreadTime& deadline) {
    if (!mbInitialized.exchange(false))
        return true;
    if (jobWait == kJobWaitAll) {
        // Queued jobs must run for this wait to end: a pause would hold it for ever.
        Lock();
        mnPauseCount.store(0);
        if (mJobList.mnCount > 0)
            mCondition.Signal(true);
        Unlock();
    }
    const int result = WaitForJobCompletion(-1, jobWait, deadline);

    Lock();
    if (jobWait == kJobWaitNone)
        QXPoolListClear(mJobList);
    for (ThreadInfoNode* p = mThreadInfoList.mpHead->mpNext; p != mThreadInfoList.mpTail; p = p->mpNext)
        p->mValue->mbQuit = true;
    RemoveEndedThreads();
    mCondition.Signal(true);
    Unlock();

    // Running jobs finish first; workers take themselves off the list.
    for (;;) {
        Lock();
        RemoveEndedThreads();
        const bool bEmpty = mThreadInfoList.mnCount == 0;
        Unlock();
        if (bEmpty)
            break;
        ThreadSleep(kQXPoolShutdownPoll);
    }

    Lock();
    mnPauseCount.store(0);
    Unlock();
    return result == 0;
}

// ---- workers ---------------------------------------------------------------

ThreadPool::ThreadInfo* ThreadPool::CreateThreadInfo() {
    void* p = Detail::AllocateStorage(sizeof(ThreadInfo));
    if (!p)
        return nullptr;
    ThreadInfo* pInfo = new (p) ThreadInfo();
    pInfo->mpThreadPool = this;
    pInfo->mpThread = ThreadFactory::CreateThread();
    if (!pInfo->mpThread) {
        pInfo->~ThreadInfo();
        Detail::FreeStorage(pInfo);
        return nullptr;
    }
    return pInfo;
}

void ThreadPool::DestroyThreadInfo(ThreadInfo* pInfo) {
    ThreadFactory::DestroyThread(pInfo->mpThread);
    pInfo->~ThreadInfo();
    Detail::FreeStorage(pInfo);
}

void ThreadPool::AddThread(ThreadInfo* pInfo) {
    Lock();
    if (QXPoolListPushBack(mThreadInfoList, pInfo))
        mnCurrentCount.fetch_add(1);
    Unlock();
}

ThreadPool::ThreadInfo* ThreadPool::AddThread(const ThreadParameters& threadParameters, bool bBeginThread) {
    ThreadInfo* pInfo = CreateThreadInfo();
    if (!pInfo)
        return nullptr;
    Lock();
    if (!QXPoolListPushBack(mThreadInfoList, pInfo)) {
        Unlock();
        DestroyThreadInfo(pInfo);
        return nullptr;
    }
    mnCurrentCount.fetch_add(1);
    if (bBeginThread) {
        ThreadParameters parameters = threadParameters;
        SetupThreadParameters(parameters);
        if (pInfo->mpThread->Begin(ThreadFunction, pInfo, &parameters,
                                   Thread::GetGlobalRunnableFunctionUserWrapper()) == kThreadIdInvalid) {
            RemoveThread(pInfo);
            pInfo = nullptr;
        }
    }
    Unlock();
    return pInfo;
}

void ThreadPool::RemoveThread(ThreadInfo* pInfo) {
    Lock();
    for (ThreadInfoNode* p = mThreadInfoList.mpHead->mpNext; p != mThreadInfoList.mpTail; p = p->mpNext) {
        if (p->mValue == pInfo) {
            QXPoolListErase(mThreadInfoList, p);
            mnCurrentCount.fetch_sub(1);
            // Dropping the Thread lets its record detach the platform thread.
            DestroyThreadInfo(pInfo);
            break;
        }
    }
    Unlock();
}

void ThreadPool::SetupThreadParameters(ThreadParameters& threadParameters) {
    if (threadParameters.mnProcessor != -1 || mnProcessorMask == -1)
        return;
    const uint32_t mask = static_cast<uint32_t>(mnProcessorMask);
    const int start = mnNextProcessor & 31;
    for (int i = 0; i < 32; ++i) {
        const int bit = (start + i) & 31;
        if (mask & (1u << bit)) {
            const int processor = bit % (mnProcessorCount > 0 ? mnProcessorCount : 1);
            threadParameters.mnProcessor = processor;
            mnNextProcessor = processor + 1;
            return;
        }
    }
}

void ThreadPool::AdjustThreadCount(int count) {
    Lock();
    int delta = count - mnCurrentCount.load();
    for (; delta > 0; --delta) {
        if (!AddThread(mDefaultThreadParameters, true))
            break;
    }
    for (; delta < 0; ++delta) {
        Job quit;
        quit.mnJobId = kQXPoolQuitJobId;
        if (!QXPoolListPushBack(mJobList, quit))
            break;
        mCondition.Signal(false);
    }
    FixThreads();
    Unlock();
}

bool ThreadPool::IsThreadOver(const ThreadInfo* pInfo) const {
    // An active worker whose thread ended is still unwinding its job and
    // settles its own accounting first.
    if (pInfo->mbActive)
        return false;
    return pInfo->mpThread->GetId() == kThreadIdInvalid || pInfo->mpThread->GetStatus() == Thread::kStatusEnded;
}

void ThreadPool::FixThreads() {
    Lock();
    for (ThreadInfoNode* p = mThreadInfoList.mpHead->mpNext; p != mThreadInfoList.mpTail; p = p->mpNext) {
        ThreadInfo* pInfo = p->mValue;
        if (IsThreadOver(pInfo)) {
            ThreadParameters parameters = mDefaultThreadParameters;
            pInfo->mpThread->Begin(ThreadFunction, pInfo, &parameters, Thread::GetGlobalRunnableFunctionUserWrapper());
        }
    }
    Unlock();
}

void ThreadPool::RemoveEndedThreads() {
    ThreadInfoNode* p = mThreadInfoList.mpHead->mpNext;
    while (p != mThreadInfoList.mpTail) {
        ThreadInfoNode* pNext = p->mpNext;
        if (IsThreadOver(p->mValue))
            RemoveThread(p->mValue);
        p = pNext;
    }
}

void ThreadPool::RecoverFromWorkerExit(ThreadInfo* pInfo) {
    Lock();
    mnActiveJobs.fetch_sub(1);
    pInfo->mbActive = false;
    bool bReplaced = false;
    if (mbInitialized.load() && !pInfo->mbQuit) {
        // Put a new thread on this worker; the old record lets the ending one go.
        ThreadParameters parameters = mDefaultThreadParameters;
        bReplaced = pInfo->mpThread->Begin(ThreadFunction, pInfo, &parameters,
                                           Thread::GetGlobalRunnableFunctionUserWrapper()) != kThreadIdInvalid;
    }
    if (!bReplaced)
        RemoveThread(pInfo);
    Unlock();
}

namespace {

// Settles a worker's accounting when a job ends its thread (ThreadEnd unwinds
// the stack instead of returning).
struct QXPoolExitGuard {
    ThreadPool* mpPool;
    ThreadPool::ThreadInfo* mpInfo;
    void (*mpRecover)(ThreadPool*, ThreadPool::ThreadInfo*);
    bool mbArmed;
    ~QXPoolExitGuard() {
        if (mbArmed)
            mpRecover(mpPool, mpInfo);
    }
};

}  // namespace

intptr_t ThreadPool::ThreadFunction(void* pContext) {
    ThreadInfo* pInfo = static_cast<ThreadInfo*>(pContext);
    ThreadPool* pPool = pInfo->mpThreadPool;
    pPool->Lock();
    for (;;) {
        if (pInfo->mbQuit) {
            pPool->RemoveThread(pInfo);
            pPool->Unlock();
            return 0;
        }
        if (pPool->mJobList.mnCount > 0) {
            JobNode* pNode = pPool->mJobList.mpHead->mpNext;
            const Job job = pNode->mValue;
            QXPoolListErase(pPool->mJobList, pNode);
            pInfo->mCurrentJob = job;
            pInfo->mbActive = true;
            pPool->mnActiveJobs.fetch_add(1);
            pPool->Unlock();

            bool bQuit = false;
            {
                QXPoolExitGuard guard{pPool, pInfo,
                                      [](ThreadPool* p, ThreadInfo* i) { p->RecoverFromWorkerExit(i); }, true};
                if (job.mpRunnable)
                    job.mpRunnable->Run(job.mpContext);
                else if (job.mpFunction)
                    job.mpFunction(job.mpContext);
                else
                    bQuit = true;
                guard.mbArmed = false;
            }

            pPool->Lock();
            pPool->mnActiveJobs.fetch_sub(1);
            pInfo->mbActive = false;
            if (bQuit)
                pInfo->mbQuit = true;
            continue;
        }
        const int rc = pPool->mCondition.Wait(&pPool->mMutex, QXPoolDeadlineAfter(pPool->mnIdleTimeoutMilliseconds));
        // A job queued as the wait timed out is still taken before leaving.
        if (rc != 0 && pPool->mJobList.mnCount == 0)
            pInfo->mbQuit = true;
    }
}

// ---- access ----------------------------------------------------------------

ThreadPool::ThreadInfo* ThreadPool::GetThreadInfo(int index) {
    ThreadInfo* pResult = nullptr;
    Lock();
    int i = 0;
    for (ThreadInfoNode* p = mThreadInfoList.mpHead->mpNext; p != mThreadInfoList.mpTail; p = p->mpNext, ++i) {
        if (i == index) {
            pResult = p->mValue;
            break;
        }
    }
    Unlock();
    return pResult;
}

int ThreadPool::GetThreadCount() {
    Lock();
    const int count = static_cast<int>(mThreadInfoList.mnCount);
    Unlock();
    return count;
}

bool ThreadPool::Pause(bool bPause) {
    if (bPause) {
        mnPauseCount.fetch_add(1);
        return true;
    }
    int count = mnPauseCount.load();
    do {
        if (count <= 0)
            return false;  // not paused
    } while (!mnPauseCount.compare_exchange_weak(count, count - 1));
    if (count == 1) {
        Lock();
        if (mJobList.mnCount > 0)
            mCondition.Signal(true);
        Unlock();
    }
    return true;
}

void ThreadPool::Lock() { mMutex.Lock(kTimeoutNone); }
void ThreadPool::Unlock() { mMutex.Unlock(); }

// ---- factory ---------------------------------------------------------------

ThreadPool* ThreadPoolFactory::CreateThreadPool() { return Detail::CreateObject<ThreadPool>(); }
void ThreadPoolFactory::DestroyThreadPool(ThreadPool* pThreadPool) { Detail::DestroyObject(pThreadPool); }
ThreadPool* ThreadPoolFactory::ConstructThreadPool(void* pMemory) { return Detail::ConstructObject<ThreadPool>(pMemory); }
void ThreadPoolFactory::DestructThreadPool(ThreadPool* pThreadPool) { Detail::DestructObject(pThreadPool); }
size_t ThreadPoolFactory::GetThreadPoolSize() { return sizeof(ThreadPool); }

}  // namespace Thread
}  // namespace QX
