#include <QXThread/Thread.h>

#include "QXThreadAlloc.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace QX {
namespace Thread {

QXThreadDynamicData gThreadDynamicData[kThreadDynamicDataCount];
std::atomic<int32_t> gThreadDynamicDataAllocated[kThreadDynamicDataCount];

std::atomic<RunnableFunctionUserWrapper> Thread::sGlobalRunnableFunctionUserWrapper{nullptr};
std::atomic<RunnableClassUserWrapper> Thread::sGlobalRunnableClassUserWrapper{nullptr};
std::atomic<int> Thread::sDefaultProcessor{-2};
std::atomic<uint64_t> Thread::sDefaultProcessorMask{UINT64_MAX};

namespace {

// Record of the library thread running on this thread; null on other threads.
thread_local QXThreadDynamicData* tQXThreadCurrentData = nullptr;

const ThreadTime kQXThreadPollSpan = {0, 1000000};

bool QXThreadIsTableRecord(const QXThreadDynamicData* pData) {
    const auto address = reinterpret_cast<uintptr_t>(pData);
    return address >= reinterpret_cast<uintptr_t>(&gThreadDynamicData[0]) &&
           address < reinterpret_cast<uintptr_t>(&gThreadDynamicData[kThreadDynamicDataCount]);
}

void QXThreadCopyName(char (&dest)[QXThreadDynamicData::kNameSize], const char* pName) {
    // At most 31 characters; the last of the 32 is always the terminator.
    strncpy(dest, pName, QXThreadDynamicData::kNameSize - 1);
    dest[QXThreadDynamicData::kNameSize - 1] = 0;
}

// Library priority (0 = middle of the policy's range, higher = more urgent)
// to the platform value of `policy`.
int QXThreadMapPriorityToPlatform(int priority, int policy) {
    int low = sched_get_priority_min(policy);
    int high = sched_get_priority_max(policy);
    int64_t sign = 1;
    if (low > high) {
        const int t = low;
        low = high;
        high = t;
        sign = -1;
    }
    int64_t value = static_cast<int64_t>(priority) * sign + (low + high) / 2;
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    return static_cast<int>(value);
}

int QXThreadMapPriorityFromPlatform(int value, int policy) {
    if (policy == SCHED_OTHER)
        return 0;
    const int low = sched_get_priority_min(policy);
    const int high = sched_get_priority_max(policy);
    return (value - (low + high) / 2) * (low < high ? 1 : -1);
}

void* QXThreadEntry(void* pArgument) {
    auto* pData = static_cast<QXThreadDynamicData*>(pArgument);
    tQXThreadCurrentData = pData;
    int expected = Thread::kStatusNone;
    pData->mnStatus.compare_exchange_strong(expected, Thread::kStatusRunning);

    intptr_t result;
    if (pData->mpStartFunction) {
        if (pData->mpFunctionWrapper)
            result = pData->mpFunctionWrapper(pData->mpStartFunction, pData->mpContext);
        else
            result = pData->mpStartFunction(pData->mpContext);
    } else {
        if (pData->mpClassWrapper)
            result = pData->mpClassWrapper(pData->mpStartRunnable, pData->mpContext);
        else
            result = pData->mpStartRunnable->Run(pData->mpContext);
    }

    pData->mnReturnValue = result;
    pData->mnStatus.store(Thread::kStatusEnded);
    tQXThreadCurrentData = nullptr;
    pData->Release();
    return reinterpret_cast<void*>(result);
}

}  // namespace

// ---- records ---------------------------------------------------------------

void QXThreadDynamicData::AddRef() { mnRefCount.fetch_add(1); }

void QXThreadDynamicData::Release() {
    if (mnRefCount.fetch_sub(1) != 1)
        return;
    // Nobody can join any more: let the platform reclaim an unjoined thread.
    const ThreadId id = mThreadId.exchange(kThreadIdInvalid);
    if (id != kThreadIdInvalid)
        pthread_detach(id);
    FreeThreadDynamicData(this);
}

QXThreadDynamicData* AllocateThreadDynamicData() {
    for (int i = 0; i < kThreadDynamicDataCount; ++i) {
        int32_t expected = 0;
        if (gThreadDynamicDataAllocated[i].compare_exchange_strong(expected, 1))
            return &gThreadDynamicData[i];
    }
    void* p = Detail::AllocateStorage(sizeof(QXThreadDynamicData));
    return p ? new (p) QXThreadDynamicData() : nullptr;
}

void FreeThreadDynamicData(QXThreadDynamicData* pData) {
    if (!pData)
        return;
    if (QXThreadIsTableRecord(pData)) {
        const size_t index = static_cast<size_t>(pData - &gThreadDynamicData[0]);
        gThreadDynamicDataAllocated[index].store(0);
    } else {
        pData->~QXThreadDynamicData();
        Detail::FreeStorage(pData);
    }
}

QXThreadDynamicData* FindThreadDynamicData(ThreadId id) {
    if (id == kThreadIdInvalid)
        return nullptr;
    for (int i = 0; i < kThreadDynamicDataCount; ++i) {
        if (gThreadDynamicDataAllocated[i].load() && gThreadDynamicData[i].mThreadId.load() == id)
            return &gThreadDynamicData[i];
    }
    return nullptr;
}

// ---- ThreadParameters ------------------------------------------------------

ThreadParameters::ThreadParameters()
    : mpStack(nullptr), mnStackSize(0), mnPriority(0), mnProcessor(-1), mbPlatformOption(false), mpName("") {}

// ---- Thread ----------------------------------------------------------------

Thread::Thread() : mpData(nullptr) {}

Thread::Thread(const Thread& other) : mpData(other.mpData) {
    if (mpData)
        mpData->AddRef();
}

Thread& Thread::operator=(const Thread& other) {
    if (other.mpData)
        other.mpData->AddRef();
    if (mpData)
        mpData->Release();
    mpData = other.mpData;
    return *this;
}

Thread::~Thread() {
    if (mpData)
        mpData->Release();
}

ThreadId Thread::Begin(RunnableFunction pFunction, void* pContext, const ThreadParameters* pParameters,
                       RunnableFunctionUserWrapper pWrapper) {
    if (mpData) {
        mpData->Release();
        mpData = nullptr;
    }
    if (!pFunction)
        return kThreadIdInvalid;
    QXThreadDynamicData* pData = AllocateThreadDynamicData();
    if (!pData)
        return kThreadIdInvalid;
    pData->mpStartFunction = pFunction;
    pData->mpStartRunnable = nullptr;
    pData->mpFunctionWrapper = pWrapper;
    pData->mpClassWrapper = nullptr;
    pData->mpContext = pContext;
    mpData = pData;
    return BeginCommon(pParameters);
}

ThreadId Thread::Begin(IRunnable* pRunnable, void* pContext, const ThreadParameters* pParameters,
                       RunnableClassUserWrapper pWrapper) {
    if (mpData) {
        mpData->Release();
        mpData = nullptr;
    }
    if (!pRunnable)
        return kThreadIdInvalid;
    QXThreadDynamicData* pData = AllocateThreadDynamicData();
    if (!pData)
        return kThreadIdInvalid;
    pData->mpStartFunction = nullptr;
    pData->mpStartRunnable = pRunnable;
    pData->mpFunctionWrapper = nullptr;
    pData->mpClassWrapper = pWrapper;
    pData->mpContext = pContext;
    mpData = pData;
    return BeginCommon(pParameters);
}

ThreadId Thread::BeginCommon(const ThreadParameters* pParameters) {
    QXThreadDynamicData* pData = mpData;
    pData->mThreadId.store(kThreadIdInvalid);
    pData->mnStatus.store(kStatusNone);
    pData->mnReturnValue = 0;
    pData->mName[0] = 0;
    pData->mnRefCount.store(2);  // one for this Thread, one for the new thread

    pthread_attr_t attr;
    bool useAttr = false;
    int rc = 0;
    if (pParameters) {
        if (pParameters->mpName)
            QXThreadCopyName(pData->mName, pParameters->mpName);
        if (pParameters->mpStack || pParameters->mnStackSize || pParameters->mnPriority) {
            rc = pthread_attr_init(&attr);
            useAttr = (rc == 0);
            if (rc == 0 && pParameters->mpStack)
                rc = pthread_attr_setstack(&attr, pParameters->mpStack, pParameters->mnStackSize);
            else if (rc == 0 && pParameters->mnStackSize)
                rc = pthread_attr_setstacksize(&attr, pParameters->mnStackSize);
            if (rc == 0 && pParameters->mnPriority) {
                sched_param param{};
                param.sched_priority = QXThreadMapPriorityToPlatform(pParameters->mnPriority, SCHED_FIFO);
                rc = pthread_attr_setschedparam(&attr, &param);
            }
        }
    }

    pthread_t id = 0;
    if (rc == 0)
        rc = pthread_create(&id, useAttr ? &attr : nullptr, QXThreadEntry, pData);
    if (useAttr)
        pthread_attr_destroy(&attr);

    if (rc != 0) {
        // The thread never ran: drop both references; the record goes back.
        mpData = nullptr;
        pData->Release();
        pData->Release();
        return kThreadIdInvalid;
    }
    pData->mThreadId.store(id);
    return id;
}

bool Thread::JoinEnded(intptr_t* pReturnValue) {
    QXThreadDynamicData* pData = mpData;
    // The thread itself cannot wait for its own end; asking must leave its id
    // in place for every other waiter.
    if (tQXThreadCurrentData == pData)
        return false;
    const ThreadId id = pData->mThreadId.exchange(kThreadIdInvalid);
    if (id != kThreadIdInvalid) {
        void* pResult = nullptr;
        if (pthread_join(id, &pResult) != 0) {
            pData->mThreadId.store(id);
            return false;
        }
        if (pData->mnStatus.load() != kStatusEnded) {
            // Left through the platform's exit without the library seeing it.
            pData->mnReturnValue = reinterpret_cast<intptr_t>(pResult);
            pData->mnStatus.store(kStatusEnded);
        }
    } else {
        // Another Thread sharing the record joins it; its end is imminent.
        while (pData->mnStatus.load() != kStatusEnded)
            ThreadSleep(kQXThreadPollSpan);
    }
    if (pReturnValue)
        *pReturnValue = pData->mnReturnValue;
    return true;
}

Thread::Status Thread::WaitForEnd(const ThreadTime& deadline, intptr_t* pReturnValue) {
    if (!mpData) {
        // Only a Begin on this object could supply a record; without a finite
        // deadline there is nothing to wait for.
        if (deadline == kTimeoutNone || deadline == kTimeoutImmediate)
            return kStatusNone;
        while (!mpData || mpData->mThreadId.load() == kThreadIdInvalid) {
            if (!(GetThreadTime() < deadline))
                break;
            ThreadSleep(kQXThreadPollSpan);
        }
        if (!mpData)
            return kStatusNone;
        pReturnValue = nullptr;
    }

    QXThreadDynamicData* pData = mpData;
    if (deadline == kTimeoutNone || pData->mThreadId.load() == kThreadIdInvalid)
        return JoinEnded(pReturnValue) ? kStatusEnded : kStatusRunning;
    for (;;) {
        if (pData->mnStatus.load() == kStatusEnded)
            return JoinEnded(pReturnValue) ? kStatusEnded : kStatusRunning;
        if (deadline == kTimeoutImmediate || !(GetThreadTime() < deadline))
            return kStatusRunning;  // created and not ended (it may not have started yet)
        ThreadSleep(kQXThreadPollSpan);
    }
}

Thread::Status Thread::GetStatus(intptr_t* pReturnValue) const {
    if (!mpData)
        return kStatusNone;
    // Liveness comes from the status the thread sets itself on its way out;
    // an ended but unjoined thread still has a valid handle.
    if (mpData->mnStatus.load() != kStatusEnded)
        return kStatusRunning;
    if (pReturnValue)
        *pReturnValue = mpData->mnReturnValue;
    return kStatusEnded;
}

ThreadId Thread::GetId() const { return mpData ? mpData->mThreadId.load() : kThreadIdInvalid; }

int Thread::GetPriority() const {
    if (!mpData)
        return kPriorityUnknown;
    const ThreadId id = mpData->mThreadId.load();
    if (id == kThreadIdInvalid)
        return 0;
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(id, &policy, &param) != 0)
        return 0;
    return QXThreadMapPriorityFromPlatform(param.sched_priority, policy);
}

