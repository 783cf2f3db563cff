/*
 * Runs the same create, use and destroy checks over the library's factories by hiding each type
 * behind void*. Cases builds one row per factory, and the single test walks the rows. Each row is
 * tried on the heap with a counting allocator, then with an allocator that fails, and last in
 * storage supplied by the test. The works check runs on both the heap object and the placed one,
 * so both ways of making an object must leave it usable.
 */
#include <QXThread/Barrier.h>
#include <QXThread/Condition.h>
#include <QXThread/Futex.h>
#include <QXThread/Mutex.h>
#include <QXThread/RWMutex.h>
#include <QXThread/Semaphore.h>
#include <QXThread/ThreadPool.h>

#include "QXThreadTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace QX::Thread;

namespace {

// One row per factory: each operation, plus a check that the object works.
struct FactoryCase {
    const char* name;
    std::function<void*()> create;
    std::function<void(void*)> destroy;
    std::function<void*(void*)> construct;
    std::function<void(void*)> destruct;
    // Size reported by the factory, which the test also uses to reserve storage for construct;
    // expectedSize is the compiler's sizeof for the same type.
    size_t size;
    size_t expectedSize;
    std::function<bool(void*)> works;
};

// Adapts a typed destroy or destruct function to the void* signature of the row. The pointer must
// have started as a T*, which holds because create and construct in the same row cast from that
// type. Null passes through the cast unchanged, so f receives it.
template <typename T>
std::function<void(void*)> As(void (*f)(T*)) {
    return [f](void* p) { f(static_cast<T*>(p)); };
}

std::vector<FactoryCase> Cases() {
    return {
        {"Mutex", [] { return static_cast<void*>(MutexFactory::CreateMutex()); }, As(MutexFactory::DestroyMutex),
         [](void* m) { return static_cast<void*>(MutexFactory::ConstructMutex(m)); }, As(MutexFactory::DestructMutex),
         MutexFactory::GetMutexSize(), sizeof(Mutex),
         [](void* p) {
             auto* m = static_cast<Mutex*>(p);
             // Lock and Unlock return the resulting lock count, so one level gives 1 and its
             // release gives 0.
             return m->Lock(kTimeoutImmediate) == 1 && m->Unlock() == 0;
         }},
        {"Condition", [] { return static_cast<void*>(ConditionFactory::CreateCondition()); },
         As(ConditionFactory::DestroyCondition),
         [](void* m) { return static_cast<void*>(ConditionFactory::ConstructCondition(m)); },
         As(ConditionFactory::DestructCondition), ConditionFactory::GetConditionSize(), sizeof(Condition),
         [](void* p) { return static_cast<Condition*>(p)->Signal(true); }},
        {"Semaphore", [] { return static_cast<void*>(SemaphoreFactory::CreateSemaphore()); },
         As(SemaphoreFactory::DestroySemaphore),
         [](void* m) { return static_cast<void*>(SemaphoreFactory::ConstructSemaphore(m)); },
         As(SemaphoreFactory::DestructSemaphore), SemaphoreFactory::GetSemaphoreSize(), sizeof(Semaphore),
         [](void* p) {
             auto* s = static_cast<Semaphore*>(p);
             // The order matters: && runs left to right, so the count goes from 0 to 1 by Post and
             // back to 0 by Wait. With the post done first, an immediate wait is enough.
             return s->GetCount() == 0 && s->Post(1) == 1 && s->Wait(kTimeoutImmediate) == 0;
         }},
        {"Futex", [] { return static_cast<void*>(FutexFactory::CreateFutex()); }, As(FutexFactory::DestroyFutex),
         [](void* m) { return static_cast<void*>(FutexFactory::ConstructFutex(m)); }, As(FutexFactory::DestructFutex),
         FutexFactory::GetFutexSize(), sizeof(Futex),
         [](void* p) {
             auto* f = static_cast<Futex*>(p);
             // The signal comes first so that the wait on this same thread has something to
             // consume.
             return f->SignalFSemaphore() == 1 && f->WaitFSemaphore() == 0;
         }},
        {"RWMutex", [] { return static_cast<void*>(RWMutexFactory::CreateRWMutex()); },
         As(RWMutexFactory::DestroyRWMutex),
         [](void* m) { return static_cast<void*>(RWMutexFactory::ConstructRWMutex(m)); },
         As(RWMutexFactory::DestructRWMutex), RWMutexFactory::GetRWMutexSize(), sizeof(RWMutex),
         [](void* p) {
             auto* l = static_cast<RWMutex*>(p);
             return l->Lock(RWMutex::kLockTypeWrite, kTimeoutImmediate) == 1 && l->Unlock() == 0;
         }},
        {"RWMutexIP", [] { return static_cast<void*>(RWMutexIPFactory::CreateRWMutexIP()); },
         As(RWMutexIPFactory::DestroyRWMutexIP),
         [](void* m) { return static_cast<void*>(RWMutexIPFactory::ConstructRWMutexIP(m)); },
         As(RWMutexIPFactory::DestructRWMutexIP), RWMutexIPFactory::GetRWMutexIPSize(), sizeof(RWMutexIP),
         [](void* p) { return static_cast<RWMutexIP*>(p)->Lock(1) == 0; }},
        {"ThreadPool", [] { return static_cast<void*>(ThreadPoolFactory::CreateThreadPool()); },
         As(ThreadPoolFactory::DestroyThreadPool),
         [](void* m) { return static_cast<void*>(ThreadPoolFactory::ConstructThreadPool(m)); },
         As(ThreadPoolFactory::DestructThreadPool), ThreadPoolFactory::GetThreadPoolSize(), sizeof(ThreadPool),
         [](void* p) { return static_cast<ThreadPool*>(p)->GetThreadCount() == 0; }},
    };
}

}  // namespace

