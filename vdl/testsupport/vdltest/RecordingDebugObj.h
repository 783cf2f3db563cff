// A debug drawing object that records every call it receives, in order, as
// the operation's name and its arguments flattened to floats (vectors by
// component, colours as RGBA, matrices row by row, quaternions x y z w,
// integers and flags as values); text arguments are kept beside them. It is
// registered as the first debug drawing object while it lives.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "krt/dbg/Debug.h"
#include "krt/dbg/IGuiDebugObj.h"

namespace vdltest {

// Turns debug drawing calls into a list that can be compared afterwards. Every drawing override
// breaks its arguments into short float lists with V, C and M and passes them to Add, which joins
// them into one TDebugCall at the end of mCalls. Overloads are told apart by the operation name
// alone, so a reader picks calls by that name through Of and then indexes mValues by the argument
// order. Calls arrive either directly or through the registration made in the constructor.
struct TDebugCall {
    std::string mOp;
    // No separators or lengths are kept, so the operation decides the layout: DrawLine3 holds 3 +
    // 3 + 4 = 10 values, with the colour at indices 6 to 9.
    std::vector<float> mValues;
    // Empty for operations without text, and also when the text passed was null or empty.
    std::string mText;
};

class RecordingDebugObj : public vdl::krt::dbg::IGuiDebugObj {
public:
    // Members are built before this body runs, so mCalls is ready by the time the object can be
    // reached through the registration.
    RecordingDebugObj() { vdl::krt::dbg::AddGuiDebug(this); }
    // Runs before mCalls is destroyed, so the registration is changed while the list still exists.
    // It passes null: no earlier object is remembered or put back.
    ~RecordingDebugObj() override { vdl::krt::dbg::AddGuiDebug(nullptr); }
    // The registration holds this object's address, which a copy would not share; deleting the
    // copy operations also keeps moves from being generated.
    RecordingDebugObj(const RecordingDebugObj&) = delete;
    RecordingDebugObj& operator=(const RecordingDebugObj&) = delete;

