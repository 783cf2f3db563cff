/*
 * Builds a particle system by steps and writes it out as a resource dictionary. The particle count
 * and data come first, then EndParticlesDefinition sorts key particles from dynamic ones, then
 * constraint sets are filled, and EndConstraintsDefinition works out depths, ratios and weights.
 * That last step also reorders particles by their distance from the key particles and rewrites the
 * constraints to the new indices, leaving mMapE2I to lead from definition order to internal order.
 * Compile changes nothing in the object and emits float data, fixed-point data or both.
 */
#include "phy/res/CEditableCPSD.h"

#include <algorithm>
#include <cmath>

#include "res/BinArray.h"
#include "res/EditRes.h"

namespace vdl {
namespace phy {

namespace {

using TCPSDStr = krt::HashString<krt::CHStrMgrNS>;

// Written to the resource as raw bytes, so field order and widths are the stored format. Four
// 16-bit fields fill 8 bytes, which keeps the 32-bit ones aligned without padding: 8 + 12 + 16 =
// 36.
struct TFixedParticle {
    int16_t mMobility;
    int16_t mDepthRatio;
    int16_t mDepth;
    int16_t mRadius;
    int32_t mPos[3];
    int32_t mRot[4];
};
static_assert(sizeof(TFixedParticle) == 36, "fixed-point particles are 36 bytes");

struct TFixedConstraint {
    int16_t mFirst;
    int16_t mSecond;
    int16_t mRestLength;
    int16_t mWeight;
};
static_assert(sizeof(TFixedConstraint) == 8, "fixed-point constraints are 8 bytes");

// Only the pointer is stored here, so the buffer behind data must still exist when the array is
// used.
res::BinArray CpsBin(const void* data, uint32_t elemSize, uint32_t count) {
    res::BinArray array;
    array.mData = data;
    array.mElemSize = elemSize;
    array.mCount = count;
    return array;
}

// Stable order of `count` items by a key in 0..maxKey: the items' positions
// in ascending key, equal keys in their original order.
template <class KeyOf>
std::vector<uint32_t> StableOrder(uint32_t count, uint32_t maxKey, KeyOf keyOf) {
    // A counting sort. Counts go one place up, so the running sum turns start[k] into the first
    // position for key k. Keys 2, 0, 2 with maxKey 2 give starts 0, 1, 1 and the order 1, 0, 2.
    // The two extra entries make room for key maxKey + 1.
    std::vector<uint32_t> start(size_t(maxKey) + 2, 0);
    for (uint32_t i = 0; i < count; ++i) ++start[keyOf(i) + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i) order[start[keyOf(i)]++] = i;
    return order;
}

}  // namespace

// Scales by 2^bits and cuts the fraction toward zero: 1.5 at 15 bits is 49152, and -0.3 at 8 bits
// is -76.
int32_t CPS_ToFixed32(float value, int bits) {
    const double scaled = std::ldexp(double(value), bits);
    if (std::isnan(scaled)) return 0;
    // Limits are applied before the cast, since converting a double outside the int range is
    // undefined. NaN compares false with both limits and so needs its own test above.
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return int32_t(scaled);
}

// Keeps the low 16 bits, so large values wrap instead of stopping at the limit. At 12 bits the
// range is -8 to just under 8; 9.0 scales to 36864 and comes out as -28672.
int16_t CPS_ToFixed16(float value, int bits) {
    return int16_t(uint16_t(uint32_t(CPS_ToFixed32(value, bits)) & 0xFFFFu));
}

void CEditableCPSD::BeginParticlesDefinition(int n) {
    // A count out of range becomes 0, which EndParticlesDefinition then reports by returning
    // false.
    if (n < 0 || n > kMaxParticles) n = 0;
    mNumParticles = n;
    mNumKeyParticles = 0;
    TCPSParticle blank{};
    // New particles start with mobility 1, so they are dynamic unless the caller sets mobility to
    // 0.
    blank.mMobility = 1.0f;
    blank.mDepthRatio = 1.0f;
    mParticles.assign(size_t(n), blank);
}

bool CEditableCPSD::EndParticlesDefinition() {
    if (mNumParticles == 0) return false;
    mNumKeyParticles = mNumDynamicParticles = 0;
    mKeyParticles.assign(size_t(mNumParticles), 0);
    for (int32_t i = 0; i < mNumParticles; ++i) {
        // A mobility of exactly 0 marks a key particle. Mobilities 0, 1, 1, 0, 1 give key
        // particles 0 and 3 and three dynamic ones. The list is sized for all particles, but only
        // its first mNumKeyParticles entries mean anything.
        if (mParticles[size_t(i)].mMobility == 0.0f) {
            mKeyParticles[size_t(mNumKeyParticles++)] = i;
        } else {
            ++mNumDynamicParticles;
        }
    }
    return true;
}

int CEditableCPSD::AddDistanceConstraintSet() {
    mConstraintSets.emplace_back();
    return int(mConstraintSets.size() - 1);
}

// Takes indices in definition order and measures the rest length from the present positions, so
// positions and mobilities must be set beforehand.
bool CEditableCPSD::AddDistanceConstraint(int set, int first, int second) {
    if (set < 0 || size_t(set) >= mConstraintSets.size()) return false;
    if (first < 0 || second < 0 || first >= mNumParticles || second >= mNumParticles) return false;
    const TCPSParticle& a = mParticles[size_t(first)];
    const TCPSParticle& b = mParticles[size_t(second)];
    // Two particles that cannot move leave nothing for a constraint to correct.
    if (a.mMobility == 0.0f && b.mMobility == 0.0f) return false;
    const GVec3<float> d = a.mPos - b.mPos;
    CDistanceConstraint c;
    c.mFirst = int16_t(first);
    c.mSecond = int16_t(second);
    // Particles at (0,0,0) and (3,4,0) get a rest length of 5.
    c.mRestLength = std::sqrt(Dot(d, d));
    // Only a filler: the weight depends on depths, which are known once EndConstraintsDefinition
    // has run.
    c.mWeight = 0.0f;
    mConstraintSets[size_t(set)].mConstraints.push_back(c);
    return true;
}

// Needs the key list from EndParticlesDefinition. Run it once per definition: afterwards particles
// and constraints use internal indices, while mKeyParticles still holds definition indices.
bool CEditableCPSD::EndConstraintsDefinition() {
    if (mConstraintSets.empty()) return false;
    const uint32_t n = uint32_t(mNumParticles);
    // Sets are public: a constraint stored directly with an index outside the
    // particles is refused here, before any array is indexed by it.
    for (const CDistanceConstraintSet& set : mConstraintSets) {
        for (const CDistanceConstraint& c : set.mConstraints) {
            if (c.mFirst < 0 || c.mSecond < 0 || uint32_t(c.mFirst) >= n || uint32_t(c.mSecond) >= n) return false;
        }
    }
    // Hop distances from the nearest key particle through the first set:
    // breadth-first from all key particles at once. Unreached particles get n
    // (a path has fewer than n hops); without key particles every depth is n².
    std::vector<uint32_t> adjacencyStart(size_t(n) + 1, 0), adjacency;
    // Depths come from the first set alone; later sets are weighted and sorted by those same
    // depths.
    const std::vector<CDistanceConstraint>& links = mConstraintSets[0].mConstraints;
    for (const CDistanceConstraint& c : links) {
        if (c.mFirst == c.mSecond) continue;
        ++adjacencyStart[size_t(c.mFirst) + 1];
        ++adjacencyStart[size_t(c.mSecond) + 1];
    }
    // After the sum, the neighbours of p lie from adjacencyStart[p] up to adjacencyStart[p + 1].
    // Links 0-1 and 1-2 give 0, 1, 3, 4, so particle 1 owns entries 1 and 2.
    for (size_t i = 1; i <= n; ++i) adjacencyStart[i] += adjacencyStart[i - 1];
    adjacency.resize(adjacencyStart[n]);
    {
        // A copy serves as write cursors, because the search below still needs the original
        // starts.
        std::vector<uint32_t> fill(adjacencyStart.begin(), adjacencyStart.end() - 1);
        for (const CDistanceConstraint& c : links) {
            if (c.mFirst == c.mSecond) continue;
            adjacency[fill[size_t(c.mFirst)]++] = uint32_t(c.mSecond);
            adjacency[fill[size_t(c.mSecond)]++] = uint32_t(c.mFirst);
        }
    }
    const uint32_t unreached = n;
    std::vector<int32_t> depth(n, mNumKeyParticles > 0 ? int32_t(unreached) : int32_t(n * n));
    std::vector<uint32_t> queue;
    queue.reserve(n);
    for (int32_t k = 0; k < mNumKeyParticles; ++k) {
        const uint32_t p = uint32_t(mKeyParticles[size_t(k)]);
        // The depth test keeps a particle from entering the queue twice.
        if (p < n && depth[p] != 0) {
            depth[p] = 0;
            queue.push_back(p);
        }
    }
    for (size_t head = 0; head < queue.size(); ++head) {
        const uint32_t p = queue[head];
        for (uint32_t e = adjacencyStart[p]; e < adjacencyStart[p + 1]; ++e) {
            const uint32_t q = adjacency[e];
            // A depth equal to n means not yet visited. The queue hands out particles in rising
            // depth, so the first visit already gives the shortest distance.
            if (uint32_t(depth[q]) == unreached) {
                depth[q] = depth[p] + 1;
                queue.push_back(q);
            }
        }
    }
    int32_t greatest = 0;
    for (int32_t d : depth) greatest = std::max(greatest, d);
    // Depths are 0..n, or all n² when there is no key particle.
    auto bucket = [n](int32_t d) { return std::min(uint32_t(d), n + 1); };

    // Internal order: ascending depth, ties in definition order.
    const std::vector<uint32_t> order = StableOrder(n, n + 1, [&](uint32_t i) { return bucket(depth[i]); });
    // Filled so that mMapE2I[definition index] is the internal index. For a chain 0-1-2 whose key
    // particle is 2, the depths are 2, 1, 0 and the map becomes 2, 1, 0.
    mMapE2I.assign(n, 0);
    std::vector<TCPSParticle> reordered(n);
    std::vector<int32_t> internalDepth(n);
    std::vector<float> ratio(n);
    for (uint32_t internal = 0; internal < n; ++internal) {
        const uint32_t e = order[internal];
        mMapE2I[e] = int16_t(internal);
        TCPSParticle p = mParticles[e];
        // The ratio below grows from 0 at a key particle to 0.5 at the greatest depth; in that
        // three-particle chain the ratios are 0.5, 0.25 and 0.
        p.mDepth = depth[e];
        // Every particle a key particle: no depth to share out, ratio 0.
        p.mDepthRatio = greatest > 0 ? float(depth[e]) / float(greatest) * 0.5f : 0.0f;
        reordered[internal] = p;
        internalDepth[internal] = depth[e];
        ratio[internal] = p.mDepthRatio;
    }
    mParticles.swap(reordered);

    for (CDistanceConstraintSet& set : mConstraintSets) {
        for (CDistanceConstraint& c : set.mConstraints) {
            // Indices are converted before the ratios are read, since ratio is held in internal
            // order.
            c.mFirst = mMapE2I[size_t(c.mFirst)];
            c.mSecond = mMapE2I[size_t(c.mSecond)];
            // The weight is the first particle's part of the two ratios: 0.5 and 0.25 give about
            // 0.667.
            const float sum = ratio[size_t(c.mFirst)] + ratio[size_t(c.mSecond)];
            // Both ratios 0 (both at depth 0): the correction is shared evenly.
            c.mWeight = sum > 0.0f ? ratio[size_t(c.mFirst)] / sum : 0.5f;
        }
        // The sorted result is written over the set's own constraints, so the source must be a
        // copy.
        const std::vector<CDistanceConstraint> old = set.mConstraints;
        // Sorts by the shallower end of each constraint, so links close to the key particles come
        // first.
        const std::vector<uint32_t> byLevel = StableOrder(uint32_t(old.size()), n + 1, [&](uint32_t i) {
            return bucket(std::min(internalDepth[size_t(old[i].mFirst)], internalDepth[size_t(old[i].mSecond)]));
        });
        for (size_t i = 0; i < old.size(); ++i) set.mConstraints[i] = old[byLevel[i]];
    }
    return true;
}

res::EditResRef CEditableCPSD::Compile(res::EditRes& res, int numericProfile) const {
    const uint32_t n = uint32_t(mNumParticles);
    res::EditResRef d = res.Create(res::eDict);
    d.AddPair(TCPSDStr("version"), 1);
    d.AddPair(TCPSDStr("numeric_profile"), numericProfile);
    d.AddPair(TCPSDStr("name"), TCPSDStr(mName.c_str()));
    d.AddPair(TCPSDStr("color"), CpsBin(mColor, 12, 1));
    d.AddPair(TCPSDStr("num_particles"), mNumParticles);
    d.AddPair(TCPSDStr("num_kp"), mNumKeyParticles);
    d.AddPair(TCPSDStr("num_dp"), mNumDynamicParticles);
    d.AddPair(TCPSDStr("total_mass"), mTotalMass);
    d.AddPair(TCPSDStr("air_drag_coeff"), mAirDragCoeff);
    d.AddPair(TCPSDStr("rigidity"), mRigidity);
    d.AddPair(TCPSDStr("particle_radius"), mParticleRadius);
    // Bit 1 writes the records exactly as they lie in memory, 44 bytes each, which is the size
    // CCPS_Descriptor::Read asks for.
    if (numericProfile & 1) d.AddPair(TCPSDStr("vec_particle_data"), CpsBin(mParticles.data(), 44, n));
    if (numericProfile & 2) {
        std::vector<TFixedParticle> fixed(n);
        for (uint32_t i = 0; i < n; ++i) {
            const TCPSParticle& p = mParticles[i];
            TFixedParticle& f = fixed[i];
            f.mMobility = CPS_ToFixed16(p.mMobility, 8);
            f.mDepthRatio = CPS_ToFixed16(p.mDepthRatio, 8);
            f.mDepth = int16_t(uint16_t(uint32_t(p.mDepth) & 0xFFFFu));
            f.mRadius = CPS_ToFixed16(p.mRadius, 12);
            for (unsigned k = 0; k < 3; ++k) f.mPos[k] = CPS_ToFixed32(p.mPos[k], 15);
            // Components are copied by name so that the stored order is x, y, z, w.
            const float rot[4] = {p.mRot.x, p.mRot.y, p.mRot.z, p.mRot.w};
            for (unsigned k = 0; k < 4; ++k) f.mRot[k] = CPS_ToFixed32(rot[k], 15);
        }
        d.AddPair(TCPSDStr("vec_particle_data_tfxp"), CpsBin(fixed.data(), 36, n));
    }
    std::vector<int16_t> identity;
    const int16_t* map = mMapE2I.data();
    // A map of another size means no reordering was done for these particles, so each index stands
    // for itself: 0, 1, 2 for three. The identity vector sits outside this block because map
    // points into it until the pair is added.
    if (mMapE2I.size() != n) {
        identity.resize(n);
        for (uint32_t i = 0; i < n; ++i) identity[i] = int16_t(i);
        map = identity.data();
    }
    d.AddPair(TCPSDStr("map_particle_idx_e2i"), CpsBin(map, 2, n));
    d.AddPair(TCPSDStr("topology_type"), mTopologyType);
    res::EditResRef sets = res.Create(res::eArray);
    for (const CDistanceConstraintSet& set : mConstraintSets) {
        res::EditResRef dict = res.Create(res::eDict);
        const uint32_t count = uint32_t(set.mConstraints.size());
        dict.AddPair(TCPSDStr("intensity"), set.mIntensity);
        if (numericProfile & 1) dict.AddPair(TCPSDStr("vec_dc"), CpsBin(set.mConstraints.data(), 12, count));
        // With profile 3 both forms go into the same dictionary under separate keys, so neither
        // replaces the other.
        if (numericProfile & 2) {
            std::vector<TFixedConstraint> fixed(count);
            for (uint32_t i = 0; i < count; ++i) {
                const CDistanceConstraint& c = set.mConstraints[i];
                // Indices are stored unchanged, the length with 12 fraction bits and the weight
                // with 8: a weight of 0.5 becomes 128.
                fixed[i] = TFixedConstraint{c.mFirst, c.mSecond, CPS_ToFixed16(c.mRestLength, 12),
                                            CPS_ToFixed16(c.mWeight, 8)};
            }
            dict.AddPair(TCPSDStr("vec_dc_tfxp"), CpsBin(fixed.data(), 8, count));
        }
        sets.Add(dict);
    }
    d.AddPair(TCPSDStr("vec_dcs"), sets);
    d.AddPair(TCPSDStr("cr_iter"), mCRIter);
    d.AddPair(TCPSDStr("cd_iter"), mCDIter);
    d.AddPair(TCPSDStr("cd_method"), mCDMethod);
    return d;
}

}  // namespace phy
}  // namespace vdl
