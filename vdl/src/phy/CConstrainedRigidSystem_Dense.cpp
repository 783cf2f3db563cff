// The velocity iterations on the dense records (SolveVelDense). The sanitizer
// builds compile this file optimised, and the thread sanitizer leaves it out:
// it reads and writes only the system's dense copies, which the instrumented
// step fills and reads back.
#include "phy/CConstrainedRigidSystem.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vdl {
namespace phy {

namespace {

using TSolverBody = CConstrainedRigidSystem::TSolverBody;
using TSolverPoint = CConstrainedRigidSystem::TSolverPoint;

#if defined(__SSE2__)
constexpr uint32_t kMaxPoints = CBasePersistentCPR::kMaxPoints;
using TSolverBatch = CConstrainedRigidSystem::TSolverBatch;
using TSolverLanes = CConstrainedRigidSystem::TSolverLanes;
// Gather and Scatter move a row's velocity with its inverse mass and its
// angular velocity with the padding, four floats each.
static_assert(offsetof(TSolverBody, mInvMass) == 12 && offsetof(TSolverBody, mVelRot) == 16 &&
                  offsetof(TSolverBody, mPad) == 28 && sizeof(TSolverBody) == 32,
              "a solver body row is two runs of four floats");

// Four lanes, one contact each: every operation rounds each lane as the
// scalar one does, and the sums keep the scalar code's order, so each lane's
// values are its contact's in CContact::SolveVelPyramid to the bit.
struct TLanes3 {
    __m128 x, y, z;
};
inline __m128 Ld(const float* p) { return _mm_load_ps(p); }
inline TLanes3 Ld3(const float (&p)[3][4]) { return {Ld(p[0]), Ld(p[1]), Ld(p[2])}; }
inline TLanes3 Add(const TLanes3& a, const TLanes3& b) {
    return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
inline TLanes3 Sub(const TLanes3& a, const TLanes3& b) {
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}
inline TLanes3 Mul(const TLanes3& a, __m128 s) { return {_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)}; }
// (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x), as Cross.
inline TLanes3 Cross(const TLanes3& a, const TLanes3& b) {
    return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
            _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
            _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}
// ((a.x b.x + a.y b.y) + a.z b.z), as Dot.
inline __m128 Dot(const TLanes3& a, const TLanes3& b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
// m ? a : b, lane by lane, for masks of all ones or zeros. kVex: as a vector
// select on the mask's sign, which a function compiled for AVX makes a blend.
template <bool kVex>
inline __m128 Pick(__m128 m, __m128 a, __m128 b) {
    if (kVex) {
        typedef int32_t TMask __attribute__((vector_size(16)));
        typedef float TFloats __attribute__((vector_size(16)));
        return __m128(TMask(m) < 0 ? TFloats(a) : TFloats(b));
    }
    return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
}
template <bool kVex>
inline TLanes3 Pick(__m128 m, const TLanes3& a, const TLanes3& b) {
    return {Pick<kVex>(m, a.x, b.x), Pick<kVex>(m, a.y, b.y), Pick<kVex>(m, a.z, b.z)};
}
// ((t0 dn + t1 d1) + t2 d2).
inline TLanes3 Turn(const float (&t)[3][3][4], __m128 dn, __m128 d1, __m128 d2) {
    return Add(Add(Mul(Ld3(t[0]), dn), Mul(Ld3(t[1]), d1)), Mul(Ld3(t[2]), d2));
}

// Four body rows' velocity (with the inverse mass) or angular velocity (with
// the padding) as lanes, and back.
inline void Gather(const TSolverBody* bodies, const uint32_t (&rows)[4], bool rot, TLanes3& v, __m128* extra) {
    __m128 r0 = _mm_loadu_ps(rot ? &bodies[rows[0]].mVelRot.x : &bodies[rows[0]].mVel.x);
    __m128 r1 = _mm_loadu_ps(rot ? &bodies[rows[1]].mVelRot.x : &bodies[rows[1]].mVel.x);
    __m128 r2 = _mm_loadu_ps(rot ? &bodies[rows[2]].mVelRot.x : &bodies[rows[2]].mVel.x);
    __m128 r3 = _mm_loadu_ps(rot ? &bodies[rows[3]].mVelRot.x : &bodies[rows[3]].mVel.x);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    v = {r0, r1, r2};
    if (extra != nullptr) *extra = r3;
}
// The rows' velocities and inverse masses from lanes (the padding as 0).
inline void Scatter(TSolverBody* bodies, const uint32_t (&rows)[4], const TLanes3& v, __m128 invMass,
                    const TLanes3& w) {
    __m128 r0 = v.x, r1 = v.y, r2 = v.z, r3 = invMass;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    __m128 s0 = w.x, s1 = w.y, s2 = w.z, s3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
    const __m128 vel[4] = {r0, r1, r2, r3}, rot[4] = {s0, s1, s2, s3};
    for (int k = 0; k < 4; ++k) {
        _mm_storeu_ps(&bodies[rows[k]].mVel.x, vel[k]);
        _mm_storeu_ps(&bodies[rows[k]].mVelRot.x, rot[k]);
    }
}

// One visit of point block p by the batch's lanes, as SolvePyramidPoint does
// for each contact alone. kMasked: the lanes off in `on` keep their values.
// kSpeeds: the visit records the speeds along the point's directions, which
// no visit reads (each overwrites them), so only the last iteration's count.
template <bool kVex, bool kRigidB, bool kMasked, bool kSpeeds>
inline __attribute__((always_inline)) void SolveLanesPoint(TSolverLanes& p, TLanes3& va, TLanes3& wa, TLanes3& vb,
                                                           TLanes3& wb, __m128 ima, __m128 imb, __m128 mud, __m128 mus,
                                                           __m128 on) {
    const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
    TLanes3 vrel = Add(va, Cross(wa, Ld3(p.mArmA)));
    if (kRigidB) {
        vrel = Sub(vrel, Add(vb, Cross(wb, Ld3(p.mArmB))));
    } else {
        vrel = Sub(vrel, Ld3(p.mArmB));
    }
    const TLanes3 n = Ld3(p.mNormal), t1 = Ld3(p.mTangent1), t2 = Ld3(p.mTangent2);
    // ComputeCPR_Normal: the impulse clamped at zero (+0 for a NaN).
    const __m128 oldN = Ld(p.mImpulseN);
    const __m128 next = _mm_sub_ps(oldN, _mm_mul_ps(Ld(p.mMassN), _mm_sub_ps(Dot(n, vrel), Ld(p.mVelTargetN))));
    const __m128 ln = _mm_and_ps(_mm_cmpgt_ps(next, zero), next);
    const __m128 dn = _mm_sub_ps(ln, oldN);
    const TLanes3 v = Add(vrel, Mul(Ld3(p.mKn), dn));
    const __m128 velT1 = Dot(t1, v), velT2 = Dot(t2, v);
    // ComputeCPR_FrictionPyramid2 on both tangents.
    const __m128 bound = _mm_mul_ps(mus, ln), slide = _mm_mul_ps(mud, ln);
    auto friction = [&](__m128 lt, __m128 vel, __m128 mass) {
        const __m128 candidate = _mm_add_ps(lt, _mm_mul_ps(vel, mass));
        const __m128 slid = _mm_add_ps(lt, slide);
        return Pick<kVex>(_mm_cmple_ps(candidate, bound), candidate, Pick<kVex>(_mm_cmple_ps(slid, bound), slid, lt));
    };
    const __m128 o1 = Ld(p.mImpulseT1), o2 = Ld(p.mImpulseT2);
    const __m128 l1 = friction(o1, velT1, Ld(p.mMassT1)), l2 = friction(o2, velT2, Ld(p.mMassT2));
    const __m128 d1 = _mm_xor_ps(_mm_sub_ps(l1, o1), sign), d2 = _mm_xor_ps(_mm_sub_ps(l2, o2), sign);
    const TLanes3 impulse = Add(Mul(n, dn), Add(Mul(t1, d1), Mul(t2, d2)));
    const TLanes3 nva = Add(va, Mul(impulse, ima));
    const TLanes3 nwa = Add(wa, Turn(p.mTurnA, dn, d1, d2));
    TLanes3 nvb = vb, nwb = wb;
    if (kRigidB) {
        nvb = Sub(vb, Mul(impulse, imb));
        nwb = Sub(wb, Turn(p.mTurnB, dn, d1, d2));
    }
    if (kMasked) {
        _mm_store_ps(p.mImpulseN, Pick<kVex>(on, ln, oldN));
        _mm_store_ps(p.mImpulseT1, Pick<kVex>(on, l1, o1));
        _mm_store_ps(p.mImpulseT2, Pick<kVex>(on, l2, o2));
        if (kSpeeds) {
            _mm_store_ps(p.mVelN, Pick<kVex>(on, Dot(n, v), Ld(p.mVelN)));
            _mm_store_ps(p.mVelT1, Pick<kVex>(on, velT1, Ld(p.mVelT1)));
            _mm_store_ps(p.mVelT2, Pick<kVex>(on, velT2, Ld(p.mVelT2)));
        }
        va = Pick<kVex>(on, nva, va);
        wa = Pick<kVex>(on, nwa, wa);
        if (kRigidB) {
            vb = Pick<kVex>(on, nvb, vb);
            wb = Pick<kVex>(on, nwb, wb);
        }
    } else {
        _mm_store_ps(p.mImpulseN, ln);
        _mm_store_ps(p.mImpulseT1, l1);
        _mm_store_ps(p.mImpulseT2, l2);
        if (kSpeeds) {
            _mm_store_ps(p.mVelN, Dot(n, v));
            _mm_store_ps(p.mVelT1, velT1);
            _mm_store_ps(p.mVelT2, velT2);
        }
        va = nva;
        wa = nwa;
        vb = nvb;
        wb = nwb;
    }
}

// Every visit of a batch's lanes: per visit r, the points in order, as
// SolveVelRepeated does for each contact alone. kMasked: lanes with fewer
// points or visits than the batch keep their values through the steps they
// sit out; a step with every lane on takes the unmasked arithmetic, one with
// none is skipped.
template <bool kVex, bool kRigidB, bool kMasked, bool kSpeeds>
void SolveBatch(const TSolverBatch& batch, TSolverLanes* lanes, TSolverBody* bodies) {
    TLanes3 va, wa, vb{}, wb{};
    __m128 ima, imb = _mm_setzero_ps();
    Gather(bodies, batch.mA, false, va, &ima);
    Gather(bodies, batch.mA, true, wa, nullptr);
    if (kRigidB) {
        Gather(bodies, batch.mB, false, vb, &imb);
        Gather(bodies, batch.mB, true, wb, nullptr);
    }
    const __m128 mud = _mm_load_ps(batch.mDynamicFriction), mus = _mm_load_ps(batch.mStaticFriction);
    const __m128i laneCount = _mm_load_si128(reinterpret_cast<const __m128i*>(batch.mLaneCount));
    const __m128i laneTimes = _mm_load_si128(reinterpret_cast<const __m128i*>(batch.mLaneTimes));
    for (uint32_t r = 0; r < batch.mTimes; ++r) {
        const __m128i visiting = _mm_cmpgt_epi32(laneTimes, _mm_set1_epi32(int32_t(r)));
        for (uint32_t i = 0; i < batch.mCount; ++i) {
            if (!kMasked) {
                SolveLanesPoint<kVex, kRigidB, false, kSpeeds>(lanes[i], va, wa, vb, wb, ima, imb, mud, mus,
                                                               _mm_setzero_ps());
                continue;
            }
            const __m128 on =
                _mm_castsi128_ps(_mm_and_si128(visiting, _mm_cmpgt_epi32(laneCount, _mm_set1_epi32(int32_t(i)))));
            const int lanesOn = _mm_movemask_ps(on);
            if (lanesOn == 0xF) {
                SolveLanesPoint<kVex, kRigidB, false, kSpeeds>(lanes[i], va, wa, vb, wb, ima, imb, mud, mus, on);
            } else if (lanesOn != 0) {
                SolveLanesPoint<kVex, kRigidB, true, kSpeeds>(lanes[i], va, wa, vb, wb, ima, imb, mud, mus, on);
            }
        }
    }
    Scatter(bodies, batch.mA, va, ima, wa);
    if (kRigidB) Scatter(bodies, batch.mB, vb, imb, wb);
}

struct TBatchRun {
    const TSolverBatch* mBatches;
    size_t mCount;
    TSolverLanes* mLanes;
    TSolverBody* mBodies;
    unsigned mIterations;
    bool mAlternate;
};

template <bool kVex, bool kSpeeds>
inline __attribute__((always_inline)) void SolveBatchOfKind(const TSolverBatch& b, TSolverLanes* first,
                                                            TSolverBody* bodies) {
    if (b.mRigidB) {
        if (b.mUniform) {
            SolveBatch<kVex, true, false, kSpeeds>(b, first, bodies);
        } else {
            SolveBatch<kVex, true, true, kSpeeds>(b, first, bodies);
        }
    } else if (b.mUniform) {
        SolveBatch<kVex, false, false, kSpeeds>(b, first, bodies);
    } else {
        SolveBatch<kVex, false, true, kSpeeds>(b, first, bodies);
    }
}

template <bool kVex>
inline __attribute__((always_inline)) void RunBatches(const TBatchRun& run) {
    for (unsigned i = 0; i < run.mIterations; ++i) {
        // The batches backwards meet each body's contacts in reverse list order.
        const bool reverse = run.mAlternate && (i & 1u) != 0;
        // Every iteration visits the same points: the last records the speeds.
        const bool last = i + 1 == run.mIterations;
        for (size_t k = 0; k < run.mCount; ++k) {
            const TSolverBatch& b = run.mBatches[reverse ? run.mCount - 1 - k : k];
            TSolverLanes* first = run.mLanes + b.mFirst;
            if (last) {
                SolveBatchOfKind<kVex, true>(b, first, run.mBodies);
            } else {
                SolveBatchOfKind<kVex, false>(b, first, run.mBodies);
            }
        }
    }
}

// The same operations in the VEX encodings (no FMA: the same roundings),
// which need fewer register copies, and blends for the picks.
__attribute__((target("avx"), flatten, noinline)) void RunBatchesAvx(const TBatchRun& run) { RunBatches<true>(run); }
__attribute__((flatten, noinline)) void RunBatchesSse2(const TBatchRun& run) { RunBatches<false>(run); }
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

#if defined(__SSE2__)
void CConstrainedRigidSystem::ScheduleVelDense() {
    const uint32_t n = uint32_t(mSolverContacts.size());
    const uint32_t spare = uint32_t(mSolverBodies.size());
    // Each contact waits for the contacts before it in the list on its bodies
    // (the last one on each), and its successors are the next ones there:
    // mSolverNext[2k] on body A, mSolverNext[2k + 1] on body B.
    mSolverLast.assign(spare, kNoBody);
    mSolverNext.assign(2 * size_t(n), kNoBody);
    mSolverWaits.assign(n, 0u);
    for (uint32_t k = 0; k < n; ++k) {
        const TSolverContact& c = mSolverContacts[k];
        const uint32_t bodies[2] = {c.mA, c.mB};
        uint32_t before = kNoBody;
        for (uint32_t body : bodies) {
            if (body == kNoBody) continue;
            const uint32_t p = mSolverLast[body];
            if (p != kNoBody) {
                mSolverNext[2 * size_t(p) + (mSolverContacts[p].mA == body ? 0u : 1u)] = k;
                if (p != before) ++mSolverWaits[k];
                before = p;
            }
            mSolverLast[body] = k;
        }
    }
    // A contact's height: the most point steps (points times visits) on a
    // chain of successors from it. The batches run one after another and a
    // batch's lanes in step, so the steps along the longest chain bound the
    // iteration's time.
    mSolverHeight.assign(n, 0u);
    for (uint32_t k = n; k-- > 0;) {
        uint32_t h = 0;
        for (uint32_t s = 0; s < 2; ++s) {
            const uint32_t next = mSolverNext[2 * size_t(k) + s];
            if (next != kNoBody) h = std::max(h, mSolverHeight[next]);
        }
        mSolverHeight[k] = h + mSolverContacts[k].mCount * mSolverContacts[k].mTimes;
    }
    // The contacts whose predecessors are all in earlier batches, highest
    // first, then in list order.
    std::vector<uint64_t>& ready = mSolverReady;
    ready.clear();
    auto readyKey = [this](uint32_t k) { return uint64_t(~mSolverHeight[k]) << 32 | k; };
    for (uint32_t k = 0; k < n; ++k) {
        if (mSolverWaits[k] == 0) ready.push_back(readyKey(k));
    }
    std::sort(ready.begin(), ready.end());
    mSolverBodies.push_back(TSolverBody{GVec3<float>(), 0.0f, GVec3<float>(), 0.0f});
    mSolverBatches.clear();
    // A contact's kind: rigid or geom B, point count, visit count.
    constexpr uint32_t kKinds = 2 * (kMaxPoints + 1) * (kMaxPoints + 1);
    static_assert(kKinds <= 256, "a kind fits a byte");
    mSolverKind.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        const TSolverContact& c = mSolverContacts[k];
        const uint32_t count = std::min(c.mCount, kMaxPoints), times = std::min(c.mTimes, kMaxPoints);
        mSolverKind[k] = uint8_t(((c.mB != kNoBody ? 0u : 1u) * (kMaxPoints + 1) + count) * (kMaxPoints + 1) + times);
    }
    uint8_t tally[kKinds] = {};
    uint32_t blocks = 0;
    // ready[head, end) is the ready list; the batches taken come off its
    // front part, so a batch costs the entries it looks at, not the list.
    size_t head = 0;
    while (head < ready.size()) {
        // Four ready contacts of one kind, the first four such in the ready
        // order; else the highest ready contact with up to three more of its
        // kind of body B and at most its point and visit counts, which keep
        // the batch as short as the highest one.
        uint32_t chosen = kNoBody;
        size_t seen = head;
        while (seen < ready.size()) {
            const uint32_t kind = mSolverKind[uint32_t(ready[seen++])];
            if (++tally[kind] == 4) {
                chosen = kind;
                break;
            }
        }
        for (size_t j = head; j < seen; ++j) tally[mSolverKind[uint32_t(ready[j])]] = 0;
        const bool alike = chosen != kNoBody;
        TSolverBatch b{};
        const TSolverContact& lead = mSolverContacts[uint32_t(ready[head])];
        b.mRigidB = alike ? chosen < kKinds / 2 : lead.mB != kNoBody;
        // The first four entries that fit (the alike four end at `seen`).
        uint32_t used = 0;
        size_t taken[4];
        size_t scanned = head;
        for (; scanned < ready.size() && used < 4; ++scanned) {
            const uint32_t row = uint32_t(ready[scanned]);
            const TSolverContact& c = mSolverContacts[row];
            const bool fits = alike ? mSolverKind[row] == chosen
                                    : (c.mB != kNoBody) == b.mRigidB && c.mCount <= lead.mCount &&
                                          c.mTimes <= lead.mTimes;
            if (!fits) continue;
            taken[used] = scanned;
            b.mContact[used] = row;
            b.mA[used] = c.mA;
            b.mB[used] = b.mRigidB ? c.mB : spare;
            b.mLaneCount[used] = int32_t(c.mCount);
            b.mLaneTimes[used] = int32_t(c.mTimes);
            b.mDynamicFriction[used] = c.mDynamicFriction;
            b.mStaticFriction[used] = c.mStaticFriction;
            b.mCount = std::max(b.mCount, c.mCount);
            b.mTimes = std::max(b.mTimes, c.mTimes);
            ++used;
        }
        // The others looked at close up behind the taken ones, in their order.
        size_t write = scanned;
        for (size_t j = scanned, t = used; j-- > head;) {
            if (t > 0 && taken[t - 1] == j) {
                --t;
                continue;
            }
            ready[--write] = ready[j];
        }
        head = write;
        // An absent lane runs every step with zero impulses and masses
        // against the spare row, which stays zero: only the contacts' lanes
        // need masks.
        for (uint32_t j = used; j < 4; ++j) {
            b.mContact[j] = kNoBody;
            b.mA[j] = b.mB[j] = spare;
            b.mLaneCount[j] = int32_t(b.mCount);
            b.mLaneTimes[j] = int32_t(b.mTimes);
        }
        b.mUniform = true;
        for (uint32_t j = 1; j < used; ++j) {
            if (b.mLaneCount[j] != b.mLaneCount[0] || b.mLaneTimes[j] != b.mLaneTimes[0]) b.mUniform = false;
        }
        b.mFirst = blocks;
        blocks += b.mCount;
        mSolverBatches.push_back(b);
        // The batch's successors that now wait for nothing join the ready list.
        for (uint32_t j = 0; j < used; ++j) {
            const uint32_t row = b.mContact[j];
            const uint32_t onA = mSolverNext[2 * size_t(row)], onB = mSolverNext[2 * size_t(row) + 1];
            for (uint32_t next : {onA, onB == onA ? kNoBody : onB}) {
                if (next == kNoBody || --mSolverWaits[next] != 0) continue;
                const uint64_t key = readyKey(next);
                ready.insert(std::upper_bound(ready.begin() + ptrdiff_t(head), ready.end(), key), key);
            }
        }
    }
    // FillSolverLanes clears what the absent lanes need (see there).
    mSolverLanes.resize(blocks);
}

void CConstrainedRigidSystem::IterateVelDense(unsigned iterations) {
    static const bool avx = __builtin_cpu_supports("avx");
    const TBatchRun run{mSolverBatches.data(), mSolverBatches.size(), mSolverLanes.data(), mSolverBodies.data(),
                        iterations, mContactParams.mAlternateOrder};
    if (avx && mDenseAvx) {
        RunBatchesAvx(run);
    } else {
        RunBatchesSse2(run);
    }
}
#else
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

#endif

}  // namespace phy
}  // namespace vdl
