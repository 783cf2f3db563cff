/*
 * Exercises Barrier through its return values: 0 for one arrival of a completed cycle, 1 for the
 * others, and error codes for a timeout or an unusable barrier. PassCycles is the thread body for
 * the multi-threaded tests and tallies those results in a CycleShared that its threads share. The
 * remaining tests call Wait from the test thread alone, so they need a height of 1 or a wait that
 * cannot complete.
 */
#include <QXThread/Barrier.h>

#include <QXThread/Thread.h>

#include "QXThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace QX::Thread;
using QXThreadTest::DeadlineAfterMs;
using QXThreadTest::kLongMs;

namespace {

struct CycleShared {
    Barrier* pBarrier;
    bool unlimited;
    // Atomic because the threads bump the tallies after leaving the barrier, with no lock held.
    std::atomic<int> zeros{0};
    std::atomic<int> ones{0};
    std::atomic<int> others{0};
};

intptr_t PassCycles(void* p) {
    auto* s = static_cast<CycleShared*>(p);
    for (int cycle = 0; cycle < 50; ++cycle) {
        // The deadline is computed afresh for each wait, so kLongMs limits one cycle and not all
        // 50.
        const int rc = s->pBarrier->Wait(s->unlimited ? kTimeoutNone : DeadlineAfterMs(kLongMs));
        (rc == 0 ? s->zeros : rc == 1 ? s->ones : s->others)++;
    }
    return 0;
}

}  // namespace

TEST(Barrier, ThreadsPassTogetherCycleAfterCycle) {
    // Unlimited waits and absolute deadlines both pass: 1 zero and 2 ones per cycle.
    for (const bool unlimited : {true, false}) {
        Barrier barrier(3);
        CycleShared s;
        s.pBarrier = &barrier;
        s.unlimited = unlimited;
        Thread threads[3];
        for (Thread& t : threads)
            ASSERT_NE(t.Begin(PassCycles, &s), kThreadIdInvalid);
        for (Thread& t : threads)
            t.WaitForEnd(kTimeoutNone);
        // Three threads make 150 waits over 50 cycles, giving 50 zeros and 100 ones.
        EXPECT_EQ(s.zeros.load(), 50) << (unlimited ? "kTimeoutNone" : "deadline");
        EXPECT_EQ(s.ones.load(), 100);
        EXPECT_EQ(s.others.load(), 0);
    }
}

TEST(Barrier, TimedOutArrivalIsWithdrawn) {
    Barrier barrier(2);
    const ThreadTime deadline = DeadlineAfterMs(20);
    EXPECT_EQ(barrier.Wait(deadline), kResultTimeout);
    EXPECT_FALSE(GetThreadTime() < deadline);
    // Had the timed-out arrival counted, this lone arrival would pass.
    EXPECT_EQ(barrier.Wait(kTimeoutImmediate), kResultTimeout);

    // Two threads now fill height 2 exactly, so an arrival left over from the timeouts above would
    // upset the 50/50 split.
    CycleShared s;
    s.pBarrier = &barrier;
    s.unlimited = false;
    Thread a, b;
    ASSERT_NE(a.Begin(PassCycles, &s), kThreadIdInvalid);
    ASSERT_NE(b.Begin(PassCycles, &s), kThreadIdInvalid);
    a.WaitForEnd(kTimeoutNone);
    b.WaitForEnd(kTimeoutNone);
    EXPECT_EQ(s.zeros.load(), 50);
    EXPECT_EQ(s.ones.load(), 50);
}

TEST(Barrier, HeightZeroNeverBlocks) {
    Barrier* p = BarrierFactory::CreateBarrier();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Wait(kTimeoutNone), kResultError) << "height 0 can never be passed";
    const BarrierParameters params(1);
    EXPECT_FALSE(p->Init(&params)) << "already valid";
    BarrierFactory::DestroyBarrier(p);
    BarrierFactory::DestroyBarrier(nullptr);
}

TEST(Barrier, InitFromParameters) {
    Barrier unset(nullptr, false);
    EXPECT_EQ(unset.Wait(kTimeoutImmediate), kResultError);
    EXPECT_FALSE(unset.Init(nullptr));
    const BarrierParameters params(1, true, "a-name-longer-than-fifteen");
    EXPECT_STREQ(params.mName, "a-name-longer-t");
    EXPECT_TRUE(unset.Init(&params));
    EXPECT_EQ(unset.Wait(kTimeoutImmediate), 0) << "height 1: every arrival completes a cycle";
    EXPECT_EQ(unset.Wait(kTimeoutImmediate), 0);
}
