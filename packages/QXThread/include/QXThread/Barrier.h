// Cyclic barrier: `height` threads pass together, then it is ready again.
#pragma once

#include <QXThread/QXThreadBase.h>

#include <pthread.h>

#include <cstddef>

namespace QX {
namespace Thread {

struct QXBarrierData {
    QXBarrierData();
    pthread_cond_t mCV;
    pthread_mutex_t mMutex;
    int mnHeight;        // threads that pass together
    int mnCurrent;       // arrivals still awaited in this cycle
    int mnCycle;
    bool mbValid;        // both platform objects exist
    bool mbMutexValid;   // the mutex exists (for the destructor)
    bool mbCVValid;      // the condition exists (for the destructor)
};

struct BarrierParameters {
    explicit BarrierParameters(int height = 0, bool bIntraProcess = true, const char* pName = nullptr);
    int mHeight;
    bool mbIntraProcess;  // not used
    char mName[16];       // at most 15 characters; not used
};

class Barrier {
public:
    explicit Barrier(int height);
    // Without parameters and with bDefaultParameters both platform objects are
    // made but the height stays 0 until Init.
    explicit Barrier(const BarrierParameters* pParameters = nullptr, bool bDefaultParameters = true);
    ~Barrier();
    Barrier(const Barrier&) = delete;
    Barrier& operator=(const Barrier&) = delete;

    // False for null parameters, a barrier already valid, or a platform failure.
    bool Init(const BarrierParameters* pParameters);
    // 0 for the arrival that completes the cycle, 1 for the others, -2 when the
    // deadline passed (the arrival is withdrawn), -1 on error or a height of 0.
    int Wait(const ThreadTime& deadline = kTimeoutNone);

private:
    bool CreatePlatformObjects();

    QXBarrierData mBarrierData;
};

class BarrierFactory {
public:
    static Barrier* CreateBarrier();
    static void DestroyBarrier(Barrier* pBarrier);
};

}  // namespace Thread
}  // namespace QX
