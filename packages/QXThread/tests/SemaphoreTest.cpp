/*
 * Checks the counting semaphore and, at the end, the semaphore half of Futex. Post returns the
 * count after adding and Wait the count left after taking one, so 0 from Wait is success and only
 * negative results mean a timeout or an error. The threaded tests pass their state by pointer and
 * join before reading it back.
 */
#include <QXThread/Semaphore.h>

#include <QXThread/Futex.h>
#include <QXThread/Thread.h>

#include "QXThreadTestSupport.h"

#include <gtest/gtest.h>

using namespace QX::Thread;
using QXThreadTest::DeadlineAfterMs;
using QXThreadTest::kLongMs;

TEST(Semaphore, CountsPostsAndWaits) {
    Semaphore s(-3);
    EXPECT_EQ(s.GetCount(), 0) << "a negative initial count becomes 0";
    EXPECT_EQ(s.Post(3), 3);
    EXPECT_EQ(s.Wait(kTimeoutNone), 2);
    EXPECT_EQ(s.Wait(kTimeoutImmediate), 1);
    // Three posts drain as 2, 1, 0, and the next try finds nothing to take.
    EXPECT_EQ(s.Wait(DeadlineAfterMs(kLongMs)), 0);
    EXPECT_EQ(s.Wait(kTimeoutImmediate), kResultTimeout);
    EXPECT_EQ(s.Post(0), 0);
    EXPECT_EQ(s.Post(-1), kResultError);
    EXPECT_EQ(s.GetCount(), 0);
}

TEST(Semaphore, DeadlineWaitTimesOut) {
    Semaphore s(0);
    const ThreadTime deadline = DeadlineAfterMs(20);
    EXPECT_EQ(s.Wait(deadline), kResultTimeout);
    EXPECT_FALSE(GetThreadTime() < deadline);
    // The time is absolute: {1, 0} names second 1 of the clock, not a wait of one second.
    EXPECT_EQ(s.Wait(ThreadTime{1, 0}), kResultTimeout) << "a past deadline does not wait";
    EXPECT_EQ(s.GetCount(), 0);
}

TEST(Semaphore, PersistentErrorIsReportedNotRetried) {
    // A malformed deadline fails every time; the wait must end with an error.
    Semaphore s(0);
    // The nanoseconds are one above the largest valid value, 999999999, and the seconds lie 60
    // ahead so that the deadline cannot count as already past.
    EXPECT_EQ(s.Wait(ThreadTime{GetThreadTime().mSeconds + 60, 1000000000}), kResultError);
    EXPECT_EQ(s.GetCount(), 0);
}

TEST(Semaphore, UninitialisedObjectReportsErrors) {
    Semaphore s(nullptr, false);
    EXPECT_EQ(s.Wait(kTimeoutImmediate), kResultError);
    EXPECT_EQ(s.Post(1), kResultError);
    EXPECT_FALSE(s.Init(nullptr));
    const SemaphoreParameters p(2, true, "two");
    EXPECT_TRUE(s.Init(&p));
    EXPECT_EQ(s.GetCount(), 2);
}

TEST(Semaphore, HandsOffBetweenThreads) {
    // Producer and consumer; every item posted is taken exactly once.
    struct Shared {
        Semaphore items{0};
        Semaphore done{0};
        // Plain int: the consumer alone writes it, and the test reads it after joining.
        int taken = 0;
    } s;
    Thread consumer;
    ASSERT_NE(consumer.Begin(
                  [](void* p) -> intptr_t {
                      auto* s = static_cast<Shared*>(p);
                      for (int i = 0; i < 1000; ++i) {
                          if (s->items.Wait(DeadlineAfterMs(kLongMs)) < 0)
                              return -1;
                          ++s->taken;
                      }
                      return 0;
                  },
                  &s),
              kThreadIdInvalid);
    // Post returns at least 1 however fast the consumer drains, since the item just added is
    // counted.
    for (int i = 0; i < 1000; ++i)
        ASSERT_GE(s.items.Post(1), 1);
    intptr_t rc = -99;
    consumer.WaitForEnd(kTimeoutNone, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(s.taken, 1000);
    EXPECT_EQ(s.items.GetCount(), 0);
}

TEST(Futex, SemaphoreHalfSignalsAndWaits) {
    Futex f;
    f.CreateFSemaphore();
    EXPECT_EQ(f.SignalFSemaphore(), 1);
    EXPECT_EQ(f.WaitFSemaphore(), 0);
    f.DestroyFSemaphore();
    Thread t;
    ASSERT_NE(t.Begin(
                  [](void* p) -> intptr_t { return static_cast<Futex*>(p)->WaitFSemaphore(); }, &f),
              kThreadIdInvalid);
    EXPECT_GE(f.SignalFSemaphore(), 0);
    intptr_t rc = -99;
    t.WaitForEnd(kTimeoutNone, &rc);
    EXPECT_EQ(rc, 0);
}
