// The physics library's one bounding-volume type: infinite, sphere, box or
// swept sphere, or none (kinds 0 to 4), with merge, overlap, ray and cast
// rules for every pair of kinds. World coordinates; 1000 units stand for
// infinity where an infinite volume must become finite.
#pragma once

#include <cstdint>

#include "dtl/variant.h"
#include "numeric/GVec4.h"
#include "phy/col/ColTypes.h"

namespace vdl {
namespace krt {
namespace dbg {
class IGuiDebugObj;
}  // namespace dbg
}  // namespace krt
namespace phy {
namespace col {

template <unsigned N>
struct GAABB;
template <>
struct GAABB<3u> {
    TVec3 mMin;
    TVec3 mMax;
};

template <unsigned N>
struct GSphere;
template <>
struct GSphere<3u> {
    TVec3 mCenter;
    float mRadius = 0.0f;
};

// Points within mRadius of the segment mP0..mP1.
struct TSweptSphere3 {
    TVec3 mP0;
    TVec3 mP1;
    float mRadius = 0.0f;
};

struct TInfiniteBV {};

// An interval of a parameter; empty when mMax < mMin, absent as (0, -1).
struct TIntervalMinMax {
    float mMin = 0.0f;
    float mMax = -1.0f;
};

class TSimpleBV3 : public dtl::variant<TInfiniteBV, GSphere<3u>, GAABB<3u>, TSweptSphere3> {
public:
    using Base = dtl::variant<TInfiniteBV, GSphere<3u>, GAABB<3u>, TSweptSphere3>;
    enum EKind : uint32_t { eInfinite = 0, eSphere = 1, eAABB = 2, eSwept = 3, eNone = 4 };

    TSimpleBV3() = default;
    template <class T>
    TSimpleBV3(const T& value) : Base(value) {}
    template <class T>
    TSimpleBV3& operator=(const T& value) {
        Base::assign(value);
        return *this;
    }
    TSimpleBV3(const TSimpleBV3&) = default;
    TSimpleBV3& operator=(const TSimpleBV3&) = default;

    uint32_t GetKind() const { return index(); }

    void Extend(float margin);
    void CastInto(GAABB<3u>& out) const;
    void CastInto(GSphere<3u>& out) const;
    void CastInto(TSweptSphere3& out) const;
    void Include(const TSimpleBV3& other);
    bool Overlaps(const TSimpleBV3& other) const;
    // The segment origin + t dir, t in [0, tmax]: whether it meets the volume;
    // `interval` receives the part inside (the swept sphere writes (0, tmax)).
    bool TestRay(const TVec3& origin, const TVec3& dir, float tmax, TIntervalMinMax& interval) const;
};

// Sphere: DrawSphere (10 x 10); box: DrawAABB; swept sphere: DrawCapsule
// along the segment. Infinite and none draw nothing. Second colour zero.
void DrawSimpleBV(krt::dbg::IGuiDebugObj* obj, const TSimpleBV3& volume, const GVec4<float>& colour);

static_assert(sizeof(TSimpleBV3) == 8 * sizeof(float), "seven floats of storage and a 32-bit kind");

}  // namespace col
}  // namespace phy
}  // namespace vdl
