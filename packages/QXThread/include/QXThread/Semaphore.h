// Counting semaphore with absolute-deadline waits.
#pragma once

#include <QXThread/QXThreadBase.h>

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace QX {
namespace Thread {

struct QXSemaphoreData {
    QXSemaphoreData();
    sem_t mSemaphore;
    std::atomic<int32_t> mnCount;  // mirrors the platform count; may lag it briefly
    int32_t mnMaxCount;            // kept, not enforced
    bool mbIntraProcess;
    bool mbValid;  // the platform semaphore exists
};

struct SemaphoreParameters {
    explicit SemaphoreParameters(int initialCount = 0, bool bIntraProcess = true, const char* pName = nullptr);
    int mInitialCount;
    int mMaxCount;  // 0x7FFFFFFF
    bool mbIntraProcess;
};

class Semaphore {
public:
    explicit Semaphore(const SemaphoreParameters* pParameters = nullptr, bool bDefaultParameters = true);
    explicit Semaphore(int initialCount);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // A negative initial count becomes 0.
    bool Init(const SemaphoreParameters* pParameters);
    // The count after the new count taken, -1 on error, -2 when the deadline passed.
    int Wait(const ThreadTime& deadline = kTimeoutNone);
    // Posts n times; the count after the last post, 0 for n = 0, -1 for n < 0 or a failed post.
    int Post(int count = 1);
    int GetCount() const;

private:
    QXSemaphoreData mSemaphoreData;
};

class SemaphoreFactory {
public:
    static Semaphore* CreateSemaphore();
    static void DestroySemaphore(Semaphore* pSemaphore);
    static Semaphore* ConstructSemaphore(void* pMemory);
    static void DestructSemaphore(Semaphore* pSemaphore);
    static size_t GetSemaphoreSize();
};

}  // namespace Thread
}  // namespace QX
