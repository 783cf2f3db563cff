/*
 * Tests Mutex and Condition, mostly with both kinds of mutex that MutexParameters can select. Lock
 * and Unlock report the lock count, and the tests read that number to tell first entry, re-entry,
 * release and refusal apart. ForeignHolder supplies a mutex held by another thread for the timeout
 * and ownership tests. The contention and queue tests keep plain counters under the mutex, so a
 * failure of exclusion or a lost wake-up shows up in the totals after the threads are joined.
 */
#include <QXThread/Mutex.h>

#include <QXThread/Condition.h>
#include <QXThread/Semaphore.h>
#include <QXThread/Thread.h>

#include "QXThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace QX::Thread;
using QXThreadTest::DeadlineAfterMs;
using QXThreadTest::kLongMs;

namespace {

// Holds a mutex on another thread until released.
class ForeignHolder {
public:
    // Waits for mHeld before returning, so the test body starts with the mutex already locked by
    // the other thread. Without that handshake, an immediate Lock in the test could win the race
    // and succeed.
    explicit ForeignHolder(Mutex& m) : mMutex(m), mHeld(0), mRelease(0) {
        mThread.Begin(Body, this);
        EXPECT_GE(mHeld.Wait(DeadlineAfterMs(kLongMs)), 0) << "holder thread never locked";
    }
    // Joins after posting mRelease because Body still uses the members of this object until it
    // returns. Tests declare the holder after the mutex, so the mutex is unlocked before it is
    // destroyed.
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
    // Held by reference: the mutex must outlive the holder.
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
        // The owner gets in at once even with an immediate timeout, since re-entry only raises the
        // count.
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
        // The timed wait must not return early; how late it returns is not checked.
        EXPECT_FALSE(GetThreadTime() < deadline) << "gave up before the deadline";
        EXPECT_EQ(m.Lock(ThreadTime{1, 0}), kResultTimeout) << "a deadline in the past is one try";
        EXPECT_EQ(m.GetLockCount(), 1) << "the holder's count is untouched";
    }
}

TEST(Mutex, UnlockByNonHolderIsRefused) {
    Mutex m;
    ForeignHolder holder(m);
    // The 1 is the holder's own level, still in place after the refused call.
    EXPECT_EQ(m.Unlock(), 1) << "returns the count unchanged";
    EXPECT_EQ(m.GetLockCount(), 1);
}

TEST(Mutex, UninitialisedUntilInit) {
    // With null parameters and false, the mutex stays unusable, and Lock reports an error until
    // Init succeeds.
    Mutex m(nullptr, false);
    EXPECT_EQ(m.Lock(kTimeoutImmediate), kResultError);
    EXPECT_FALSE(m.Init(nullptr));
    const MutexParameters shared(false, "shared");
    EXPECT_TRUE(m.Init(&shared));
    EXPECT_FALSE(m.Init(&shared)) << "a second Init would leak the platform mutex";
    EXPECT_EQ(m.Lock(), 1);
    EXPECT_EQ(m.Unlock(), 0);
}

// Four threads contend through every lock form (blocking, one try, deadline)
// and re-enter while holding; no increment may be lost.
TEST(Mutex, ExcludesAcrossThreads) {
    for (bool intraProcess : {true, false}) {
        SCOPED_TRACE(intraProcess ? "intra-process" : "shareable");
        struct Shared {
            explicit Shared(const MutexParameters* p) : m(p) {}
            Mutex m;
            // Deliberately not atomic: only the mutex protects it, so a break in exclusion can
            // show as a total below 4 * 20000 = 80000.
            long counter = 0;
            std::atomic<int> failures{0};
        };
        const MutexParameters parameters(intraProcess);
        Shared shared(&parameters);
        auto body = [](void* p) -> intptr_t {
            auto* s = static_cast<Shared*>(p);
            // Taken once per thread, so the timed locks of the whole loop share one deadline.
            const ThreadTime deadline = DeadlineAfterMs(kLongMs);
            for (int i = 0; i < 20000; ++i) {
                int rc;
                switch (i % 3) {
                case 0: rc = s->m.Lock(kTimeoutNone); break;
                case 1: rc = s->m.Lock(deadline); break;
                default:
                    // Spins on timeouts only; an error ends the loop and is counted as a failure
                    // below.
                    while ((rc = s->m.Lock(kTimeoutImmediate)) == kResultTimeout) {
                    }
                    break;
                }
                // The first lock must give 1 and the re-entry 2. The two Unlock calls below pair
                // with these two levels.
                if (rc != 1 || s->m.Lock(kTimeoutImmediate) != 2)
                    s->failures.fetch_add(1);
                ++s->counter;
                s->m.Unlock();
                s->m.Unlock();
            }
            return 0;
        };
        Thread threads[4];
        for (Thread& t : threads)
            ASSERT_NE(t.Begin(body, &shared), kThreadIdInvalid);
        for (Thread& t : threads)
            t.WaitForEnd(kTimeoutNone);
        EXPECT_EQ(shared.counter, 80000) << "an increment ran outside the lock";
        EXPECT_EQ(shared.failures.load(), 0) << "a lock returned a wrong count or failed";
        EXPECT_EQ(shared.m.Lock(kTimeoutImmediate), 1) << "free after the last release";
        shared.m.Unlock();
    }
}

