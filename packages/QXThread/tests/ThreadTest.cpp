/*
 * Tests the thread object from start to join, along with time values, version and assertion hooks,
 * the allocator hook, thread-local storage and the factories. A Thread refers to a record with
 * status, return value, id and name; copies share it, and it outlives the running thread.
 * GetStatus only reports, while a WaitForEnd that finds the thread ended also joins it and makes
 * the id invalid. Small numbers are passed as context pointers and come back as return values.
 * Hooks such as the allocator are process-wide, so tests that install local objects take them out
 * again.
 */
#include <QXThread/Thread.h>

#include <QXThread/QXThreadBase.h>
#include <QXThread/Semaphore.h>
#include <QXThread/ThreadLocalStorage.h>

#include "QXThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace QX::Thread;
using QXThreadTest::DeadlineAfterMs;
using QXThreadTest::kLongMs;

namespace {

intptr_t ReturnContext(void* pContext) { return reinterpret_cast<intptr_t>(pContext); }

// Waits on the semaphore in the context, then returns 11.
intptr_t WaitOnGate(void* pContext) {
    static_cast<Semaphore*>(pContext)->Wait(kTimeoutNone);
    return 11;
}

// The value leaves through ThreadEnd, which does not come back, so no return statement follows.
intptr_t EndThroughThreadEnd(void* pContext) {
    ThreadEnd(reinterpret_cast<intptr_t>(pContext));
}

// A thread holds only a pointer to this, so it must stay in place until the thread has ended.
struct GateAndEnd {
    Semaphore* pGate;
    intptr_t value;
};

intptr_t WaitThenEnd(void* pContext) {
    auto* p = static_cast<GateAndEnd*>(pContext);
    p->pGate->Wait(kTimeoutNone);
    ThreadEnd(p->value);
}

// Polls the status without sleeping, bounded by a deadline.
Thread::Status AwaitEnded(const Thread& t, intptr_t* pReturnValue) {
    const ThreadTime deadline = DeadlineAfterMs(kLongMs);
    Thread::Status s;
    // The status is read before the clock, so an ended thread is recognised even after the
    // deadline. On expiry the last status seen is returned and the caller's comparison fails.
    // Nothing is joined here, which the tests for exited but unjoined threads rely on.
    while ((s = t.GetStatus(pReturnValue)) != Thread::kStatusEnded && GetThreadTime() < deadline)
        ThreadSleep(kTimeoutImmediate);
    return s;
}

}  // namespace

TEST(ThreadTime, SecondsAreSixtyFourBitAndNoneLiesBeyond2038) {
    static_assert(sizeof(ThreadTime{}.mSeconds) == 8, "seconds must not wrap in 2038");
    // 0x7FFFFFFF is the largest signed 32-bit count of seconds, which Unix time reaches in January
    // 2038.
    EXPECT_GT(kTimeoutNone.mSeconds, INT64_C(0x7FFFFFFF)) << "kTimeoutNone must stay in the future after 2038";
    EXPECT_TRUE(GetThreadTime() < kTimeoutNone);
    EXPECT_EQ(kTimeoutImmediate, kTimeoutYield);
    EXPECT_NE(kTimeoutImmediate, kTimeoutNone);
    const ThreadTime now = GetThreadTime();
    EXPECT_GE(now.mNanoseconds, 0);
    EXPECT_LT(now.mNanoseconds, 1000000000);
    EXPECT_EQ(now.mNanoseconds % 1000, 0) << "nanoseconds come from a microsecond clock";
}

