// Costs of the primitives and of running jobs on the pool.
#include <QXThread/Mutex.h>
#include <QXThread/Semaphore.h>
#include <QXThread/Thread.h>
#include <QXThread/ThreadPool.h>

#include <benchmark/benchmark.h>

#include <pthread.h>

using namespace QX::Thread;

static void BM_MutexLockUnlock(benchmark::State& state) {
    Mutex m;
    for (auto _ : state) {
        m.Lock(kTimeoutNone);
        m.Unlock();
    }
}
BENCHMARK(BM_MutexLockUnlock);

// The platform mutex alone, for comparison.
static void BM_PthreadMutexLockUnlock(benchmark::State& state) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    for (auto _ : state) {
        pthread_mutex_lock(&m);
        pthread_mutex_unlock(&m);
    }
}
BENCHMARK(BM_PthreadMutexLockUnlock);

// A recursive platform mutex, the kind Mutex wraps: the fair anchor.
static void BM_PthreadRecursiveMutexLockUnlock(benchmark::State& state) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_t m;
    pthread_mutex_init(&m, &attr);
    pthread_mutexattr_destroy(&attr);
    for (auto _ : state) {
        pthread_mutex_lock(&m);
        pthread_mutex_unlock(&m);
    }
    pthread_mutex_destroy(&m);
}
BENCHMARK(BM_PthreadRecursiveMutexLockUnlock);

static void BM_SemaphorePostWait(benchmark::State& state) {
    Semaphore s(0);
    for (auto _ : state) {
        s.Post(1);
        s.Wait(kTimeoutNone);
    }
}
BENCHMARK(BM_SemaphorePostWait);

static intptr_t BenchReturnZero(void*) { return 0; }

static void BM_ThreadBeginJoin(benchmark::State& state) {
    for (auto _ : state) {
        Thread t;
        t.Begin(BenchReturnZero);
        t.WaitForEnd(kTimeoutNone);
    }
}
BENCHMARK(BM_ThreadBeginJoin);

static intptr_t BenchSignalDone(void* p) {
    static_cast<Semaphore*>(p)->Post(1);
    return 0;
}

// Jobs per second through a default pool (up to 4 workers); completion is
// counted with a semaphore so the pool's polling waits are not measured.
static void BM_PoolJobThroughput(benchmark::State& state) {
    ThreadPool pool;
    Semaphore done(0);
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            pool.Begin(BenchSignalDone, &done);
        for (int i = 0; i < batch; ++i)
            done.Wait(kTimeoutNone);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PoolJobThroughput)->Arg(1)->Arg(64)->Arg(1024)->UseRealTime();

BENCHMARK_MAIN();
