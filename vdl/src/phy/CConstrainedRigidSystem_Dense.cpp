// The velocity iterations on the dense records (SolveVelDense). The sanitizer
// builds compile this file optimised, and the thread sanitizer leaves it out:
// it reads and writes only the system's dense copies, which the instrumented
// step fills and reads back.
#include "phy/CConstrainedRigidSystem.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace vdl {
namespace phy {

namespace {

using TSolverBody = CConstrainedRigidSystem::TSolverBody;
using TSolverPoint = CConstrainedRigidSystem::TSolverPoint;

#if defined(__SSE2__)
// Vectors as four lanes: x, y, z and the four bytes after them (every vector
// of the solver's records is followed by more of the record), never stored.
// Packed arithmetic rounds each lane as the scalar one does; sums keep the
// scalar code's order, so every value is the scalar path's to the bit.
inline __m128 Load3(const GVec3<float>& v) { return _mm_loadu_ps(&v.x); }
inline void Store3(GVec3<float>& v, __m128 m) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), m);
    _mm_store_ss(&v.z, _mm_movehl_ps(m, m));
}
inline __m128 Splat(float s) { return _mm_set1_ps(s); }
// Cross: (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x).
inline __m128 Cross3(__m128 a, __m128 b) {
    const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)), bZXY = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 aZXY = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2)), bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX));
}
// Dot: ((a.x b.x + a.y b.y) + a.z b.z).
inline float Dot3(__m128 a, __m128 b) {
    const __m128 m = _mm_mul_ps(a, b);
    const __m128 xy = _mm_add_ss(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(xy, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 2, 2, 2))));
}

// One pass over a contact's points: CContact::SolveVelPyramid on the dense
// records (SolvePyramidPoint with the bodies' velocities held in registers).
// Without a body B, mArmB holds the geom's velocity at the point.
template <bool kRigidB>
inline void SolveDensePoints(TSolverPoint* points, uint32_t count, TSolverBody& a, TSolverBody* b, float mud,
                             float mus) {
    __m128 va = Load3(a.mVel), wa = Load3(a.mVelRot);
    __m128 vb = _mm_setzero_ps(), wb = _mm_setzero_ps();
    if (kRigidB) {
        vb = Load3(b->mVel);
        wb = Load3(b->mVelRot);
    }
    const __m128 ima = Splat(a.mInvMass), imb = Splat(kRigidB ? b->mInvMass : 0.0f);
    for (uint32_t i = 0; i < count; ++i) {
        TSolverPoint& p = points[i];
        __m128 vrel = _mm_add_ps(va, Cross3(wa, Load3(p.mArmA)));
        if (kRigidB) {
            vrel = _mm_sub_ps(vrel, _mm_add_ps(vb, Cross3(wb, Load3(p.mArmB))));
        } else {
            vrel = _mm_sub_ps(vrel, Load3(p.mArmB));
        }
        const __m128 n = Load3(p.mNormal), t1 = Load3(p.mTangent1), t2 = Load3(p.mTangent2);
        p.mVelN = Dot3(n, vrel);
        const float oldN = p.mImpulseN;
        ComputeCPR_Normal(p, 0.0f, 0.0f, 0.0f);
        const float dn = p.mImpulseN - oldN;
        const __m128 v = _mm_add_ps(vrel, _mm_mul_ps(Load3(p.mKn), Splat(dn)));
        p.mVelN = Dot3(n, v);
        p.mVelT1 = Dot3(t1, v);
        p.mVelT2 = Dot3(t2, v);
        const float o1 = p.mImpulseT1, o2 = p.mImpulseT2;
        ComputeCPR_FrictionPyramid2(p, mud, mus);
        const float d1 = -(p.mImpulseT1 - o1), d2 = -(p.mImpulseT2 - o2);
        const __m128 sdn = Splat(dn), sd1 = Splat(d1), sd2 = Splat(d2);
        const __m128 impulse =
            _mm_add_ps(_mm_mul_ps(n, sdn), _mm_add_ps(_mm_mul_ps(t1, sd1), _mm_mul_ps(t2, sd2)));
        va = _mm_add_ps(va, _mm_mul_ps(impulse, ima));
        wa = _mm_add_ps(wa, _mm_add_ps(_mm_add_ps(_mm_mul_ps(Load3(p.mTurnA[0]), sdn), _mm_mul_ps(Load3(p.mTurnA[1]), sd1)),
                                       _mm_mul_ps(Load3(p.mTurnA[2]), sd2)));
        if (kRigidB) {
            vb = _mm_sub_ps(vb, _mm_mul_ps(impulse, imb));
            wb = _mm_sub_ps(wb, _mm_add_ps(_mm_add_ps(_mm_mul_ps(Load3(p.mTurnB[0]), sdn),
                                                      _mm_mul_ps(Load3(p.mTurnB[1]), sd1)),
                                           _mm_mul_ps(Load3(p.mTurnB[2]), sd2)));
        }
    }
    Store3(a.mVel, va);
    Store3(a.mVelRot, wa);
    if (kRigidB) {
        Store3(b->mVel, vb);
        Store3(b->mVelRot, wb);
    }
}
#else
// One pass over a contact's points: CContact::SolveVelPyramid on the dense
// records. Without a body B, mArmB holds the geom's velocity at the point.
template <bool kRigidB>
inline void SolveDensePoints(TSolverPoint* points, uint32_t count, TSolverBody& a, TSolverBody* b, float mud,
                             float mus) {
    for (uint32_t i = 0; i < count; ++i) {
        TSolverPoint& p = points[i];
        GVec3<float> vrel = a.mVel + Cross(a.mVelRot, p.mArmA);
        if (kRigidB) {
            vrel -= b->mVel + Cross(b->mVelRot, p.mArmB);
        } else {
            vrel -= p.mArmB;
        }
        SolvePyramidPoint(p, vrel, mud, mus, a.mVel, a.mVelRot, a.mInvMass, kRigidB ? &b->mVel : nullptr,
                          kRigidB ? &b->mVelRot : nullptr, kRigidB ? b->mInvMass : 0.0f);
    }
}
#endif

}  // namespace

void CConstrainedRigidSystem::IterateVelDense(unsigned iterations) {
    TSolverBody* bodies = mSolverBodies.data();
    TSolverPoint* points = mSolverPoints.data();
    const size_t count = mSolverContacts.size();
    for (unsigned i = 0; i < iterations; ++i) {
        const bool reverse = mContactParams.mAlternateOrder && (i & 1u) != 0;
        for (size_t k = 0; k < count; ++k) {
            const TSolverContact& c = mSolverContacts[reverse ? count - 1 - k : k];
            TSolverBody& a = bodies[c.mA];
            for (uint32_t r = 0; r < c.mTimes; ++r) {
                if (c.mB != kNoBody) {
                    SolveDensePoints<true>(points + c.mFirst, c.mCount, a, bodies + c.mB, c.mDynamicFriction,
                                           c.mStaticFriction);
                } else {
                    SolveDensePoints<false>(points + c.mFirst, c.mCount, a, nullptr, c.mDynamicFriction,
                                            c.mStaticFriction);
                }
            }
        }
    }
}

}  // namespace phy
}  // namespace vdl
