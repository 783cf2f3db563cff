/*
 * Reduces a contact manifold to at most four points: three that span a wide triangle, plus the
 * deepest one if it is not among them. Reset builds the set from new points alone, while Persist
 * merges earlier records with the new ones and favours the earlier. Both work on a candidate array
 * in which kept records come first and new points follow, and that order must hold through
 * filtering and selection. A candidate's mSource tells the two kinds apart by its sign.
 */
#include "phy/constraints/CLargestTrianglePCPR.h"

namespace vdl {
namespace phy {

namespace {

using TVec = GVec3<float>;
using TCand = CLargestTrianglePCPR::TCandidatePoint;

// Squared, so it is compared with squared tolerances and needs no root.
float DistSq(const TVec& a, const TVec& b) {
    const TVec d = a - b;
    return Dot(d, d);
}

// The squared length of the cross product is four times the squared area: legs of 3 and 4 give 144
// for an area of 6. This is enough for comparing triangles.
float AreaSq(const TVec& a, const TVec& b, const TVec& c) {
    const TVec x = Cross(b - a, c - a);
    return Dot(x, x);
}

// Kept record i is coded as -(i + 1), so -1 is record 0 and -3 is record 2. The shift by one keeps
// record 0 distinct from manifold point 0. Call it only for a negative mSource.
uint32_t KeptIndex(const TCand& c) { return uint32_t(-(c.mSource + 1)); }

}  // namespace

// Moves each kept record to the current poses through its local anchors and lists it as a
// candidate. On return count is the number of distinct candidates; the records stay in their
// slots.
void CLargestTrianglePCPR::GatherNonRedundantCPR(TCandidatePoint* candidates, uint32_t& count,
                                                 const TPosQuatPhy& poseA, const TPosQuatPhy& poseB, float tolSq) {
    for (uint32_t i = 0; i < count; ++i) {
        TContactPointResponse& r = mCPR[i];
        r.mPosA = poseA.mQuat.Rotate(r.mLocalA) + poseA.mPos;
        r.mPosB = poseB.mQuat.Rotate(r.mLocalB) + poseB.mPos;
        r.mPoint = (r.mPosA + r.mPosB) * 0.5f;
        r.mNormal = mNormal;
        r.mDepth = Dot(mNormal, r.mPosB - r.mPosA);
        // What is left after removing the part along the normal is sideways drift between the two
        // anchors. Its square is later held against the tolerance.
        const TVec e = r.mPosB - r.mPosA - mNormal * r.mDepth;
        r.mPairError = Dot(e, e);
        ++r.mAge;
        candidates[i].mSource = -int32_t(i + 1);
        candidates[i].mPos = r.mPoint;
    }
    if (count < 2) return;
    uint32_t k = 1;
    while (k < count) {
        bool redundant = false;
        for (uint32_t j = 0; j < k && !redundant; ++j) redundant = DistSq(candidates[k].mPos, candidates[j].mPos) < tolSq;
        if (redundant) {
            --count;
            // The last candidate fills the gap and k stays put, because the moved one has not been
            // tested yet.
            candidates[k] = candidates[count];
        } else {
            ++k;
        }
    }
}

// Adds manifold points after the n kept candidates and returns how many were added. A point close
// to a kept record refreshes that record instead, and one close to a point added earlier in this
// call is dropped.
uint32_t CLargestTrianglePCPR::GatherNonRedundantMP(const col::TContactManifold& manifold,
                                                    TCandidatePoint* candidates, uint32_t n, float tolSq) {
    uint32_t added = 0;
    const uint32_t points = manifold.mNumPoints < kMaxPoints ? manifold.mNumPoints : kMaxPoints;
    for (uint32_t j = 0; j < points; ++j) {
        const col::TContactPoint& p = manifold.mPoints[j];
        const TVec m = (p.mPosA + p.mPosB) * 0.5f;
        // One past the last candidate stands for no match.
        uint32_t near = n + added;
        for (uint32_t c = 0; c < n + added; ++c) {
            if (DistSq(candidates[c].mPos, m) < tolSq) {
                near = c;
                break;
            }
        }
        if (near == n + added) {
            candidates[n + added].mSource = int32_t(j);
            candidates[n + added].mPos = m;
            ++added;
        } else if (near < n) {
            TContactPointResponse& r = mCPR[KeptIndex(candidates[near])];
            r.mPosA = p.mPosA;
            r.mPosB = p.mPosB;
            r.mDepth = p.mDepth;
            r.mPoint = m;
            r.mNormal = mNormal;
            const TVec e = p.mPosB - p.mPosA - mNormal * p.mDepth;
            r.mPairError = Dot(e, e);
            ++r.mAge;
        }
    }
    return added;
}

// Drops kept records that have separated or slid too far. It runs after the manifold points are
// merged, so a record that was just refreshed is judged by its new depth and error.
void CLargestTrianglePCPR::FilterVanishedCPR(TCandidatePoint* candidates, uint32_t& kept, uint32_t& count,
                                             float tolSq) const {
    uint32_t s = 0;
    while (s < kept) {
        const TContactPointResponse& r = mCPR[KeptIndex(candidates[s])];
        if (r.mDepth < 0.0f || r.mPairError > tolSq) {
            // The last kept candidate fills the gap and the last new one fills the place that
            // frees, which keeps kept before new. With three kept and two new, dropping the first
            // turns k0 k1 k2 n3 n4 into k2 k1 n4 n3.
            candidates[s] = candidates[kept - 1];
            candidates[kept - 1] = candidates[count - 1];
            --kept;
            --count;
        } else {
            ++s;
        }
    }
}

uint32_t CLargestTrianglePCPR::FindDeepestCP(const col::TContactManifold& manifold,
                                             const TCandidatePoint* candidates, uint32_t count) const {
    // Only a depth above zero can win, so index 0 is returned when there is none. On a tie the
    // earlier candidate stays.
    uint32_t best = 0;
    float deepest = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const TCand& c = candidates[i];
        const float d = c.mSource < 0 ? mCPR[KeptIndex(c)].mDepth : manifold.mPoints[c.mSource].mDepth;
        if (d > deepest) {
            deepest = d;
            best = i;
        }
    }
    return best;
}

// Picks the corners one after another in single passes instead of trying all triples. Each pass
// depends on the corner chosen before it.
void CLargestTrianglePCPR::ComputeLargestTriangle(const TCandidatePoint* candidates, uint32_t count,
                                                  uint32_t out[3]) {
    TVec c;
    for (uint32_t i = 0; i < count; ++i) c += candidates[i].mPos;
    if (count > 0) c = c / float(count);
    uint32_t v0 = 0;
    // Starts below zero so that the first candidate is taken even at distance 0.
    float best = -1.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const float d = DistSq(candidates[i].mPos, c);
        if (d > best) {
            best = d;
            v0 = i;
        }
    }
    const TVec a = candidates[v0].mPos - c;
    uint32_t v1 = 0;
    best = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const TVec x = candidates[i].mPos - c;
        // Only candidates on the far side of the centre from the first corner are considered.
        if (!(Dot(x, a) < 0.0f)) continue;
        const TVec cr = Cross(x, a);
        const float v = Dot(cr, cr);
        if (v > best) {
            best = v;
            v1 = i;
        }
    }
    uint32_t v2 = 0;
    best = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const float v = AreaSq(candidates[v0].mPos, candidates[i].mPos, candidates[v1].mPos);
        if (v > best) {
            best = v;
            v2 = i;
        }
    }
    out[0] = v0;
    out[1] = v1;
    out[2] = v2;
}

