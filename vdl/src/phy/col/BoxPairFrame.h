// The two boxes of a box-pair test in A's frame, shared by the contact and
// the overlap test (private).
#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "phy/col/ColTypes.h"

namespace vdl {
namespace phy {
namespace col {

struct TBoxPairFrame {
    TVec3 A[3], B[3];
    TVec3 mOffset;  // centre B - centre A, world
    float T[3];     // the offset in A's axes
    float R[3][3];  // A_i . B_j
    float W[3][3];  // |R_ij| + margin, against degenerate near-parallel edge axes

    TBoxPairFrame(const TMat34& a, const TMat34& b, float margin) {
#pragma GCC unroll 3
        for (unsigned k = 0; k < 3; ++k) {
            A[k] = Column(a, k);
            B[k] = Column(b, k);
        }
        mOffset = b.GetTranslation() - a.GetTranslation();
#if defined(__SSE2__)
        // The loop below with j (or i for T) on the lanes: lane j of a row of
        // a matrix is component x, y or z of its column j, so each lane takes
        // Dot's products and sums in their order.
        const __m128 rowA[3] = {_mm_loadu_ps(&a.m[0]), _mm_loadu_ps(&a.m[4]), _mm_loadu_ps(&a.m[8])};
        const __m128 rowB[3] = {_mm_loadu_ps(&b.m[0]), _mm_loadu_ps(&b.m[4]), _mm_loadu_ps(&b.m[8])};
        const auto dots = [](const __m128 (&rows)[3], float x, float y, float z) {
            return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(x), rows[0]), _mm_mul_ps(_mm_set1_ps(y), rows[1])),
                              _mm_mul_ps(_mm_set1_ps(z), rows[2]));
        };
        const auto store3 = [](float* out, __m128 v) {
            _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
            _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
        };
        store3(T, dots(rowA, mOffset.x, mOffset.y, mOffset.z));
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
#pragma GCC unroll 3
        for (unsigned i = 0; i < 3; ++i) {
            const __m128 r = dots(rowB, a.m[i], a.m[4 + i], a.m[8 + i]);
            store3(R[i], r);
            store3(W[i], _mm_add_ps(_mm_and_ps(r, magnitude), _mm_set1_ps(margin)));
        }
#else
        for (unsigned i = 0; i < 3; ++i) {
            T[i] = Dot(mOffset, A[i]);
            for (unsigned j = 0; j < 3; ++j) {
                R[i][j] = Dot(A[i], B[j]);
                W[i][j] = std::fabs(R[i][j]) + margin;
            }
        }
#endif
    }

    // Whether the separating axis a pair cache holds (bit 1: A's axis index,
    // B's, or both for their cross product; -1 none) still separates, with
    // the plain absolute values. False when the cache holds no axis.
    bool CachedAxisSeparates(const TPairCache* cache, const TVec3& ha, const TVec3& hb) const {
        if (cache == nullptr || (cache->mFlags & 2) == 0) return false;
        const int i = cache->mFeatureA, j = cache->mFeatureB;
        if (i < 0 && j < 0) return false;
        TVec3 axis;
        float ra = 0.0f, rb = 0.0f;
        if (i >= 0 && j >= 0) {
            axis = Cross(A[i], B[j]);
            for (unsigned k = 0; k < 3; ++k) {
                ra += ha[k] * std::fabs(Dot(A[k], axis));
                rb += hb[k] * std::fabs(Dot(B[k], axis));
            }
        } else if (i >= 0) {
            axis = A[i];
            ra = ha[i];
            for (unsigned k = 0; k < 3; ++k) rb += hb[k] * std::fabs(Dot(B[k], axis));
        } else {
            axis = B[j];
            rb = hb[j];
            for (unsigned k = 0; k < 3; ++k) ra += ha[k] * std::fabs(Dot(A[k], axis));
        }
        return std::fabs(Dot(mOffset, axis)) > ra + rb;
    }
};

inline void StoreSeparatingAxis(TPairCache* cache, int i, int j) {
    if (cache == nullptr) return;
    cache->mFlags = 2;
    cache->mFeatureA = i;
    cache->mFeatureB = j;
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
