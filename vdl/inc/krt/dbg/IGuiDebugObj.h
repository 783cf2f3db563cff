// The debug drawing interface: immediate-mode diagnostic shapes and text in
// the world or on the screen, shown once in the drawing object's next render
// and then forgotten. The drawing object is registered with
// krt::dbg::AddGuiDebug and reached through GetFirstGuiDebugObj
// (krt/dbg/Debug.h); callers test it for null before drawing.
//
// World points are in world units, z up. Screen points are pixels of the
// pretransformed screen, origin top-left, y down. Colours are RGBA 0..1: a
// part whose colour has alpha <= 0 is not drawn, alpha exactly 1 is opaque,
// any other positive alpha translucent. Every shape takes its line colour,
// then its fill colour. Text is a NUL-terminated byte string.
#pragma once

#include "numeric/GMat3x4.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "numeric/TQuaternion.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace krt {
namespace dbg {

class IGuiDebugObj {
public:
    using TVector2 = GVec2<float>;
    using TVector3 = GVec3<float>;
    using TColor = GVec4<float>;
    using TMatrix = GMat3x4<float>;
    using TRotation = numeric::TQuaternion<float>;

    virtual ~IGuiDebugObj() = default;

    // The operations below keep this order: it is the interface's slot order.
    virtual void DrawTriangle(const TVector3& p1, const TVector3& p2, const TVector3& p3, const TColor& line,
                              const TColor& fill) = 0;
    virtual void DrawTriangle(const TVector2& p1, const TVector2& p2, const TVector2& p3, const TColor& line,
                              const TColor& fill) = 0;
    virtual void DrawLine(const TVector3& a, const TVector3& b, const TColor& colour) = 0;
    virtual void DrawLine(const TVector2& a, const TVector2& b, const TColor& colour) = 0;
    virtual void DrawPoint(const TVector3& p, const TColor& colour) = 0;
    virtual void DrawPoint(const TVector2& p, const TColor& colour) = 0;
    // The transform's axes as opaque red, green and blue lines from its origin.
    virtual void DrawAxis(const TMatrix& transform, const float& length) = 0;
    virtual void DrawAxis(const TVector3& origin, const TRotation& rotation, const float& length) = 0;
    // origin is a corner of the grid; the axes are not normalised.
    virtual void DrawGrid(const TVector3& origin, const TVector3& axisA, const TVector3& axisB, const float& lengthA,
                          const float& lengthB, const int& countA, const int& countB, const TColor& line,
                          const TColor& fill) = 0;
    virtual void DrawAABB(const TVector3& min, const TVector3& max, const TColor& line, const TColor& fill) = 0;
    virtual void DrawBox(const TMatrix& transform, const TVector3& min, const TVector3& max, const TColor& line,
                         const TColor& fill) = 0;
    virtual void DrawBox(const TMatrix& transform, const TVector3& halfExtent, const TColor& line,
                         const TColor& fill) = 0;
    virtual void DrawSphere(const TVector3& centre, const float& radius, const int& segments, const int& meridians,
                            const TColor& line, const TColor& fill) = 0;
    virtual void DrawSphere(const TMatrix& transform, const float& radius, const int& segments, const int& meridians,
                            const TColor& line, const TColor& fill) = 0;
    virtual void DrawCapsule(const TMatrix& transform, const float& radius, const float& height, const int& segments,
                             const int& meridians, const TColor& line, const TColor& fill) = 0;
    // Screen ruler: count + 1 ticks `step` apart, every majorEvery-th twice as
    // long, and a value line from the origin to origin + value * step.
    virtual void DrawRuler(const TVector2& origin, const TVector2& step, const unsigned int& majorEvery,
                           const unsigned int& count, const float& value, const TColor& minorColour,
                           const TColor& majorColour, const TColor& valueColour) = 0;
    virtual void DrawBox2D(const TVector2& corner, const TVector2& opposite, const TColor& line,
                           const TColor& fill) = 0;
    // `centred` moves the text left by half its width; `size` scales the cell.
    virtual void DrawText(const TVector2& position, const char* text, bool centred, const TColor& colour,
                          const float& size) = 0;
    virtual void DrawText(const TVector3& position, const char* text, bool centred, bool facing,
                          const TColor& colour, const float& size) = 0;
    // The world point projected to the screen, the text drawn there at screen size.
    virtual void DrawTextProjected(const TVector3& position, const char* text, bool centred, const TColor& colour,
                                   const float& size) = 0;
    // One character cell in pixels.
    virtual unsigned int GetCharWidth() = 0;
    virtual unsigned int GetCharHeight() = 0;
};

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
