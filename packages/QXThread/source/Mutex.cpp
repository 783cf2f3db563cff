#include <QXThread/Mutex.h>

#include "QXThreadAlloc.h"

#include <errno.h>
#include <time.h>

namespace QX {
namespace Thread {

namespace {

// Tells the calling thread from every other live thread of the process: the
// address of a thread-local byte, read without a library call.
inline uintptr_t CurrentThreadTag() {
    static thread_local char tTag;
    return reinterpret_cast<uintptr_t>(&tTag);
}

}  // namespace

QXMutexData::QXMutexData() : mMutex(), mnLockCount(0), mOwner(0), mbValid(false), mbOwnRecursion(false) {}

void QXMutexData::SimulateLock(bool bLock) {
    // Called by the holder (or the thread about to hold it again) only.
    const int32_t count = mnLockCount.load(std::memory_order_relaxed) + (bLock ? 1 : -1);
    mnLockCount.store(count, std::memory_order_relaxed);
    // Around a condition wait the mutex is released to others and taken back.
    if (bLock && count == 1)
        mOwner.store(CurrentThreadTag(), std::memory_order_relaxed);
    else if (!bLock && count == 0)
        mOwner.store(0, std::memory_order_relaxed);
}

MutexParameters::MutexParameters(bool bIntraProcess, const char*) : mbIntraProcess(bIntraProcess) {}

Mutex::Mutex(const MutexParameters* pParameters, bool bDefaultParameters) {
    if (pParameters) {
        Init(pParameters);
    } else if (bDefaultParameters) {
        const MutexParameters defaults;
        Init(&defaults);
    }
}

Mutex::~Mutex() {
    if (mMutexData.mbValid)
        pthread_mutex_destroy(&mMutexData.mMutex);
}

bool Mutex::Init(const MutexParameters* pParameters) {
    if (!pParameters || mMutexData.mbValid)
        return false;
    mMutexData.mnLockCount.store(0, std::memory_order_relaxed);
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return false;
    // Within one process the holder is told by its thread tag, so re-entry
    // needs no second count inside the platform mutex. Thread tags do not
    // identify threads across processes: a shared mutex stays recursive.
    mMutexData.mbOwnRecursion = pParameters->mbIntraProcess;
    pthread_mutexattr_settype(&attr, mMutexData.mbOwnRecursion ? PTHREAD_MUTEX_NORMAL : PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setpshared(&attr, pParameters->mbIntraProcess ? PTHREAD_PROCESS_PRIVATE : PTHREAD_PROCESS_SHARED);
    mMutexData.mbValid = pthread_mutex_init(&mMutexData.mMutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return mMutexData.mbValid;
}

int Mutex::Lock(const ThreadTime& deadline) {
    if (!mMutexData.mbValid)
        return kResultError;
    if (mMutexData.mbOwnRecursion &&
        mMutexData.mOwner.load(std::memory_order_relaxed) == CurrentThreadTag()) {
        // Re-entry by the holder: only the count changes, whatever the deadline.
        const int32_t count = mMutexData.mnLockCount.load(std::memory_order_relaxed) + 1;
        mMutexData.mnLockCount.store(count, std::memory_order_relaxed);
        return count;
    }
    int rc;
    if (deadline == kTimeoutNone) {
        rc = pthread_mutex_lock(&mMutexData.mMutex);
    } else if (deadline == kTimeoutImmediate) {
        rc = pthread_mutex_trylock(&mMutexData.mMutex);
        if (rc == EBUSY)
            return kResultTimeout;
    } else {
        timespec ts;
        ts.tv_sec = static_cast<time_t>(deadline.mSeconds);
        ts.tv_nsec = static_cast<long>(deadline.mNanoseconds);
        rc = pthread_mutex_timedlock(&mMutexData.mMutex, &ts);
        if (rc == ETIMEDOUT)
            return kResultTimeout;
    }
    if (rc != 0)
        return kResultError;
    // Only the holder writes the count, so a plain load and store suffice.
    const int32_t count = mMutexData.mnLockCount.load(std::memory_order_relaxed) + 1;
    mMutexData.mnLockCount.store(count, std::memory_order_relaxed);
    if (count == 1)
        mMutexData.mOwner.store(CurrentThreadTag(), std::memory_order_relaxed);
    return count;
}

int Mutex::Unlock() {
    if (!mMutexData.mbValid)
        return kResultError;
    // Decrement while still holding the mutex; nothing of *this is touched after
    // the platform unlock, so the holder of the last reference may destroy it.
    const int32_t count = mMutexData.mnLockCount.load(std::memory_order_relaxed);
    if (mMutexData.mOwner.load(std::memory_order_relaxed) != CurrentThreadTag())
        return count;  // not the holder
    if (mMutexData.mbOwnRecursion && count > 1) {
        mMutexData.mnLockCount.store(count - 1, std::memory_order_relaxed);
        return count - 1;
    }
    if (count == 1)
        mMutexData.mOwner.store(0, std::memory_order_relaxed);
    mMutexData.mnLockCount.store(count - 1, std::memory_order_relaxed);
    if (mMutexData.mbOwnRecursion) {
        // A plain mutex released by its holder cannot fail.
        pthread_mutex_unlock(&mMutexData.mMutex);
        return count - 1;
    }
    if (pthread_mutex_unlock(&mMutexData.mMutex) != 0) {
        mMutexData.mnLockCount.store(count, std::memory_order_relaxed);
        if (count == 1)
            mMutexData.mOwner.store(CurrentThreadTag(), std::memory_order_relaxed);
        return count;
    }
    return count - 1;
}

int Mutex::GetLockCount() const { return mMutexData.mnLockCount.load(std::memory_order_relaxed); }

bool Mutex::HasLock() const { return GetLockCount() > 0; }

Mutex* MutexFactory::CreateMutex() { return Detail::CreateObject<Mutex>(); }
void MutexFactory::DestroyMutex(Mutex* pMutex) { Detail::DestroyObject(pMutex); }
Mutex* MutexFactory::ConstructMutex(void* pMemory) { return Detail::ConstructObject<Mutex>(pMemory); }
void MutexFactory::DestructMutex(Mutex* pMutex) { Detail::DestructObject(pMutex); }
size_t MutexFactory::GetMutexSize() { return sizeof(Mutex); }

}  // namespace Thread
}  // namespace QX
