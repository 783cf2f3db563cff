/*
 * Checks the reader/writer lock from two sides: the test's own thread holds it while a second
 * thread tries for it. LockFromOtherThread starts that thread, lets it lock and release, and hands
 * back the lock's result as the thread's return value. Since the helper joins before it returns, a
 * test can go on as if the attempt had been an ordinary call. The writer test instead keeps both
 * threads running and orders them with a semaphore.
 */
#include <QXThread/RWMutex.h>

#include <QXThread/Semaphore.h>
#include <QXThread/Thread.h>

#include "QXThreadTestSupport.h"

#include <gtest/gtest.h>

using namespace QX::Thread;
using QXThreadTest::DeadlineAfterMs;
using QXThreadTest::kLongMs;

namespace {

// Lives on the caller's stack, which works because LockFromOtherThread waits for the thread
// without a limit before it returns.
struct TryLock {
    RWMutex* pLock;
    int type;
    ThreadTime deadline;
};

// Locks on another thread with the given deadline, unlocks on success.
int LockFromOtherThread(RWMutex& lock, int type, const ThreadTime& deadline) {
    TryLock ctx{&lock, type, deadline};
    Thread t;
    t.Begin(
        [](void* p) -> intptr_t {
            auto* c = static_cast<TryLock*>(p);
            const int rc = c->pLock->Lock(c->type, c->deadline);
            // A successful Lock returns the number of holds, so it is positive; after 0, a timeout
            // or an error nothing is held and there is nothing to unlock.
            if (rc > 0)
                c->pLock->Unlock();
            return rc;
        },
        &ctx);
    intptr_t rc = -99;
    t.WaitForEnd(kTimeoutNone, &rc);
    return static_cast<int>(rc);
}

}  // namespace

TEST(RWMutex, ReadersShareAndExcludeWriters) {
    RWMutex lock;
    EXPECT_EQ(lock.Lock(RWMutex::kLockTypeRead), 1);
    // 2 counts both readers: this thread's hold and the other one's, which the helper has released
    // again by the time it returns.
    EXPECT_EQ(LockFromOtherThread(lock, RWMutex::kLockTypeRead, kTimeoutImmediate), 2);
    EXPECT_EQ(LockFromOtherThread(lock, RWMutex::kLockTypeWrite, kTimeoutImmediate), kResultTimeout);
    EXPECT_EQ(LockFromOtherThread(lock, RWMutex::kLockTypeWrite, DeadlineAfterMs(20)), kResultTimeout);
    EXPECT_EQ(lock.GetLockCount(RWMutex::kLockTypeRead), 1) << "the timed-out writer left nothing behind";
    EXPECT_EQ(lock.Unlock(), 0);
    EXPECT_EQ(LockFromOtherThread(lock, RWMutex::kLockTypeWrite, kTimeoutImmediate), 1);
}

TEST(RWMutex, WriterExcludesEveryone) {
    RWMutex lock;
    EXPECT_EQ(lock.Lock(RWMutex::kLockTypeWrite), 1);
    EXPECT_EQ(lock.GetLockCount(RWMutex::kLockTypeWrite), 1);
    EXPECT_EQ(lock.GetLockCount(RWMutex::kLockTypeRead), 0);
    EXPECT_EQ(LockFromOtherThread(lock, RWMutex::kLockTypeRead, kTimeoutImmediate), kResultTimeout);
    EXPECT_EQ(LockFromOtherThread(lock, RWMutex::kLockTypeWrite, DeadlineAfterMs(20)), kResultTimeout);
    EXPECT_EQ(lock.Unlock(), 0);
    EXPECT_EQ(lock.GetLockCount(RWMutex::kLockTypeWrite), 0);
}

TEST(RWMutex, MisuseIsReported) {
    RWMutex lock;
    EXPECT_EQ(lock.Lock(0), 0);
    EXPECT_EQ(lock.Lock(3), 0);
    EXPECT_EQ(lock.GetLockCount(7), 0);
    EXPECT_EQ(lock.Unlock(), kResultError) << "unlock of a free lock";
    EXPECT_EQ(lock.GetLockCount(RWMutex::kLockTypeRead), 0);
    EXPECT_EQ(lock.Lock(RWMutex::kLockTypeWrite), 1);
    // A malformed deadline must end the wait instead of looping on the error.
    EXPECT_EQ(LockFromOtherThread(lock, RWMutex::kLockTypeRead, ThreadTime{GetThreadTime().mSeconds + 60, -1}),
              kResultError);
    EXPECT_EQ(lock.Unlock(), 0);
}

TEST(RWMutex, WaitingWriterIsWokenWhenReadersLeave) {
    struct Shared {
        RWMutex lock;
        Semaphore writerWaiting{0};
        int value = 0;
    } s;
    ASSERT_EQ(s.lock.Lock(RWMutex::kLockTypeRead), 1);
    Thread writer;
    ASSERT_NE(writer.Begin(
                  [](void* p) -> intptr_t {
                      auto* s = static_cast<Shared*>(p);
                      s->writerWaiting.Post(1);
                      const int rc = s->lock.Lock(RWMutex::kLockTypeWrite, DeadlineAfterMs(kLongMs));
                      if (rc == 1) {
                          s->value = 42;
                          s->lock.Unlock();
                      }
                      return rc;
                  },
                  &s),
              kThreadIdInvalid);
    // The post comes just before Lock, so the writer may not be blocked yet when the reader
    // leaves. Both orders must end with the writer getting the lock.
    ASSERT_GE(s.writerWaiting.Wait(DeadlineAfterMs(kLongMs)), 0);
    EXPECT_EQ(s.lock.Unlock(), 0);
    intptr_t rc = -99;
    writer.WaitForEnd(kTimeoutNone, &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(s.lock.Lock(RWMutex::kLockTypeRead), 1);
    EXPECT_EQ(s.value, 42);
    s.lock.Unlock();
}

TEST(RWMutexIP, EveryCallReturnsZero) {
    RWMutexIP lock;
    const RWMutexIPParameters p;
    // Unlike RWMutex, Init reports false and a write Lock gives 0 where the other returns 1.
    EXPECT_FALSE(lock.Init(&p));
    EXPECT_EQ(lock.Lock(RWMutex::kLockTypeWrite), 0);
    EXPECT_EQ(lock.GetLockCount(RWMutex::kLockTypeWrite), 0);
    EXPECT_EQ(lock.Unlock(), 0);
}