bool Thread::SetPriority(int priority) {
    if (!mpData)
        return false;
    const ThreadId id = mpData->mThreadId.load();
    if (id == kThreadIdInvalid)
        return false;
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(id, &policy, &param) != 0)
        return false;
    param.sched_priority = QXThreadMapPriorityToPlatform(priority, SCHED_FIFO);
    return pthread_setschedparam(id, SCHED_FIFO, &param) == 0;
}

void Thread::SetProcessor(int) {}
void Thread::Wake() {}

const char* Thread::GetName() const { return mpData ? mpData->mName : ""; }

void Thread::SetName(const char* pName) {
    if (mpData && pName)
        QXThreadCopyName(mpData->mName, pName);
}

void Thread::SetGlobalRunnableFunctionUserWrapper(RunnableFunctionUserWrapper pWrapper) {
    RunnableFunctionUserWrapper expected = nullptr;
    sGlobalRunnableFunctionUserWrapper.compare_exchange_strong(expected, pWrapper);
}

RunnableFunctionUserWrapper Thread::GetGlobalRunnableFunctionUserWrapper() {
    return sGlobalRunnableFunctionUserWrapper.load();
}

void Thread::SetGlobalRunnableClassUserWrapper(RunnableClassUserWrapper pWrapper) {
    RunnableClassUserWrapper expected = nullptr;
    sGlobalRunnableClassUserWrapper.compare_exchange_strong(expected, pWrapper);
}

