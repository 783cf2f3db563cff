// The semaphore half of a futex: a counting semaphore created with the object.
#pragma once

#include <QXThread/Semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace QX {
namespace Thread {

class Futex {
public:
    Futex();
    Futex(const Futex&) = delete;
    Futex& operator=(const Futex&) = delete;

    // The semaphore exists from construction: create and destroy do nothing.
    void CreateFSemaphore();
    void DestroyFSemaphore();
    // Waits without limit; the result of Semaphore::Wait.
    int WaitFSemaphore();
    // One post; -1 when the platform refuses it.
    int SignalFSemaphore();

private:
    std::atomic<int32_t> mUseCount;
    int32_t mRecursionCount;
    int32_t mOwner;
    Semaphore mSemaphore;
};

class FutexFactory {
public:
    static Futex* CreateFutex();
    static void DestroyFutex(Futex* pFutex);
    static Futex* ConstructFutex(void* pMemory);
    static void DestructFutex(Futex* pFutex);
    static size_t GetFutexSize();
};

}  // namespace Thread
}  // namespace QX
