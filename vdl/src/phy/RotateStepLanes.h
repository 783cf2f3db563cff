// The first-order rotation step of a quaternion on SSE lanes, shared by the
// bodies' integration and the contact position pass (private).
#pragma once

#if defined(__SSE2__)
#include <cmath>

#include <emmintrin.h>

namespace vdl {
namespace phy {

// Lane k of (a + b) where mask lane k is clear, of (a - b) where it is set.
inline __m128 AddOrSubtract(__m128 a, __m128 b, __m128 subtract) {
    return _mm_or_ps(_mm_andnot_ps(subtract, _mm_add_ps(a, b)), _mm_and_ps(subtract, _mm_sub_ps(a, b)));
}
// Lane i of the result is lane ki of v. pshufd writes a register of its own,
// where shufps would first copy its source: the same bits.
template <int k0, int k1, int k2, int k3>
inline __m128 QuatLanes(__m128 v) {
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(k3, k2, k1, k0)));
}

// q + (s/2)(v ⊗ q), normalised, with q as x, y, z, w in lanes 0 to 3 and v's
// components each in every lane of vx, vy, vz. The Hamilton product's terms
// and signs lane by lane in its order, then TQuaternion::Normalized's sums:
// the scalar step's results to the bit.
inline __m128 RotateStepLanes(__m128 q, __m128 vx, __m128 vy, __m128 vz, float s) {
    __m128 vq = _mm_mul_ps(_mm_setzero_ps(), q);
    vq = AddOrSubtract(vq, _mm_mul_ps(vx, QuatLanes<3, 2, 1, 0>(q)), _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1)));
    vq = AddOrSubtract(vq, _mm_mul_ps(vy, QuatLanes<2, 3, 0, 1>(q)), _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, -1)));
    vq = AddOrSubtract(vq, _mm_mul_ps(vz, QuatLanes<1, 0, 3, 2>(q)), _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, -1)));
    const __m128 r = _mm_add_ps(q, _mm_mul_ps(vq, _mm_set1_ps(0.5f * s)));
    const __m128 squares = _mm_mul_ps(r, r);
    const float len2 = _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(_mm_add_ss(squares, QuatLanes<1, 1, 1, 1>(squares)),
                                                           QuatLanes<2, 3, 2, 3>(squares)),
                                                QuatLanes<3, 3, 3, 3>(squares)));
    if (len2 == 0.0f) return r;
    return _mm_mul_ps(r, _mm_set1_ps(1.0f / std::sqrt(len2)));
}

}  // namespace phy
}  // namespace vdl
#endif
