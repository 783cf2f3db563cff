// Reader/writer lock (readers admitted while no writer holds it; a waiting
// writer is preferred when it becomes free), and its inter-process stand-in.
#pragma once

#include <QXThread/Condition.h>
#include <QXThread/Mutex.h>
#include <QXThread/QXThreadBase.h>
#include <QXThread/Thread.h>

#include <cstddef>

namespace QX {
namespace Thread {

struct QXRWMutexData {
    QXRWMutexData();
    int mnReadWaiters;
    int mnWriteWaiters;
    int mnReaders;          // read locks held
    ThreadId mThreadIdWriter;  // 0 when no writer holds it
    bool mbWriterHeld;
    Mutex mMutex;
    Condition mReadCondition;
    Condition mWriteCondition;
};

struct RWMutexParameters {
    explicit RWMutexParameters(bool bIntraProcess = true, const char* pName = nullptr);
    bool mbIntraProcess;
};

class RWMutex {
public:
    enum LockType { kLockTypeNone = 0, kLockTypeRead = 1, kLockTypeWrite = 2 };

    explicit RWMutex(const RWMutexParameters* pParameters = nullptr, bool bDefaultParameters = true);
    RWMutex(const RWMutex&) = delete;
    RWMutex& operator=(const RWMutex&) = delete;

    bool Init(const RWMutexParameters* pParameters);
    // Read: the number of read locks held; write: 1. -2 when the deadline passed,
    // -1 on error; 0 for any other type.
    int Lock(int lockType, const ThreadTime& deadline = kTimeoutNone);
    // The read locks still held, else 0; -1 when the lock is not held at all.
    int Unlock();
    int GetLockCount(int lockType);

private:
    QXRWMutexData mData;
};

struct RWMutexIPParameters {
    explicit RWMutexIPParameters(bool bIntraProcess = true, const char* pName = nullptr);
};

// Does nothing on this platform: every call returns 0.
class RWMutexIP {
public:
    explicit RWMutexIP(const RWMutexIPParameters* pParameters = nullptr, bool bDefaultParameters = true);
    bool Init(const RWMutexIPParameters* pParameters);
    int Lock(int lockType, const ThreadTime& deadline = kTimeoutNone);
    int Unlock();
    int GetLockCount(int lockType);
};

class RWMutexFactory {
public:
    static RWMutex* CreateRWMutex();
    static void DestroyRWMutex(RWMutex* pRWMutex);
    static RWMutex* ConstructRWMutex(void* pMemory);
    static void DestructRWMutex(RWMutex* pRWMutex);
    static size_t GetRWMutexSize();
};

class RWMutexIPFactory {
public:
    static RWMutexIP* CreateRWMutexIP();
    static void DestroyRWMutexIP(RWMutexIP* pRWMutexIP);
    static RWMutexIP* ConstructRWMutexIP(void* pMemory);
    static void DestructRWMutexIP(RWMutexIP* pRWMutexIP);
    static size_t GetRWMutexIPSize();
};

}  // namespace Thread
}  // namespace QX
