/*
 * Turns a collision manifold into persistent contact points and solves them for rigid body A
 * against a second rigid body or a geom. Reset and Persist fill the point set and its body-local
 * arms; PreSolveVel then derives masses and bounce targets from the current motion, and SolveVel
 * works on impulses accumulated in the points. PreSolvePos clears the position impulses and lifts
 * bouncing points, after which SolvePos shifts poses or position corrections. A positive impulse
 * pushes A along the normal and B against it, and depth is positive in penetration. The SSE2
 * branches repeat the scalar ones operation by operation, so a change to one must be made in the
 * other.
 */
#include "phy/constraints/CContact.h"

#include <algorithm>
#include <cmath>

#include "phy/RotateStepLanes.h"

namespace vdl {
namespace phy {

namespace {

using TVec = GVec3<float>;

// [r]× I⁻¹ [r]× subtracted from m⁻¹ E: one body's share of the collision matrix.
void AddBodyK(TMat33& k, const CRigid& body, const TVec& r) {
    // The arm r runs from the body's position to the point. With r = (1, 0, 0) and I⁻¹ = E, the
    // product [r]×[r]× is diag(0, -1, -1), so subtracting it raises the y and z diagonal entries
    // by 1 and leaves x with the mass term alone.
    const TMat33 cross{{0, -r.z, r.y, r.z, 0, -r.x, -r.y, r.x, 0}};
    const TMat33 term = MatMul(MatMul(cross, body.mInvGlobalInertia), cross);
#pragma GCC unroll 9
    // The share is accumulated into k, so the caller zeroes the matrix once and may then add both
    // bodies.
    for (int i = 0; i < 9; ++i) k.m[i] -= term.m[i];
    k.m[0] += body.mInvMass;
    k.m[4] += body.mInvMass;
    k.m[8] += body.mInvMass;
}

// For a unit v this is the change in relative speed along v per unit of impulse along v; its
// reciprocal is the effective mass used by the solvers.
float QuadForm(const TMat33& k, const TVec& v) { return Dot(v, MatApply(k, v)); }

// Strips the normal part from vrel and normalises the rest: vrel = (3, -2, 0) with n = (0, 1, 0)
// gives (1, 0, 0). The limit is on the squared length, so slip up to about 0.001 yields an exactly
// zero vector, which callers test for or let fall through as no friction.
TVec TangentOf(const TVec& vrel, const TVec& n) {
    const TVec vt = vrel - n * Dot(n, vrel);
    const float len2 = Dot(vt, vt);
    return len2 > 1e-6f ? vt / std::sqrt(len2) : TVec();
}

// The velocity this step's gravity gave a body; none for a geom, a kinematic
// or a frozen body.
TVec GravityStepOf(const CRigid* body, const TContactSolverParams& sp) {
    if (body == nullptr || body->mKinematic || body->mFrozen) return TVec();
    return sp.mGravityStep;
}

// A unit vector across n, for a point that does not slip: friction still
// holds it along both tangents.
TVec AnyTangentOf(const TVec& n) {
    // The axis is chosen so that the cross product cannot vanish for a unit n. If |n.x| is below
    // 1/√3 the product with x is longer than 0.81; otherwise |n.y| is at most about 0.82 and the
    // product with y is at least 0.57 long.
    const TVec axis = std::fabs(n.x) < 0.57735f ? TVec(1.0f, 0.0f, 0.0f) : TVec(0.0f, 1.0f, 0.0f);
    const TVec t = Cross(axis, n);
    return t / std::sqrt(Dot(t, t));
}

#if defined(__SSE2__)
// The pre-solve's 3 x 3 products on columns, one __m128 each (lane 3 unused):
// every lane takes the scalar helpers' products and sums in their order
// ((a0 b0 + a1 b1) + a2 b2), zero terms included, so the results are theirs
// to the bit.
struct TCols {
    __m128 c[3];
};
// A lane permutation of one vector. pshufd writes a register of its own, where
// shufps would first copy its source: the same bits for one instruction.
template <int kImm>
inline __m128 Permute(__m128 v) {
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), kImm));
}
inline __m128 Load3(const TVec& v) {
    // Eight bytes and then four are read, so the float behind z is never touched. Lane 3 comes out
    // as zero, which AddBodyKCols needs of its arm.
    return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x)), _mm_load_ss(&v.z));
}
inline void Store3(TVec& out, __m128 v) {
    // Writes exactly three floats; a full 16-byte store would overwrite whatever follows z.
    _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), v);
    _mm_store_ss(&out.z, Permute<_MM_SHUFFLE(3, 2, 3, 2)>(v));
}
template <int kLane>
inline __m128 Splat(__m128 v) {
    return Permute<_MM_SHUFFLE(kLane, kLane, kLane, kLane)>(v);
}
inline TCols LoadCols(const TMat33& a) {
    // The second load starts at m[3] and ends at m[6], while the last row goes through Load3
    // because a four-float load there would run past m[8]. The stray fourth lanes all end up in r3
    // after the transpose and are dropped, leaving lane 3 of the three columns zero.
    __m128 r0 = _mm_loadu_ps(&a.m[0]), r1 = _mm_loadu_ps(&a.m[3]);
    __m128 r2 = Load3(TVec(a.m[6], a.m[7], a.m[8]));
    __m128 r3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {{r0, r1, r2}};
}
inline void StoreRows(TMat33& out, const TCols& a) {
    __m128 c0 = a.c[0], c1 = a.c[1], c2 = a.c[2], c3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    // The stores must stay in this order: row 0 spills its fourth lane into m[3], which row 1 then
    // overwrites, and row 1 spills into m[6], which row 2 overwrites.
    _mm_storeu_ps(&out.m[0], c0);
    _mm_storeu_ps(&out.m[3], c1);
    _mm_storel_pi(reinterpret_cast<__m64*>(&out.m[6]), c2);
    _mm_store_ss(&out.m[8], Permute<_MM_SHUFFLE(3, 2, 3, 2)>(c2));
}
// MatApply.
inline __m128 ApplyCols(const TCols& a, __m128 v) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.c[0], Splat<0>(v)), _mm_mul_ps(a.c[1], Splat<1>(v))),
                      _mm_mul_ps(a.c[2], Splat<2>(v)));
}
// Dot.
inline float Dot3(__m128 a, __m128 b) {
    // Lane 3 is multiplied but never summed, so its content does not matter.
    const __m128 p = _mm_mul_ps(a, b);
    return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(p, Splat<1>(p)), Permute<_MM_SHUFFLE(3, 2, 3, 2)>(p)));
}
// Cross: (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x).
inline __m128 Cross3(__m128 a, __m128 b) {
    // Lane 3 keeps its place in all four permutations and cancels as a3 b3 - a3 b3, zero for
    // finite input. A quaternion can therefore be passed with w still in its lane.
    const __m128 ayzx = Permute<_MM_SHUFFLE(3, 0, 2, 1)>(a), azxy = Permute<_MM_SHUFFLE(3, 1, 0, 2)>(a);
    const __m128 byzx = Permute<_MM_SHUFFLE(3, 0, 2, 1)>(b), bzxy = Permute<_MM_SHUFFLE(3, 1, 0, 2)>(b);
    return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx));
}

// TQuaternion::Rotate of v by q (x, y, z, w in lanes 0 to 3).
inline __m128 Rotate3(__m128 q, __m128 v) {
    // Computes v + w t + q × t with t = 2 (q × v), which needs a unit q. A quarter turn about z, q
    // = (0, 0, 0.7071, 0.7071), on v = (1, 0, 0) gives t = (0, 1.4142, 0), w t = (0, 1, 0) and q ×
    // t = (-1, 0, 0), so the result is (0, 1, 0).
    const __m128 t = _mm_mul_ps(Cross3(q, v), _mm_set1_ps(2.0f));
    return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(t, Splat<3>(q))), Cross3(q, t));
}
inline __m128 LoadQuat(const numeric::TQuaternion<float>& q) { return _mm_loadu_ps(&q.x); }

