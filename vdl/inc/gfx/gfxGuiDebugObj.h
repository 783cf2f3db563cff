// Counted handle of the debug drawing object and the implementation of the
// kernel's debug drawing interface. Every operation on an empty handle does
// nothing (the getters return 0, InitText false). Fixed-point overloads take
// positions, vectors, lengths and matrix elements as value / 32768 and
// colour channels as value / 128, then behave as the float operation.
#pragma once

#include "dtl/CRefPtr.h"
#include "gfx/CGuiDebugObj.h"
#include "krt/dbg/IGuiDebugObj.h"
#include "numeric/TFixedPoint.h"

namespace vdl {

class gfxAPI;
class gfxGuiObj;
class gfxScnCam;

class gfxGuiDebugObj : public krt::dbg::IGuiDebugObj {
public:
    using TFix = numeric::TFixedPoint<15u, int>;
    using TFixColour = numeric::TFixedPoint<7u, unsigned char>;
    using TFixVector2 = GVec2<TFix>;
    using TFixVector3 = GVec3<TFix>;
    using TFixColor = GVec4<TFixColour>;
    using TFixMatrix = GMat3x4<TFix>;
    using TFixRotation = numeric::TQuaternion<TFix>;

    gfxGuiDebugObj() = default;
    explicit gfxGuiDebugObj(gfx::CGuiDebugObj* object) : mObj(object) {}
    gfxGuiDebugObj(const gfxGuiDebugObj& other) : krt::dbg::IGuiDebugObj(), mObj(other.mObj) {}
    gfxGuiDebugObj& operator=(const gfxGuiDebugObj& other) {
        mObj = other.mObj;
        return *this;
    }
    ~gfxGuiDebugObj() override = default;

    gfx::CGuiDebugObj* Get() const { return mObj.Get(); }
    bool IsEmpty() const { return mObj.Get() == nullptr; }
    // A GUI object handle on the same object, holding its own reference.
    operator gfxGuiObj() const;

    // The interface, in its slot order.
    void DrawTriangle(const TVector3& p1, const TVector3& p2, const TVector3& p3, const TColor& line,
                      const TColor& fill) override;
    void DrawTriangle(const TVector2& p1, const TVector2& p2, const TVector2& p3, const TColor& line,
                      const TColor& fill) override;
    void DrawLine(const TVector3& a, const TVector3& b, const TColor& colour) override;
    void DrawLine(const TVector2& a, const TVector2& b, const TColor& colour) override;
    void DrawPoint(const TVector3& p, const TColor& colour) override;
    void DrawPoint(const TVector2& p, const TColor& colour) override;
    void DrawAxis(const TMatrix& transform, const float& length) override;
    void DrawAxis(const TVector3& origin, const TRotation& rotation, const float& length) override;
    void DrawGrid(const TVector3& origin, const TVector3& axisA, const TVector3& axisB, const float& lengthA,
                  const float& lengthB, const int& countA, const int& countB, const TColor& line,
                  const TColor& fill) override;
    void DrawAABB(const TVector3& min, const TVector3& max, const TColor& line, const TColor& fill) override;
    void DrawBox(const TMatrix& transform, const TVector3& min, const TVector3& max, const TColor& line,
                 const TColor& fill) override;
    void DrawBox(const TMatrix& transform, const TVector3& halfExtent, const TColor& line,
                 const TColor& fill) override;
    void DrawSphere(const TVector3& centre, const float& radius, const int& segments, const int& meridians,
                    const TColor& line, const TColor& fill) override;
    void DrawSphere(const TMatrix& transform, const float& radius, const int& segments, const int& meridians,
                    const TColor& line, const TColor& fill) override;
    void DrawCapsule(const TMatrix& transform, const float& radius, const float& height, const int& segments,
                     const int& meridians, const TColor& line, const TColor& fill) override;
    void DrawRuler(const TVector2& origin, const TVector2& step, const unsigned int& majorEvery,
                   const unsigned int& count, const float& value, const TColor& minorColour,
                   const TColor& majorColour, const TColor& valueColour) override;
    void DrawBox2D(const TVector2& corner, const TVector2& opposite, const TColor& line,
                   const TColor& fill) override;
    void DrawText(const TVector2& position, const char* text, bool centred, const TColor& colour,
                  const float& size) override;
    void DrawText(const TVector3& position, const char* text, bool centred, bool facing, const TColor& colour,
                  const float& size) override;
    void DrawTextProjected(const TVector3& position, const char* text, bool centred, const TColor& colour,
                           const float& size) override;
    unsigned int GetCharWidth() override;
    unsigned int GetCharHeight() override;