uint32_t CLargestTrianglePCPR::ComputeFinalPoints(const col::TContactManifold& manifold,
                                                  const TCandidatePoint* candidates, uint32_t keptCount,
                                                  uint32_t count, float hysteresis, uint32_t out[4]) const {
    // With three or fewer there is nothing to choose, and the code below relies on indices 0 to 2
    // existing.
    if (count <= 3) {
        for (uint32_t i = 0; i < count; ++i) out[i] = i;
        return count;
    }
    auto area = [candidates](uint32_t a, uint32_t b, uint32_t c) {
        return AreaSq(candidates[a].mPos, candidates[b].mPos, candidates[c].mPos);
    };
    uint32_t tri[3];
    if (keptCount == 0) {
        ComputeLargestTriangle(candidates, count, tri);
    } else if (keptCount == 1) {
        // The one kept point stays a corner, and every pair of the others is tried for the largest
        // area.
        tri[0] = 0;
        tri[1] = 1;
        tri[2] = 2;
        float best = 0.0f;
        for (uint32_t i = 1; i < count; ++i) {
            for (uint32_t j = i + 1; j < count; ++j) {
                const float v = area(0, i, j);
                if (v > best) {
                    best = v;
                    tri[1] = i;
                    tri[2] = j;
                }
            }
        }
    } else if (keptCount == 2) {
        // Both kept points stay, so only the third corner is searched for.
        tri[0] = 0;
        tri[1] = 1;
        tri[2] = 2;
        float best = 0.0f;
        for (uint32_t x = 2; x < count; ++x) {
            const float v = area(0, 1, x);
            if (v > best) {
                best = v;
                tri[2] = x;
            }
        }
    } else {
        const float t = area(0, 1, 2);
        // count is at least 4 here, so 3 is a valid starting index.
        uint32_t xa = 3, xb = 3, xc = 3;
        float a = 0.0f, b = 0.0f, c = 0.0f;
        for (uint32_t x = 3; x < count; ++x) {
            const float va = area(0, 1, x), vb = area(0, 2, x), vc = area(1, 2, x);
            if (va > a) {
                a = va;
                xa = x;
            }
            if (vb > b) {
                b = vb;
                xb = x;
            }
            if (vc > c) {
                c = vc;
                xc = x;
            }
        }
        // The kept triangle stays unless swapping one corner gains enough, which stops the set
        // from flickering between near equals. The areas are squared: with t = 100 and hysteresis
        // 0.2 a swap must reach 120, about 9.5% more real area.
        const float keep = (1.0f + hysteresis) * t;
        tri[0] = 0;
        tri[1] = 1;
        tri[2] = 2;
        if (!(a < keep && b < keep && c < keep)) {
            if (a > b && a > c) {
                // a was measured with corners 0 and 1, so its point replaces corner 2. In the same
                // way c replaces corner 0 and b corner 1.
                tri[2] = xa;
            } else if (c > a && c > b) {
                tri[0] = xc;
            } else {
                tri[1] = xb;
            }
        }
    }
    out[0] = tri[0];
    out[1] = tri[1];
    out[2] = tri[2];
    // The triangle is chosen by area alone and could miss the deepest contact, so that one is
    // added as a fourth point.
    const uint32_t deepest = FindDeepestCP(manifold, candidates, count);
    if (deepest == tri[0] || deepest == tri[1] || deepest == tri[2]) return 3;
    out[3] = deepest;
    return 4;
}