// A body's impulse accumulators on SSE lanes: ApplyImpulseAtGlobalPoint and
// AccumulateImpulsesOnVel with their sums in their order.
struct TImpulseLanes {
    __m128 impulse, twist;
    // Starts from what the body has already accumulated, so impulses still pending there reach the
    // velocity together with the new ones in OnVel.
    explicit TImpulseLanes(const CRigid& body) : impulse(Load3(body.mImpulse)), twist(Load3(body.mTwist)) {}
    void Add(const CRigid& body, __m128 p, __m128 point) {
        impulse = _mm_add_ps(impulse, p);
        // The angular part is the moment of p about the body's position, (point - position) × p.
        twist = _mm_add_ps(twist, Cross3(_mm_sub_ps(point, Load3(body.mPos)), p));
    }
    void OnVel(CRigid& body) const {
        Store3(body.mVel, _mm_add_ps(Load3(body.mVel), _mm_mul_ps(impulse, _mm_set1_ps(body.mInvMass))));
        Store3(body.mVelRot, _mm_add_ps(Load3(body.mVelRot), ApplyCols(LoadCols(body.mInvGlobalInertia), twist)));
        // The accumulators are cleared once they have gone into the velocities, otherwise the next
        // accumulation would apply them a second time.
        body.mImpulse = body.mTwist = TVec();
    }
};

// One body's constants of AddBodyK on columns, taken once for all its points:
// inertia[j][i] holds entry (i, j) of I⁻¹ in every lane, mass[j] holds m⁻¹
// on lane j and -0 elsewhere.
struct TBodyKTerms {
    __m128 inertia[3][3];
    __m128 mass[3];
    TBodyKTerms(const TCols& invInertia, float invMass) {
        for (int j = 0; j < 3; ++j) {
            inertia[j][0] = Splat<0>(invInertia.c[j]);
            inertia[j][1] = Splat<1>(invInertia.c[j]);
            inertia[j][2] = Splat<2>(invInertia.c[j]);
        }
        // -0 leaves the entries off the diagonal as they are, a zero's sign included.
        mass[0] = _mm_setr_ps(invMass, -0.0f, -0.0f, -0.0f);
        mass[1] = _mm_setr_ps(-0.0f, invMass, -0.0f, -0.0f);
        mass[2] = _mm_setr_ps(-0.0f, -0.0f, invMass, -0.0f);
    }
};

// AddBodyK on columns for the arm r (lane 3 zero). The products and sums of
// MatMul(MatMul([r]x, I⁻¹), [r]x) on columns in their order, the zero
// entries of [r]x included. Inlined so that k stays in registers through the pre-solve's
// point loop.
__attribute__((always_inline)) inline void AddBodyKCols(TCols& k, const TBodyKTerms& body, __m128 r) {
    // The sign flip leaves lane 3 at +0, and the shuffles below take the zero entries of [r]× from
    // that lane of r and of its negative. An arm with anything else in lane 3 would corrupt the
    // matrix.
    const __m128 negative = _mm_xor_ps(r, _mm_setr_ps(-0.0f, -0.0f, -0.0f, 0.0f));
    // (0, z, -y), (-z, 0, x), (y, -x, 0).
    const __m128 cross0 = _mm_shuffle_ps(r, negative, _MM_SHUFFLE(3, 1, 2, 3));
    const __m128 cross1 = _mm_shuffle_ps(negative, r, _MM_SHUFFLE(3, 0, 3, 2));
    // The unpack gives (x, -x, y, -y), from which lanes 2 and 1 supply y and -x.
    const __m128 cross2 = _mm_shuffle_ps(_mm_unpacklo_ps(r, negative), r, _MM_SHUFFLE(3, 3, 1, 2));
    TCols left;
    for (int j = 0; j < 3; ++j) {
        // Column j of [r]x I⁻¹ is [r]x applied to column j of I⁻¹.
        left.c[j] = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(cross0, body.inertia[j][0]), _mm_mul_ps(cross1, body.inertia[j][1])),
            _mm_mul_ps(cross2, body.inertia[j][2]));
    }
    const __m128 zero = _mm_setzero_ps();
    const __m128 x = Splat<0>(r), y = Splat<1>(r), z = Splat<2>(r);
    const __m128 minusX = Splat<0>(negative), minusY = Splat<1>(negative), minusZ = Splat<2>(negative);
    // Multiplies [r]× I⁻¹ by one column of the right-hand [r]×, an entry per argument. The
    // products with zero stay in because dropping them could change the sign of a zero or hide a
    // NaN, and the result would no longer agree with AddBodyK.
    auto apply = [&left](__m128 s0, __m128 s1, __m128 s2) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(left.c[0], s0), _mm_mul_ps(left.c[1], s1)), _mm_mul_ps(left.c[2], s2));
    };
    k.c[0] = _mm_add_ps(_mm_sub_ps(k.c[0], apply(zero, z, minusY)), body.mass[0]);
    k.c[1] = _mm_add_ps(_mm_sub_ps(k.c[1], apply(minusZ, zero, x)), body.mass[1]);
    k.c[2] = _mm_add_ps(_mm_sub_ps(k.c[2], apply(y, minusX, zero)), body.mass[2]);
}
#endif

}  // namespace

// ---- point sets

const TContactPointResponse& CBasePersistentCPR::Deepest() const {
    // The strict comparison keeps the earliest point on a tie. An empty set still yields slot 0,
    // so mCount has to be at least 1 for the answer to mean a current contact point.
    uint32_t best = 0;
    for (uint32_t i = 1; i < mCount; ++i) {
        if (mCPR[i].mDepth > mCPR[best].mDepth) best = i;
    }
    return mCPR[best];
}

// Has to run before FillFresh, which copies mNormal from here into each new point.
void CBasePersistentCPR::ResetCM(const col::TContactManifold& manifold) {
    mNormal = manifold.mNormal;
    mDepth = manifold.mDepth;
}

void CBasePersistentCPR::FillFresh(uint32_t i, const col::TContactPoint& p) {
    TContactPointResponse& r = mCPR[i];
    // The slot may have belonged to another point, so it is replaced by a default one before the
    // new geometry goes in.
    r = TContactPointResponse();
    r.mPosA = p.mPosA;
    r.mPosB = p.mPosB;
    r.mDepth = p.mDepth;
    r.mPoint = (p.mPosA + p.mPosB) * 0.5f;
    r.mNormal = mNormal;
    // What remains of the gap between the two surface points once the depth along the normal is
    // taken out. With posA at the origin, posB = (0.1, 0.2, 0), normal (0, 1, 0) and depth 0.2, e
    // is (0.1, 0, 0) and the stored squared error 0.01.
    const TVec e = p.mPosB - p.mPosA - mNormal * p.mDepth;
    r.mPairError = Dot(e, e);
}

// Expresses the points, their mean and the normal in each body's own frame, so that SolvePos can
// rebuild them from poses that have moved since. It must follow every change to the points or to
// mNormal.
void CBasePersistentCPR::RecomputeRelPos(const TPosQuatPhy& poseA, const TPosQuatPhy& poseB) {
#if defined(__SSE2__)
    // The scalar path below on SSE lanes, each lane's operations in its order.
    const __m128 conjugate = _mm_setr_ps(-0.0f, -0.0f, -0.0f, 0.0f);
    // The conjugate of a unit quaternion is its inverse, so these rotate from world axes into each
    // body's axes.
    const __m128 qa = _mm_xor_ps(LoadQuat(poseA.mQuat), conjugate), qb = _mm_xor_ps(LoadQuat(poseB.mQuat), conjugate);
    const __m128 pa = Load3(poseA.mPos), pb = Load3(poseB.mPos);
    __m128 ca = _mm_setzero_ps(), cb = _mm_setzero_ps();
    for (uint32_t i = 0; i < mCount; ++i) {
        TContactPointResponse& r = mCPR[i];
        const __m128 localA = Rotate3(qa, _mm_sub_ps(Load3(r.mPosA), pa));
        const __m128 localB = Rotate3(qb, _mm_sub_ps(Load3(r.mPosB), pb));
        Store3(r.mLocalA, localA);
        Store3(r.mLocalB, localB);
        ca = _mm_add_ps(ca, localA);
        cb = _mm_add_ps(cb, localB);
    }
    // Guards the division; with no points the centroids keep their former values.
    if (mCount > 0) {
        const __m128 count = _mm_set1_ps(float(mCount));
        Store3(mCentroidA, _mm_div_ps(ca, count));
        Store3(mCentroidB, _mm_div_ps(cb, count));
    }
    const __m128 normal = Load3(mNormal);
    // The same world normal is kept in both frames. Once the bodies turn, the two copies drift
    // apart, and SolvePos modes 5 and 7 average them.
    Store3(mNormalA, Rotate3(qa, normal));
    Store3(mNormalB, Rotate3(qb, normal));
#else
    const auto qa = poseA.mQuat.Conjugate(), qb = poseB.mQuat.Conjugate();
    TVec ca, cb;
    for (uint32_t i = 0; i < mCount; ++i) {
        TContactPointResponse& r = mCPR[i];
        r.mLocalA = qa.Rotate(r.mPosA - poseA.mPos);
        r.mLocalB = qb.Rotate(r.mPosB - poseB.mPos);
        ca += r.mLocalA;
        cb += r.mLocalB;
    }
    if (mCount > 0) {
        mCentroidA = ca / float(mCount);
        mCentroidB = cb / float(mCount);
    }
    mNormalA = qa.Rotate(mNormal);
    mNormalB = qb.Rotate(mNormal);
#endif
}

