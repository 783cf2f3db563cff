/*
 * Supplies locks, a millisecond clock, formatted output, a list of idle callbacks and a text hash.
 * The locks and the idle list hang off one core object built on first use. NetLibCreate starts a
 * thread that runs the idle callbacks, then sleeps up to 50 ms, until NetLibDestroy stops and
 * joins it. Adding and removing callbacks happens under the idle section; a removal just blanks
 * its slot, and a later NetIdleCall pass closes the gap. Clock and output go through replaceable
 * hooks held in atomics.
 */
#include "TavvySDK/tavvysock/tavvylib.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>

namespace {

// NetCritInit builds the mutex inside aLock's raw bytes, so a platform with a larger mutex must
// fail here and not overwrite what follows.
static_assert(sizeof(std::recursive_mutex) <= sizeof(NetCritT::aLock), "lock storage too small");
static_assert(alignof(std::recursive_mutex) <= 16, "lock storage misaligned");

constexpr int32_t kIdleMax = 32;

struct IdleEntryT {
    std::atomic<NetIdleCallbackT> callback{nullptr};
    std::atomic<void*> ref{nullptr};
};

// The two sections live for the process, so the idle list may be used
// before the core starts and after it stops.
struct LibCoreT {
    LibCoreT() {
        NetCritInit(&global, "lib-global");
        NetCritInit(&idle, "lib-idle");
    }
    // A core still running at process exit is stopped here rather than
    // leaving a joinable thread behind.
    ~LibCoreT() {
        run.store(false);
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }
    NetCritT global;
    NetCritT idle;
    IdleEntryT entries[kIdleMax];
    std::atomic<int32_t> count{0};
    std::atomic<bool> run{false};
    std::atomic<int32_t> life{0};
    std::thread thread;
    std::mutex wakeLock;
    std::condition_variable wake;
};

// A function-local static is built on the first call, even when that comes from another file's
// static initialiser, and concurrent first calls wait for it.
LibCoreT& Core() {
    static LibCoreT core;
    return core;
}

void NetPrintfToStderr(const char* text, void*) {
    std::fprintf(stderr, "%s\n", text);
}

std::atomic<NetTickSourceT> tickSource{nullptr};
std::atomic<NetPrintfHookT> printfHook{nullptr};
std::atomic<void*> printfRef{nullptr};
std::atomic<void*> tickRef{nullptr};

// Null selects the global section. The launder is needed because the mutex was placed into byte
// storage, not declared there.
std::recursive_mutex* LockOf(NetCritT* crit) {
    if (crit == nullptr)
        crit = &Core().global;
    return std::launder(reinterpret_cast<std::recursive_mutex*>(crit->aLock));
}

void IdleThreadMain() {
    LibCoreT& core = Core();
    core.life.store(1);
    while (core.run.load()) {
        NetIdleCall();
        std::unique_lock<std::mutex> hold(core.wakeLock);
        // The predicate is checked before and after sleeping, so a stop request ends the wait
        // without using up the 50 ms.
        core.wake.wait_for(hold, std::chrono::milliseconds(50), [&] { return !core.run.load(); });
    }
    core.life.store(0);
}

}  // namespace

void NetCritInit(NetCritT* crit, const char* name) {
    if (crit == nullptr)
        crit = &Core().global;
    // The clear has to come before the mutex is built, or it would wipe a live one. For the same
    // reason a section in use must not be initialised again.
    std::memset(crit, 0, sizeof(*crit));
    crit->pName = name != nullptr ? name : "unknown";
    new (crit->aLock) std::recursive_mutex();
}

void NetCritKill(NetCritT* crit) {
    LockOf(crit)->~recursive_mutex();
}

void NetCritEnter(NetCritT* crit) {
    LockOf(crit)->lock();
}

int32_t NetCritTry(NetCritT* crit) {
    // The mutex is recursive: the thread that holds it succeeds again, and each success needs its
    // own NetCritLeave.
    return LockOf(crit)->try_lock() ? 1 : 0;
}

void NetCritLeave(NetCritT* crit) {
    LockOf(crit)->unlock();
}

uint32_t NetTick() {
    NetTickSourceT source = tickSource.load();
    if (source != nullptr)
        return source(tickRef.load());
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The sum is made in 64 bits and then cut to 32, so the tick wraps after about 49.7 days;
    // compare ticks by unsigned difference.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void NetTickSetSource(NetTickSourceT source, void* ref) {
    // The ref goes in first, so a thread that loads the new source finds its ref already stored.
    tickRef.store(ref);
    tickSource.store(source);
}

