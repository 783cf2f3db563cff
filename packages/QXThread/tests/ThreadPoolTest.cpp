/*
 * Exercises the thread pool through its job queue, its worker count and its shutdown. Tests that
 * need a known state use gated jobs: a job posts its start, then keeps its worker busy until the
 * gate is posted, so the test can look at the pool while workers are occupied. Others use a job
 * that only counts its runs. Job ids are positive, and waiting on id -1 asks about the pool's jobs
 * as a whole, with the wait mode choosing which of them matter. Long deadlines turn a stuck pool
 * into a failed test.
 */
#include <QXThread/ThreadPool.h>

#include <QXThread/Semaphore.h>
#include <QXThread/Thread.h>

#include "QXThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace QX::Thread;
using QXThreadTest::DeadlineAfterMs;
using QXThreadTest::kLongMs;

namespace {

// Jobs report their start, then hold until the gate opens.
struct Gate {
    Semaphore started{0};
    // One post lets one job through, so a test must post once for each job that will run before it
    // waits for them all.
    Semaphore open{0};
    std::atomic<int> runs{0};
};

intptr_t GatedJob(void* p) {
    auto* g = static_cast<Gate*>(p);
    // Counted before the start is posted, so a test that has seen n starts reads at least n here.
    g->runs.fetch_add(1);
    g->started.Post(1);
    g->open.Wait(kTimeoutNone);
    return 0;
}

intptr_t CountJob(void* p) {
    static_cast<std::atomic<int>*>(p)->fetch_add(1);
    return 0;
}

void AwaitStarts(Gate& g, int n) {
    // A failed ASSERT returns from this helper only; the calling test goes on with the failure
    // recorded.
    for (int i = 0; i < n; ++i)
        ASSERT_GE(g.started.Wait(DeadlineAfterMs(kLongMs)), 0) << "job " << i << " never started";
}

// Bounded wait, without sleeping, for the worker list to reach `count`.
bool AwaitThreadCount(ThreadPool& pool, int count) {
    const ThreadTime deadline = DeadlineAfterMs(kLongMs);
    while (pool.GetThreadCount() != count) {
        if (!(GetThreadTime() < deadline))
            return false;
        ThreadSleep(kTimeoutImmediate);
    }
    return true;
}

}  // namespace

TEST(ThreadPoolParameters, ConstructorDefaults) {
    const ThreadPoolParameters p;
    EXPECT_EQ(p.mnMinCount, 0);
    EXPECT_EQ(p.mnMaxCount, 4);
    EXPECT_EQ(p.mnInitialCount, 0);
    EXPECT_EQ(p.mnIdleTimeoutMilliseconds, 60000);
    EXPECT_EQ(p.mnProcessorMask, -1);
    EXPECT_EQ(p.mDefaultThreadParameters.mnProcessor, -1);
}

TEST(ThreadPool, DefaultPoolStartsWorkersOnDemand) {
    ThreadPool pool;
    EXPECT_EQ(pool.GetThreadCount(), 0) << "no worker before the first job";
    EXPECT_EQ(pool.GetThreadInfo(0), nullptr);
    std::atomic<int> runs{0};
    EXPECT_EQ(pool.Begin(CountJob, &runs), 1);
    EXPECT_EQ(pool.Begin(CountJob, &runs), 2);
    EXPECT_EQ(pool.WaitForJobCompletion(-1, ThreadPool::kJobWaitAll, DeadlineAfterMs(kLongMs)), 0);
    EXPECT_EQ(runs.load(), 2);
    EXPECT_GE(pool.GetThreadCount(), 1);
    EXPECT_LE(pool.GetThreadCount(), 2);
}

