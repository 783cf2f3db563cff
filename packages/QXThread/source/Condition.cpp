/*
 * Lets a thread give up a Mutex, sleep until signalled and take the mutex back before returning.
 * The kind of mutex chooses the path: a futex wait on mSequence when the mutex is a lock word, the
 * platform condition variable when it is process-shared. Signal serves both paths, since it is not
 * told which one its waiters use. A wait may return 0 without a signal, so callers must recheck
 * their condition in a loop.
 */
#include <QXThread/Condition.h>

#include <QXThread/Mutex.h>

#include "QXLockWord.h"
#include "QXThreadAlloc.h"

#include <errno.h>
#include <time.h>

namespace QX {
namespace Thread {

QXConditionData::QXConditionData() : mCV(), mSequence(0), mnWordWaiters(0), mbValid(false) {}

ConditionParameters::ConditionParameters(bool bIntraProcess, const char*) : mbIntraProcess(bIntraProcess) {}

Condition::Condition(const ConditionParameters* pParameters, bool bDefaultParameters) {
    if (pParameters) {
        Init(pParameters);
    } else if (bDefaultParameters) {
        const ConditionParameters defaults;
        Init(&defaults);
    }
}

Condition::~Condition() {
    if (mConditionData.mbValid)
        pthread_cond_destroy(&mConditionData.mCV);
}

bool Condition::Init(const ConditionParameters* pParameters) {
    if (!pParameters || mConditionData.mbValid)
        return false;
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0)
        return false;
    pthread_condattr_setpshared(&attr, pParameters->mbIntraProcess ? PTHREAD_PROCESS_PRIVATE : PTHREAD_PROCESS_SHARED);
    mConditionData.mbValid = pthread_cond_init(&mConditionData.mCV, &attr) == 0;
    pthread_condattr_destroy(&attr);
    return mConditionData.mbValid;
}

bool Condition::Signal(bool bBroadcast) {
    if (!mConditionData.mbValid)
        return false;
    // Waiters on the lock word's path see the new sequence value; a wake that
    // finds none asleep is harmless (waits may end spuriously).
    mConditionData.mSequence.fetch_add(1, std::memory_order_acq_rel);
    if (mConditionData.mnWordWaiters.load(std::memory_order_acquire) > 0)
        Detail::FutexWakeWord(&mConditionData.mSequence, bBroadcast ? INT_MAX : 1);
    // The platform waiters are signalled as well, so with one waiter on each path Signal(false)
    // wakes two threads.
    return (bBroadcast ? pthread_cond_broadcast(&mConditionData.mCV) : pthread_cond_signal(&mConditionData.mCV)) == 0;
}

int Condition::WaitOnLockWord(QXMutexData& mutexData, const ThreadTime& deadline) {
    // The sequence is read while the mutex is held, so a signal given after
    // the release below changes it and the sleep does not start.
    const uint32_t sequence = mConditionData.mSequence.load(std::memory_order_acquire);
    mConditionData.mnWordWaiters.fetch_add(1, std::memory_order_acq_rel);
    // Count and owner are updated before the release, while this thread still holds the mutex;
    // later, the update would clash with what the next holder stores. The mutex must be held
    // exactly once here, as the release frees the word whatever the count.
    mutexData.SimulateLock(false);
    Detail::LockWordRelease(mutexData.mLockWord);
    // If a signal moved mSequence from 7 to 8 since it was read, the kernel finds 8 where 7 is
    // expected and returns at once, which counts as a wake.
    const int rc = Detail::FutexWaitWord(&mConditionData.mSequence, sequence,
                                         deadline == kTimeoutNone ? nullptr : &deadline);
    mConditionData.mnWordWaiters.fetch_sub(1, std::memory_order_acq_rel);
    // Taken back marked as contended: other woken waiters may sleep on it.
    while (Detail::LockWordWait(mutexData.mLockWord, nullptr) != 0) {
    }
    // The retake has no deadline, so Wait can return later than asked, but it holds the mutex even
    // after a time-out.
    mutexData.SimulateLock(true);
    if (rc == 0)
        return 0;
    return rc == ETIMEDOUT ? kResultTimeout : kResultError;
}

int Condition::Wait(Mutex* pMutex, const ThreadTime& deadline) {
    if (!mConditionData.mbValid || !pMutex)
        return kResultError;
    QXMutexData& mutexData = pMutex->GetData();
    if (!mutexData.mbValid)
        return kResultError;
    // Init leaves the pthread mutex of such a Mutex uninitialised, so pthread_cond_wait cannot be
    // used with it.
    if (mutexData.mbOwnRecursion)
        return WaitOnLockWord(mutexData, deadline);
    mutexData.SimulateLock(false);
    int rc;
    if (deadline == kTimeoutNone) {
        rc = pthread_cond_wait(&mConditionData.mCV, &mutexData.mMutex);
    } else {
        // The attributes set no clock, so this absolute deadline is measured on the realtime
        // clock, as in FutexWaitWord.
        timespec ts;
        ts.tv_sec = static_cast<time_t>(deadline.mSeconds);
        ts.tv_nsec = static_cast<long>(deadline.mNanoseconds);
        rc = pthread_cond_timedwait(&mConditionData.mCV, &mutexData.mMutex, &ts);
    }
    mutexData.SimulateLock(true);
    if (rc == 0)
        return 0;
    return rc == ETIMEDOUT ? kResultTimeout : kResultError;
}

Condition* ConditionFactory::CreateCondition() { return Detail::CreateObject<Condition>(); }
void ConditionFactory::DestroyCondition(Condition* pCondition) { Detail::DestroyObject(pCondition); }
Condition* ConditionFactory::ConstructCondition(void* pMemory) { return Detail::ConstructObject<Condition>(pMemory); }
void ConditionFactory::DestructCondition(Condition* pCondition) { Detail::DestructObject(pCondition); }
size_t ConditionFactory::GetConditionSize() { return sizeof(Condition); }

}  // namespace Thread
}  // namespace QX
