// A virtual NetTick for scheduler tests: the network library reads this
// clock for as long as the object lives.
#pragma once

#include <TavvySDK/tavvysock/tavvylib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace VexorTest {

class VirtualClock {
public:
    explicit VirtualClock(uint32_t start = 1000) : mNow(start) { NetTickSetSource(&VirtualClock::read, this); }
    ~VirtualClock() { NetTickSetSource(nullptr, nullptr); }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;
    uint32_t now() const { return mNow.load(); }
    void set(uint32_t now) { mNow.store(now); }
    void advance(uint32_t ms) { mNow.fetch_add(ms); }

private:
    // Network receive threads read the clock too.
    static uint32_t read(void* ref) { return static_cast<VirtualClock*>(ref)->mNow.load(); }
    std::atomic<uint32_t> mNow;
};

// Runs `pass` until `done` holds, at most `passes` times; yields between
// passes so that loopback peers on other threads get on.
inline bool PassUntil(const std::function<void()>& pass, const std::function<bool()>& done, int passes) {
    for (int i = 0; i < passes; ++i) {
        pass();
        if (done())
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Runs `pass` until `done` holds or `bound` of real time went by, yielding
// between passes: for answers that take real time to arrive (loopback
// sockets under load), bounded by many seconds instead of a count of quick
// passes. A test on the virtual clock keeps it at the real pace (see
// RealPace), so that no time-out runs ahead of the answers either.
inline bool PassUntilFor(const std::function<void()>& pass, const std::function<bool()>& done,
                         std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    do {
        pass();
        if (done())
            return true;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Moves a virtual clock along with real time from its construction.
class RealPace {
public:
    explicit RealPace(VirtualClock& clock) : mClock(clock), mBase(clock.now()), mStart(std::chrono::steady_clock::now()) {}
    // Sets the clock to its start plus the real milliseconds since; returns it.
    uint32_t update() {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mStart).count();
        mClock.set(mBase + static_cast<uint32_t>(elapsed));
        return mClock.now();
    }

private:
    VirtualClock& mClock;
    uint32_t mBase;
    std::chrono::steady_clock::time_point mStart;
};

}  // namespace VexorTest