TEST(ThreadPool, FiveJobsGiveFourWorkers) {
    ThreadPool pool;
    Gate gate;
    int ids[5];
    for (int& id : ids)
        id = pool.Begin(GatedJob, &gate);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[4], 5);
    // Begin returns before its job has run, so the four starts must be seen before the counts
    // below are steady.
    AwaitStarts(gate, 4);
    EXPECT_EQ(pool.GetThreadCount(), 4) << "the default maximum is 4 workers";
    EXPECT_EQ(pool.WaitForJobCompletion(ids[4], ThreadPool::kJobWaitNone, kTimeoutImmediate), kResultTimeout)
        << "the fifth job waits in the queue";
    EXPECT_EQ(gate.runs.load(), 4);
    EXPECT_EQ(pool.WaitForJobCompletion(-1, ThreadPool::kJobWaitCurrent, kTimeoutImmediate), kResultTimeout);
    EXPECT_EQ(pool.WaitForJobCompletion(-1, ThreadPool::kJobWaitAll, DeadlineAfterMs(20)), kResultTimeout);
    for (int i = 0; i < 4; ++i) {
        ThreadPool::ThreadInfo* pInfo = pool.GetThreadInfo(i);
        ASSERT_NE(pInfo, nullptr);
        EXPECT_EQ(pInfo->mpThreadPool, &pool);
    }
    // Four posts free the held jobs and the fifth is for the queued job, which one of the freed
    // workers then takes.
    gate.open.Post(5);
    EXPECT_EQ(pool.WaitForJobCompletion(-1, ThreadPool::kJobWaitAll, DeadlineAfterMs(kLongMs)), 0);
    EXPECT_EQ(gate.runs.load(), 5);
    EXPECT_EQ(pool.WaitForJobCompletion(ids[4], ThreadPool::kJobWaitNone, kTimeoutImmediate), 0);
    EXPECT_EQ(pool.GetThreadCount(), 4);
    EXPECT_TRUE(pool.Shutdown(ThreadPool::kJobWaitAll, DeadlineAfterMs(kLongMs)));
    EXPECT_EQ(pool.GetThreadCount(), 0);
}

TEST(ThreadPool, MaximumIsCappedAtSixteen) {
    ThreadPoolParameters p;
    p.mnMaxCount = 100;
    ThreadPool pool(&p);
    Gate gate;
    for (int i = 0; i < 20; ++i)
        ASSERT_GT(pool.Begin(GatedJob, &gate), 0);
    AwaitStarts(gate, 16);
    EXPECT_EQ(pool.GetThreadCount(), 16);
    EXPECT_EQ(gate.runs.load(), 16);
    gate.open.Post(20);
    EXPECT_EQ(pool.WaitForJobCompletion(-1, ThreadPool::kJobWaitAll, DeadlineAfterMs(kLongMs)), 0);
    EXPECT_EQ(gate.runs.load(), 20);
}

TEST(ThreadPool, InitialCountIsClampedAndInitRefusesTwice) {
    // The initial count is brought into the range from minimum to maximum: 0 is raised to the
    // minimum 3 in the second case, and 9 is cut to the maximum 2 in the third.
    struct Case {
        int min, max, initial, expected;
    } cases[] = {{0, 4, 2, 2}, {3, 4, 0, 3}, {0, 2, 9, 2}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        ThreadPoolParameters p;
        p.mnMinCount = c.min;
        p.mnMaxCount = c.max;
        p.mnInitialCount = c.initial;
        ThreadPool pool(&p);
        EXPECT_EQ(pool.GetThreadCount(), c.expected) << c.min << "/" << c.max << "/" << c.initial;
        EXPECT_FALSE(pool.Init(&p)) << "already initialised";
    }
    ThreadPool later(nullptr, false);
    std::atomic<int> runs{0};
    EXPECT_EQ(later.Begin(CountJob, &runs), kResultError) << "not initialised";
    EXPECT_FALSE(later.Init(nullptr));
    ThreadPoolParameters p;
    p.mnMaxCount = 0;  // would never run a job
    EXPECT_TRUE(later.Init(&p));
    // This job completes although the maximum given was 0, so the pool must still allow itself a
    // worker.
    EXPECT_GT(later.Begin(CountJob, &runs), 0);
    EXPECT_EQ(later.WaitForJobCompletion(-1, ThreadPool::kJobWaitAll, DeadlineAfterMs(kLongMs)), 0);
    EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadPool, IdleWorkersLeave) {
    ThreadPoolParameters p;
    p.mnIdleTimeoutMilliseconds = 0;
    ThreadPool pool(&p);
    std::atomic<int> runs{0};
    for (int round = 0; round < 5; ++round) {
        // Every round begins with an empty worker list, so Begin has to start a new worker for the
        // job.
        ASSERT_GT(pool.Begin(CountJob, &runs), 0);
        ASSERT_TRUE(AwaitThreadCount(pool, 0)) << "an idle worker must leave the list (round " << round << ")";
    }
    EXPECT_EQ(runs.load(), 5) << "no job is lost to a worker timing out";
}

