// Condition variable waited on with a Mutex and an absolute deadline.
#pragma once

#include <QXThread/QXThreadBase.h>

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace QX {
namespace Thread {

class Mutex;
struct QXMutexData;

struct QXConditionData {
    QXConditionData();
    pthread_cond_t mCV;  // waited on with process-shared mutexes
    // Waited on with mutexes of one process: bumped by every signal.
    std::atomic<uint32_t> mSequence;
    std::atomic<int32_t> mnWordWaiters;  // threads asleep on mSequence
    bool mbValid;  // the platform condition exists
};

struct ConditionParameters {
    explicit ConditionParameters(bool bIntraProcess = true, const char* pName = nullptr);
    bool mbIntraProcess;
};

class Condition {
public:
    explicit Condition(const ConditionParameters* pParameters = nullptr, bool bDefaultParameters = true);
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    bool Init(const ConditionParameters* pParameters);
    // Wakes all waiters (true) or one; true when the platform accepts.
    bool Signal(bool bBroadcast = false);
    // The caller holds pMutex (once). 0 when woken (spuriously included),
    // -2 when the deadline passed, -1 on error.
    int Wait(Mutex* pMutex, const ThreadTime& deadline = kTimeoutNone);

private:
    int WaitOnLockWord(QXMutexData& mutexData, const ThreadTime& deadline);

    QXConditionData mConditionData;
};

class ConditionFactory {
public:
    static Condition* CreateCondition();
    static void DestroyCondition(Condition* pCondition);
    static Condition* ConstructCondition(void* pMemory);
    static void DestructCondition(Condition* pCondition);
    static size_t GetConditionSize();
};

}  // namespace Thread
}  // namespace QX