void CMatchedPointsPCPR::Reset(const col::TContactManifold& manifold, const TPosQuatPhy& poseA,
                               const TPosQuatPhy& poseB, float) {
    ResetCM(manifold);
    // Manifold points beyond kMaxPoints are ignored, in manifold order and not by depth.
    mCount = manifold.mNumPoints < kMaxPoints ? manifold.mNumPoints : kMaxPoints;
    for (uint32_t j = 0; j < mCount; ++j) FillFresh(j, manifold.mPoints[j]);
    RecomputeRelPos(poseA, poseB);
}

// Carries old points over to the new manifold so that their accumulated impulses survive as a
// starting guess. An old point takes the first unclaimed manifold point within matchDistance, not
// the nearest; unmatched old points are dropped and unclaimed manifold points enter as fresh ones.
void CMatchedPointsPCPR::Persist(const col::TContactManifold& manifold, const TPosQuatPhy& poseA,
                                 const TPosQuatPhy& poseB, float matchDistance, float normalTolerance) {
    ResetCM(manifold);
    const uint32_t n = manifold.mNumPoints < kMaxPoints ? manifold.mNumPoints : kMaxPoints;
    bool taken[kMaxPoints] = {};
    const float match2 = matchDistance * matchDistance;
    uint32_t i = 0;
    while (i < mCount) {
        TContactPointResponse& r = mCPR[i];
        bool kept = false;
        // The tolerance is on the cosine: 0.01 accepts a turn of the normal of about 8 degrees.
        // Beyond it the old impulses would push in a direction that no longer fits.
        if (std::fabs(Dot(r.mNormal, manifold.mNormal) - 1.0f) <= normalTolerance) {
            for (uint32_t j = 0; j < n; ++j) {
                if (taken[j]) continue;
                const col::TContactPoint& p = manifold.mPoints[j];
                const TVec mid = (p.mPosA + p.mPosB) * 0.5f;
                const TVec d = mid - r.mPoint;
                // Written as a negated comparison so that a NaN distance counts as no match. A
                // distance of exactly matchDistance is refused as well.
                if (!(Dot(d, d) < match2)) continue;
                taken[j] = true;
                r.mPosA = p.mPosA;
                r.mPosB = p.mPosB;
                r.mPoint = mid;
                r.mNormal = manifold.mNormal;
                r.mDepth = p.mDepth;
                const TVec e = p.mPosB - p.mPosA - manifold.mNormal * p.mDepth;
                r.mPairError = Dot(e, e);
                // A non-zero age marks a point with impulses from an earlier solve; the
                // ApplyCachedImpulses methods skip points of age 0.
                ++r.mAge;
                kept = true;
                break;
            }
        }
        if (kept) {
            ++i;
        } else {
            // The last point fills the hole and i stays put, so the moved point is examined next:
            // with points a, b, c and no match for a, slot 0 becomes c and is tested in turn. The
            // order of the points is therefore not stable.
            mCPR[i] = mCPR[mCount - 1];
            --mCount;
        }
    }
    // Each survivor has claimed a different manifold point, so the set ends with exactly n points:
    // 3 kept out of n = 4 leaves room and need for one fresh point.
    for (uint32_t j = 0; j < n && mCount < kMaxPoints; ++j) {
        if (!taken[j]) FillFresh(mCount++, manifold.mPoints[j]);
    }
    // Kept points need this too, since their world positions were replaced above and the poses may
    // have changed.
    RecomputeRelPos(poseA, poseB);
}

// ---- the contact

TPosQuatPhy CContact::PoseB() const {
    // Returns a copy, so a pose taken here does not follow later movement of B. Without a second
    // rigid body the other side must be a geom, as GeomB() is dereferenced then.
    if (CRigid* b = RigidB()) return TPosQuatPhy(b->mPos, b->mQuat);
    return GeomB()->mPose;
}

TVec CContact::VelB(const TVec& point) const {
    if (CRigid* b = RigidB()) return b->ComputeVelAtGlobalPoint(point);
    return GeomB()->ComputeVelAtGlobalPoint(point);
}

// The manifold is dereferenced at once and must not be null. The local arms are taken against the
// poses at the moment of this call.
void CContact::Reset(const col::TContactManifold* manifold, float matchDistance) {
    mPoints.Reset(*manifold, TPosQuatPhy(mRigidA->mPos, mRigidA->mQuat), PoseB(), matchDistance);
}

void CContact::Persist(const col::TContactManifold* manifold, float matchDistance, float normalTolerance) {
    mPoints.Persist(*manifold, TPosQuatPhy(mRigidA->mPos, mRigidA->mQuat), PoseB(), matchDistance,
                    normalTolerance);
}

// With `all` both normal and friction impulses go; with `friction` alone the normal ones stay. The
// pyramid scalars and the friction vector are cleared together, so the result does not depend on
// the friction model in use.
void CContact::ResetCachedImpulses(bool all, bool friction) {
    if (!all && !friction) return;
    for (uint32_t i = 0; i < mPoints.mCount; ++i) {
        TContactPointResponse& p = mPoints.mCPR[i];
        if (all) p.mImpulseN = 0.0f;
        p.mImpulseT1 = p.mImpulseT2 = 0.0f;
        p.mFrictionImpulse = TVec();
    }
}

// Warm start: puts the normal impulses remembered from the previous solve back into the
// velocities, so the iterations begin near the old solution. The impulses are first summed over
// the points and applied to the velocities once at the end.
void CContact::ApplyCachedImpulses_Normal() {
    CRigid* b = RigidB();
#if defined(__SSE2__)
    // Without a second body onB is merely filled from A to have a value; the tests on b below keep
    // it from being added to or written back.
    TImpulseLanes onA(*mRigidA), onB(b != nullptr ? *b : *mRigidA);
    for (uint32_t i = 0; i < mPoints.mCount; ++i) {
        const TContactPointResponse& p = mPoints.mCPR[i];
        if (p.mAge == 0) continue;
        const __m128 n = Load3(p.mNormal), point = Load3(p.mPoint);
        onA.Add(*mRigidA, _mm_mul_ps(n, _mm_set1_ps(p.mImpulseN)), point);
        if (b != nullptr) onB.Add(*b, _mm_mul_ps(n, _mm_set1_ps(-p.mImpulseN)), point);
    }
    onA.OnVel(*mRigidA);
    if (b != nullptr) onB.OnVel(*b);
#else
    for (uint32_t i = 0; i < mPoints.mCount; ++i) {
        const TContactPointResponse& p = mPoints.mCPR[i];
        if (p.mAge == 0) continue;
        mRigidA->ApplyImpulseAtGlobalPoint(p.mNormal * p.mImpulseN, p.mPoint);
        if (b != nullptr) b->ApplyImpulseAtGlobalPoint(p.mNormal * -p.mImpulseN, p.mPoint);
    }
    mRigidA->AccumulateImpulsesOnVel();
    if (b != nullptr) b->AccumulateImpulsesOnVel();
#endif
}

