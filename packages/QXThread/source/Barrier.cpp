/*
 * Holds callers of Wait until mnHeight of them have arrived, then releases them together and
 * starts the next cycle. One mutex guards the countdown mnCurrent and the cycle number mnCycle:
 * the last arrival resets the first, advances the second and broadcasts, while the others sleep
 * until they see the cycle change. Wait gives an error until CreatePlatformObjects has built both
 * the mutex and the condition variable.
 */
#include <QXThread/Barrier.h>

#include "QXThreadAlloc.h"

#include <errno.h>
#include <time.h>

#include <cstring>

namespace QX {
namespace Thread {

QXBarrierData::QXBarrierData()
    : mCV(), mMutex(), mnHeight(0), mnCurrent(0), mnCycle(0), mbValid(false), mbMutexValid(false), mbCVValid(false) {}

BarrierParameters::BarrierParameters(int height, bool bIntraProcess, const char* pName)
    : mHeight(height), mbIntraProcess(bIntraProcess), mName() {
    // mName starts zeroed and its last byte is not written, so a long name is cut but stays
    // terminated.
    if (pName)
        strncpy(mName, pName, sizeof(mName) - 1);
}

Barrier::Barrier(int height) {
    mBarrierData.mnHeight = height;
    mBarrierData.mnCurrent = height;
    CreatePlatformObjects();
}

Barrier::Barrier(const BarrierParameters* pParameters, bool bDefaultParameters) {
    if (pParameters)
        Init(pParameters);
    else if (bDefaultParameters)
        CreatePlatformObjects();
}

Barrier::~Barrier() {
    if (mBarrierData.mbCVValid)
        pthread_cond_destroy(&mBarrierData.mCV);
    if (mBarrierData.mbMutexValid)
        pthread_mutex_destroy(&mBarrierData.mMutex);
}

bool Barrier::CreatePlatformObjects() {
    mBarrierData.mbMutexValid = pthread_mutex_init(&mBarrierData.mMutex, nullptr) == 0;
    if (!mBarrierData.mbMutexValid)
        return false;
    mBarrierData.mbCVValid = pthread_cond_init(&mBarrierData.mCV, nullptr) == 0;
    // Undo the mutex so that a failed creation leaves nothing behind and Init may be tried again.
    if (!mBarrierData.mbCVValid) {
        pthread_mutex_destroy(&mBarrierData.mMutex);
        mBarrierData.mbMutexValid = false;
        return false;
    }
    mBarrierData.mbValid = true;
    return true;
}

bool Barrier::Init(const BarrierParameters* pParameters) {
    if (!pParameters || mBarrierData.mbValid)
        return false;
    mBarrierData.mnCycle = 0;
    mBarrierData.mnHeight = pParameters->mHeight;
    mBarrierData.mnCurrent = pParameters->mHeight;
    return CreatePlatformObjects();
}

int Barrier::Wait(const ThreadTime& deadline) {
    QXBarrierData& data = mBarrierData;
    if (!data.mbValid || pthread_mutex_lock(&data.mMutex) != 0)
        return kResultError;
    // A barrier of height 0 can never be passed.
    if (data.mnHeight <= 0) {
        pthread_mutex_unlock(&data.mMutex);
        return kResultError;
    }

    const int cycle = data.mnCycle;
    // With height 3, arrivals take mnCurrent to 2, 1 and 0. The third puts it back to 3 before
    // unlocking, so a released thread can enter the next cycle at once.
    if (--data.mnCurrent == 0) {
        ++data.mnCycle;
        data.mnCurrent = data.mnHeight;
        const int rc = pthread_cond_broadcast(&data.mCV);
        pthread_mutex_unlock(&data.mMutex);
        return rc == 0 ? 0 : kResultError;
    }

    // The condition wait is a cancellation point: a thread cancelled there would leave with the
    // mutex locked and its arrival still counted.
    int cancelState = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
    timespec ts;
    ts.tv_sec = static_cast<time_t>(deadline.mSeconds);
    ts.tv_nsec = static_cast<long>(deadline.mNanoseconds);
    int rc = 0;
    while (data.mnCycle == cycle && rc == 0) {
        if (deadline == kTimeoutNone)
            rc = pthread_cond_wait(&data.mCV, &data.mMutex);
        else
            rc = pthread_cond_timedwait(&data.mCV, &data.mMutex, &ts);
    }
    int result = 1;
    // The cycle decides, not rc: a wait that times out just as the last thread arrives still
    // counts as passed.
    if (data.mnCycle == cycle) {
        // Withdraw the arrival so the cycle still needs `height` threads.
        ++data.mnCurrent;
        result = rc == ETIMEDOUT ? kResultTimeout : kResultError;
    }
    pthread_setcancelstate(cancelState, nullptr);
    pthread_mutex_unlock(&data.mMutex);
    return result;
}

Barrier* BarrierFactory::CreateBarrier() { return Detail::CreateObject<Barrier>(); }
void BarrierFactory::DestroyBarrier(Barrier* pBarrier) { Detail::DestroyObject(pBarrier); }

}  // namespace Thread
}  // namespace QX