TEST(Factories, CreateDestroyConstructDestruct) {
    for (const FactoryCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size, c.expectedSize);
        {
            // Declared before scoped and therefore destroyed after it, so the allocator outlives
            // the object that refers to it.
            QXThreadTest::CountingAllocator counting;
            QXThreadTest::ScopedAllocator scoped(&counting);
            void* p = c.create();
            ASSERT_NE(p, nullptr);
            EXPECT_GE(counting.mAllocs.load(), 1) << "made through the library allocator";
            EXPECT_TRUE(c.works(p));
            c.destroy(p);
            // Destroying null must be harmless; a stray free here would also break the balance
            // checked next.
            c.destroy(nullptr);
            EXPECT_EQ(counting.mFrees.load(), counting.mAllocs.load()) << "everything returned";
        }
        {
            QXThreadTest::FailingAllocator failing;
            QXThreadTest::ScopedAllocator scoped(&failing);
            EXPECT_EQ(c.create(), nullptr) << "no storage gives null";
        }
        // The extra alignof bytes leave room to move the start up to an aligned address and still
        // fit c.size bytes.
        std::vector<unsigned char> storage(c.size + alignof(std::max_align_t));
        // Skips to the next aligned address. With an alignment of 16 and a remainder of 4, the
        // skip is (16 - 4) % 16 = 12; with a remainder of 0 the outer modulo turns 16 into 0, so
        // an aligned start stays put.
        void* aligned = storage.data() + (alignof(std::max_align_t) -
                                          reinterpret_cast<uintptr_t>(storage.data()) % alignof(std::max_align_t)) %
                                             alignof(std::max_align_t);
        EXPECT_EQ(c.construct(nullptr), nullptr);
        void* p = c.construct(aligned);
        // The object must sit exactly at the address given. The check is an ASSERT because the
        // lines below use p.
        ASSERT_EQ(p, aligned);
        EXPECT_TRUE(c.works(p));
        // Ends the object only; the bytes belong to the vector, which releases them at the end of
        // the iteration.
        c.destruct(p);
    }
}