void NetPrintfSetHook(NetPrintfHookT hook, void* ref) {
    printfRef.store(ref);
    printfHook.store(hook);
}

void NetPrintf(const char* format, ...) {
    NetPrintfHookT hook = printfHook.load();
    if (hook == nullptr)
        hook = NetPrintfToStderr;
    char text[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut, and the result is still terminated.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    hook(text, printfRef.load());
}

void NetIdleReset() {
    LibCoreT& core = Core();
    for (IdleEntryT& entry : core.entries) {
        entry.callback.store(nullptr);
        entry.ref.store(nullptr);
    }
    core.count.store(0);
}

void NetIdleAdd(NetIdleCallbackT callback, void* ref) {
    LibCoreT& core = Core();
    if (callback == nullptr)
        return;
    NetCritEnter(&core.idle);
    int32_t count = core.count.load();
    // A callback beyond the 32nd slot is dropped without notice. Adding the same pair twice takes
    // two slots.
    if (count < kIdleMax) {
        core.entries[count].ref.store(ref);
        core.entries[count].callback.store(callback);
        core.count.store(count + 1);
    }
    NetCritLeave(&core.idle);
}

void NetIdleDel(NetIdleCallbackT callback, void* ref) {
    LibCoreT& core = Core();
    NetCritEnter(&core.idle);
    int32_t count = core.count.load();
    for (int32_t index = 0; index < count; ++index) {
        IdleEntryT& entry = core.entries[index];
        if (entry.callback.load() == callback && entry.ref.load() == ref) {
            // Blanking instead of shifting keeps indexes steady, so a callback may remove itself
            // during a pass. One match is removed per call.
            entry.callback.store(nullptr);
            entry.ref.store(nullptr);
            break;
        }
    }
    NetCritLeave(&core.idle);
}

void NetIdleDone() {
    LibCoreT& core = Core();
    // Taking the section waits out a pass on another thread; from inside a callback it returns at
    // once, as the lock is recursive.
    NetCritEnter(&core.idle);
    NetCritLeave(&core.idle);
}

void NetIdleCall() {
    LibCoreT& core = Core();
    // If another thread holds the list, this pass is skipped, not queued.
    if (!NetCritTry(&core.idle))
        return;
    for (int32_t index = 0; index < core.count.load();) {
        IdleEntryT& entry = core.entries[index];
        NetIdleCallbackT callback = entry.callback.load();
        if (callback != nullptr) {
            callback(entry.ref.load());
            ++index;
            continue;
        }
        // The last entry fills the hole and index stays put, so the moved entry is run next. With
        // A, blank, C: C moves to slot 1, count becomes 2, and C is called from slot 1.
        int32_t last = core.count.load() - 1;
        entry.ref.store(core.entries[last].ref.load());
        entry.callback.store(core.entries[last].callback.load());
        core.entries[last].callback.store(nullptr);
        core.entries[last].ref.store(nullptr);
        core.count.store(last);
    }
    NetCritLeave(&core.idle);
}

int32_t NetLibCreate(int32_t /*threadPriority*/) {
    LibCoreT& core = Core();
    NetIdleReset();
    // -1 means not yet started. The loop below waits for the thread to replace it, and run must
    // already be true or the thread would leave immediately.
    core.life.store(-1);
    core.run.store(true);
    core.thread = std::thread(IdleThreadMain);
    while (core.life.load() == -1)
        std::this_thread::yield();
    return 0;
}

void NetLibDestroy() {
    LibCoreT& core = Core();
    {
        // Changing run under wakeLock keeps the notify from falling between the thread's check and
        // its sleep.
        std::lock_guard<std::mutex> hold(core.wakeLock);
        core.run.store(false);
    }
    core.wake.notify_all();
    if (core.thread.joinable())
        core.thread.join();
}

int32_t NetHash(const char* text) {
    uint32_t hash = 0;
    for (; *text != 0; ++text) {
        // The signed shift copies the sign bit down, so a set top bit gives a fill of ones in the
        // upper bits; an unsigned shift would change the hashes. "ab" goes 97, then 3104 ^ 98 =
        // 3138.
        uint32_t fill = static_cast<uint32_t>(static_cast<int32_t>(hash) >> 27);
        hash = (hash << 5) ^ fill ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
    }
    return static_cast<int32_t>(hash);
}
