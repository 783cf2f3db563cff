// Condition variable waited on with a Mutex and an absolute deadline.
#pragma once

#include <QXThread/QXThreadBase.h>

#include <pthread.h>

#include <cstddef>

namespace QX {
namespace Thread {

class Mutex;

struct QXConditionData {
    QXConditionData();
    pthread_cond_t mCV;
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
