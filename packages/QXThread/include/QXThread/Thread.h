// Threads: the Thread object, the per-thread record it shares with the
// running thread, and the functions that act on the calling thread.
#pragma once

#include <QXThread/QXThreadBase.h>

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace QX {
namespace Thread {

using ThreadId = pthread_t;
constexpr ThreadId kThreadIdInvalid = 0;

class IRunnable {
public:
    virtual ~IRunnable() = default;
    virtual intptr_t Run(void* pContext) = 0;
};

using RunnableFunction = intptr_t (*)(void* pContext);
// Wrappers receive the body and its context and are expected to run it.
using RunnableFunctionUserWrapper = intptr_t (*)(RunnableFunction pFunction, void* pContext);
using RunnableClassUserWrapper = intptr_t (*)(IRunnable* pRunnable, void* pContext);

struct ThreadParameters {
    ThreadParameters();

    void* mpStack;            // lowest address of caller-supplied stack; null: platform stack
    size_t mnStackSize;       // bytes; 0: platform default
    int mnPriority;           // 0: platform default
    int mnProcessor;          // -1: no preference (not used on this platform)
    bool mbPlatformOption;    // not used on this platform
    const char* mpName;       // borrowed for the call to Begin
};

// Shared by a running thread and every Thread object referring to it; lives
// while any of them holds a reference.
struct QXThreadDynamicData {
    enum { kNameSize = 32 };

    void AddRef();
    // At zero the record returns to the table or the allocator.
    void Release();

    std::atomic<ThreadId> mThreadId;  // 0 until created and again after a join
    std::atomic<int> mnStatus;        // Thread::kStatus*
    intptr_t mnReturnValue;           // valid once mnStatus is kStatusEnded
    RunnableFunction mpStartFunction;
    IRunnable* mpStartRunnable;
    void* mpContext;
    RunnableFunctionUserWrapper mpFunctionWrapper;
    RunnableClassUserWrapper mpClassWrapper;
    std::atomic<int32_t> mnRefCount;
    char mName[kNameSize];
};

enum { kThreadDynamicDataCount = 32 };
extern QXThreadDynamicData gThreadDynamicData[kThreadDynamicDataCount];
extern std::atomic<int32_t> gThreadDynamicDataAllocated[kThreadDynamicDataCount];

// A free table record, else one from the library allocator; null when none.
QXThreadDynamicData* AllocateThreadDynamicData();
void FreeThreadDynamicData(QXThreadDynamicData* pData);
// Searches the table only.
QXThreadDynamicData* FindThreadDynamicData(ThreadId id);

class Thread {
public:
    enum Status { kStatusNone = 0, kStatusRunning = 1, kStatusEnded = 2 };
    static constexpr int kPriorityUnknown = INT32_MIN;

    Thread();
    Thread(const Thread& other);
    Thread& operator=(const Thread& other);
    ~Thread();

    // Start a thread; returns its id, or 0 with the Thread holding no record.
    ThreadId Begin(RunnableFunction pFunction, void* pContext = nullptr,
                   const ThreadParameters* pParameters = nullptr,
                   RunnableFunctionUserWrapper pWrapper = nullptr);
    ThreadId Begin(IRunnable* pRunnable, void* pContext = nullptr,
                   const ThreadParameters* pParameters = nullptr,
                   RunnableClassUserWrapper pWrapper = nullptr);

    // Returns a Status. The return value is stored only when the thread was
    // joined (kTimeoutNone, or an ended thread found by any deadline).
    Status WaitForEnd(const ThreadTime& deadline = kTimeoutNone, intptr_t* pReturnValue = nullptr);
    Status GetStatus(intptr_t* pReturnValue = nullptr) const;
    ThreadId GetId() const;

    int GetPriority() const;
    bool SetPriority(int priority);
    void SetProcessor(int processor);
    void Wake();

    const char* GetName() const;
    void SetName(const char* pName);

    // The first call wins; later calls change nothing.
    static void SetGlobalRunnableFunctionUserWrapper(RunnableFunctionUserWrapper pWrapper);
    static RunnableFunctionUserWrapper GetGlobalRunnableFunctionUserWrapper();
    static void SetGlobalRunnableClassUserWrapper(RunnableClassUserWrapper pWrapper);
    static RunnableClassUserWrapper GetGlobalRunnableClassUserWrapper();

    static std::atomic<RunnableFunctionUserWrapper> sGlobalRunnableFunctionUserWrapper;
    static std::atomic<RunnableClassUserWrapper> sGlobalRunnableClassUserWrapper;
    static std::atomic<int> sDefaultProcessor;
    static std::atomic<uint64_t> sDefaultProcessorMask;

private:
    ThreadId BeginCommon(const ThreadParameters* pParameters);
    // Joins the thread exactly once (the id becomes 0); false when the
    // platform refuses (a thread waiting for itself), with nothing changed.
    bool JoinEnded(intptr_t* pReturnValue);

    QXThreadDynamicData* mpData;
};

// Calling-thread functions.
ThreadId GetThreadId();
// Highest address of the calling thread's stack (the stack grows down from it).
void* GetThreadStackBase();
int GetProcessorCount();
// kTimeoutImmediate yields; any other span sleeps. Returns the platform result (0 = ok).
int ThreadSleep(const ThreadTime& span);
bool SetThreadPriority(int priority);
int GetThreadPriority();
void SetThreadProcessor(int processor);
int GetThreadProcessor();
// Ends the calling thread with `value` as its return value; does not return.
[[noreturn]] void ThreadEnd(intptr_t value);

class ThreadFactory {
public:
    static Thread* CreateThread();
    static void DestroyThread(Thread* pThread);
    static Thread* ConstructThread(void* pMemory);
    static void DestructThread(Thread* pThread);
    static size_t GetThreadSize();
};

}  // namespace Thread
}  // namespace QX