    void DrawTriangle(const TVector3& p1, const TVector3& p2, const TVector3& p3, const TColor& line,
                      const TColor& fill) override {
        // The suffix 3 or 2 gives the dimension, since both overloads share a method name: 17
        // values here, 14 in the 2D form.
        Add("DrawTriangle3", {V(p1), V(p2), V(p3), C(line), C(fill)});
    }
    void DrawTriangle(const TVector2& p1, const TVector2& p2, const TVector2& p3, const TColor& line,
                      const TColor& fill) override {
        Add("DrawTriangle2", {V(p1), V(p2), V(p3), C(line), C(fill)});
    }
    void DrawLine(const TVector3& a, const TVector3& b, const TColor& colour) override {
        Add("DrawLine3", {V(a), V(b), C(colour)});
    }
    void DrawLine(const TVector2& a, const TVector2& b, const TColor& colour) override {
        Add("DrawLine2", {V(a), V(b), C(colour)});
    }
    void DrawPoint(const TVector3& p, const TColor& colour) override { Add("DrawPoint3", {V(p), C(colour)}); }
    void DrawPoint(const TVector2& p, const TColor& colour) override { Add("DrawPoint2", {V(p), C(colour)}); }
    void DrawAxis(const TMatrix& transform, const float& length) override {
        // The inner braces make a list of one element holding the length, not a vector of that
        // size.
        Add("DrawAxisM", {M(transform), {length}});
    }
    void DrawAxis(const TVector3& origin, const TRotation& rotation, const float& length) override {
        Add("DrawAxisQ", {V(origin), {rotation.x, rotation.y, rotation.z, rotation.w}, {length}});
    }
    void DrawGrid(const TVector3& origin, const TVector3& axisA, const TVector3& axisB, const float& lengthA,
                  const float& lengthB, const int& countA, const int& countB, const TColor& line,
                  const TColor& fill) override {
        // The counts need explicit casts because braces reject a narrowing int to float
        // conversion. With three vectors first, the lengths land at indices 9 and 10 and the
        // counts at 11 and 12.
        Add("DrawGrid", {V(origin), V(axisA), V(axisB), {lengthA, lengthB, float(countA), float(countB)}, C(line),
                         C(fill)});
    }
    void DrawAABB(const TVector3& min, const TVector3& max, const TColor& line, const TColor& fill) override {
        Add("DrawAABB", {V(min), V(max), C(line), C(fill)});
    }
    void DrawBox(const TMatrix& transform, const TVector3& min, const TVector3& max, const TColor& line,
                 const TColor& fill) override {
        // Both box overloads start with a matrix, so this one is named after its corners: 26
        // values against 23 for the half extent form.
        Add("DrawBoxMinMax", {M(transform), V(min), V(max), C(line), C(fill)});
    }
    void DrawBox(const TMatrix& transform, const TVector3& halfExtent, const TColor& line,
                 const TColor& fill) override {
        Add("DrawBox", {M(transform), V(halfExtent), C(line), C(fill)});
    }
    void DrawSphere(const TVector3& centre, const float& radius, const int& segments, const int& meridians,
                    const TColor& line, const TColor& fill) override {
        Add("DrawSphere", {V(centre), {radius, float(segments), float(meridians)}, C(line), C(fill)});
    }
    void DrawSphere(const TMatrix& transform, const float& radius, const int& segments, const int& meridians,
                    const TColor& line, const TColor& fill) override {
        Add("DrawSphereM", {M(transform), {radius, float(segments), float(meridians)}, C(line), C(fill)});
    }
    void DrawCapsule(const TMatrix& transform, const float& radius, const float& height, const int& segments,
                     const int& meridians, const TColor& line, const TColor& fill) override {
        Add("DrawCapsule",
            {M(transform), {radius, height, float(segments), float(meridians)}, C(line), C(fill)});
    }
    void DrawRuler(const TVector2& origin, const TVector2& step, const unsigned int& majorEvery,
                   const unsigned int& count, const float& value, const TColor& minorColour,
                   const TColor& majorColour, const TColor& valueColour) override {
        // The two points take indices 0 to 3, so value is at index 6 and the three colours follow
        // from 7 to 18.
        Add("DrawRuler", {V(origin), V(step), {float(majorEvery), float(count), value}, C(minorColour),
                          C(majorColour), C(valueColour)});
    }
    void DrawBox2D(const TVector2& corner, const TVector2& opposite, const TColor& line,
                   const TColor& fill) override {
        Add("DrawBox2D", {V(corner), V(opposite), C(line), C(fill)});
    }
    void DrawText(const TVector2& position, const char* text, bool centred, const TColor& colour,
                  const float& size) override {
        // The flag becomes 1 or 0 at index 2, and the size comes last, after the colour, at index
        // 7.
        Add("DrawText2", {V(position), {centred ? 1.0f : 0.0f}, C(colour), {size}}, text);
    }
    void DrawText(const TVector3& position, const char* text, bool centred, bool facing, const TColor& colour,
                  const float& size) override {
        Add("DrawText3", {V(position), {centred ? 1.0f : 0.0f, facing ? 1.0f : 0.0f}, C(colour), {size}}, text);
    }
    void DrawTextProjected(const TVector3& position, const char* text, bool centred, const TColor& colour,
                           const float& size) override {
        Add("DrawTextProjected", {V(position), {centred ? 1.0f : 0.0f}, C(colour), {size}}, text);
    }
    // The size queries add nothing to mCalls, so a test sees drawing operations only.
    unsigned int GetCharWidth() override { return 8; }
    unsigned int GetCharHeight() override { return 13; }

    // The recorded calls of one operation, in order.
    std::vector<TDebugCall> Of(const std::string& op) const {
        std::vector<TDebugCall> out;
        for (const TDebugCall& c : mCalls) {
            // The whole name must match: asking for "DrawBox" leaves out "DrawBoxMinMax" and
            // "DrawBox2D". The results are copies, so later drawing does not change them.
            if (c.mOp == op) out.push_back(c);
        }
        return out;
    }

    // Grows with each drawing call and is never emptied here; being public, it can be cleared by
    // the owner between phases.
    std::vector<TDebugCall> mCalls;

private:
    using TFloats = std::vector<float>;
    static TFloats V(const TVector2& v) { return {v.x, v.y}; }
    static TFloats V(const TVector3& v) { return {v.x, v.y, v.z}; }
    static TFloats C(const TColor& c) { return {c.x, c.y, c.z, c.w}; }
    // The end pointer is exclusive, so elements 0 to 11 are taken and later arguments start at
    // index 12.
    static TFloats M(const TMatrix& m) { return TFloats(m.m, m.m + 12); }
    void Add(const char* op, std::initializer_list<TFloats> parts, const char* text = nullptr) {
        // Null is replaced because building a std::string from a null pointer is undefined. The
        // strings are copied, so the caller's buffer may change after the call.
        TDebugCall call{op, {}, text != nullptr ? text : ""};
        // Appending at the end keeps the order in which the parts were listed.
        for (const TFloats& p : parts) call.mValues.insert(call.mValues.end(), p.begin(), p.end());
        mCalls.push_back(std::move(call));
    }
};

}  // namespace vdltest