void CContact::ApplyCachedImpulses_Normal_Friction() {
    // Model 0 holds friction as one world vector, model 1 as two scalars along the tangents. For
    // any other model nothing is applied, not even the normal impulses.
    const int model = mSolverParams->mFrictionModel;
    if (model != 0 && model != 1) return;
    CRigid* b = RigidB();
    for (uint32_t i = 0; i < mPoints.mCount; ++i) {
        const TContactPointResponse& p = mPoints.mCPR[i];
        if (p.mAge == 0) continue;
        // A positive tangent scalar acts against its tangent, hence the minus signs; frictionPart
        // in SolveVel uses the same convention.
        const TVec impulse = model == 0 ? p.mNormal * p.mImpulseN + p.mFrictionImpulse
                                        : p.mNormal * p.mImpulseN - p.mTangent1 * p.mImpulseT1 -
                                              p.mTangent2 * p.mImpulseT2;
        mRigidA->ApplyImpulseAtGlobalPoint(impulse, p.mPoint);
        if (b != nullptr) b->ApplyImpulseAtGlobalPoint(-impulse, p.mPoint);
    }
    mRigidA->AccumulateImpulsesOnVel();
    if (b != nullptr) b->AccumulateImpulsesOnVel();
}

// Updates the contact's layer, wakes bodies across it and derives whether it sleeps. Layers count
// contacts up from a geom: a body touching a geom has 0, and two touching bodies end at most one
// apart, so layers 5 and 1 become 2 and 1 and the contact takes 1.
void CContact::Propagate() {
    CRigid* a = mRigidA;
    if (CRigid* b = RigidB()) {
        if (b->mLayer + 1 < a->mLayer) a->mLayer = b->mLayer + 1;
        if (a->mLayer + 1 < b->mLayer) b->mLayer = a->mLayer + 1;
        mLayer = a->mLayer < b->mLayer ? a->mLayer : b->mLayer;
        // Exactly one of the two is frozen here, and the awake one passes its state on.
        if (a->mFrozen != b->mFrozen) {
            if (a->mFrozen) {
                b->PropagateUnfreezingTo(a);
            } else {
                a->PropagateUnfreezingTo(b);
            }
        }
        // Read after the unfreezing above, so a body just woken already keeps the contact from
        // sleeping.
        mSleeping = a->mFrozen && b->mFrozen;
        return;
    }
    a->mLayer = 0;
    mLayer = 0;
    // A geom that is not frozen may carry or push the body, so the body must not stay asleep on
    // it.
    if (a->mFrozen && !GeomB()->IsFrozen()) a->UnfreezeSligthly();
    mSleeping = a->mFrozen;
}

void CContact::Disconnect(unsigned layer) {
    // Propagate can lower a layer but never raise it, so a body that loses its support would keep
    // its old value unless it is set anew here.
    mRigidA->mLayer = layer;
    mRigidA->UnfreezeSligthly();
    if (CRigid* b = RigidB()) {
        b->mLayer = layer;
        b->UnfreezeSligthly();
    }
}

TMat33 CContact::ComputeK(const TVec& point) const {
    // Both bodies' shares add up because either one changes the relative velocity. A geom
    // contributes nothing, which amounts to infinite mass.
    TMat33 k{};
    AddBodyK(k, *mRigidA, point - mRigidA->mPos);
    if (CRigid* b = RigidB()) AddBodyK(k, *b, point - b->mPos);
    return k;
}

// Gives 1 / (v · K v) without building K, since -v · [r]× I⁻¹ [r]× v equals (r × v) · I⁻¹ (r × v).
// Unlike ComputeK it accepts a separate point for each body. At least one body needs a non-zero
// response along v, or the sum is zero.
float CContact::Compute_Inv_vKv(const TVec& pA, const TVec& pB, const TVec& v) const {
    auto share = [&v](const CRigid& body, const TVec& r) {
        const TVec rv = Cross(r, v);
        return body.mInvMass * Dot(v, v) + Dot(rv, MatApply(body.mInvGlobalInertia, rv));
    };
    float sum = share(*mRigidA, pA - mRigidA->mPos);
    if (CRigid* b = RigidB()) sum += share(*b, pB - b->mPos);
    return 1.0f / sum;
}

// Prepares every point once per step, before the velocity iterations. Masses, tangents, arms and
// bounce targets come from the state at this moment, so a later change of the points or poses
// makes them stale.
void CContact::PreSolveVel() {
    if (CGeom* g = GeomB()) {
        // The geom's motion is sampled once here, and every point below derives its velocity from
        // the same sample.
        g->ComputeVelAndVelRot(mGeomVel, mGeomVelRot);
        mGeomPos = g->mPose.mPos;
    }
    const bool pyramid = mSolverParams->mFrictionModel == 1;
    const float e = mMtlParams->mRestitution;
    const float threshold = mSolverParams->mRestitutionThreshold;
    // Gravity's speed of this step came while the points were already in
    // contact: the contact carries it, it was not struck.
    const TVec gravityStep = GravityStepOf(mRigidA, *mSolverParams) - GravityStepOf(RigidB(), *mSolverParams);
#if defined(__SSE2__)
    // The bodies' state stays put through the points.
    CRigid* const rigidB = RigidB();
    // A stands in when there is no second body, so the loads below always have something to read;
    // each use of the B values is guarded by rigidB.
    const CRigid& bodyB = rigidB != nullptr ? *rigidB : *mRigidA;
    const TCols invInertiaA = LoadCols(mRigidA->mInvGlobalInertia);
    const TCols invInertiaB = LoadCols(bodyB.mInvGlobalInertia);
    const TBodyKTerms termsA(invInertiaA, mRigidA->mInvMass), termsB(invInertiaB, bodyB.mInvMass);
    const __m128 posA = Load3(mRigidA->mPos), velA0 = Load3(mRigidA->mVel), velRotA = Load3(mRigidA->mVelRot);
    const __m128 posB = Load3(bodyB.mPos), velB0 = Load3(bodyB.mVel), velRotB = Load3(bodyB.mVelRot);
#endif
    for (uint32_t i = 0; i < mPoints.mCount; ++i) {
        TContactPointResponse& p = mPoints.mCPR[i];
        const TVec& n = p.mNormal;
#if defined(__SSE2__)
        const __m128 point = Load3(p.mPoint), armA = _mm_sub_ps(point, posA);
        const __m128 armB = rigidB != nullptr ? _mm_sub_ps(point, posB) : _mm_setzero_ps();
        // ComputeK, QuadForm and MatApply on columns.
        TCols k{{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()}};
        AddBodyKCols(k, termsA, armA);
        if (rigidB != nullptr) AddBodyKCols(k, termsB, armB);
        StoreRows(p.mK, k);
        const __m128 normal = Load3(n);
        const __m128 kn = ApplyCols(k, normal);
        p.mMassN = 1.0f / Dot3(normal, kn);
#else
        p.mK = ComputeK(p.mPoint);
        p.mMassN = 1.0f / QuadForm(p.mK, n);
#endif
#if defined(__SSE2__)
        // The velocities at the point as ComputeVelAtGlobalPoint and VelB.
        const __m128 velA = _mm_add_ps(velA0, Cross3(velRotA, armA));
        // A geom's VelB from the motion taken above, serving the iterations too.
        const TVec velGeomB = rigidB != nullptr ? TVec() : mGeomVel + Cross(mGeomVelRot, p.mPoint - mGeomPos);
        const __m128 velB = rigidB != nullptr ? _mm_add_ps(velB0, Cross3(velRotB, armB)) : Load3(velGeomB);
        const __m128 vrel = _mm_sub_ps(velA, velB);
        const float approach = Dot3(normal, vrel);
#else
        const TVec vrel = mRigidA->ComputeVelAtGlobalPoint(p.mPoint) - VelB(p.mPoint);
        // The approach speed is taken once here, before any impulse of the
        // step, so later iterations keep the bounce instead of cancelling it.
        const float approach = Dot(n, vrel);
#endif
        // Cleared for each point on each call, so a target from an earlier step cannot make a
        // resting point bounce.
        p.mVelTargetN = 0.0f;
        p.mBounceLift = 0.0f;
        // The speed into the contact that gravity added this step. For A above a geom with n = (0,
        // 1, 0) and a step of (0, -0.16, 0) it is 0.16; for two free bodies the steps cancel and
        // it is 0.
        const float gdt = -Dot(n, gravityStep);
        // Gravity's own contribution does not count as a strike: a resting body arriving at -0.16
        // with gdt = 0.16 gives 0 and no bounce. With approach = -3, threshold 1 and the same gdt,
        // -2.84 is below -1 and Bounce receives a speed of 2.92.
        if (approach + gdt < -threshold && e > 0.0f) Bounce(p, -approach - 0.5f * gdt, gdt, e);
        // Without the pyramid, SolveVel takes the tangent and slip afresh from the current
        // velocity, so nothing below is needed.
        if (!pyramid) continue;
        p.mVelN = approach;
#if defined(__SSE2__)
        // TangentOf.
        const __m128 slip = _mm_sub_ps(vrel, _mm_mul_ps(normal, _mm_set1_ps(approach)));
        const float slip2 = Dot3(slip, slip);
        __m128 tangent1 = slip2 > 1e-6f ? _mm_div_ps(slip, _mm_set1_ps(std::sqrt(slip2))) : _mm_setzero_ps();
        // An exact comparison is enough: the tangent is either a unit vector or the literal zero
        // vector set just above.
        if (Dot3(tangent1, tangent1) == 0.0f) tangent1 = Load3(AnyTangentOf(n));
        const __m128 tangent2 = Cross3(normal, tangent1);
        Store3(p.mTangent1, tangent1);
        Store3(p.mTangent2, tangent2);
        p.mVelT1 = Dot3(vrel, tangent1);
        p.mVelT2 = Dot3(vrel, tangent2);
        const float q1 = Dot3(tangent1, ApplyCols(k, tangent1)), q2 = Dot3(tangent2, ApplyCols(k, tangent2));
#else
        p.mTangent1 = TangentOf(vrel, n);
        if (Dot(p.mTangent1, p.mTangent1) == 0.0f) p.mTangent1 = AnyTangentOf(n);
        p.mTangent2 = Cross(n, p.mTangent1);
        p.mVelT1 = Dot(vrel, p.mTangent1);
        p.mVelT2 = Dot(vrel, p.mTangent2);
        const float q1 = QuadForm(p.mK, p.mTangent1), q2 = QuadForm(p.mK, p.mTangent2);
#endif
        // A direction with almost no response gets mass 0 in place of an enormous or infinite one.
        p.mMassT1 = std::fabs(q1) > 1e-6f ? 1.0f / q1 : 0.0f;
        p.mMassT2 = std::fabs(q2) > 1e-6f ? 1.0f / q2 : 0.0f;
        // The bodies' inertia and the point stay put through the iterations.
        CRigid* b = RigidB();
#if defined(__SSE2__)
        p.mVelGeomB = velGeomB;
        Store3(p.mArmA, armA);
        Store3(p.mArmB, armB);
        Store3(p.mKn, kn);
        const __m128 dirs[3] = {normal, tangent1, tangent2};
#pragma GCC unroll 3
        for (int d = 0; d < 3; ++d) {
            // The spin that a unit impulse along each direction gives the body, I⁻¹ (r × dir), in
            // the order normal, tangent 1, tangent 2. For r = (0, -1, 0) and dir = (1, 0, 0) the
            // moment is (0, 0, 1).
            Store3(p.mTurnA[d], ApplyCols(invInertiaA, Cross3(armA, dirs[d])));
            if (b != nullptr) {
                Store3(p.mTurnB[d], ApplyCols(invInertiaB, Cross3(armB, dirs[d])));
            } else {
                // Written even without a second body, so no values from an earlier partner stay in
                // the point.
                p.mTurnB[d] = TVec();
            }
        }
#else
        p.mVelGeomB = b != nullptr ? TVec() : mGeomVel + Cross(mGeomVelRot, p.mPoint - mGeomPos);
        p.mArmA = p.mPoint - mRigidA->mPos;
        p.mArmB = b != nullptr ? p.mPoint - b->mPos : TVec();
        const TVec dirs[3] = {n, p.mTangent1, p.mTangent2};
        p.mKn = MatApply(p.mK, n);
        for (int d = 0; d < 3; ++d) {
            p.mTurnA[d] = MatApply(mRigidA->mInvGlobalInertia, Cross(p.mArmA, dirs[d]));
            p.mTurnB[d] = b != nullptr ? MatApply(b->mInvGlobalInertia, Cross(p.mArmB, dirs[d])) : TVec();
        }
#endif
    }
}