RunnableClassUserWrapper Thread::GetGlobalRunnableClassUserWrapper() {
    return sGlobalRunnableClassUserWrapper.load();
}

// ---- calling thread --------------------------------------------------------

ThreadId GetThreadId() { return pthread_self(); }

void* GetThreadStackBase() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return nullptr;
    void* pLow = nullptr;
    size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &pLow, &size);
    pthread_attr_destroy(&attr);
    return rc == 0 ? static_cast<char*>(pLow) + size : nullptr;
}

int GetProcessorCount() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int ThreadSleep(const ThreadTime& span) {
    if (span == kTimeoutImmediate)
        return sched_yield();
    timespec ts;
    ts.tv_sec = static_cast<time_t>(span.mSeconds);
    ts.tv_nsec = static_cast<long>(span.mNanoseconds);
    return nanosleep(&ts, nullptr);
}

bool SetThreadPriority(int priority) {
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
        return false;
    // The time-sharing policy has no priority range here; map with the range of
    // the policy the thread is switched to.
    if (policy == SCHED_OTHER)
        policy = SCHED_FIFO;
    param.sched_priority = QXThreadMapPriorityToPlatform(priority, policy);
    return pthread_setschedparam(pthread_self(), policy, &param) == 0;
}

int GetThreadPriority() {
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
        return 0;
    return QXThreadMapPriorityFromPlatform(param.sched_priority, policy);
}

void SetThreadProcessor(int) {}
int GetThreadProcessor() { return 0; }

void ThreadEnd(intptr_t value) {
    QXThreadDynamicData* pData = tQXThreadCurrentData;
    if (pData) {
        pData->mnReturnValue = value;
        pData->mnStatus.store(Thread::kStatusEnded);
        tQXThreadCurrentData = nullptr;
        pData->Release();
    }
    pthread_exit(reinterpret_cast<void*>(value));
}

// ---- factory ---------------------------------------------------------------

Thread* ThreadFactory::CreateThread() {
    void* p = Detail::AllocateStorage(sizeof(Thread));
    return p ? new (p) Thread() : nullptr;
}

void ThreadFactory::DestroyThread(Thread* pThread) {
    if (pThread) {
        pThread->~Thread();
        Detail::FreeStorage(pThread);
    }
}

Thread* ThreadFactory::ConstructThread(void* pMemory) { return pMemory ? new (pMemory) Thread() : nullptr; }

void ThreadFactory::DestructThread(Thread* pThread) {
    if (pThread)
        pThread->~Thread();
}

size_t ThreadFactory::GetThreadSize() { return sizeof(Thread); }

}  // namespace Thread
}  // namespace QX