TEST(Condition, TimedWaitKeepsLockCount) {
    Mutex m;
    Condition c;
    ASSERT_EQ(m.Lock(), 1);
    // Nobody signals this condition, so the wait can only end at its deadline.
    EXPECT_EQ(c.Wait(&m, DeadlineAfterMs(10)), kResultTimeout);
    EXPECT_EQ(m.GetLockCount(), 1) << "the count is restored after the wait";
    EXPECT_EQ(c.Wait(&m, kTimeoutImmediate), kResultTimeout);
    EXPECT_EQ(c.Wait(&m, ThreadTime{0, 2000000000}), kResultError) << "malformed deadline";
    // The refused deadline must leave the mutex held exactly once as well.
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
                      // Testing ready under the mutex covers both orders: if the main thread
                      // signals first, the loop is skipped and no wake-up is needed. It also
                      // absorbs a wake-up that arrives while ready is still false.
                      while (!s->ready && rc == 0)
                          rc = s->c.Wait(&s->m, deadline);
                      s->woken = s->ready ? 1 : 0;
                      s->m.Unlock();
                      return rc;
                  },
                  &s),
              kThreadIdInvalid);
    // Changing ready under the mutex means the waiter either sees it set or is already waiting
    // when the signal comes.
    s.m.Lock();
    s.ready = true;
    EXPECT_TRUE(s.c.Signal(true));
    s.m.Unlock();
    // A value the thread would not return, so a result that was never written fails the check.
    intptr_t rc = -99;
    t.WaitForEnd(kTimeoutNone, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(s.woken, 1);
}

// Single wake-ups hand every item to exactly one of several consumers: a lost
// wake-up leaves items behind (the waits end at their deadline), a wait that
// returns without the mutex corrupts the count.
TEST(Condition, SignalsReachWaitersOfEitherMutexKind) {
    for (bool intraProcess : {true, false}) {
        SCOPED_TRACE(intraProcess ? "intra-process" : "shareable");
        // The plain fields are guarded by m, and the main thread reads consumed without it only
        // after the joins.
        struct Queue {
            explicit Queue(const MutexParameters* p) : m(p) {}
            Mutex m;
            Condition c;
            int pending = 0;
            int consumed = 0;
            bool done = false;
            std::atomic<int> timeouts{0};
        };
        const MutexParameters parameters(intraProcess);
        Queue q(&parameters);
        auto consumer = [](void* p) -> intptr_t {
            auto* q = static_cast<Queue*>(p);
            const ThreadTime deadline = DeadlineAfterMs(kLongMs);
            q->m.Lock(kTimeoutNone);
            for (;;) {
                // Rechecked after each wake-up, since another consumer may have taken the item
                // before this one got the mutex back.
                while (q->pending == 0 && !q->done) {
                    if (q->c.Wait(&q->m, deadline) == kResultTimeout) {
                        q->timeouts.fetch_add(1);
                        // A timeout ends the run for all consumers, so a lost wake-up fails the
                        // test instead of hanging it.
                        q->done = true;
                    }
                }
                // Tests pending and not done, so items still queued when done is set are consumed
                // before the thread leaves.
                if (q->pending == 0)
                    break;
                --q->pending;
                ++q->consumed;
            }
            // Read while still holding the mutex; 1 shows that the waits gave back exactly one
            // level.
            const int count = q->m.GetLockCount();
            q->m.Unlock();
            return count;
        };
        constexpr int kItems = 3000;
        Thread consumers[3];
        for (Thread& t : consumers)
            ASSERT_NE(t.Begin(consumer, &q), kThreadIdInvalid);
        for (int i = 0; i < kItems; ++i) {
            q.m.Lock();
            ++q.pending;
            q.c.Signal(false);
            q.m.Unlock();
        }
        q.m.Lock();
        q.done = true;
        // Wakes all waiters, since up to three consumers may be asleep and each has to see done.
        q.c.Signal(true);
        q.m.Unlock();
        for (Thread& t : consumers) {
            intptr_t rc = -99;
            t.WaitForEnd(kTimeoutNone, &rc);
            EXPECT_EQ(rc, 1) << "a consumer woke without holding the mutex once";
        }
        EXPECT_EQ(q.consumed, kItems);
        EXPECT_EQ(q.timeouts.load(), 0) << "a wake-up was lost";
    }
}
