// Independent geometry of occluders for tests, in double: whether a segment
// meets the prism of a footprint between two heights.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "numeric/GVec3.h"

namespace gfxtest {

// Cyrus-Beck clipping of the segment a-b against the prism of a convex
// counter-clockwise polygon between z0 and z1, in double.
inline bool SegmentMeetsPrism(const std::vector<vdl::GVec3<float>>& poly, double z0, double z1,
                              const vdl::GVec3<float>& a, const vdl::GVec3<float>& b) {
    double t0 = 0.0, t1 = 1.0;
    auto clip = [&](double num, double den) {  // keep num + den * t >= 0
        if (std::fabs(den) < 1e-15) return num >= 0.0;
        const double t = -num / den;
        if (den > 0) t0 = std::max(t0, t); else t1 = std::min(t1, t);
        return t0 <= t1;
    };
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    if (!clip(a.z - z0, dz) || !clip(z1 - a.z, -dz)) return false;
    for (size_t i = 0; i < poly.size(); ++i) {
        const vdl::GVec3<float>& p = poly[i];
        const vdl::GVec3<float>& q = poly[(i + 1) % poly.size()];
        const double ex = double(q.x) - p.x, ey = double(q.y) - p.y;
        // Inside is to the left of each edge.
        const double num = ex * (double(a.y) - p.y) - ey * (double(a.x) - p.x);
        const double den = ex * dy - ey * dx;
        if (!clip(num, den)) return false;
    }
    return true;
}

// The footprint as a convex counter-clockwise polygon: a two-point wall
// becomes a sliver `thickness` wide, so a segment crossing it meets it.
inline std::vector<vdl::GVec3<float>> PrismPolygon(const std::vector<vdl::GVec3<float>>& footprint,
                                                   float thickness = 1e-4f) {
    std::vector<vdl::GVec3<float>> hull = footprint;
    if (hull.size() != 2) return hull;
    const vdl::GVec3<float> side(thickness, thickness, 0.0f);
    hull = {footprint[0], footprint[1], footprint[1] + side, footprint[0] + side};
    const double area = (double(hull[1].x) - hull[0].x) * (double(hull[2].y) - hull[0].y) -
                        (double(hull[1].y) - hull[0].y) * (double(hull[2].x) - hull[0].x);
    if (area < 0) std::reverse(hull.begin(), hull.end());
    return hull;
}

}  // namespace gfxtest
