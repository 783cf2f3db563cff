// Nearest points between segments (start S, full vector V, points S + t V for
// t in [0, 1]) and triangles (corners A, B, C). Valid input only: non-zero
// segments and triangles of non-zero area.
#pragma once

#include "phy/col/ColTypes.h"

namespace vdl {
namespace phy {
namespace col {

void ClosestPointsSegment2Segment(const TVec3& s1, const TVec3& v1, const TVec3& s2, const TVec3& v2, float& s,
                                  float& t);
TVec3 ClosestPoint2Triangle(const TVec3& p, const TVec3& a, const TVec3& b, const TVec3& c, ETriangleFeature& feature);
// `n` is the unit normal of (B - A) x (C - A).
void ClosestPointsSegment2Triangle(const TVec3& s, const TVec3& v, const TVec3& a, const TVec3& b, const TVec3& c,
                                   const TVec3& n, TVec3& onSegment, TVec3& onTriangle);

}  // namespace col
}  // namespace phy
}  // namespace vdl