void CContact::Bounce(TContactPointResponse& p, float speed, float gdt, float e) const {
    // The step found the point at depth d moving at `speed` (the state's
    // velocity leads the true one by half a step of gravity). It crossed the
    // surface tau ago, struck there and has been rising since: the point
    // leaves with that speed, lifted to that height.
    const float dt = mSolverParams->mFixedDT;
    // A point still short of the surface counts as lying on it, which gives tau = 0.
    const float d = std::max(0.0f, p.mDepth);
    // The time since the crossing cannot exceed the step, and a non-positive speed has no crossing
    // to trace back to.
    const float tau = speed > 0.0f ? std::min(dt, d / speed) : 0.0f;
    const float g = dt > 0.0f ? gdt / dt : 0.0f;
    // Speed at the surface, with the gravity gained since then taken off. For dt = 0.02, speed 3,
    // depth 0.03 and gdt 0.2, tau is 0.01, g is 10 and the impact speed 2.9.
    const float impact = std::max(0.0f, speed - g * tau);
    p.mVelTargetN = std::max(0.0f, e * impact - g * tau - 0.5f * gdt);
    // The lift includes the depth itself, so it both clears the penetration and adds the height
    // risen since. Continuing the numbers with e = 0.5, the target speed is 1.45 - 0.1 - 0.1 =
    // 1.25 and the lift 0.03 + 0.0145 - 0.0005 = 0.044.
    p.mBounceLift = d + std::max(0.0f, e * impact * tau - 0.5f * g * tau * tau);
}

// Adds friction against mTangent1, which the caller sets together with mVelT1 beforehand. With
// normal impulse 10, static 0.6, dynamic 0.4 and no friction yet, a stopping impulse of 5 fits
// under 6 and is applied whole; one of 8 does not, so the sliding impulse 4 is used. If 3 had
// already accumulated, 4 + 3 exceeds 6 and nothing changes.
void ComputeCPR_FrictionCone(TContactPointResponse& point, float dynamicFriction, float staticFriction) {
    const TVec& t = point.mTangent1;
    const float q = QuadForm(point.mK, t);
    // A zero tangent, meaning no noticeable slip, also ends here, before the division.
    if (std::fabs(q) <= 1e-6f) return;
    const float s = point.mVelT1 / q;
    // The limits compare the sum of magnitudes and not the length of the vector sum, so an impulse
    // opposing the accumulated friction is bounded just as strictly.
    const float f = Length(point.mFrictionImpulse);
    const float ln = point.mImpulseN;
    if (s + f <= staticFriction * ln) {
        point.mFrictionImpulse -= t * s;
    } else if (dynamicFriction * ln + f <= staticFriction * ln) {
        point.mFrictionImpulse -= t * (dynamicFriction * ln);
    }
}

