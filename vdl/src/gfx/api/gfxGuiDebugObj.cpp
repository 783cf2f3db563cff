#include "gfx/gfxGuiDebugObj.h"

#include "gal/CRenderAPI.h"
#include "gfx/CAPI.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxScnCam.h"
#include "gfx/IDebugFont.h"

namespace vdl {

namespace {

gal::CRenderManager* LibraryRenderManager(const gfxAPI& library) {
    gfx::CAPI* api = library.Get();
    if (api == nullptr || api->GetRenderAPI() == nullptr) return nullptr;
    return api->GetRenderAPI()->GetRenderManager();
}

gfx::CGuiTextHandler::EStroke Stroke(unsigned int stroke) {
    return stroke == 0 ? gfx::CGuiTextHandler::eStrokeNone
                       : stroke == 1 ? gfx::CGuiTextHandler::eStrokeOutline : gfx::CGuiTextHandler::eStrokeShadow;
}

}  // namespace

gfxGuiDebugObj::operator gfxGuiObj() const { return gfxGuiObj(mObj.Get()); }

void gfxGuiDebugObj::DrawTriangle(const TVector3& p1, const TVector3& p2, const TVector3& p3, const TColor& line,
                                  const TColor& fill) {
    if (mObj) mObj->DrawTriangle(p1, p2, p3, line, fill);
}
void gfxGuiDebugObj::DrawTriangle(const TVector2& p1, const TVector2& p2, const TVector2& p3, const TColor& line,
                                  const TColor& fill) {
    if (mObj) mObj->DrawTriangle(p1, p2, p3, line, fill);
}
void gfxGuiDebugObj::DrawLine(const TVector3& a, const TVector3& b, const TColor& colour) {
    if (mObj) mObj->DrawLine(a, b, colour);
}
void gfxGuiDebugObj::DrawLine(const TVector2& a, const TVector2& b, const TColor& colour) {
    if (mObj) mObj->DrawLine(a, b, colour);
}
void gfxGuiDebugObj::DrawPoint(const TVector3& p, const TColor& colour) {
    if (mObj) mObj->DrawPoint(p, colour);
}
void gfxGuiDebugObj::DrawPoint(const TVector2& p, const TColor& colour) {
    if (mObj) mObj->DrawPoint(p, colour);
}
void gfxGuiDebugObj::DrawAxis(const TMatrix& transform, const float& length) {
    if (mObj) mObj->DrawAxis(transform, length);
}
void gfxGuiDebugObj::DrawAxis(const TVector3& origin, const TRotation& rotation, const float& length) {
    if (mObj) mObj->DrawAxis(origin, rotation, length);
}
void gfxGuiDebugObj::DrawGrid(const TVector3& origin, const TVector3& axisA, const TVector3& axisB,
                              const float& lengthA, const float& lengthB, const int& countA, const int& countB,
                              const TColor& line, const TColor& fill) {
    if (mObj) mObj->DrawGrid(origin, axisA, axisB, lengthA, lengthB, countA, countB, line, fill);
}
void gfxGuiDebugObj::DrawAABB(const TVector3& min, const TVector3& max, const TColor& line, const TColor& fill) {
    if (mObj) mObj->DrawAABB(min, max, line, fill);
}
void gfxGuiDebugObj::DrawBox(const TMatrix& transform, const TVector3& min, const TVector3& max, const TColor& line,
                             const TColor& fill) {
    if (mObj) mObj->DrawBox(transform, min, max, line, fill);
}
void gfxGuiDebugObj::DrawBox(const TMatrix& transform, const TVector3& halfExtent, const TColor& line,
                             const TColor& fill) {
    if (mObj) mObj->DrawBox(transform, halfExtent, line, fill);
}
void gfxGuiDebugObj::DrawSphere(const TVector3& centre, const float& radius, const int& segments,
                                const int& meridians, const TColor& line, const TColor& fill) {
    if (mObj) mObj->DrawSphere(centre, radius, segments, meridians, line, fill);
}
void gfxGuiDebugObj::DrawSphere(const TMatrix& transform, const float& radius, const int& segments,
                                const int& meridians, const TColor& line, const TColor& fill) {
    if (mObj) mObj->DrawSphere(transform, radius, segments, meridians, line, fill);
}
void gfxGuiDebugObj::DrawCapsule(const TMatrix& transform, const float& radius, const float& height,
                                 const int& segments, const int& meridians, const TColor& line, const TColor& fill) {
    if (mObj) mObj->DrawCapsule(transform, radius, height, segments, meridians, line, fill);
}
void gfxGuiDebugObj::DrawRuler(const TVector2& origin, const TVector2& step, const unsigned int& majorEvery,
                               const unsigned int& count, const float& value, const TColor& minorColour,
                               const TColor& majorColour, const TColor& valueColour) {
    if (mObj) mObj->DrawRuler(origin, step, majorEvery, count, value, minorColour, majorColour, valueColour);
}
void gfxGuiDebugObj::DrawBox2D(const TVector2& corner, const TVector2& opposite, const TColor& line,
                               const TColor& fill) {
    if (mObj) mObj->DrawBox2D(corner, opposite, line, fill);
}
void gfxGuiDebugObj::DrawText(const TVector2& position, const char* text, bool centred, const TColor& colour,
                              const float& size) {
    if (mObj) mObj->DrawText(position, text, centred, colour, size);
}
void gfxGuiDebugObj::DrawText(const TVector3& position, const char* text, bool centred, bool facing,
                              const TColor& colour, const float& size) {
    if (mObj) mObj->DrawText(position, text, centred, facing, colour, size);
}
void gfxGuiDebugObj::DrawTextProjected(const TVector3& position, const char* text, bool centred,
                                       const TColor& colour, const float& size) {
    if (mObj) mObj->DrawTextProjected(position, text, centred, colour, size);
}
unsigned int gfxGuiDebugObj::GetCharWidth() { return mObj ? mObj->GetCharWidth() : 0u; }
unsigned int gfxGuiDebugObj::GetCharHeight() { return mObj ? mObj->GetCharHeight() : 0u; }

void gfxGuiDebugObj::DrawQuad(const TVector2& corner0, const TVector2& corner1, const TColor& fill,
                              const TColor& line) {
    if (mObj) mObj->DrawQuad(corner0, corner1, fill, line);
}
void gfxGuiDebugObj::DrawCylinder(const TMatrix& transform, const float& radiusBottom, const float& radiusTop,
                                  const float& height, bool capBottom, bool capTop, const int& segments,
                                  const int& meridians, const TColor& line, const TColor& fill) {
    if (mObj) {
        mObj->DrawCylinder(transform, radiusBottom, radiusTop, height, capBottom, capTop, segments, meridians, line,
                           fill);
    }
}
void gfxGuiDebugObj::DrawPlane(const TMatrix& transform, const TVector3& c0, const TVector3& c1, const TVector3& c2,
                               const TVector3& c3, const TColor& colour) {
    if (mObj) mObj->DrawPlane(transform, c0, c1, c2, c3, colour);
}

bool gfxGuiDebugObj::InitText(const gfxAPI& library, unsigned int font, const TColor& strokeColour,
                              const unsigned int& stroke) {
    if (!mObj) return false;
    return mObj->InitText(LibraryRenderManager(library),
                          font == 1 ? gfx::CGuiTextHandler::eFont9x15 : gfx::CGuiTextHandler::eFont8x13,
                          strokeColour, Stroke(stroke));
}
bool gfxGuiDebugObj::InitText(const gfxAPI& library, const dtl::CRefPtrConst<gfx::IDebugFont>& font,
                              const TColor& strokeColour, const unsigned int& stroke) {
    if (!mObj) return false;
    return mObj->InitText(LibraryRenderManager(library), font, strokeColour, Stroke(stroke));
}
bool gfxGuiDebugObj::InitText(const gfxAPI& library, unsigned int font, const TFixColor& strokeColour,
                              const unsigned int& stroke) {
    return InitText(library, font, ToFloat(strokeColour), stroke);
}
bool gfxGuiDebugObj::InitText(const gfxAPI& library, const dtl::CRefPtrConst<gfx::IDebugFont>& font,
                              const TFixColor& strokeColour, const unsigned int& stroke) {
    return InitText(library, font, ToFloat(strokeColour), stroke);
}

void gfxGuiDebugObj::Reset() {
    if (mObj) mObj->Reset();
}

void gfxGuiDebugObj::SetCamera(const gfxScnCam& camera) {
    if (mObj) mObj->SetCamera(camera.Get());
}

// Fixed-point forms: convert, then the float operation through the interface.
void gfxGuiDebugObj::DrawTriangle(const TFixVector3& p1, const TFixVector3& p2, const TFixVector3& p3,
                                  const TFixColor& line, const TFixColor& fill) {
    DrawTriangle(ToFloat(p1), ToFloat(p2), ToFloat(p3), ToFloat(line), ToFloat(fill));
}
void gfxGuiDebugObj::DrawTriangle(const TFixVector2& p1, const TFixVector2& p2, const TFixVector2& p3,
                                  const TFixColor& line, const TFixColor& fill) {
    DrawTriangle(ToFloat(p1), ToFloat(p2), ToFloat(p3), ToFloat(line), ToFloat(fill));
}
void gfxGuiDebugObj::DrawLine(const TFixVector3& a, const TFixVector3& b, const TFixColor& colour) {
    DrawLine(ToFloat(a), ToFloat(b), ToFloat(colour));
}
void gfxGuiDebugObj::DrawLine(const TFixVector2& a, const TFixVector2& b, const TFixColor& colour) {
    DrawLine(ToFloat(a), ToFloat(b), ToFloat(colour));
}
void gfxGuiDebugObj::DrawPoint(const TFixVector3& p, const TFixColor& colour) { DrawPoint(ToFloat(p), ToFloat(colour)); }
void gfxGuiDebugObj::DrawPoint(const TFixVector2& p, const TFixColor& colour) { DrawPoint(ToFloat(p), ToFloat(colour)); }
void gfxGuiDebugObj::DrawAxis(const TFixMatrix& transform, const TFix& length) {
    DrawAxis(ToFloat(transform), length.ToFloat());
}
void gfxGuiDebugObj::DrawAxis(const TFixVector3& origin, const TFixRotation& rotation, const TFix& length) {
    DrawAxis(ToFloat(origin), ToFloat(rotation), length.ToFloat());
}
void gfxGuiDebugObj::DrawGrid(const TFixVector3& origin, const TFixVector3& axisA, const TFixVector3& axisB,
                              const TFix& lengthA, const TFix& lengthB, const int& countA, const int& countB,
                              const TFixColor& line, const TFixColor& fill) {
    DrawGrid(ToFloat(origin), ToFloat(axisA), ToFloat(axisB), lengthA.ToFloat(), lengthB.ToFloat(), countA, countB,
             ToFloat(line), ToFloat(fill));
}
void gfxGuiDebugObj::DrawAABB(const TFixVector3& min, const TFixVector3& max, const TFixColor& line,
                              const TFixColor& fill) {
    DrawAABB(ToFloat(min), ToFloat(max), ToFloat(line), ToFloat(fill));
}
void gfxGuiDebugObj::DrawBox(const TFixMatrix& transform, const TFixVector3& min, const TFixVector3& max,
                             const TFixColor& line, const TFixColor& fill) {
    DrawBox(ToFloat(transform), ToFloat(min), ToFloat(max), ToFloat(line), ToFloat(fill));
}
void gfxGuiDebugObj::DrawBox(const TFixMatrix& transform, const TFixVector3& halfExtent, const TFixColor& line,
                             const TFixColor& fill) {
    DrawBox(ToFloat(transform), ToFloat(halfExtent), ToFloat(line), ToFloat(fill));
}
void gfxGuiDebugObj::DrawSphere(const TFixVector3& centre, const TFix& radius, const int& segments,
                                const int& meridians, const TFixColor& line, const TFixColor& fill) {
    DrawSphere(ToFloat(centre), radius.ToFloat(), segments, meridians, ToFloat(line), ToFloat(fill));
}
void gfxGuiDebugObj::DrawSphere(const TFixMatrix& transform, const TFix& radius, const int& segments,
                                const int& meridians, const TFixColor& line, const TFixColor& fill) {
    DrawSphere(ToFloat(transform), radius.ToFloat(), segments, meridians, ToFloat(line), ToFloat(fill));
}
void gfxGuiDebugObj::DrawCapsule(const TFixMatrix& transform, const TFix& radius, const TFix& height,
                                 const int& segments, const int& meridians, const TFixColor& line,
                                 const TFixColor& fill) {
    DrawCapsule(ToFloat(transform), radius.ToFloat(), height.ToFloat(), segments, meridians, ToFloat(line),
                ToFloat(fill));
}
void gfxGuiDebugObj::DrawRuler(const TFixVector2& origin, const TFixVector2& step, const unsigned int& majorEvery,
                               const unsigned int& count, const TFix& value, const TFixColor& minorColour,
                               const TFixColor& majorColour, const TFixColor& valueColour) {
    DrawRuler(ToFloat(origin), ToFloat(step), majorEvery, count, value.ToFloat(), ToFloat(minorColour),
              ToFloat(majorColour), ToFloat(valueColour));
}
void gfxGuiDebugObj::DrawBox2D(const TFixVector2& corner, const TFixVector2& opposite, const TFixColor& line,
                               const TFixColor& fill) {
    DrawBox2D(ToFloat(corner), ToFloat(opposite), ToFloat(line), ToFloat(fill));
}
void gfxGuiDebugObj::DrawText(const TFixVector2& position, const char* text, bool centred, const TFixColor& colour,
                              const TFix& size) {
    DrawText(ToFloat(position), text, centred, ToFloat(colour), size.ToFloat());
}
void gfxGuiDebugObj::DrawText(const TFixVector3& position, const char* text, bool centred, bool facing,
                              const TFixColor& colour, const TFix& size) {
    DrawText(ToFloat(position), text, centred, facing, ToFloat(colour), size.ToFloat());
}
void gfxGuiDebugObj::DrawTextProjected(const TFixVector3& position, const char* text, bool centred,
                                       const TFixColor& colour, const TFix& size) {
    DrawTextProjected(ToFloat(position), text, centred, ToFloat(colour), size.ToFloat());
}
void gfxGuiDebugObj::DrawQuad(const TFixVector2& corner0, const TFixVector2& corner1, const TFixColor& fill,
                              const TFixColor& line) {
    DrawQuad(ToFloat(corner0), ToFloat(corner1), ToFloat(fill), ToFloat(line));
}
void gfxGuiDebugObj::DrawCylinder(const TFixMatrix& transform, const TFix& radiusBottom, const TFix& radiusTop,
                                  const TFix& height, bool capBottom, bool capTop, const int& segments,
                                  const int& meridians, const TFixColor& line, const TFixColor& fill) {
    DrawCylinder(ToFloat(transform), radiusBottom.ToFloat(), radiusTop.ToFloat(), height.ToFloat(), capBottom, capTop,
                 segments, meridians, ToFloat(line), ToFloat(fill));
}
void gfxGuiDebugObj::DrawPlane(const TFixMatrix& transform, const TFixVector3& c0, const TFixVector3& c1,
                               const TFixVector3& c2, const TFixVector3& c3, const TFixColor& colour) {
    DrawPlane(ToFloat(transform), ToFloat(c0), ToFloat(c1), ToFloat(c2), ToFloat(c3), ToFloat(colour));
}

}  // namespace vdl
