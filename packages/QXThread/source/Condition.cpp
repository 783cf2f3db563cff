#include <QXThread/Condition.h>

#include <QXThread/Mutex.h>

#include "QXThreadAlloc.h"

#include <errno.h>
#include <time.h>

namespace QX {
namespace Thread {

QXConditionData::QXConditionData() : mCV(), mbValid(false) {}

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
    return (bBroadcast ? pthread_cond_broadcast(&mConditionData.mCV) : pthread_cond_signal(&mConditionData.mCV)) == 0;
}

int Condition::Wait(Mutex* pMutex, const ThreadTime& deadline) {
    if (!mConditionData.mbValid || !pMutex)
        return kResultError;
    QXMutexData& mutexData = pMutex->GetData();
    mutexData.SimulateLock(false);
    int rc;
    if (deadline == kTimeoutNone) {
        rc = pthread_cond_wait(&mConditionData.mCV, &mutexData.mMutex);
    } else {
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