TEST(QXThreadBase, VersionAndChecks) {
    EXPECT_EQ(GetVersion()->mMajor, 1);
    EXPECT_EQ(GetVersion()->mMinor, 16);
    EXPECT_EQ(GetVersion()->mPatch, 0);
    struct Case {
        // All three numbers must match exactly: 1.15.0 is refused although it is older than
        // 1.16.0, and so is the next patch, 1.16.1.
        int major, minor, patch;
        bool ok;
    } cases[] = {{1, 16, 0, true}, {1, 16, 1, false}, {1, 15, 0, false}, {2, 16, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CheckVersion(c.major, c.minor, c.patch), c.ok) << c.major << "." << c.minor << "." << c.patch;
}

TEST(QXThreadBase, AssertionFailureCallsStoredFunction) {
    AssertionFailure("nothing stored");  // must be a no-op
    struct Seen {
        std::string text;
        void* context = nullptr;
    } seen;
    SetAssertionFailureFunction(
        [](const char* pExpression, void* pContext) {
            static_cast<Seen*>(pContext)->text = pExpression;
            static_cast<Seen*>(pContext)->context = pContext;
        },
        &seen);
    AssertionFailure("x > 0");
    // The hook holds a pointer to the local seen, so it has to be cleared before the test ends.
    SetAssertionFailureFunction(nullptr, nullptr);
    EXPECT_EQ(seen.text, "x > 0");
    EXPECT_EQ(seen.context, &seen);
}

TEST(QXThreadBase, AllocatorOverloadsInstallTheSameHook) {
    QXThreadTest::CountingAllocator core;
    SetAllocator(&core);
    EXPECT_EQ(GetAllocator(), &core);
    struct LibraryAllocator : Allocator {
        void* Alloc(uint32_t, const char*, uint32_t) override { return nullptr; }
        void* Alloc(uint32_t, const char*, uint32_t, uint32_t, uint32_t) override { return nullptr; }
        void Free(void*, uint32_t) override {}
    } library;
    SetAllocator(&library);
    EXPECT_EQ(GetAllocator(), &library);
    // The cast picks one overload for null. Clearing the hook matters because both allocators are
    // locals of this test.
    SetAllocator(static_cast<QX::Allocator::ICoreAllocator*>(nullptr));
    EXPECT_EQ(GetAllocator(), nullptr);
}

TEST(ThreadParameters, ConstructorDefaults) {
    const ThreadParameters p;
    EXPECT_EQ(p.mpStack, nullptr);
    EXPECT_EQ(p.mnStackSize, 0u);
    EXPECT_EQ(p.mnPriority, 0);
    EXPECT_EQ(p.mnProcessor, -1);
    EXPECT_FALSE(p.mbPlatformOption);
    ASSERT_NE(p.mpName, nullptr);
    EXPECT_STREQ(p.mpName, "");
}

TEST(Thread, NeverBegunReportsNoRecord) {
    Thread t;
    EXPECT_EQ(t.GetStatus(), Thread::kStatusNone);
    EXPECT_EQ(t.GetId(), kThreadIdInvalid);
    EXPECT_EQ(t.GetPriority(), INT_MIN);
    EXPECT_STREQ(t.GetName(), "");
    EXPECT_FALSE(t.SetPriority(1));
    EXPECT_EQ(t.WaitForEnd(kTimeoutImmediate), Thread::kStatusNone);
    // Nothing can give this object a record while we wait: no unlimited wait.
    EXPECT_EQ(t.WaitForEnd(kTimeoutNone), Thread::kStatusNone);
}

TEST(Thread, NeverBegunWaitsUntilDeadline) {
    Thread t;
    const ThreadTime deadline = DeadlineAfterMs(20);
    // Without a record, a wait with a deadline still runs its full time, whereas the immediate and
    // the unlimited wait return kStatusNone at once.
    EXPECT_EQ(t.WaitForEnd(deadline), Thread::kStatusNone);
    EXPECT_FALSE(GetThreadTime() < deadline) << "returned before the deadline";
}

TEST(Thread, WaitForEndJoinsAndDeliversReturnValue) {
    Thread t;
    const ThreadId id = t.Begin(ReturnContext, reinterpret_cast<void*>(7));
    ASSERT_NE(id, kThreadIdInvalid);
    EXPECT_EQ(t.GetId(), id);
    intptr_t r = 0;
    EXPECT_EQ(t.WaitForEnd(kTimeoutNone, &r), Thread::kStatusEnded);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(t.GetStatus(), Thread::kStatusEnded);
    EXPECT_EQ(t.GetId(), kThreadIdInvalid) << "a joined thread has id 0";
    // Cleared so that the second wait has to deliver the value again from the record.
    r = 0;
    EXPECT_EQ(t.WaitForEnd(kTimeoutNone, &r), Thread::kStatusEnded) << "waiting again is harmless";
    EXPECT_EQ(r, 7);
}

TEST(Thread, RunningThreadIsReportedRunning) {
    Semaphore gate(0);
    Thread t;
    ASSERT_NE(t.Begin(WaitOnGate, &gate), kThreadIdInvalid);
    EXPECT_EQ(t.WaitForEnd(kTimeoutImmediate), Thread::kStatusRunning);
    EXPECT_EQ(t.GetStatus(), Thread::kStatusRunning);
    const ThreadTime deadline = DeadlineAfterMs(20);
    EXPECT_EQ(t.WaitForEnd(deadline), Thread::kStatusRunning);
    EXPECT_FALSE(GetThreadTime() < deadline);
    gate.Post(1);
    intptr_t r = 0;
    EXPECT_EQ(t.WaitForEnd(kTimeoutNone, &r), Thread::kStatusEnded);
    EXPECT_EQ(r, 11);
}

TEST(Thread, ExitedUnjoinedThreadIsReportedEnded) {
    // An exited thread that nobody joined still has a valid handle; liveness
    // must come from the status the thread set on its way out.
    Thread t;
    ASSERT_NE(t.Begin(ReturnContext, reinterpret_cast<void*>(5)), kThreadIdInvalid);
    intptr_t r = 0;
    // AwaitEnded goes by GetStatus and does not join, so the immediate wait below is the first to
    // find the thread ended and has to do the join itself.
    ASSERT_EQ(AwaitEnded(t, &r), Thread::kStatusEnded);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(t.WaitForEnd(kTimeoutImmediate, &r), Thread::kStatusEnded);
    EXPECT_EQ(t.GetId(), kThreadIdInvalid) << "an ended thread found by any wait is joined";
}

TEST(Thread, ThreadEndSetsEndedStatusAndValue) {
    Thread t;
    ASSERT_NE(t.Begin(EndThroughThreadEnd, reinterpret_cast<void*>(9)), kThreadIdInvalid);
    intptr_t r = 0;
    ASSERT_EQ(AwaitEnded(t, &r), Thread::kStatusEnded) << "ThreadEnd must mark the thread ended";
    EXPECT_EQ(r, 9);
    r = 0;
    EXPECT_EQ(t.WaitForEnd(kTimeoutNone, &r), Thread::kStatusEnded);
    EXPECT_EQ(r, 9);
}

TEST(Thread, DeadlineWaitSeesThreadEnd) {
    Semaphore gate(0);
    GateAndEnd ctx{&gate, 21};
    Thread t;
    ASSERT_NE(t.Begin(WaitThenEnd, &ctx), kThreadIdInvalid);
    // Posted before the wait begins, so the thread may end before or during it. Either way the
    // wait must join and deliver 21.
    gate.Post(1);
    intptr_t r = 0;
    EXPECT_EQ(t.WaitForEnd(DeadlineAfterMs(kLongMs), &r), Thread::kStatusEnded);
    EXPECT_EQ(r, 21);
    EXPECT_EQ(t.GetId(), kThreadIdInvalid);
}

TEST(Thread, WaitingForItselfDoesNotBlock) {
    struct Ctx {
        Thread self;
        Semaphore started{0};
    } ctx;
    ASSERT_NE(ctx.self.Begin(
                  [](void* p) -> intptr_t {
                      auto* c = static_cast<Ctx*>(p);
                      c->started.Wait(kTimeoutNone);  // ctx.self holds the record by now
                      // A copy shares the record, so this wait is aimed at the very thread that
                      // makes it. Joining would never finish; the call must notice this and
                      // return.
                      Thread me(c->self);
                      return me.WaitForEnd(kTimeoutNone);
                  },
                  &ctx),
              kThreadIdInvalid);
    ctx.started.Post(1);
    intptr_t r = -1;
    EXPECT_EQ(ctx.self.WaitForEnd(kTimeoutNone, &r), Thread::kStatusEnded);
    EXPECT_EQ(r, Thread::kStatusRunning) << "a thread waiting for itself is told it still runs";
}

TEST(Thread, WaitingForItselfLeavesItsIdToOtherWaiters) {
    struct Ctx {
        Thread self;
        Semaphore started{0};
        std::atomic<bool> done{false};
        // Counts the test thread's looks at the id. The loop of self-waits starts only once this
        // is above 0, so that the two really overlap.
        std::atomic<long> observations{0};
        std::atomic<int> stillRunning{0};
    } ctx;
    ASSERT_NE(ctx.self.Begin(
                  [](void* p) -> intptr_t {
                      auto* c = static_cast<Ctx*>(p);
                      c->started.Wait(kTimeoutNone);
                      Thread me(c->self);
                      // Ask while the other thread is watching the id.
                      while (c->observations.load() == 0)
                          ThreadSleep(kTimeoutImmediate);
                      // A million calls give the watcher many chances to catch an id that is taken
                      // away only for a moment.
                      for (int i = 0; i < 1000000; ++i)
                          if (me.WaitForEnd(kTimeoutNone) == Thread::kStatusRunning)
                              c->stillRunning.fetch_add(1);
                      c->done.store(true);
                      return 0;
                  },
                  &ctx),
              kThreadIdInvalid);
    // Read while the thread is still held at started, so it is the id from before any self-wait.
    const ThreadId id = ctx.self.GetId();
    ctx.started.Post(1);
    long invalidSeen = 0;
    // The watch ends with done, before the join below: joining makes the id invalid, and that must
    // not be counted.
    while (!ctx.done.load()) {
        if (ctx.self.GetId() != id)
            ++invalidSeen;
        // Relaxed order is enough, since the thread only waits for a value other than 0 and reads
        // no other data on the strength of it.
        ctx.observations.fetch_add(1, std::memory_order_relaxed);
    }
    EXPECT_EQ(invalidSeen, 0) << "a thread asking to wait for itself must not take its id away";
    EXPECT_EQ(ctx.stillRunning.load(), 1000000);
    EXPECT_EQ(ctx.self.WaitForEnd(kTimeoutNone), Thread::kStatusEnded);
}

TEST(Thread, CopiesShareTheRecord) {
    Semaphore gate(0);
    Thread a;
    ASSERT_NE(a.Begin(WaitOnGate, &gate), kThreadIdInvalid);
    Thread b(a);
    Thread c;
    c = b;
    c = c;  // self-assignment keeps the reference
    EXPECT_EQ(b.GetId(), a.GetId());
    EXPECT_EQ(c.GetId(), a.GetId());
    a.SetName("shared");
    EXPECT_STREQ(c.GetName(), "shared");
    gate.Post(1);
    intptr_t r = 0;
    EXPECT_EQ(b.WaitForEnd(kTimeoutNone, &r), Thread::kStatusEnded);
    EXPECT_EQ(r, 11);
    // The join went through b, yet a reads the same status and return value from the shared
    // record.
    EXPECT_EQ(a.GetStatus(&r), Thread::kStatusEnded);
    EXPECT_EQ(c.WaitForEnd(kTimeoutNone), Thread::kStatusEnded) << "joined already by b";
}

TEST(Thread, RunnableObjectAndWrappers) {
    struct Body : IRunnable {
        intptr_t Run(void* pContext) override { return 100 + reinterpret_cast<intptr_t>(pContext); }
    } body;
    // Static because a wrapper is a plain function pointer, so its lambda cannot capture locals.
    // The reset below lets the test run more than once in a process.
    static std::atomic<int> sClassWrapperCalls{0};
    static std::atomic<int> sFunctionWrapperCalls{0};
    sClassWrapperCalls = 0;
    sFunctionWrapperCalls = 0;
    RunnableClassUserWrapper classWrapper = [](IRunnable* p, void* ctx) -> intptr_t {
        ++sClassWrapperCalls;
        return p->Run(ctx) * 2;
    };
    RunnableFunctionUserWrapper functionWrapper = [](RunnableFunction f, void* ctx) -> intptr_t {
        ++sFunctionWrapperCalls;
        return f(ctx) + 1;
    };

    // The results show which path ran: the object gives 100 + 3 = 103 and its wrapper doubles that
    // to 206; the function returns 3 and its wrapper adds 1 to make 4.
    struct Case {
        const char* what;
        bool runnable;
        bool wrapped;
        intptr_t expected;
    } cases[] = {
        {"object", true, false, 103},
        {"object through wrapper", true, true, 206},
        {"function", false, false, 3},
        {"function through wrapper", false, true, 4},
    };
    for (const Case& c : cases) {
        Thread t;
        void* ctx = reinterpret_cast<void*>(3);
        const ThreadId id = c.runnable ? t.Begin(&body, ctx, nullptr, c.wrapped ? classWrapper : nullptr)
                                       : t.Begin(ReturnContext, ctx, nullptr, c.wrapped ? functionWrapper : nullptr);
        ASSERT_NE(id, kThreadIdInvalid) << c.what;
        intptr_t r = 0;
        EXPECT_EQ(t.WaitForEnd(kTimeoutNone, &r), Thread::kStatusEnded) << c.what;
        EXPECT_EQ(r, c.expected) << c.what;
    }
    EXPECT_EQ(sClassWrapperCalls.load(), 1);
    EXPECT_EQ(sFunctionWrapperCalls.load(), 1);
}

TEST(Thread, BeginWithoutBodyFailsCleanly) {
    Thread t;
    // The casts choose between the function and the object overload, which a bare null could not.
    EXPECT_EQ(t.Begin(static_cast<RunnableFunction>(nullptr)), kThreadIdInvalid);
    EXPECT_EQ(t.Begin(static_cast<IRunnable*>(nullptr)), kThreadIdInvalid);
    EXPECT_EQ(t.GetStatus(), Thread::kStatusNone);
}

TEST(Thread, RefusedAttributesFailCleanly) {
    ThreadParameters p;
    p.mnStackSize = 1;  // below the platform minimum
    Thread t;
    EXPECT_EQ(t.Begin(ReturnContext, nullptr, &p), kThreadIdInvalid);
    EXPECT_EQ(t.GetId(), kThreadIdInvalid);
    EXPECT_EQ(t.GetStatus(), Thread::kStatusNone) << "the Thread must hold no record after a failed Begin";
}

TEST(Thread, StackSizeAndNameParameters) {
    ThreadParameters p;
    p.mnStackSize = 256 * 1024;
    p.mpName = "a-name-that-is-far-longer-than-thirty-one-characters";
    Thread t;
    ASSERT_NE(t.Begin(ReturnContext, reinterpret_cast<void*>(1), &p), kThreadIdInvalid);
    EXPECT_EQ(strlen(t.GetName()), 31u);
    // The name is cut to its first 31 characters, and a null name later on leaves the current one
    // in place.
    EXPECT_EQ(std::string(t.GetName()), std::string(p.mpName, 31));
    t.SetName("short");
    EXPECT_STREQ(t.GetName(), "short");
    t.SetName(nullptr);
    EXPECT_STREQ(t.GetName(), "short");
    EXPECT_EQ(t.WaitForEnd(kTimeoutNone), Thread::kStatusEnded);
}

TEST(Thread, GlobalWrapperFirstCallWins) {
    RunnableFunctionUserWrapper a = [](RunnableFunction f, void* ctx) { return f(ctx); };
    RunnableFunctionUserWrapper b = [](RunnableFunction f, void* ctx) { return f(ctx) + 1; };
    // These wrappers are set for the whole process and a second call does not replace them, so the
    // first ones only pass the call through. A first wrapper that changed the result, as b and d
    // do, would stay in force for later threads.
    Thread::SetGlobalRunnableFunctionUserWrapper(a);
    Thread::SetGlobalRunnableFunctionUserWrapper(b);
    EXPECT_EQ(Thread::GetGlobalRunnableFunctionUserWrapper(), a);
    RunnableClassUserWrapper c = [](IRunnable* p, void* ctx) { return p->Run(ctx); };
    RunnableClassUserWrapper d = [](IRunnable* p, void* ctx) { return p->Run(ctx) + 1; };
    Thread::SetGlobalRunnableClassUserWrapper(c);
    Thread::SetGlobalRunnableClassUserWrapper(d);
    EXPECT_EQ(Thread::GetGlobalRunnableClassUserWrapper(), c);
}

TEST(Thread, RecordsBeyondTheTableComeFromTheAllocator) {
    // Take every free table slot (others may hold some), then one more: the
    // extra records come from the allocator, and without one Begin fails cleanly.
    QXThreadTest::CountingAllocator counting;
    QXThreadTest::FailingAllocator failing;
    Semaphore gate(0);
    // Sized once and not grown, because the threads keep pointers into it. 34 entries cover at
    // most 32 threads from the table and 2 from the allocator.
    std::vector<GateAndEnd> contexts(kThreadDynamicDataCount + 2);
    std::vector<std::unique_ptr<Thread>> threads;
    {
        // With an allocator that refuses, a Begin can succeed only on a free table slot, so the
        // first failure means that the table is full.
        QXThreadTest::ScopedAllocator scoped(&failing);
        // One try more than the table has slots. These threads all wait at the gate, so none of
        // their slots comes free meanwhile and at least one Begin must fail.
        for (int i = 0; i <= kThreadDynamicDataCount; ++i) {
            contexts[i] = GateAndEnd{&gate, 1000 + i};
            auto t = std::make_unique<Thread>();
            if (t->Begin(WaitThenEnd, &contexts[i]) == kThreadIdInvalid) {
                EXPECT_EQ(t->GetStatus(), Thread::kStatusNone);
                EXPECT_EQ(t->GetId(), kThreadIdInvalid);
                break;
            }
            threads.push_back(std::move(t));
        }
        ASSERT_LE(threads.size(), static_cast<size_t>(kThreadDynamicDataCount)) << "the table has 32 records";
    }
    {
        QXThreadTest::ScopedAllocator scoped(&counting);
        for (int i = 0; i < 2; ++i) {
            // The index continues where the table ran out, so the 1000 + i check below holds for
            // both kinds of record.
            const size_t n = threads.size();
            contexts[n] = GateAndEnd{&gate, 1000 + static_cast<intptr_t>(n)};
            auto t = std::make_unique<Thread>();
            ASSERT_NE(t->Begin(WaitThenEnd, &contexts[n]), kThreadIdInvalid);
            EXPECT_EQ(FindThreadDynamicData(t->GetId()), nullptr) << "records outside the table are not searched";
            threads.push_back(std::move(t));
        }
        EXPECT_EQ(counting.mAllocs.load(), 2);
        EXPECT_NE(FindThreadDynamicData(threads[0]->GetId()), nullptr);

        gate.Post(static_cast<int>(threads.size()));
        for (size_t i = 0; i < threads.size(); ++i) {
            intptr_t r = 0;
            // Allocator records too: ThreadEnd stores the value and ends the status.
            EXPECT_EQ(AwaitEnded(*threads[i], &r), Thread::kStatusEnded) << "thread " << i;
            EXPECT_EQ(r, 1000 + static_cast<intptr_t>(i));
            EXPECT_EQ(threads[i]->WaitForEnd(kTimeoutNone), Thread::kStatusEnded);
        }
        // Dropping the Thread objects gives up the records. This has to happen while counting is
        // still installed, or the two frees would not be seen by it.
        threads.clear();
        EXPECT_EQ(counting.mFrees.load(), 2) << "allocator records return to the allocator";
    }
}

TEST(Thread, CallingThreadFunctions) {
    EXPECT_EQ(GetThreadId(), pthread_self());
    EXPECT_GE(GetProcessorCount(), 1);
    EXPECT_EQ(GetThreadProcessor(), 0);
    EXPECT_EQ(GetThreadPriority(), 0) << "time-sharing threads report priority 0";
    int local = 0;
    char* base = static_cast<char*>(GetThreadStackBase());
    ASSERT_NE(base, nullptr);
    EXPECT_LT(reinterpret_cast<char*>(&local), base) << "the stack grows down from its base";
    // 64 << 20 is 64 MiB: a local variable should lie within that distance below the base.
    EXPECT_GT(reinterpret_cast<char*>(&local), base - (64 << 20));
    EXPECT_EQ(ThreadSleep(kTimeoutImmediate), 0);
    // ThreadSleep takes a span rather than a deadline: 1000 nanoseconds is one microsecond. The
    // last span fails because its nanoseconds exceed 999999999.
    EXPECT_EQ(ThreadSleep(ThreadTime{0, 1000}), 0);
    EXPECT_EQ(ThreadSleep(ThreadTime{0, 2000000000}), -1) << "a malformed span is refused";
}

TEST(ThreadLocalStorage, ValuesArePerThread) {
    ThreadLocalStorage tls;
    EXPECT_EQ(tls.GetValue(), nullptr);
    int mine = 0;
    EXPECT_TRUE(tls.SetValue(&mine));
    struct Ctx {
        ThreadLocalStorage* pTls;
        int other;
    } ctx{&tls, 0};
    Thread t;
    ASSERT_NE(t.Begin(
                  [](void* p) -> intptr_t {
                      auto* c = static_cast<Ctx*>(p);
                      const bool wasEmpty = c->pTls->GetValue() == nullptr;
                      c->pTls->SetValue(&c->other);
                      return wasEmpty && c->pTls->GetValue() == &c->other ? 1 : 0;
                  },
                  &ctx),
              kThreadIdInvalid);
    intptr_t r = 0;
    EXPECT_EQ(t.WaitForEnd(kTimeoutNone, &r), Thread::kStatusEnded);
    EXPECT_EQ(r, 1) << "a new thread starts with no value and keeps its own";
    EXPECT_EQ(tls.GetValue(), &mine);
}

TEST(ThreadFactory, CreateGoesThroughAllocator) {
    QXThreadTest::CountingAllocator counting;
    // Declared after counting, so it is destroyed first and the hook is cleared while counting
    // still exists.
    QXThreadTest::ScopedAllocator scoped(&counting);
    Thread* p = ThreadFactory::CreateThread();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetStatus(), Thread::kStatusNone);
    ThreadFactory::DestroyThread(p);
    ThreadLocalStorage* pTls = ThreadLocalStorageFactory::CreateThreadLocalStorage();
    ASSERT_NE(pTls, nullptr);
    // The stored pointer is only a handy non-null value; keeping it must not cost another
    // allocation, as the count of 2 shows.
    EXPECT_TRUE(pTls->SetValue(pTls));
    ThreadLocalStorageFactory::DestroyThreadLocalStorage(pTls);
    EXPECT_EQ(counting.mAllocs.load(), 2);
    EXPECT_EQ(counting.mFrees.load(), 2);

    // ConstructThread builds the object in memory the caller supplies, so the buffer needs
    // Thread's size and alignment. It is ended with DestructThread, not DestroyThread, since that
    // memory did not come from the allocator.
    alignas(Thread) unsigned char storage[sizeof(Thread)];
    EXPECT_EQ(ThreadFactory::GetThreadSize(), sizeof(Thread));
    EXPECT_EQ(ThreadFactory::ConstructThread(nullptr), nullptr);
    Thread* q = ThreadFactory::ConstructThread(storage);
    ASSERT_EQ(static_cast<void*>(q), static_cast<void*>(storage));
    ThreadFactory::DestructThread(q);

    QXThreadTest::FailingAllocator failing;
    SetAllocator(&failing);
    EXPECT_EQ(ThreadFactory::CreateThread(), nullptr);
    EXPECT_EQ(ThreadLocalStorageFactory::CreateThreadLocalStorage(), nullptr);
}
