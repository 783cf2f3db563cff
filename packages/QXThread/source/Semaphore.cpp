#include <QXThread/Semaphore.h>

#include "QXThreadAlloc.h"

#include <errno.h>
#include <time.h>

#include <cstdio>

namespace QX {
namespace Thread {

QXSemaphoreData::QXSemaphoreData()
    : mSemaphore(), mnCount(0), mnMaxCount(0x7FFFFFFF), mbIntraProcess(true), mbValid(false) {}

SemaphoreParameters::SemaphoreParameters(int initialCount, bool bIntraProcess, const char*)
    : mInitialCount(initialCount), mMaxCount(0x7FFFFFFF), mbIntraProcess(bIntraProcess) {}

Semaphore::Semaphore(const SemaphoreParameters* pParameters, bool bDefaultParameters) {
    if (pParameters) {
        Init(pParameters);
    } else if (bDefaultParameters) {
        const SemaphoreParameters defaults;
        Init(&defaults);
    }
}

Semaphore::Semaphore(int initialCount) {
    const SemaphoreParameters parameters(initialCount);
    Init(&parameters);
}

Semaphore::~Semaphore() {
    if (mSemaphoreData.mbValid)
        sem_destroy(&mSemaphoreData.mSemaphore);
}

bool Semaphore::Init(const SemaphoreParameters* pParameters) {
    if (!pParameters || mSemaphoreData.mbValid)
        return false;
    const int count = pParameters->mInitialCount < 0 ? 0 : pParameters->mInitialCount;
    mSemaphoreData.mnCount.store(count);
    mSemaphoreData.mnMaxCount = pParameters->mMaxCount;
    mSemaphoreData.mbIntraProcess = pParameters->mbIntraProcess;
    mSemaphoreData.mbValid =
        sem_init(&mSemaphoreData.mSemaphore, pParameters->mbIntraProcess ? 0 : 1, static_cast<unsigned>(count)) == 0;
    return mSemaphoreData.mbValid;
}

int Semaphore::Wait(const ThreadTime& deadline) {
    if (!mSemaphoreData.mbValid)
        return kResultError;
    int rc;
    int error;
    // Only an interruption is retried: any other error would recur for ever.
    if (deadline == kTimeoutNone) {
        do {
            rc = sem_wait(&mSemaphoreData.mSemaphore);
            error = rc == 0 ? 0 : errno;
        } while (error == EINTR);
    } else if (deadline == kTimeoutImmediate) {
        do {
            rc = sem_trywait(&mSemaphoreData.mSemaphore);
            error = rc == 0 ? 0 : errno;
        } while (error == EINTR);
        if (error == EAGAIN)
            return kResultTimeout;
    } else {
        timespec ts;
        ts.tv_sec = static_cast<time_t>(deadline.mSeconds);
        ts.tv_nsec = static_cast<long>(deadline.mNanoseconds);
        do {
            rc = sem_timedwait(&mSemaphoreData.mSemaphore, &ts);
            error = rc == 0 ? 0 : errno;
        } while (error == EINTR);
        if (error == ETIMEDOUT)
            return kResultTimeout;
    }
    if (error != 0) {
        printf("semaphore_timedwait other error: %d\n", error);
        return kResultError;
    }
    return mSemaphoreData.mnCount.fetch_sub(1) - 1;
}

int Semaphore::Post(int count) {
    if (count < 0 || !mSemaphoreData.mbValid)
        return kResultError;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        result = mSemaphoreData.mnCount.fetch_add(1) + 1;
        if (sem_post(&mSemaphoreData.mSemaphore) != 0) {
            mSemaphoreData.mnCount.fetch_sub(1);
            return kResultError;
        }
    }
    return result;
}

int Semaphore::GetCount() const { return mSemaphoreData.mnCount.load(); }

Semaphore* SemaphoreFactory::CreateSemaphore() { return Detail::CreateObject<Semaphore>(); }
void SemaphoreFactory::DestroySemaphore(Semaphore* pSemaphore) { Detail::DestroyObject(pSemaphore); }
Semaphore* SemaphoreFactory::ConstructSemaphore(void* pMemory) { return Detail::ConstructObject<Semaphore>(pMemory); }
void SemaphoreFactory::DestructSemaphore(Semaphore* pSemaphore) { Detail::DestructObject(pSemaphore); }
size_t SemaphoreFactory::GetSemaphoreSize() { return sizeof(Semaphore); }

}  // namespace Thread
}  // namespace QX
