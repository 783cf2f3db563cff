// Shape meshes of the debug drawing object, generated once per distinct set
// of shape parameters in the shape's own coordinates and kept for the
// drawing object's life. Entries are found by a linear scan with exact
// floating-point comparison (+0 matches -0, NaN never matches). A returned
// pointer is valid only until the next request of the same kind.
//
// Each kind keeps at most kMaxEntries entries: a new entry replaces the one
// least recently requested (by use stamp; the list is never reordered), so
// keys that change every frame cannot grow the cache without bound.
#pragma once

#include <cstdint>
#include <vector>

#include "numeric/GMat3x4.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gfx {

class CObjectCache {
public:
    static constexpr uint32_t kMaxEntries = 256;
    // Rulers beyond this many ticks are refused (one tick is two vertices).
    static constexpr uint32_t kMaxRulerCount = 65535;

    struct TInstance {
        std::vector<GVec4<float>> mColours;   // one per vertex of mLines (rulers only)
        std::vector<GVec3<float>> mLines;     // pairs
        std::vector<GVec3<float>> mTriangles; // threes; fours (one face each) for AABBs
        uint64_t mLastUse = 0;
    };
    struct TCapsuleInstance : TInstance {
        TCapsuleInstance(float radius, float height, int segments, int meridians)
            : mRadius(radius), mHeight(height), mSegments(segments), mMeridians(meridians) {}
        float mRadius, mHeight;
        int mSegments, mMeridians;
    };
    struct TSphereInstance : TInstance {
        TSphereInstance(float radius, int segments, int meridians)
            : mRadius(radius), mSegments(segments), mMeridians(meridians) {}
        float mRadius;
        int mSegments, mMeridians;
    };
    struct TRulerInstance : TInstance {
        TRulerInstance(const GVec2<float>& step, uint32_t majorEvery, uint32_t count, float value)
            : mStep(step), mMajorEvery(majorEvery), mCount(count), mValue(value) {}
        GVec2<float> mStep;
        uint32_t mMajorEvery, mCount;
        float mValue;
    };
    struct TGridInstance : TInstance {
        TGridInstance(const GVec3<float>& axisA, const GVec3<float>& axisB, float lengthA, float lengthB, int countA,
                      int countB)
            : mAxisA(axisA), mAxisB(axisB), mLengthA(lengthA), mLengthB(lengthB), mCountA(countA), mCountB(countB) {}
        GVec3<float> mAxisA, mAxisB;
        float mLengthA, mLengthB;
        int mCountA, mCountB;
    };
    struct TBoxInstance : TInstance {
        explicit TBoxInstance(const GVec3<float>& halfExtent) : mHalfExtentForm(true), mHalfExtent(halfExtent) {}
        TBoxInstance(const GVec3<float>& min, const GVec3<float>& max)
            : mHalfExtentForm(false), mMin(min), mMax(max) {}
        bool mHalfExtentForm;
        GVec3<float> mMin, mMax, mHalfExtent;
    };
    struct TAABBInstance : TInstance {
        TAABBInstance(const GVec3<float>& min, const GVec3<float>& max) : mMin(min), mMax(max) {}
        GVec3<float> mMin, mMax;
    };
    struct TCylinderInstance : TInstance {
        TCylinderInstance(float radiusBottom, float radiusTop, float height, bool capBottom, bool capTop,
                          int segments, int meridians)
            : mRadiusBottom(radiusBottom), mRadiusTop(radiusTop), mHeight(height), mCapBottom(capBottom),
              mCapTop(capTop), mSegments(segments), mMeridians(meridians) {}
        float mRadiusBottom, mRadiusTop, mHeight;
        bool mCapBottom, mCapTop;
        int mSegments, mMeridians;
    };

    // The placement arguments (centre, transform, origin) take no part in
    // the key or the vertices: the drawing object places the mesh itself.
    TSphereInstance* FindSpehere(float radius, int segments, int meridians, const GVec3<float>& centre);
    TSphereInstance* FindSpehere(float radius, int segments, int meridians, const GMat3x4<float>& transform);
    TCapsuleInstance* FindCapsule(float radius, float height, int segments, int meridians,
                                  const GMat3x4<float>& transform);
    TCylinderInstance* FindCylinder(float radiusBottom, float radiusTop, float height, bool capBottom, bool capTop,
                                    int segments, int meridians, const GMat3x4<float>& transform);
    TBoxInstance* FindBox(const GVec3<float>& halfExtent, const GMat3x4<float>& transform);
    TBoxInstance* FindBox(const GVec3<float>& min, const GVec3<float>& max, const GMat3x4<float>& transform);
    TAABBInstance* FindAABB(const GVec3<float>& min, const GVec3<float>& max);
    TGridInstance* FindGrid(const GVec3<float>& axisA, const GVec3<float>& axisB, float lengthA, float lengthB,
                            int countA, int countB, const GVec3<float>& origin);
    // The colours are used only when the entry is generated. Null, with a
    // notify report, for majorEvery 0 or a count above kMaxRulerCount.
    TRulerInstance* FindRuler(const GVec2<float>& origin, const GVec4<float>& minorColour,
                              const GVec4<float>& majorColour, const GVec4<float>& valueColour,
                              const GVec2<float>& step, uint32_t majorEvery, uint32_t count, float value);

    // Appends the quad a-b-c-d as the triangles (a, b, c) and (c, d, a).
    static void AddPlane(TInstance* record, const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c,
                         const GVec3<float>& d);
    // A screen segment in the plane z = 0, appended only when colour.w > 0.
    static void AddLine(TInstance* record, const GVec2<float>& a, const GVec2<float>& b, const GVec4<float>& colour);
    static void AddLine(TInstance* record, const GVec3<float>& a, const GVec3<float>& b);

    void Clear();

    const std::vector<TCapsuleInstance>& Capsules() const { return mCapsules; }
    const std::vector<TSphereInstance>& Spheres() const { return mSpheres; }
    const std::vector<TRulerInstance>& Rulers() const { return mRulers; }
    const std::vector<TGridInstance>& Grids() const { return mGrids; }
    const std::vector<TBoxInstance>& Boxes() const { return mBoxes; }
    const std::vector<TAABBInstance>& AABBs() const { return mAABBs; }
    const std::vector<TCylinderInstance>& Cylinders() const { return mCylinders; }

private:
    template <class TRecord, class TMatch, class TGenerate>
    TRecord* Request(std::vector<TRecord>& list, TMatch match, TRecord&& fresh, TGenerate generate);

    uint64_t mClock = 0;
    std::vector<TCapsuleInstance> mCapsules;
    std::vector<TSphereInstance> mSpheres;
    std::vector<TRulerInstance> mRulers;
    std::vector<TGridInstance> mGrids;
    std::vector<TBoxInstance> mBoxes;
    std::vector<TAABBInstance> mAABBs;
    std::vector<TCylinderInstance> mCylinders;
};

}  // namespace gfx
}  // namespace vdl
