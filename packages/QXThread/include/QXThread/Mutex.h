// Recursive mutex with lock counting and absolute-deadline time-outs.
#pragma once

#include <QXThread/QXThreadBase.h>

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace QX {
namespace Thread {

struct QXMutexData {
    QXMutexData();
    // Adjusts the lock count without touching the platform mutex (around condition waits).
    void SimulateLock(bool bLock);

    // Process-shared mutexes only; a mutex of one process locks mLockWord.
    pthread_mutex_t mMutex;
    // 0 free, 1 held, 2 held with possible sleepers (woken on release).
    std::atomic<uint32_t> mLockWord;
    std::atomic<int32_t> mnLockCount;  // changed only by the holder
    std::atomic<uintptr_t> mOwner;     // the holder's thread tag, 0 when free
    bool mbValid;                      // the platform mutex exists
    // A mutex of one process: mLockWord is the lock and re-entry is counted
    // here alone (the thread tag tells its threads apart). Otherwise the
    // platform's recursive, process-shared mutex is the lock.
    bool mbOwnRecursion;
};

struct MutexParameters {
    explicit MutexParameters(bool bIntraProcess = true, const char* pName = nullptr);
    bool mbIntraProcess;  // false: shareable between processes
};

class Mutex {
public:
    // With parameters, initialises from them; with none, uses the defaults when
    // bDefaultParameters is true, else stays uninitialised until Init.
    explicit Mutex(const MutexParameters* pParameters = nullptr, bool bDefaultParameters = true);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // False for null parameters, an initialised mutex, or a platform failure.
    bool Init(const MutexParameters* pParameters);
    // The new lock count, -1 on error, -2 when the deadline passed with the mutex busy.
    int Lock(const ThreadTime& deadline = kTimeoutNone);
    // The new lock count; the unchanged count when the caller does not hold it
    // (the platform mutex is then not touched).
    int Unlock();
    int GetLockCount() const;
    bool HasLock() const;

    // For Condition: the platform object and the count it adjusts.
    QXMutexData& GetData() { return mMutexData; }

private:
    QXMutexData mMutexData;
};

class MutexFactory {
public:
    static Mutex* CreateMutex();
    static void DestroyMutex(Mutex* pMutex);
    static Mutex* ConstructMutex(void* pMemory);
    static void DestructMutex(Mutex* pMutex);
    static size_t GetMutexSize();
};

}  // namespace Thread
}  // namespace QX
