// Shared fixtures of the task, task-queue and queue-manager tests: a
// hand-advanced engine clock and a debug drawing object that records what it
// is asked to draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "krt/dbg/Debug.h"
#include "krt/time/Clock.h"
#include "krt/dbg/IGuiDebugObj.h"
#include "vdltest/RecordingDebugObj.h"

namespace tasktest {

inline uint64_t gNanos = 0;
inline uint64_t ReadNanos() { return gNanos; }

// Installs the hand clock for the fixture's lifetime; Now() starts at 0.
class HandClock {
public:
    HandClock() {
        gNanos = 5000000000u;
        vdl::krt::time::SetClockSource(&ReadNanos);
        vdl::krt::time::GetCurrentMili();  // fixes the origin: Now() == 0
    }
    ~HandClock() { vdl::krt::time::SetClockSource(nullptr); }
    HandClock(const HandClock&) = delete;
    HandClock& operator=(const HandClock&) = delete;

    static void Advance(uint32_t ms) { gNanos += uint64_t(ms) * 1000000u; }
    static uint32_t Now() { return vdl::krt::time::GetCurrentMili(); }
};

struct DrawnBox {
    float x0, y0, x1, y1;
    vdl::krt::dbg::IGuiDebugObj::TColor border, fill;
};
struct DrawnText {
    float x, y;
    std::string text;
    bool centred;
    vdl::krt::dbg::IGuiDebugObj::TColor colour;
    float scale;
};

// Registered as the first debug drawing object while it lives; the
// displays draw only boxes and screen text, kept here in typed form too.
class RecordingGui : public vdltest::RecordingDebugObj {
public:
    using RecordingDebugObj::DrawText;
    void DrawBox2D(const TVector2& corner, const TVector2& opposite, const TColor& border,
                   const TColor& fill) override {
        RecordingDebugObj::DrawBox2D(corner, opposite, border, fill);
        boxes.push_back({corner.x, corner.y, opposite.x, opposite.y, border, fill});
    }
    void DrawText(const TVector2& position, const char* text, bool centred, const TColor& colour,
                  const float& scale) override {
        RecordingDebugObj::DrawText(position, text, centred, colour, scale);
        texts.push_back({position.x, position.y, text, centred, colour, scale});
    }

    std::vector<DrawnBox> boxes;
    std::vector<DrawnText> texts;
};

}  // namespace tasktest