// Runs one velocity iteration. Mode 1 solves normal and friction from the same velocity, mode 2
// lets friction see the effect of the normal change, and mode 3 treats all normals before any
// friction. Any other mode skips those and applies impulses in proportion to depth, selected by
// mPosMode.
void CContact::SolveVel() {
    const TContactSolverParams& sp = *mSolverParams;
    const TContactMaterialParams& mp = *mMtlParams;
    const float mud = mp.mDynamicFriction;
    // The static coefficient is raised to the dynamic one if it is lower, so the sliding limit
    // never exceeds the sticking limit.
    const float mus = mp.mStaticFriction > mud ? mp.mStaticFriction : mud;
    const bool pyramid = sp.mFrictionModel == 1;
    const int mode = sp.mSolverMode;

    auto normalPart = [&](TContactPointResponse& p, TVec& vrel) {
        vrel = mRigidA->ComputeVelAtGlobalPoint(p.mPoint) - SolverVelB(p.mPoint);
        p.mVelN = Dot(p.mNormal, vrel);
        const float old = p.mImpulseN;
        ComputeCPR_Normal(p, mp.mRestitution, 0.0f, sp.mRestitutionThreshold);
        // The point holds the running total, whereas the bodies must receive just what this
        // iteration changed.
        return p.mImpulseN - old;
    };
    // The friction change along the tangents for the relative velocity v.
    auto frictionPart = [&](TContactPointResponse& p, const TVec& v) {
        if (pyramid) {
            p.mVelT1 = Dot(p.mTangent1, v);
            p.mVelT2 = Dot(p.mTangent2, v);
            const float o1 = p.mImpulseT1, o2 = p.mImpulseT2;
            ComputeCPR_FrictionPyramid2(p, mud, mus);
            return p.mTangent1 * -(p.mImpulseT1 - o1) - p.mTangent2 * (p.mImpulseT2 - o2);
        }
        // The cone's tangent follows the slip of each iteration. That is possible because its
        // accumulated friction is a world vector and not a number tied to a tangent.
        p.mTangent1 = TangentOf(v, p.mNormal);
        p.mVelT1 = Dot(v, p.mTangent1);
        const TVec old = p.mFrictionImpulse;
        ComputeCPR_FrictionCone(p, mud, mus);
        return p.mFrictionImpulse - old;
    };

    if (mode == 2 && pyramid) {
        SolveVelPyramid(mud, mus);
        return;
    }
    if (mode == 1 || mode == 2) {
        for (uint32_t i = 0; i < mPoints.mCount; ++i) {
            TContactPointResponse& p = mPoints.mCPR[i];
            TVec vrel;
            const float dn = normalPart(p, vrel);
            TVec v = vrel;
            if (mode == 2) {
                // Predicts the velocity after the normal impulse without applying it: with K = 2E,
                // n = (0, 1, 0) and dn = 0.5, vrel gains (0, 1, 0). Normal and friction changes
                // can then go to the bodies as one impulse.
                v = vrel + MatApply(p.mK, p.mNormal * dn);
                p.mVelN = Dot(p.mNormal, v);
            }
            ApplyImpulse(p.mNormal * dn + frictionPart(p, v), p.mPoint);
        }
        return;
    }
    if (mode == 3) {
        for (uint32_t i = 0; i < mPoints.mCount; ++i) {
            TContactPointResponse& p = mPoints.mCPR[i];
            TVec vrel;
            ApplyImpulse(p.mNormal * normalPart(p, vrel), p.mPoint);
        }
        for (uint32_t i = 0; i < mPoints.mCount; ++i) {
            TContactPointResponse& p = mPoints.mCPR[i];
            // Taken anew because the pass over the normals has altered the velocities since.
            const TVec vrel = mRigidA->ComputeVelAtGlobalPoint(p.mPoint) - SolverVelB(p.mPoint);
            ApplyImpulse(frictionPart(p, vrel), p.mPoint);
        }
        return;
    }
    if (sp.mPosMode == 1) {
        for (uint32_t i = 0; i < mPoints.mCount; ++i) {
            TContactPointResponse& p = mPoints.mCPR[i];
            const float old = p.mImpulseN;
            const float next = old + mp.mBiasRate * p.mDepth * p.mMassN;
            // The total is clamped, not the change, so a point can give back what it got but never
            // pull. With rate 10, mass 2 and depth 0.02 the total becomes 0.4; a depth of -0.03
            // then asks for -0.6, and the change applied is -0.4.
            p.mImpulseN = next > 0.0f ? next : 0.0f;
            ApplyImpulse(p.mNormal * (p.mImpulseN - old), p.mPoint);
        }
    } else if (sp.mPosMode == 2 && mPoints.mCount > 0) {
        TVec c;
        float d = 0.0f;
        for (uint32_t i = 0; i < mPoints.mCount; ++i) {
            c += mPoints.mCPR[i].mPoint;
            d += mPoints.mCPR[i].mDepth;
        }
        c = c / float(mPoints.mCount);
        d /= float(mPoints.mCount);
        // One impulse at the mean of the points stands for the whole contact, using the manifold
        // normal and the mean depth.
        const float m = Compute_Inv_vKv(c, c, mPoints.mNormal);
        ApplyImpulse(mPoints.mNormal * (d * m * mp.mBiasRate), c);
    }
}

void CContact::SolveVelRepeated(unsigned times) {
    // The condition and the friction rule repeat those in SolveVel and must stay in step with
    // them; here they are evaluated once for all the iterations. Zero `times` leaves everything as
    // it is.
    if (mSolverParams->mSolverMode == 2 && mSolverParams->mFrictionModel == 1) {
        const float mud = mMtlParams->mDynamicFriction;
        const float mus = mMtlParams->mStaticFriction > mud ? mMtlParams->mStaticFriction : mud;
        for (unsigned r = 0; r < times; ++r) SolveVelPyramid(mud, mus);
        return;
    }
    for (unsigned r = 0; r < times; ++r) SolveVel();
}

void CContact::SolveVelPyramid(float dynamicFriction, float staticFriction) {
    // The general mode-2 update with the products that stay fixed through
    // the iterations taken from PreSolveVel: equal up to rounding.
    CRigid* a = mRigidA;
    CRigid* b = RigidB();
    for (uint32_t i = 0; i < mPoints.mCount; ++i) {
        TContactPointResponse& p = mPoints.mCPR[i];
        // The stored arms and turns come from PreSolveVel with the pyramid model, so that call has
        // to precede this one for the same points.
        TVec vrel = a->mVel + Cross(a->mVelRot, p.mArmA);
        vrel -= b != nullptr ? b->mVel + Cross(b->mVelRot, p.mArmB) : p.mVelGeomB;
        // A geom is passed as null velocities with inverse mass 0.
        SolvePyramidPoint(p, vrel, dynamicFriction, staticFriction, a->mVel, a->mVelRot, a->mInvMass,
                          b != nullptr ? &b->mVel : nullptr, b != nullptr ? &b->mVelRot : nullptr,
                          b != nullptr ? b->mInvMass : 0.0f);
    }
}

// Stops the body on the higher layer as if the lower one could not move. Just the upper body's
// velocity changes, so a stack does not sink by pushing its supports down.
void CContact::SolveShock() {
    if (mPoints.mCount == 0) return;
    CRigid* upper = mRigidA;
    CRigid* b = RigidB();
    TVec n = mPoints.mNormal;
    if (b != nullptr) {
        // On equal layers neither body is the support, so there is nothing to hold fixed.
        if (mRigidA->mLayer == b->mLayer) return;
        if (b->mLayer > mRigidA->mLayer) {
            upper = b;
            // The normal is turned to point towards the upper body, so that a negative vn means
            // approach in both arrangements.
            n = -n;
        }
    }
    TVec c;
    for (uint32_t i = 0; i < mPoints.mCount; ++i) c += mPoints.mCPR[i].mPoint;
    c = c / float(mPoints.mCount);
    const TVec vLower = upper == mRigidA ? VelB(c) : mRigidA->ComputeVelAtGlobalPoint(c);
    const float vn = Dot(n, upper->ComputeVelAtGlobalPoint(c) - vLower);
    // Separating or resting contacts are left alone, and a NaN speed also leaves here.
    if (!(vn < 0.0f)) return;
    TMat33 k{};
    // The lower body is left out of K, which is what makes it immovable in this solve.
    AddBodyK(k, *upper, c - upper->mPos);
    const float m = 1.0f / QuadForm(k, n);
    // Goes into the linear accumulator alone; no moment is added. With the arm parallel to n,
    // inverse mass 0.5, vn = -3 and factor 1, the impulse is 3 · 2 = 6, which changes the speed by
    // 3 and ends the approach.
    upper->mImpulse += n * (-vn * m * mMtlParams->mShockFactor);
    upper->AccumulateImpulsesOnVel();
}

}  // namespace phy
}  // namespace vdl

