// A lock in one 32-bit word of process-private memory, waited on with the
// kernel's futex calls: 0 free, 1 held, 2 held with possible sleepers.
#pragma once

#include <QXThread/QXThreadBase.h>

#include <errno.h>
#include <linux/futex.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

namespace QX {
namespace Thread {
namespace Detail {

// Sleeps while *pWord == expected, until woken or the absolute deadline (on
// the realtime clock, as GetThreadTime; null: no limit). 0 when woken or the
// word changed, ETIMEDOUT when the deadline passed, another errno on error.
inline int FutexWaitWord(std::atomic<uint32_t>* pWord, uint32_t expected, const ThreadTime* pDeadline) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the kernel waits on a plain word");
    timespec ts;
    timespec* pTs = nullptr;
    if (pDeadline) {
        ts.tv_sec = static_cast<time_t>(pDeadline->mSeconds);
        ts.tv_nsec = static_cast<long>(pDeadline->mNanoseconds);
        pTs = &ts;
    }
    const long rc = syscall(SYS_futex, reinterpret_cast<uint32_t*>(pWord),
                            FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME, expected, pTs,
                            nullptr, FUTEX_BITSET_MATCH_ANY);
    if (rc == 0)
        return 0;
    const int error = errno;
    return error == EAGAIN || error == EINTR ? 0 : error;
}

inline void FutexWakeWord(std::atomic<uint32_t>* pWord, int count) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(pWord), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, count, nullptr,
            nullptr, 0);
}

// One attempt without waiting. While the process has a single thread no
// other thread can race for the word, so plain accesses do.
inline bool LockWordTry(std::atomic<uint32_t>& word) {
    if (__libc_single_threaded) {
        if (word.load(std::memory_order_relaxed) != 0)
            return false;
        word.store(1, std::memory_order_relaxed);
        return true;
    }
    uint32_t expected = 0;
    return word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

// The contended path: marks the word as having sleepers and waits for it.
// 0 once held, ETIMEDOUT when the deadline passed first, another errno on error.
inline int LockWordWait(std::atomic<uint32_t>& word, const ThreadTime* pDeadline) {
    while (word.exchange(2, std::memory_order_acquire) != 0) {
        const int rc = FutexWaitWord(&word, 2, pDeadline);
        if (rc != 0)
            return rc;
    }
    return 0;
}

inline void LockWordRelease(std::atomic<uint32_t>& word) {
    if (__libc_single_threaded) {
        // No other thread: none sleeps on the word.
        word.store(0, std::memory_order_relaxed);
        return;
    }
    if (word.exchange(0, std::memory_order_release) == 2)
        FutexWakeWord(&word, 1);
}

}  // namespace Detail
}  // namespace Thread
}  // namespace QX
