// Drives periodic work from the frame loop. Processes are delegates called with
// an elapsed time in milliseconds and the scheduler. The scheduler keeps its
// own millisecond time line and advances it once per frame by the real time
// since the previous frame (engine clock); a frame gap of 500 ms or more is
// dropped. Main thread only; delegates may call any operation, including
// Connect (taken in at the next Update) and Disconnect (a flag, swept later).
#pragma once

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/svector.h"

namespace vdl {
namespace krt {
namespace time {

class CScheduler {
public:
    enum EProcessType : uint32_t {
        // Once per whole period elapsed since its last call, dt = period (catch-up).
        eFixedStep = 0,
        // Once per update, after all steps, dt = time since its last call.
        eVariableStep = 1,
        // One call up to each multiple of its period reached, then one for the rest.
        eAligned = 2
    };

    using TDelegate = dtl::delegate<void(unsigned int, CScheduler&)>;

    enum : uint32_t { INVALID_ID = 0xFFFFFFFFu };

    struct TData {
        enum : uint8_t { FLAG_ENABLED = 1, FLAG_REMOVED = 2 };

        // Plain data: moved bitwise by the lists.
        struct TInfo {
            uint32_t mType;      // EProcessType
            uint32_t mPriority;  // larger runs first
            uint32_t mPeriod;    // ms; ignored for variable-step processes
            TDelegate mDelegate;
            uint32_t mId;
            uint32_t mLastTime;  // scheduler time up to which the process has run
            uint8_t mFlags;      // FLAG_*
        };

        uint32_t mNextId;
        uint32_t mTime;  // the time line, ms
        dtl::svector<TInfo> mFixed;     // descending priority
        dtl::svector<TInfo> mVariable;  // descending priority
        dtl::svector<TInfo> mAligned;   // descending priority
        dtl::svector<TInfo> mPending;   // connection order
        uint32_t mLastRealTime;         // engine clock ms at the last update or pause change
        bool mPaused;
        bool mUpdating;  // inside UpdateWithTime: the run lists must not change size
    };
    using TInfo = TData::TInfo;

    CScheduler() : mData(nullptr) {}
    ~CScheduler() { End(); }
    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    // Creates the state (time 0, not paused); true. A second Init keeps the
    // existing state.
    bool Init();
    // Frees the state and every process. Safe without Init.
    void End();
    bool IsInitialised() const { return mData != nullptr; }

    // The new process's id, or INVALID_ID (with a report) when the scheduler is
    // not initialised or a fixed-step process has period 0 (due for ever).
    // Takes part from the next Update/UpdateFixedStep on; a type outside
    // EProcessType is dropped then.
    uint32_t Connect(const TDelegate& process, EProcessType type, uint32_t period,
                     uint32_t priority);
    // Marks the process removed: it is never called again and is deleted at the
    // next take-in. Unknown ids are ignored.
    void Disconnect(uint32_t id);
    // False disables; true enables and re-aligns the process onto the multiples
    // of its period (even when already enabled).
    void Enable(uint32_t id, bool enable);
    // False for unknown or removed ids.
    bool IsEnabled(uint32_t id) const;
    // Null for unknown or removed ids. Valid until the next take-in or End.
    const TInfo* GetInfo(uint32_t id) const;
    // Id of the first process with an equal delegate; INVALID_ID when there is
    // none or that one is removed.
    uint32_t FindProcess(const TDelegate& process) const;
    // The process keeps its place in its list.
    void ChangePriority(uint32_t id, uint32_t priority);
    // The last time is not re-aligned. Period 0 for a fixed-step process is
    // refused with a report.
    void ChangePeriod(uint32_t id, uint32_t period);

    // Paused time is never counted: both transitions restart the real-time
    // measurement.
    void SetTimePaused(bool paused);
    bool IsTimePaused() const;
    // The time line, ms.
    uint32_t GetLastUpdateTime() const;

    // The three updates below are refused with a report when called from inside
    // a process (a take-in then would move the records being walked).

    // Per frame: takes in pending changes, then advances by the real time since
    // the last update (0 while paused; nothing at all for a gap >= 500 ms).
    void Update();
    // Takes in pending changes; when paused, advances by exactly `step` ms.
    void UpdateFixedStep(uint32_t step);
    // Advances the time line by dt ms and runs the processes. Pending changes
    // are not taken in.
    void UpdateWithTime(uint32_t dt);

private:
    TInfo* Find(uint32_t id) const;
    void TakeIn();
    // The steps and the variable phase of UpdateWithTime, up to `target`.
    void RunSteps(uint32_t target);

    TData* mData;
};

// The engine's scheduler, run by the application base through the kernel
// services. Never destroyed.
CScheduler& GetEngineScheduler();

}  // namespace time
}  // namespace krt
}  // namespace vdl
