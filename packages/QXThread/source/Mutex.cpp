#include <QXThread/Mutex.h>

#include "QXLockWord.h"
#include "QXThreadAlloc.h"

#include <errno.h>
#include <time.h>

namespace QX {
namespace Thread {

namespace {

// Tells the calling thread from every other live thread of the process: the
// address of a thread-local byte, read without a library call (the
// initial-exec model: an offset from the thread pointer).
inline uintptr_t CurrentThreadTag() {
    static thread_local char tTag __attribute__((tls_model("initial-exec")));
    return reinterpret_cast<uintptr_t>(&tTag);
}

}  // namespace

QXMutexData::QXMutexData() : mMutex(), mLockWord(0), mnLockCount(0), mOwner(0), mbValid(false), mbOwnRecursion(false) {}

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
    if (mMutexData.mbValid && !mMutexData.mbOwnRecursion)
        pthread_mutex_destroy(&mMutexData.mMutex);
}

bool Mutex::Init(const MutexParameters* pParameters) {
    if (!pParameters || mMutexData.mbValid)
        return false;
    mMutexData.mnLockCount.store(0, std::memory_order_relaxed);
    mMutexData.mOwner.store(0, std::memory_order_relaxed);
    // Within one process the lock word is the lock and the thread tag tells
    // the holder, so re-entry is counted here. Thread tags do not identify
    // threads across processes, nor is the word's wait queue shared: a shared
    // mutex is the platform's recursive one.
    mMutexData.mbOwnRecursion = pParameters->mbIntraProcess;
    if (mMutexData.mbOwnRecursion) {
        mMutexData.mLockWord.store(0, std::memory_order_relaxed);
        mMutexData.mbValid = true;
        return true;
    }
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return false;
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    mMutexData.mbValid = pthread_mutex_init(&mMutexData.mMutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return mMutexData.mbValid;
}

namespace {

// The platform path of a process-shared mutex: 0 when taken, else the result.
int LockPlatform(pthread_mutex_t* pMutex, const ThreadTime& deadline) {
    int rc;
    if (deadline == kTimeoutNone) {
        rc = pthread_mutex_lock(pMutex);
    } else if (deadline == kTimeoutImmediate) {
        rc = pthread_mutex_trylock(pMutex);
        if (rc == EBUSY)
            return kResultTimeout;
    } else {
        timespec ts;
        ts.tv_sec = static_cast<time_t>(deadline.mSeconds);
        ts.tv_nsec = static_cast<long>(deadline.mNanoseconds);
        rc = pthread_mutex_timedlock(pMutex, &ts);
        if (rc == ETIMEDOUT)
            return kResultTimeout;
    }
    return rc == 0 ? 0 : kResultError;
}

// The waiting path of the lock word: 0 when taken, else the result.
int LockWordSlow(std::atomic<uint32_t>& word, const ThreadTime& deadline) {
    if (deadline == kTimeoutImmediate)
        return kResultTimeout;
    const int rc = Detail::LockWordWait(word, deadline == kTimeoutNone ? nullptr : &deadline);
    if (rc == 0)
        return 0;
    return rc == ETIMEDOUT ? kResultTimeout : kResultError;
}

}  // namespace

int Mutex::Lock(const ThreadTime& deadline) {
    QXMutexData& data = mMutexData;
    if (!data.mbValid)
        return kResultError;
    if (data.mbOwnRecursion) {
        if (data.mOwner.load(std::memory_order_relaxed) == CurrentThreadTag()) {
            // Re-entry by the holder: only the count changes, whatever the deadline.
            const int32_t count = data.mnLockCount.load(std::memory_order_relaxed) + 1;
            data.mnLockCount.store(count, std::memory_order_relaxed);
            return count;
        }
        if (__builtin_expect(!Detail::LockWordTry(data.mLockWord), 0)) {
            const int rc = LockWordSlow(data.mLockWord, deadline);
            if (rc != 0)
                return rc;
        }
    } else {
        const int rc = LockPlatform(&data.mMutex, deadline);
        if (rc != 0)
            return rc;
    }
    // Only the holder writes the count, so a plain load and store suffice.
    const int32_t count = data.mnLockCount.load(std::memory_order_relaxed) + 1;
    data.mnLockCount.store(count, std::memory_order_relaxed);
    if (count == 1)
        data.mOwner.store(CurrentThreadTag(), std::memory_order_relaxed);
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
        Detail::LockWordRelease(mMutexData.mLockWord);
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
