// The engine clock under a test's hand: installed at 0 ms, moved by Set, the
// platform clock back at destruction. One at a time.
#pragma once

#include <cstdint>

#include "krt/time/Clock.h"

namespace gr4test {

class ManualClock {
public:
    ManualClock() {
        Now() = 0;
        vdl::krt::time::SetClockSource(&Read);
        vdl::krt::time::GetCurrentTick();  // fixes the origin at 0
    }
    ~ManualClock() { vdl::krt::time::SetClockSource(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void SetMilliseconds(uint64_t milliseconds) { Now() = milliseconds * 1'000'000u; }
    void Advance(uint64_t milliseconds) { Now() += milliseconds * 1'000'000u; }

private:
    static uint64_t& Now() {
        static uint64_t now = 0;
        return now;
    }
    static uint64_t Read() { return Now(); }
};

}  // namespace gr4test
