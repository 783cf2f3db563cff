#include <QXThread/Mutex.h>

#include <QXThread/Condition.h>
#include <QXThread/Semaphore.h>
#include <QXThread/Thread.h>

#include "QXThreadTestSupport.h"

#include <gtest/gtest.h>

using namespace QX::Thread;
using QXThreadTest::DeadlineAfterMs;
using QXThreadTest::kLongMs;

namespace {

// Holds a mutex on another thread until released.
class ForeignHolder {
public:
    explicit ForeignHolder(Mutex& m) : mMutex(m), mHeld(0), mRelease(0) {
        mThread.Begin(Body, this);
        EXPECT_GE(mHeld.Wait(DeadlineAfterMs(kLongMs)), 0) << "holder thread never locked";
    }
    ~ForeignHolder() {
        mRelease.Post(1);
        mThread.WaitForEnd(kTimeoutNone);
    }

private:
    static intptr_t Body(void* p) {
        auto* self = static_cast<ForeignHolder*>(p);
        self->mMutex.Lock(kTimeoutNone);
        self->mHeld.Post(1);
        self->mRelease.Wait(kTimeoutNone);
        return self->mMutex.Unlock();
    }
    Mutex& mMutex;
    Semaphore mHeld;
    Semaphore mRelease;
    Thread mThread;
};

}  // namespace

// Both kinds: re-entry counted over a plain platform mutex (one process) and
// over the platform's recursive mutex (shareable between processes).
TEST(Mutex, RecursiveLockIsCounted) {
    for (bool intraProcess : {true, false}) {
        SCOPED_TRACE(intraProcess ? "intra-process" : "shareable");
        const MutexParameters parameters(intraProcess);
        Mutex m(&parameters);
        EXPECT_FALSE(m.HasLock());
        EXPECT_EQ(m.Lock(), 1);
        EXPECT_EQ(m.Lock(kTimeoutImmediate), 2);
        EXPECT_EQ(m.Lock(DeadlineAfterMs(kLongMs)), 3);
        EXPECT_EQ(m.GetLockCount(), 3);
        EXPECT_TRUE(m.HasLock());
        EXPECT_EQ(m.Unlock(), 2);
        EXPECT_EQ(m.Unlock(), 1);
        EXPECT_EQ(m.Unlock(), 0);
        EXPECT_FALSE(m.HasLock());
        EXPECT_EQ(m.Unlock(), 0) << "unlocking a free mutex changes nothing";
        EXPECT_EQ(m.Lock(kTimeoutImmediate), 1) << "free again after the last unlock";
        EXPECT_EQ(m.Unlock(), 0);
    }
}

TEST(Mutex, HeldElsewhereTimesOut) {
    for (bool intraProcess : {true, false}) {
        SCOPED_TRACE(intraProcess ? "intra-process" : "shareable");
        const MutexParameters parameters(intraProcess);
        Mutex m(&parameters);
        ForeignHolder holder(m);
        EXPECT_EQ(m.Lock(kTimeoutImmediate), kResultTimeout);
        const ThreadTime deadline = DeadlineAfterMs(50);
        EXPECT_EQ(m.Lock(deadline), kResultTimeout);
        EXPECT_FALSE(GetThreadTime() < deadline) << "gave up before the deadline";
        EXPECT_EQ(m.Lock(ThreadTime{1, 0}), kResultTimeout) << "a deadline in the past is one try";
        EXPECT_EQ(m.GetLockCount(), 1) << "the holder's count is untouched";
    }
}

TEST(Mutex, UnlockByNonHolderIsRefused) {
    Mutex m;
    ForeignHolder holder(m);
    EXPECT_EQ(m.Unlock(), 1) << "returns the count unchanged";
    EXPECT_EQ(m.GetLockCount(), 1);
}

TEST(Mutex, UninitialisedUntilInit) {
    Mutex m(nullptr, false);
    EXPECT_EQ(m.Lock(kTimeoutImmediate), kResultError);
    EXPECT_FALSE(m.Init(nullptr));
    const MutexParameters shared(false, "shared");
    EXPECT_TRUE(m.Init(&shared));
    EXPECT_FALSE(m.Init(&shared)) << "a second Init would leak the platform mutex";
    EXPECT_EQ(m.Lock(), 1);
    EXPECT_EQ(m.Unlock(), 0);
}

TEST(Mutex, ExcludesAcrossThreads) {
    struct Shared {
        Mutex m;
        long counter = 0;
    } shared;
    auto body = [](void* p) -> intptr_t {
        auto* s = static_cast<Shared*>(p);
        for (int i = 0; i < 10000; ++i) {
            s->m.Lock(kTimeoutNone);
            ++s->counter;
            s->m.Unlock();
        }
        return 0;
    };
    Thread a, b;
    ASSERT_NE(a.Begin(body, &shared), kThreadIdInvalid);
    ASSERT_NE(b.Begin(body, &shared), kThreadIdInvalid);
    a.WaitForEnd(kTimeoutNone);
    b.WaitForEnd(kTimeoutNone);
    EXPECT_EQ(shared.counter, 20000);
}

TEST(Condition, TimedWaitKeepsLockCount) {
    Mutex m;
    Condition c;
    ASSERT_EQ(m.Lock(), 1);
    EXPECT_EQ(c.Wait(&m, DeadlineAfterMs(10)), kResultTimeout);
    EXPECT_EQ(m.GetLockCount(), 1) << "the count is restored after the wait";
    EXPECT_EQ(c.Wait(&m, kTimeoutImmediate), kResultTimeout);
    EXPECT_EQ(c.Wait(&m, ThreadTime{0, 2000000000}), kResultError) << "malformed deadline";
    EXPECT_EQ(m.GetLockCount(), 1);
    m.Unlock();
    EXPECT_EQ(c.Wait(nullptr), kResultError);
}

TEST(Condition, SignalWakesWaiter) {
    struct Shared {
        Mutex m;
        Condition c;
        bool ready = false;
        int woken = 0;
    } s;
    Thread t;
    ASSERT_NE(t.Begin(
                  [](void* p) -> intptr_t {
                      auto* s = static_cast<Shared*>(p);
                      const ThreadTime deadline = DeadlineAfterMs(kLongMs);
                      s->m.Lock(kTimeoutNone);
                      int rc = 0;
                      while (!s->ready && rc == 0)
                          rc = s->c.Wait(&s->m, deadline);
                      s->woken = s->ready ? 1 : 0;
                      s->m.Unlock();
                      return rc;
                  },
                  &s),
              kThreadIdInvalid);
    s.m.Lock();
    s.ready = true;
    EXPECT_TRUE(s.c.Signal(true));
    s.m.Unlock();
    intptr_t rc = -99;
    t.WaitForEnd(kTimeoutNone, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(s.woken, 1);
}
