#include <QXThread/RWMutex.h>

#include "QXThreadAlloc.h"

namespace QX {
namespace Thread {

QXRWMutexData::QXRWMutexData()
    : mnReadWaiters(0),
      mnWriteWaiters(0),
      mnReaders(0),
      mThreadIdWriter(kThreadIdInvalid),
      mbWriterHeld(false),
      mMutex(nullptr, false),
      mReadCondition(nullptr, false),
      mWriteCondition(nullptr, false) {}

RWMutexParameters::RWMutexParameters(bool bIntraProcess, const char*) : mbIntraProcess(bIntraProcess) {}

RWMutex::RWMutex(const RWMutexParameters* pParameters, bool bDefaultParameters) {
    if (pParameters) {
        Init(pParameters);
    } else if (bDefaultParameters) {
        const RWMutexParameters defaults;
        Init(&defaults);
    }
}

bool RWMutex::Init(const RWMutexParameters* pParameters) {
    if (!pParameters)
        return false;
    const MutexParameters mutexParameters(pParameters->mbIntraProcess);
    const ConditionParameters conditionParameters(pParameters->mbIntraProcess);
    mData.mMutex.Init(&mutexParameters);
    mData.mReadCondition.Init(&conditionParameters);
    mData.mWriteCondition.Init(&conditionParameters);
    return true;
}

int RWMutex::Lock(int lockType, const ThreadTime& deadline) {
    if (lockType != kLockTypeRead && lockType != kLockTypeWrite)
        return 0;
    if (mData.mMutex.Lock(kTimeoutNone) < 0)
        return kResultError;
    int result;
    if (lockType == kLockTypeRead) {
        result = 0;
        while (mData.mbWriterHeld) {
            ++mData.mnReadWaiters;
            const int rc = mData.mReadCondition.Wait(&mData.mMutex, deadline);
            --mData.mnReadWaiters;
            // Any failure ends the wait: an error such as a malformed deadline
            // would otherwise recur for ever.
            if (rc < 0) {
                result = rc;
                break;
            }
        }
        if (result == 0)
            result = ++mData.mnReaders;
    } else {
        result = 0;
        while (mData.mnReaders > 0 || mData.mbWriterHeld) {
            ++mData.mnWriteWaiters;
            const int rc = mData.mWriteCondition.Wait(&mData.mMutex, deadline);
            --mData.mnWriteWaiters;
            if (rc < 0) {
                result = rc;
                break;
            }
        }
        if (result == 0) {
            mData.mbWriterHeld = true;
            mData.mThreadIdWriter = GetThreadId();
            result = 1;
        }
    }
    mData.mMutex.Unlock();
    return result;
}

int RWMutex::Unlock() {
    if (mData.mMutex.Lock(kTimeoutNone) < 0)
        return kResultError;
    int result = 0;
    if (mData.mbWriterHeld) {
        mData.mbWriterHeld = false;
        mData.mThreadIdWriter = kThreadIdInvalid;
    } else if (mData.mnReaders > 0) {
        result = --mData.mnReaders;
    } else {
        result = kResultError;  // not held
    }
    if (result == 0) {
        if (mData.mnWriteWaiters > 0)
            mData.mWriteCondition.Signal(false);
        else if (mData.mnReadWaiters > 0)
            mData.mReadCondition.Signal(true);
    }
    mData.mMutex.Unlock();
    return result;
}

int RWMutex::GetLockCount(int lockType) {
    if (lockType != kLockTypeRead && lockType != kLockTypeWrite)
        return 0;
    mData.mMutex.Lock(kTimeoutNone);
    const int result = lockType == kLockTypeRead ? mData.mnReaders : (mData.mbWriterHeld ? 1 : 0);
    mData.mMutex.Unlock();
    return result;
}

RWMutexIPParameters::RWMutexIPParameters(bool, const char*) {}

RWMutexIP::RWMutexIP(const RWMutexIPParameters*, bool) {}
bool RWMutexIP::Init(const RWMutexIPParameters*) { return false; }
int RWMutexIP::Lock(int, const ThreadTime&) { return 0; }
int RWMutexIP::Unlock() { return 0; }
int RWMutexIP::GetLockCount(int) { return 0; }

RWMutex* RWMutexFactory::CreateRWMutex() { return Detail::CreateObject<RWMutex>(); }
void RWMutexFactory::DestroyRWMutex(RWMutex* pRWMutex) { Detail::DestroyObject(pRWMutex); }
RWMutex* RWMutexFactory::ConstructRWMutex(void* pMemory) { return Detail::ConstructObject<RWMutex>(pMemory); }
void RWMutexFactory::DestructRWMutex(RWMutex* pRWMutex) { Detail::DestructObject(pRWMutex); }
size_t RWMutexFactory::GetRWMutexSize() { return sizeof(RWMutex); }

RWMutexIP* RWMutexIPFactory::CreateRWMutexIP() { return Detail::CreateObject<RWMutexIP>(); }
void RWMutexIPFactory::DestroyRWMutexIP(RWMutexIP* pRWMutexIP) { Detail::DestroyObject(pRWMutexIP); }
RWMutexIP* RWMutexIPFactory::ConstructRWMutexIP(void* pMemory) { return Detail::ConstructObject<RWMutexIP>(pMemory); }
void RWMutexIPFactory::DestructRWMutexIP(RWMutexIP* pRWMutexIP) { Detail::DestructObject(pRWMutexIP); }
size_t RWMutexIPFactory::GetRWMutexIPSize() { return sizeof(RWMutexIP); }

}  // namespace Thread
}  // namespace QX