namespace vdl {
namespace phy {

namespace {

#if !defined(__SSE2__)
GVec3<float> UnitOf(const GVec3<float>& v) {
    const float len = Length(v);
    // A zero arm is returned unchanged; its cross products then vanish and the correction is
    // purely linear.
    return len > 0.0f ? v / len : v;
}
#endif

float InnerRadius(const CRigid* body) {
    // Null stands for the geom side of a contact, and a body without a geom counts as radius 0
    // too.
    return body != nullptr && body->mGeom != nullptr ? body->mGeom->mShape->mInnerRadius : 0.0f;
}

}  // namespace

void CContact::PreSolvePos() {
    // SolvePos accumulates into these across its iterations, so they have to start from zero.
    for (uint32_t i = 0; i < mPoints.mCount; ++i) mPoints.mCPR[i].mPosImpulse = 0.0f;
    LiftBouncingPoints();
}

void CContact::LiftBouncingPoints() {
    float lift = 0.0f;
    // The bodies move as a whole, so the contact takes the largest lift among its points.
    for (uint32_t i = 0; i < mPoints.mCount; ++i) lift = std::max(lift, mPoints.mCPR[i].mBounceLift);
    if (!(lift > 0.0f)) return;
    CRigid* a = mRigidA;
    CRigid* b = RigidB();
    const float invA = a->mKinematic ? 0.0f : a->mInvMass;
    const float invB = b == nullptr || b->mKinematic ? 0.0f : b->mInvMass;
    // With no movable body the shares below would divide by zero.
    if (!(invA + invB > 0.0f)) return;
    const GVec3<float>& n = mPoints.mNormal;
    // Shared by inverse mass: a lift of 0.03 with inverse masses 1 and 0.5 moves A by 0.02 and B
    // by 0.01 the other way.
    a->mPos += n * (lift * invA / (invA + invB));
    if (b != nullptr) b->mPos -= n * (lift * invB / (invA + invB));
    // The move has already reduced the penetration by the full lift; without this SolvePos would
    // correct the same depth again where it reads mDepth.
    mPoints.mDepth -= lift;
    for (uint32_t i = 0; i < mPoints.mCount; ++i) mPoints.mCPR[i].mDepth -= lift;
}

// The weights add up to 1. Between layers the higher body takes the larger part for a positive
// bias: 0.5 gives 0.75 and 0.25. On equal layers the inverse masses decide, and their sum must not
// be zero.
void CContact::PosWeights(float& wA, float& wB) const {
    CRigid* b = RigidB();
    if (b == nullptr) {
        wA = 1.0f;
        wB = 0.0f;
        return;
    }
    const float s = mSolverParams->mPosLayerBias;
    if (mRigidA->mLayer > b->mLayer) {
        wA = (1 + s) / 2;
        wB = (1 - s) / 2;
    } else if (mRigidA->mLayer < b->mLayer) {
        wA = (1 - s) / 2;
        wB = (1 + s) / 2;
    } else {
        const float sum = mRigidA->mInvMass + b->mInvMass;
        wA = mRigidA->mInvMass / sum;
        wB = b->mInvMass / sum;
    }
}

// Position counterpart of Compute_Inv_vKv: the weights and the two factors take the place of mass
// and inertia, and the arms are unit vectors, so body size drops out. For a unit v parallel to
// both arms and a linear factor of 1 the result is 1.
float CContact::Compute_Inv_vKv_Variation(const GVec3<float>& unitArmA, const GVec3<float>& unitArmB,
                                          const GVec3<float>& v, float wA, float wB, float linear,
                                          float angular) const {
    const float vv = Dot(v, v);
    const GVec3<float> ra = Cross(unitArmA, v);
    float sum = wA * (linear * vv + angular * Dot(ra, ra));
    if (RigidB() != nullptr) {
        const GVec3<float> rb = Cross(unitArmB, v);
        sum += wB * (linear * vv + angular * Dot(rb, rb));
    }
    return 1.0f / sum;
}

// Runs one position iteration in the mode given by mPosMode. Mode 3 collects a correction without
// touching the poses, 4 and 5 correct once at the centroids, 6 and 7 correct at each point. Modes
// 5 and 7 use the normal as the bodies have turned it, 4 and 6 the stored one.
void CContact::SolvePos() {
    if (mPoints.mCount == 0) return;
    const TContactSolverParams& sp = *mSolverParams;
    const TContactMaterialParams& mp = *mMtlParams;
    CRigid* a = mRigidA;
    CRigid* b = RigidB();
    float wA, wB;
    PosWeights(wA, wB);
    const GVec3<float> xB = b != nullptr ? b->mPosCorrection : GVec3<float>();
    const GVec3<float>& bigN = mPoints.mNormal;
    // The depth still left after corrections collected so far: 0.05, with A already shifted 0.02
    // along the normal, leaves 0.03.
    const float d = mPoints.mDepth - Dot(bigN, a->mPosCorrection - xB);
    const float rA = std::max(0.0f, InnerRadius(a) - sp.mShapeMargin);
    const float rB = std::max(0.0f, InnerRadius(b) - sp.mShapeMargin);
    // Penetration beyond a body's inner radius less the margin forces mode 3, which pushes along
    // the manifold normal without rotating anything.
    const bool deep = d > rA || (b != nullptr && d > rB);
    const int mode = deep ? 3 : sp.mPosMode;
    const float k = mp.mPosCorrectionFactor;
    if (mode == 3) {
        if (d > sp.mAllowedPenetration) {
            // Only the excess over the allowed depth is treated, and a fraction k of it per call.
            // With wA = 0.75, k = 0.2, d = 0.05 and 0.01 allowed, A receives 0.006 and B 0.002.
            a->mPosCorrection += bigN * (wA * k * (d - sp.mAllowedPenetration));
            if (b != nullptr) b->mPosCorrection -= bigN * (wB * k * (d - sp.mAllowedPenetration));
        }
        return;
    }
#if defined(__SSE2__)
    // The scalar path below on SSE lanes, each lane's operations in its order.
    // The current normal, for modes 5 and 7, from the poses before any variation.
    auto currentNormal = [&]() {
        // The mean is not rescaled, and it is shorter than 1 once the two normals differ;
        // `correct` therefore measures Dot3(n, n) and does not take it as 1.
        const numeric::TQuaternion<float>& quatB = b != nullptr ? b->mQuat : GeomB()->mPose.mQuat;
        return _mm_mul_ps(_mm_add_ps(Rotate3(LoadQuat(a->mQuat), Load3(mPoints.mNormalA)),
                                     Rotate3(LoadQuat(quatB), Load3(mPoints.mNormalB))),
                          _mm_set1_ps(0.5f));
    };
    auto unitOf = [](__m128 v) {
        const float len = std::sqrt(Dot3(v, v));
        return len > 0.0f ? _mm_div_ps(v, _mm_set1_ps(len)) : v;
    };
    // CRigid::ApplyVariation on lanes.
    auto vary = [](CRigid& body, __m128 move, __m128 turn) __attribute__((always_inline)) {
        Store3(body.mPos, _mm_add_ps(Load3(body.mPos), move));
        _mm_storeu_ps(&body.mQuat.x, RotateStepLanes(LoadQuat(body.mQuat), Splat<0>(turn), Splat<1>(turn),
                                                     Splat<2>(turn), 1.0f));
        // The rotation has changed, so the world-space inertia is marked for renewal. The
        // velocities are not touched.
        body.mInertiaPending = true;
    };
    const float linear = mp.mLinearPosFactor, angular = mp.mAngularPosFactor;
    auto correct = [&](__m128 pA, __m128 pB, __m128 n, float depth, float& acc) __attribute__((always_inline)) {
        // The cap of 0.2 limits how far a single correction can throw the bodies apart.
        const float e = std::min(0.2f, std::max(0.0f, depth - sp.mAllowedPenetration));
        const __m128 uA = unitOf(_mm_sub_ps(pA, Load3(a->mPos)));
        // Both unit arms are taken before either body moves, so the mass and the two variations
        // belong to the same poses.
        const __m128 uB = b != nullptr ? unitOf(_mm_sub_ps(pB, Load3(b->mPos))) : _mm_setzero_ps();
        // Compute_Inv_vKv_Variation.
        const float vv = Dot3(n, n);
        const __m128 ra = Cross3(uA, n);
        float sum = wA * (linear * vv + angular * Dot3(ra, ra));
        if (b != nullptr) {
            const __m128 rb = Cross3(uB, n);
            sum += wB * (linear * vv + angular * Dot3(rb, rb));
        }
        const float m = 1.0f / sum;
        const float old = acc;
        // With depth 0.05, 0.01 allowed, k = 0.5 and m = 1 the total rises by 0.02. Weights 0.75
        // and 0.25 with a linear factor of 1 then move A by 0.015 and B by 0.005.
        acc = std::max(0.0f, old + e * k * m);
        const __m128 dn = _mm_mul_ps(n, _mm_set1_ps(acc - old));
        vary(*a, _mm_mul_ps(dn, _mm_set1_ps(wA * linear)), _mm_mul_ps(Cross3(uA, dn), _mm_set1_ps(wA * angular)));
        if (b != nullptr) {
            vary(*b, _mm_mul_ps(dn, _mm_set1_ps(-(wB * linear))),
                 _mm_mul_ps(Cross3(uB, dn), _mm_set1_ps(-(wB * angular))));
        }
    };
    auto worldA = [&](const GVec3<float>& local) {
        return _mm_add_ps(Load3(a->mPos), Rotate3(LoadQuat(a->mQuat), Load3(local)));
    };
    // PoseB read in place: B's pose moves with its variations, a geom's stays.
    const TPosQuatPhy* const geomPoseB = b != nullptr ? nullptr : &GeomB()->mPose;
    auto worldB = [&](const GVec3<float>& local) {
        const GVec3<float>& pos = b != nullptr ? b->mPos : geomPoseB->mPos;
        const numeric::TQuaternion<float>& quat = b != nullptr ? b->mQuat : geomPoseB->mQuat;
        return _mm_add_ps(Load3(pos), Rotate3(LoadQuat(quat), Load3(local)));
    };
    if (mode == 6 || mode == 7) {
        const __m128 two = _mm_set1_ps(2.0f);
        const __m128 current = mode == 7 ? currentNormal() : _mm_setzero_ps();
        for (uint32_t i = 0; i < mPoints.mCount; ++i) {
            TContactPointResponse& p = mPoints.mCPR[i];
            // Positions are rebuilt from the current poses for each point, because the correction
            // of the previous point has moved the bodies.
            const __m128 pA = worldA(p.mLocalA), pB = worldB(p.mLocalB);
            const __m128 cA = worldA(mPoints.mCentroidA), cB = worldB(mPoints.mCentroidB);
            const __m128 n = mode == 6 ? Load3(p.mNormal) : current;
            // The centroid gap is the mean of the point gaps, so this doubles each point's
            // deviation from that mean: with a mean of 0.02, a gap of 0.03 counts as 0.04 and one
            // of 0.01 as 0. Uneven depths are thus levelled by rotation sooner.
            correct(pA, pB, n, Dot3(n, _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(pB, pA), two), _mm_sub_ps(cB, cA))),
                    p.mPosImpulse);
        }
    } else if (mode == 4 || mode == 5) {
        const __m128 cA = worldA(mPoints.mCentroidA), cB = worldB(mPoints.mCentroidB);
        const __m128 n = mode == 4 ? Load3(bigN) : currentNormal();
        // The single correction borrows the accumulator of point 0, which exists because an empty
        // set returned at the top.
        correct(cA, cB, n, Dot3(n, _mm_sub_ps(cB, cA)), mPoints.mCPR[0].mPosImpulse);
    }
#else
    const TPosQuatPhy poseB = PoseB();
    const GVec3<float> current = (a->mQuat.Rotate(mPoints.mNormalA) + poseB.mQuat.Rotate(mPoints.mNormalB)) * 0.5f;
    // One correction at the pair (pA, pB) along n with the accumulator acc.
    auto correct = [&](const GVec3<float>& pA, const GVec3<float>& pB, const GVec3<float>& n, float depth,
                       float& acc) {
        const float e = std::min(0.2f, std::max(0.0f, depth - sp.mAllowedPenetration));
        // The unit arms serve the mass and both variations: A's variation
        // leaves B's position alone.
        const GVec3<float> uA = UnitOf(pA - a->mPos);
        const GVec3<float> uB = b != nullptr ? UnitOf(pB - b->mPos) : GVec3<float>();
        const float m = Compute_Inv_vKv_Variation(uA, uB, n, wA, wB, mp.mLinearPosFactor, mp.mAngularPosFactor);
        const float old = acc;
        acc = std::max(0.0f, old + e * k * m);
        const GVec3<float> dn = n * (acc - old);
        a->ApplyVariation(dn * (wA * mp.mLinearPosFactor), Cross(uA, dn) * (wA * mp.mAngularPosFactor));
        if (b != nullptr) {
            b->ApplyVariation(dn * -(wB * mp.mLinearPosFactor), Cross(uB, dn) * -(wB * mp.mAngularPosFactor));
        }
    };
    // Fetches the pose on every call, since B moves with each variation.
    auto worldB = [&](const GVec3<float>& local) {
        const TPosQuatPhy pb = PoseB();
        return pb.mPos + pb.mQuat.Rotate(local);
    };
    if (mode == 6 || mode == 7) {
        for (uint32_t i = 0; i < mPoints.mCount; ++i) {
            TContactPointResponse& p = mPoints.mCPR[i];
            const GVec3<float> pA = a->mPos + a->mQuat.Rotate(p.mLocalA), pB = worldB(p.mLocalB);
            const GVec3<float> cA = a->mPos + a->mQuat.Rotate(mPoints.mCentroidA), cB = worldB(mPoints.mCentroidB);
            const GVec3<float> n = mode == 6 ? p.mNormal : current;
            correct(pA, pB, n, Dot(n, (pB - pA) * 2.0f - (cB - cA)), p.mPosImpulse);
        }
    } else if (mode == 4 || mode == 5) {
        const GVec3<float> cA = a->mPos + a->mQuat.Rotate(mPoints.mCentroidA), cB = worldB(mPoints.mCentroidB);
        const GVec3<float> n = mode == 4 ? bigN : current;
        correct(cA, cB, n, Dot(n, cB - cA), mPoints.mCPR[0].mPosImpulse);
    }
#endif
}

