// A debug drawing object that ignores every call: the desktop and plot
// benchmarks draw into it to time their own work only. Not registered.
#pragma once

#include "krt/dbg/IGuiDebugObj.h"

namespace vdltest {

// Holds no fields and registers itself nowhere, so constructing or destroying it touches no shared
// state and an instance has to be handed to the code that draws. The drawing overrides have empty
// bodies: their arguments are never read and nothing builds up, however many calls arrive. The two
// size queries are the only methods that give something back.
class NullDebugObj : public vdl::krt::dbg::IGuiDebugObj {
public:
    // Here and below, override makes the compiler reject a signature that no longer matches the
    // interface, instead of quietly adding an unrelated overload.
    void DrawTriangle(const TVector3&, const TVector3&, const TVector3&, const TColor&, const TColor&) override {}
    void DrawTriangle(const TVector2&, const TVector2&, const TVector2&, const TColor&, const TColor&) override {}
    void DrawLine(const TVector3&, const TVector3&, const TColor&) override {}
    void DrawLine(const TVector2&, const TVector2&, const TColor&) override {}
    void DrawPoint(const TVector3&, const TColor&) override {}
    void DrawPoint(const TVector2&, const TColor&) override {}
    void DrawAxis(const TMatrix&, const float&) override {}
    void DrawAxis(const TVector3&, const TRotation&, const float&) override {}
    void DrawGrid(const TVector3&, const TVector3&, const TVector3&, const float&, const float&, const int&, const int&,
                  const TColor&, const TColor&) override {}
    void DrawAABB(const TVector3&, const TVector3&, const TColor&, const TColor&) override {}
    void DrawBox(const TMatrix&, const TVector3&, const TVector3&, const TColor&, const TColor&) override {}
    void DrawBox(const TMatrix&, const TVector3&, const TColor&, const TColor&) override {}
    void DrawSphere(const TVector3&, const float&, const int&, const int&, const TColor&, const TColor&) override {}
    void DrawSphere(const TMatrix&, const float&, const int&, const int&, const TColor&, const TColor&) override {}
    void DrawCapsule(const TMatrix&, const float&, const float&, const int&, const int&, const TColor&,
                     const TColor&) override {}
    void DrawRuler(const TVector2&, const TVector2&, const unsigned int&, const unsigned int&, const float&,
                   const TColor&, const TColor&, const TColor&) override {}
    void DrawBox2D(const TVector2&, const TVector2&, const TColor&, const TColor&) override {}
    // The text pointer is never dereferenced, so a null one has no effect here.
    void DrawText(const TVector2&, const char*, bool, const TColor&, const float&) override {}
    void DrawText(const TVector3&, const char*, bool, bool, const TColor&, const float&) override {}
    void DrawTextProjected(const TVector3&, const char*, bool, const TColor&, const float&) override {}
    // Cell of 8 by 13, the same answer as RecordingDebugObj gives, so layout computed from these
    // two sizes agrees between the two objects. Neither is zero, so dividing by them is defined.
    unsigned int GetCharWidth() override { return 8; }
    unsigned int GetCharHeight() override { return 13; }
};

}  // namespace vdltest