void CLargestTrianglePCPR::Reset(const col::TContactManifold& manifold, const TPosQuatPhy& poseA,
                                 const TPosQuatPhy& poseB, float redundancyDistance) {
    ResetCM(manifold);
    // Cleared before the early return, so an empty manifold leaves no points.
    mCount = 0;
    if (manifold.mNumPoints == 0) return;
    TCandidatePoint candidates[kMaxCandidates];
    const uint32_t count =
        GatherNonRedundantMP(manifold, candidates, 0, redundancyDistance * redundancyDistance);
    uint32_t chosen[4];
    const uint32_t n = ComputeFinalPoints(manifold, candidates, 0, count, 0.2f, chosen);
    for (uint32_t k = 0; k < n; ++k) {
        const TCand& c = candidates[chosen[k]];
        FillFresh(k, manifold.mPoints[c.mSource]);
        // Overwrites the point with the midpoint of the two sides, the position that the selection
        // worked with.
        mCPR[k].mPoint = c.mPos;
    }
    mCount = n;
    RecomputeRelPos(poseA, poseB);
}

void CLargestTrianglePCPR::Persist(const col::TContactManifold& manifold, const TPosQuatPhy& poseA,
                                   const TPosQuatPhy& poseB, float, float redundancyDistance) {
    ResetCM(manifold);
    const float tolSq = redundancyDistance * redundancyDistance;
    TCandidatePoint candidates[kMaxCandidates];
    // A copy, because gathering and filtering shrink it while mCount must stay as it is until the
    // new set is written.
    uint32_t kept = mCount;
    GatherNonRedundantCPR(candidates, kept, poseA, poseB, tolSq);
    uint32_t count = kept + GatherNonRedundantMP(manifold, candidates, kept, tolSq);
    FilterVanishedCPR(candidates, kept, count, tolSq);
    if (count == 0) return;
    uint32_t chosen[4];
    const uint32_t n = ComputeFinalPoints(manifold, candidates, kept, count, 0.2f, chosen);
    // Every chosen kept record is read before the point set is rewritten.
    TContactPointResponse keptRecords[4];
    // For a choice of records 2 and 0, writing slot 0 directly would destroy record 0 before it is
    // copied to slot 1.
    for (uint32_t k = 0; k < n; ++k) {
        if (candidates[chosen[k]].mSource < 0) keptRecords[k] = mCPR[KeptIndex(candidates[chosen[k]])];
    }
    for (uint32_t k = 0; k < n; ++k) {
        const TCand& c = candidates[chosen[k]];
        if (c.mSource < 0) {
            mCPR[k] = keptRecords[k];
        } else {
            FillFresh(k, manifold.mPoints[c.mSource]);
            mCPR[k].mPoint = c.mPos;
        }
    }
    mCount = n;
    RecomputeRelPos(poseA, poseB);
}

}  // namespace phy
}  // namespace vdl
