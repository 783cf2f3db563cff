// Library-wide hooks of QXThread: allocator, assertion function, version,
// the time type taken by every blocking call and its time-out constants.
#pragma once

#include <QXStdC/ICoreAllocator.h>

#include <cstddef>
#include <cstdint>

namespace QX {
namespace Thread {

// The library's own name for its allocator hook; any ICoreAllocator serves.
class Allocator : public QX::Allocator::ICoreAllocator {};

// A point in time (absolute deadlines, on the clock of GetThreadTime) or a
// span (ThreadSleep only). Seconds are 64-bit so deadlines do not wrap in 2038.
struct ThreadTime {
    int64_t mSeconds;
    int64_t mNanoseconds;
};

inline bool operator==(const ThreadTime& a, const ThreadTime& b) {
    return a.mSeconds == b.mSeconds && a.mNanoseconds == b.mNanoseconds;
}
inline bool operator!=(const ThreadTime& a, const ThreadTime& b) { return !(a == b); }
inline bool operator<(const ThreadTime& a, const ThreadTime& b) {
    return a.mSeconds < b.mSeconds || (a.mSeconds == b.mSeconds && a.mNanoseconds < b.mNanoseconds);
}

// Do not wait.
extern const ThreadTime kTimeoutImmediate;
// Wait without limit. A sentinel, never handed to the platform as a deadline.
extern const ThreadTime kTimeoutNone;
// Same value as kTimeoutImmediate; ThreadSleep with it yields.
extern const ThreadTime kTimeoutYield;

// Wall-clock time since the epoch (microsecond resolution).
ThreadTime GetThreadTime();

// Shared results of blocking calls.
enum : int {
    kResultError = -1,
    kResultTimeout = -2,
    kResultDeferred = -3,  // job queued for a worker
};

// Allocator hook: when set, every allocation of the library goes through it
// (Alloc(size, nullptr, 0) and Free(block, 0)); when null, global new/delete.
extern QX::Allocator::ICoreAllocator* gpAllocator;
void SetAllocator(QX::Allocator::ICoreAllocator* pAllocator);
void SetAllocator(Allocator* pAllocator);
QX::Allocator::ICoreAllocator* GetAllocator();

using AssertionFailureFunction = void (*)(const char* pExpression, void* pContext);
extern AssertionFailureFunction gpAssertionFailureFunction;
extern void* gpAssertionFailureContext;
void SetAssertionFailureFunction(AssertionFailureFunction pFunction, void* pContext);
// Calls the stored function with the text and the stored context; no-op when none.
void AssertionFailure(const char* pExpression);

struct Version {
    int mMajor;
    int mMinor;
    int mPatch;
};
extern const Version gVersion;
const Version* GetVersion();
bool CheckVersion(int major, int minor, int patch);

}  // namespace Thread
}  // namespace QX