    // Beyond the interface. DrawQuad takes the fill colour first.
    void DrawQuad(const TVector2& corner0, const TVector2& corner1, const TColor& fill, const TColor& line);
    void DrawCylinder(const TMatrix& transform, const float& radiusBottom, const float& radiusTop,
                      const float& height, bool capBottom, bool capTop, const int& segments, const int& meridians,
                      const TColor& line, const TColor& fill);
    void DrawPlane(const TMatrix& transform, const TVector3& c0, const TVector3& c1, const TVector3& c2,
                   const TVector3& c3, const TColor& colour);
    // Text set-up with the render manager of the library's render API: a
    // built-in font (0: 8x13, 1: 9x15) or a GUI font; stroke 0 none, 1
    // outline, other values shadow.
    bool InitText(const gfxAPI& library, unsigned int font, const TColor& strokeColour, const unsigned int& stroke);
    bool InitText(const gfxAPI& library, const dtl::CRefPtrConst<gfx::IDebugFont>& font, const TColor& strokeColour,
                  const unsigned int& stroke);
    bool InitText(const gfxAPI& library, unsigned int font, const TFixColor& strokeColour,
                  const unsigned int& stroke);
    bool InitText(const gfxAPI& library, const dtl::CRefPtrConst<gfx::IDebugFont>& font,
                  const TFixColor& strokeColour, const unsigned int& stroke);
    // Clears the drawn flag and the queued texts; batched primitives stay for the next render.
    void Reset();
    // Non-owning: keep the camera alive while it is set; an empty handle clears it.
    void SetCamera(const gfxScnCam& camera);

    // Fixed-point forms of the drawing operations.
    void DrawTriangle(const TFixVector3& p1, const TFixVector3& p2, const TFixVector3& p3, const TFixColor& line,
                      const TFixColor& fill);
    void DrawTriangle(const TFixVector2& p1, const TFixVector2& p2, const TFixVector2& p3, const TFixColor& line,
                      const TFixColor& fill);
    void DrawLine(const TFixVector3& a, const TFixVector3& b, const TFixColor& colour);
    void DrawLine(const TFixVector2& a, const TFixVector2& b, const TFixColor& colour);
    void DrawPoint(const TFixVector3& p, const TFixColor& colour);
    void DrawPoint(const TFixVector2& p, const TFixColor& colour);
    void DrawAxis(const TFixMatrix& transform, const TFix& length);
    void DrawAxis(const TFixVector3& origin, const TFixRotation& rotation, const TFix& length);
    void DrawGrid(const TFixVector3& origin, const TFixVector3& axisA, const TFixVector3& axisB, const TFix& lengthA,
                  const TFix& lengthB, const int& countA, const int& countB, const TFixColor& line,
                  const TFixColor& fill);
    void DrawAABB(const TFixVector3& min, const TFixVector3& max, const TFixColor& line, const TFixColor& fill);
    void DrawBox(const TFixMatrix& transform, const TFixVector3& min, const TFixVector3& max, const TFixColor& line,
                 const TFixColor& fill);
    void DrawBox(const TFixMatrix& transform, const TFixVector3& halfExtent, const TFixColor& line,
                 const TFixColor& fill);
    void DrawSphere(const TFixVector3& centre, const TFix& radius, const int& segments, const int& meridians,
                    const TFixColor& line, const TFixColor& fill);
    void DrawSphere(const TFixMatrix& transform, const TFix& radius, const int& segments, const int& meridians,
                    const TFixColor& line, const TFixColor& fill);
    void DrawCapsule(const TFixMatrix& transform, const TFix& radius, const TFix& height, const int& segments,
                     const int& meridians, const TFixColor& line, const TFixColor& fill);
    void DrawRuler(const TFixVector2& origin, const TFixVector2& step, const unsigned int& majorEvery,
                   const unsigned int& count, const TFix& value, const TFixColor& minorColour,
                   const TFixColor& majorColour, const TFixColor& valueColour);
    void DrawBox2D(const TFixVector2& corner, const TFixVector2& opposite, const TFixColor& line,
                   const TFixColor& fill);
    void DrawText(const TFixVector2& position, const char* text, bool centred, const TFixColor& colour,
                  const TFix& size);
    void DrawText(const TFixVector3& position, const char* text, bool centred, bool facing, const TFixColor& colour,
                  const TFix& size);
    void DrawTextProjected(const TFixVector3& position, const char* text, bool centred, const TFixColor& colour,
                           const TFix& size);
    void DrawQuad(const TFixVector2& corner0, const TFixVector2& corner1, const TFixColor& fill,
                  const TFixColor& line);
    void DrawCylinder(const TFixMatrix& transform, const TFix& radiusBottom, const TFix& radiusTop,
                      const TFix& height, bool capBottom, bool capTop, const int& segments, const int& meridians,
                      const TFixColor& line, const TFixColor& fill);
    void DrawPlane(const TFixMatrix& transform, const TFixVector3& c0, const TFixVector3& c1, const TFixVector3& c2,
                   const TFixVector3& c3, const TFixColor& colour);

    static TVector2 ToFloat(const TFixVector2& v) { return TVector2(v.x.ToFloat(), v.y.ToFloat()); }
    static TVector3 ToFloat(const TFixVector3& v) { return TVector3(v.x.ToFloat(), v.y.ToFloat(), v.z.ToFloat()); }
    static TColor ToFloat(const TFixColor& c) {
        return TColor(c.x.ToFloat(), c.y.ToFloat(), c.z.ToFloat(), c.w.ToFloat());
    }
    static TMatrix ToFloat(const TFixMatrix& m) {
        TMatrix out;
        for (unsigned int i = 0; i < 12; ++i) out[i] = m[i].ToFloat();
        return out;
    }
    static TRotation ToFloat(const TFixRotation& q) {
        return TRotation(q.x.ToFloat(), q.y.ToFloat(), q.z.ToFloat(), q.w.ToFloat());
    }

private:
    dtl::CRefPtr<gfx::CGuiDebugObj> mObj;
};

}  // namespace vdl