TEST(ThreadPool, WaitForUnknownJobReturnsAtOnce) {
    ThreadPool pool;
    // With no time limit, this would hang if an id the pool does not know were treated as pending.
    EXPECT_EQ(pool.WaitForJobCompletion(12345, ThreadPool::kJobWaitAll, kTimeoutNone), 0);
    EXPECT_EQ(pool.WaitForJobCompletion(-1, ThreadPool::kJobWaitNone, kTimeoutNone), 0);
}

TEST(ThreadPool, ShutdownWithoutWaitDropsQueuedJobs) {
    ThreadPoolParameters p;
    p.mnMaxCount = 1;
    ThreadPool pool(&p);
    Gate gate;
    ASSERT_EQ(pool.Begin(GatedJob, &gate), 1);
    // Without this wait the first job could still be in the queue when Shutdown empties it, and
    // runs would end at 0.
    AwaitStarts(gate, 1);
    const int queued = pool.Begin(GatedJob, &gate);
    ASSERT_EQ(queued, 2);

    struct Ctx {
        ThreadPool* pPool;
    } ctx{&pool};
    // Shutdown waits for the running job, and this thread has to open the gate for it, so the call
    // needs a thread of its own.
    Thread stopper;
    ASSERT_NE(stopper.Begin(
                  [](void* c) -> intptr_t {
                      return static_cast<Ctx*>(c)->pPool->Shutdown(ThreadPool::kJobWaitNone, kTimeoutImmediate) ? 1 : 0;
                  },
                  &ctx),
              kThreadIdInvalid);
    // Shutdown discards the queue before it waits for the running job.
    const ThreadTime deadline = DeadlineAfterMs(kLongMs);
    // A dropped job's id is unknown to the pool, so the wait for it returns 0. The gate stays
    // closed until then, or the worker could finish job 1 and take job 2 before the queue was
    // emptied.
    while (pool.WaitForJobCompletion(queued, ThreadPool::kJobWaitNone, kTimeoutImmediate) != 0 &&
           GetThreadTime() < deadline)
        ThreadSleep(kTimeoutImmediate);
    // The second post is a spare: if the queued job did run, it would finish and fail the count
    // below rather than hang.
    gate.open.Post(2);
    intptr_t rc = 0;
    stopper.WaitForEnd(kTimeoutNone, &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(gate.runs.load(), 1) << "the queued job must not run";
    EXPECT_EQ(pool.GetThreadCount(), 0);
    std::atomic<int> runs{0};
    EXPECT_EQ(pool.Begin(CountJob, &runs), kResultError) << "a shut-down pool queues nothing";
}

TEST(ThreadPool, ShutdownTimeOutStillStopsWorkers) {
    ThreadPool pool;
    Gate gate;
    ASSERT_GT(pool.Begin(GatedJob, &gate), 0);
    AwaitStarts(gate, 1);
    gate.open.Post(1);  // the job may finish before or after the deadline below
    // The result is left unchecked because the job may or may not finish in time; the worker must
    // be gone in both cases.
    pool.Shutdown(ThreadPool::kJobWaitAll, kTimeoutImmediate);
    EXPECT_EQ(pool.GetThreadCount(), 0);
    EXPECT_TRUE(pool.Shutdown()) << "a pool not initialised shuts down at once";
    ThreadPoolParameters p;
    EXPECT_TRUE(pool.Init(&p)) << "a shut-down pool can be initialised again";
    std::atomic<int> runs{0};
    EXPECT_GT(pool.Begin(CountJob, &runs), 0);
    EXPECT_TRUE(pool.Shutdown(ThreadPool::kJobWaitAll, DeadlineAfterMs(kLongMs)));
    EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadPool, LoweringTheCountRetiresWorkers) {
    ThreadPoolParameters p;
    p.mnInitialCount = 3;
    ThreadPool pool(&p);
    EXPECT_EQ(pool.GetThreadCount(), 3);
    // AdjustThreadCount is called with the pool's lock held by the caller. Workers leave later, on
    // their own threads, so the count is polled after the lock is released.
    pool.Lock();
    pool.AdjustThreadCount(1);
    pool.Unlock();
    ASSERT_TRUE(AwaitThreadCount(pool, 1)) << "each quit job retires one worker";
    std::atomic<int> runs{0};
    ASSERT_GT(pool.Begin(CountJob, &runs), 0);
    EXPECT_EQ(pool.WaitForJobCompletion(-1, ThreadPool::kJobWaitAll, DeadlineAfterMs(kLongMs)), 0);
    EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadPool, PausedPoolWakesNoIdleWorker) {
    ThreadPoolParameters p;
    p.mnInitialCount = 1;
    ThreadPool pool(&p);
    EXPECT_FALSE(pool.Pause(false)) << "resume without a pause";
    std::atomic<int> runs{0};
    // Once its job is seen complete, the worker is back waiting under the pool lock.
    const int warmUp = pool.Begin(CountJob, &runs);
    ASSERT_EQ(pool.WaitForJobCompletion(warmUp, ThreadPool::kJobWaitNone, DeadlineAfterMs(kLongMs)), 0);
    runs = 0;
    EXPECT_TRUE(pool.Pause(true));
    const int id = pool.Begin(CountJob, &runs);
    ASSERT_GT(id, 0);
    EXPECT_EQ(pool.WaitForJobCompletion(id, ThreadPool::kJobWaitNone, DeadlineAfterMs(30)), kResultTimeout);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_TRUE(pool.Pause(false));
    EXPECT_EQ(pool.WaitForJobCompletion(id, ThreadPool::kJobWaitNone, DeadlineAfterMs(kLongMs)), 0);
    EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadPool, DestroyingAPausedPoolRunsQueuedJobs) {
    // Declared outside the block because the queued job still writes to it while the pool is being
    // destroyed.
    std::atomic<int> runs{0};
    {
        ThreadPoolParameters p;
        p.mnInitialCount = 1;
        p.mnMaxCount = 1;
        ThreadPool pool(&p);
        const int warmUp = pool.Begin(CountJob, &runs);
        ASSERT_EQ(pool.WaitForJobCompletion(warmUp, ThreadPool::kJobWaitNone, DeadlineAfterMs(kLongMs)), 0);
        pool.Pause(true);
        ASSERT_GT(pool.Begin(CountJob, &runs), 0);
    }  // the destructor waits for queued jobs; it must not wait on the pause
    EXPECT_EQ(runs.load(), 2);
}

TEST(ThreadPool, RunnableJobsAndThreadPointer) {
    struct Body : IRunnable {
        std::atomic<int> sum{0};
        intptr_t Run(void* pContext) override {
            // The context pointer carries a number, not an address: 1 to 10 are passed below,
            // which add up to 55.
            sum.fetch_add(static_cast<int>(reinterpret_cast<intptr_t>(pContext)));
            return 0;
        }
    } body;
    ThreadPool pool;
    // Any non-null value will do; it is there so that the null stored by Begin can be seen, and it
    // is not dereferenced here.
    Thread* pThread = reinterpret_cast<Thread*>(&body);
    for (intptr_t i = 1; i <= 10; ++i)
        ASSERT_GT(pool.Begin(&body, reinterpret_cast<void*>(i), &pThread), 0);
    EXPECT_EQ(pThread, nullptr) << "null is stored through the Thread pointer";
    EXPECT_EQ(pool.WaitForJobCompletion(-1, ThreadPool::kJobWaitAll, DeadlineAfterMs(kLongMs)), 0);
    EXPECT_EQ(body.sum.load(), 55);
}

TEST(ThreadPool, JobEndingItsThreadDoesNotStallThePool) {
    ThreadPoolParameters p;
    p.mnMaxCount = 1;
    ThreadPool pool(&p);
    // ThreadEnd leaves the thread from inside the job, so control does not return to the worker's
    // loop. With a maximum of 1, the three jobs after it can run only if the ended worker's place
    // is given up.
    ASSERT_GT(pool.Begin([](void*) -> intptr_t { ThreadEnd(3); }, nullptr), 0);
    std::atomic<int> runs{0};
    for (int i = 0; i < 3; ++i)
        ASSERT_GT(pool.Begin(CountJob, &runs), 0);
    EXPECT_EQ(pool.WaitForJobCompletion(-1, ThreadPool::kJobWaitAll, DeadlineAfterMs(kLongMs)), 0)
        << "the ended worker's job must not count as running for ever";
    EXPECT_EQ(runs.load(), 3);
    EXPECT_TRUE(pool.Shutdown(ThreadPool::kJobWaitAll, DeadlineAfterMs(kLongMs)));
    EXPECT_EQ(pool.GetThreadCount(), 0);
}

TEST(ThreadPool, ManyJobsFromSeveralThreads) {
    struct Shared {
        ThreadPool pool;
        std::atomic<int> runs{0};
    } s;
    auto producer = [](void* p) -> intptr_t {
        auto* s = static_cast<Shared*>(p);
        for (int i = 0; i < 500; ++i) {
            if (s->pool.Begin(CountJob, &s->runs) <= 0)
                return -1;
        }
        return 0;
    };
    Thread a, b;
    ASSERT_NE(a.Begin(producer, &s), kThreadIdInvalid);
    ASSERT_NE(b.Begin(producer, &s), kThreadIdInvalid);
    intptr_t ra = -9, rb = -9;
    // Both producers are joined first; otherwise the pool could be empty for a moment and the wait
    // could return while jobs were still being added.
    a.WaitForEnd(kTimeoutNone, &ra);
    b.WaitForEnd(kTimeoutNone, &rb);
    EXPECT_EQ(ra, 0);
    EXPECT_EQ(rb, 0);
    EXPECT_EQ(s.pool.WaitForJobCompletion(-1, ThreadPool::kJobWaitAll, DeadlineAfterMs(kLongMs)), 0);
    EXPECT_EQ(s.runs.load(), 1000);
    EXPECT_LE(s.pool.GetThreadCount(), 4);
}

TEST(ThreadPool, ProcessorMaskPicksProcessors) {
    ThreadPoolParameters p;
    p.mnProcessorMask = 0;  // no usable bit: every processor
    ThreadPool any(&p);
    ThreadParameters tp;
    any.SetupThreadParameters(tp);
    EXPECT_EQ(tp.mnProcessor, -1);

    p.mnProcessorMask = 1;  // processor 0 only
    ThreadPool first(&p);
    for (int i = 0; i < 3; ++i) {
        ThreadParameters t;
        first.SetupThreadParameters(t);
        EXPECT_EQ(t.mnProcessor, 0);
    }
}
