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

// Registered as the first debug drawing object while it lives.
class RecordingGui : public vdl::krt::dbg::IGuiDebugObj {
public:
    RecordingGui() { vdl::krt::dbg::AddGuiDebug(this); }
    ~RecordingGui() override { vdl::krt::dbg::AddGuiDebug(nullptr); }
    RecordingGui(const RecordingGui&) = delete;
    RecordingGui& operator=(const RecordingGui&) = delete;

    // The displays draw only boxes and screen text; the other operations are ignored.
    void DrawTriangle(const TVector3&, const TVector3&, const TVector3&, const TColor&, const TColor&) override {}
    void DrawTriangle(const TVector2&, const TVector2&, const TVector2&, const TColor&, const TColor&) override {}
    void DrawLine(const TVector3&, const TVector3&, const TColor&) override {}
    void DrawLine(const TVector2&, const TVector2&, const TColor&) override {}
    void DrawPoint(const TVector3&, const TColor&) override {}
    void DrawPoint(const TVector2&, const TColor&) override {}
    void DrawAxis(const TMatrix&, const float&) override {}
    void DrawAxis(const TVector3&, const TRotation&, const float&) override {}
    void DrawGrid(const TVector3&, const TVector3&, const TVector3&, const float&, const float&, const int&,
                  const int&, const TColor&, const TColor&) override {}
    void DrawAABB(const TVector3&, const TVector3&, const TColor&, const TColor&) override {}
    void DrawBox(const TMatrix&, const TVector3&, const TVector3&, const TColor&, const TColor&) override {}
    void DrawBox(const TMatrix&, const TVector3&, const TColor&, const TColor&) override {}
    void DrawSphere(const TVector3&, const float&, const int&, const int&, const TColor&, const TColor&) override {}
    void DrawSphere(const TMatrix&, const float&, const int&, const int&, const TColor&, const TColor&) override {}
    void DrawCapsule(const TMatrix&, const float&, const float&, const int&, const int&, const TColor&,
                     const TColor&) override {}
    void DrawRuler(const TVector2&, const TVector2&, const unsigned int&, const unsigned int&, const float&,
                   const TColor&, const TColor&, const TColor&) override {}
    void DrawText(const TVector3&, const char*, bool, bool, const TColor&, const float&) override {}
    void DrawTextProjected(const TVector3&, const char*, bool, const TColor&, const float&) override {}
    unsigned int GetCharWidth() override { return 8; }
    unsigned int GetCharHeight() override { return 13; }

    void DrawBox2D(const TVector2& corner, const TVector2& opposite, const TColor& border,
                   const TColor& fill) override {
        boxes.push_back({corner.x, corner.y, opposite.x, opposite.y, border, fill});
    }
    void DrawText(const TVector2& position, const char* text, bool centred, const TColor& colour,
                  const float& scale) override {
        texts.push_back({position.x, position.y, text, centred, colour, scale});
    }

    std::vector<DrawnBox> boxes;
    std::vector<DrawnText> texts;
};

}  // namespace tasktest