// Brakes bodies that would pass through each other within a small part of the step and otherwise
// records when they would meet. posFirst is used for a geom partner alone; the last argument is
// ignored and the result is always true.
bool CContact::PreventTunnelingVel(float fixedStep, float toi, const GVec3<float>& posFirst,
                                   const GVec3<float>&) {
    const TContactSolverParams& sp = *mSolverParams;
    CRigid* a = mRigidA;
    CRigid* b = RigidB();
    for (uint32_t i = 0; i < mPoints.mCount; ++i) {
        const TContactPointResponse& p = mPoints.mCPR[i];
        const GVec3<float>& c = p.mPoint;
        const GVec3<float>& n = p.mNormal;
        a->mTOI = std::min(a->mTOI, toi);
        if (b != nullptr) b->mTOI = std::min(b->mTOI, toi);
        // Linear velocities alone are compared; spin plays no part in this estimate.
        const float vn = Dot(n, a->mVel - (b != nullptr ? b->mVel : GeomB()->ComputeVel()));
        if (vn >= 0.0f) continue;
        // The contact point cancels out of both forms. For two bodies the gap is the distance of
        // their positions along n less both inner radii reduced by the margin; against a geom it
        // is A's travel along n from posFirst plus the margin.
        const float gap = b != nullptr ? Dot(n, a->mPos - c) - Dot(n, b->mPos - c) -
                                             (InnerRadius(a) - sp.mShapeMargin + InnerRadius(b) - sp.mShapeMargin)
                                       : Dot(n, a->mPos - c) - Dot(n, posFirst - c) + sp.mShapeMargin;
        // The time to close the gap as a fraction of the step: gap 0.01 at vn = -2 takes 0.005,
        // which is 0.25 of a 0.02 step. A gap already closed gives 0.
        const float f = std::max(0.0f, -gap / vn) / fixedStep;
        if (f < sp.mTunnelingTimeThreshold) {
            if (b != nullptr) {
                // Each body takes 0.45 of the approach speed whatever its mass, so vn = -2 becomes
                // -0.2, the same remainder as against a geom. Later points with the same normal
                // already see the reduced speed.
                const float k = 0.45f * vn;
                a->mVel -= n * k;
                b->mVel += n * k;
                b->mVelRot *= 0.9f;
            } else {
                a->mVel -= n * (0.9f * vn);
            }
            a->mVelRot *= 0.9f;
        } else {
            // Far enough from impact to leave the velocity alone; the smallest fraction over all
            // points and contacts is kept.
            a->mTOISafe = std::min(a->mTOISafe, f);
            if (b != nullptr) b->mTOISafe = std::min(b->mTOISafe, f);
        }
    }
    return true;
}

}  // namespace phy
}  // namespace vdl
