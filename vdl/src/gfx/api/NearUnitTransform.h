// Which parts of a node's global transform and scale are the unit ones, as
// the spatial refresh judges them: each entry no further from its unit value
// than its tolerance (rotation 0.0001, translation and scale 0.001), a NaN
// entry not further. The fifteen distances are taken four to a register;
// each lane is the scalar test !(|value - unit| > tolerance) in float.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "gfx/CHierarchyNode.h"

namespace vdl {
namespace gfx {

struct TNearUnit {
    bool mRotation;     // the 3x3 part is the identity
    bool mTranslation;  // the position is the origin
    bool mScale;        // the scale is (1, 1, 1)
};

inline TNearUnit NearUnit(const CHierarchyNode::TAffine& transform, const GVec3<float>& scale) {
    static_assert(sizeof(transform.mat.m) == 9 * sizeof(float), "the rotation is nine floats");
    static_assert(offsetof(CHierarchyNode::TAffine, pos) == sizeof(transform.mat) &&
                      sizeof(transform.pos) == 3 * sizeof(float),
                  "the position follows the rotation: twelve floats in a row");
    const float* const m = transform.mat.m;
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    // Lanes outside their tolerance: bits 0-3 m[0..3], 4-7 m[4..7], 8 m[8],
    // 9-11 the position, 12-14 the scale (lane 15 compares 0 with 0).
    const auto far = [&](__m128 value, __m128 unit, __m128 tolerance) {
        return uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(_mm_and_ps(_mm_sub_ps(value, unit), magnitude), tolerance)));
    };
    const __m128 rotationTolerance = _mm_set1_ps(0.0001f);
    const uint32_t bits =
        far(_mm_loadu_ps(m), _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), rotationTolerance) |
        far(_mm_loadu_ps(m + 4), _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), rotationTolerance) << 4 |
        far(_mm_loadu_ps(m + 8), _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), _mm_setr_ps(0.0001f, 0.001f, 0.001f, 0.001f))
            << 8 |
        far(_mm_setr_ps(scale.x, scale.y, scale.z, 0.0f), _mm_setr_ps(1.0f, 1.0f, 1.0f, 0.0f),
            _mm_setr_ps(0.001f, 0.001f, 0.001f, 0.0f))
            << 12;
    return TNearUnit{(bits & 0x1FFu) == 0, (bits & 0xE00u) == 0, (bits & 0x7000u) == 0};
}

}  // namespace gfx
}  // namespace vdl
