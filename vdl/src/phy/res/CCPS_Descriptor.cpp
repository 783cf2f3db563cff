/*
 * Reads a particle system from a resource dictionary and checks it before use. Init clears the old
 * state, lets Read fill the fields in order, and clears again if Read refuses, so a failed load
 * leaves an empty descriptor. Particle, index and constraint arrays are not copied but point into
 * the resource data, whose lock is kept in mLock for as long as they are set. Only the table of
 * constraint sets and the bone names live in blocks of the descriptor's own, and Reset is the one
 * place that frees them.
 */
#include "phy/res/CCPS_Descriptor.h"

#include <new>

#include "ResRead.h"
#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "res/CRes.h"

namespace vdl {
namespace phy {

namespace {

using TCPSStr = krt::HashString<krt::CHStrMgrNS>;

int32_t IntOr(const res::CResLock& dict, const char* key, int32_t def) {
    // The result depends on the reader's success, so a failed read gives the default whatever it
    // may have left in value.
    int32_t value = def;
    return resread::Int(dict(TCPSStr(key)), value) ? value : def;
}

float FloatOr(const res::CResLock& dict, const char* key, float def) {
    float value = def;
    return resread::Float(dict(TCPSStr(key)), value) ? value : def;
}

// Accepts 0 to count - 1. With 10 particles, 9 passes while 10 and -1 do not; with none, every
// index is refused.
bool ParticleIndex(int16_t index, int32_t count) { return index >= 0 && index < count; }

}  // namespace

// Reset looks at these three members to decide what to free, so they need values before it runs.
CCPS_Descriptor::CCPS_Descriptor() : mConstraintSets(nullptr), mBoneNames(nullptr), mNumBoneNames(0) { Reset(); }

CCPS_Descriptor::~CCPS_Descriptor() { Reset(); }

void CCPS_Descriptor::Reset() {
    // The sets hold only plain values and pointers into the resource, so the block goes back
    // without destructor calls and the constraints themselves are not freed.
    if (mConstraintSets != nullptr) krt::mem::Free(mConstraintSets);
    mConstraintSets = nullptr;
    if (mBoneNames != nullptr) {
        // The names were built with placement new in a raw block, so each one is destroyed by hand
        // before the block is freed. mNumBoneNames must count exactly the names built.
        for (int32_t i = 0; i < mNumBoneNames; ++i) mBoneNames[i].~TStr();
        krt::mem::Free(mBoneNames);
    }
    mBoneNames = nullptr;
    mNumBoneNames = 0;
    mLock = res::CResLock();
    mValid = false;
    mNumericProfile = mNumParticles = mNumKeyParticles = mNumDynamicParticles = 0;
    mTotalMass = mAirDragCoeff = mRigidity = mParticleRadius = 0.0f;
    mParticles = nullptr;
    mMapE2I = nullptr;
    mTopologyType = mNumConstraintSets = 0;
    mCRIter = mCDIter = mCDMethod = 0;
    mNumBones = 0;
    mBone2Particle = nullptr;
    mNumBranches = mNumBonesPerBranch = 0;
}

CCPS_Descriptor::TStr CCPS_Descriptor::GetBoneName(int index) const {
    return index >= 0 && index < mNumBoneNames ? mBoneNames[index] : TStr();
}

bool CCPS_Descriptor::Init(const res::CResLock& lock) {
    Reset();
    if (lock.GetRes() == nullptr || !lock.IsOk()) return false;
    const char* why = nullptr;
    if (!Read(lock, why)) {
        // A null reason means a quiet refusal: a numeric profile of 0 returns false without a
        // message.
        if (why != nullptr) {
            const char* source = lock.GetRes()->GetSourceInfo();
            VDL_NOTIFY(krt::dbg::LIB_PHY, "particle system %s refused: %s", source != nullptr ? source : "?", why);
        }
        // Read may stop halfway with some fields and blocks already set; this drops them all.
        Reset();
        return false;
    }
    return true;
}

bool CCPS_Descriptor::Read(const res::CResLock& lock, const char*& why) {
    mLock = lock;
    // Set before anything is checked, which works only because Init resets the flag when Read
    // returns false. Read should therefore be reached through Init.
    mValid = true;
    // The profile is a set of bits: 1 for the float form, 2 for the fixed-point form. A dictionary
    // without the key counts as 3, both forms.
    mNumericProfile = IntOr(lock, "numeric_profile", 3);
    if (mNumericProfile == 0) return false;  // no data forms: nothing to read
    mNumParticles = IntOr(lock, "num_particles", 0);
    mNumKeyParticles = IntOr(lock, "num_kp", 0);
    mNumDynamicParticles = IntOr(lock, "num_dp", 0);
    // Key and dynamic counts are each held against the total. The range is settled first because
    // the array sizes and index checks below rely on mNumParticles.
    if (mNumParticles < 0 || mNumParticles > kMaxParticles || mNumKeyParticles < 0 ||
        mNumKeyParticles > mNumParticles || mNumDynamicParticles < 0 || mNumDynamicParticles > mNumParticles) {
        why = "particle counts out of range";
        return false;
    }
    mTotalMass = FloatOr(lock, "total_mass", 0.0f);
    mAirDragCoeff = FloatOr(lock, "air_drag_coeff", 0.0f);
    mRigidity = FloatOr(lock, "rigidity", 0.0f);
    mParticleRadius = FloatOr(lock, "particle_radius", 0.0f);
    const uint32_t count = uint32_t(mNumParticles);
    const void* data = nullptr;
    const res::CResLock particles = lock(TStr("vec_particle_data"));
    // With bit 1 set the float records are required. Without it they may be absent, but if present
    // they must still have the right size and count.
    if (particles.IsOk() || (mNumericProfile & 1) != 0) {
        if (!resread::Array(particles, sizeof(TCPSParticle), count, data)) {
            why = "\"vec_particle_data\" does not hold num_particles 44-byte records";
            return false;
        }
        mParticles = static_cast<const TCPSParticle*>(data);
    }
    const res::CResLock map = lock(TStr("map_particle_idx_e2i"));
    // The map can be missing only when there are no particles at all.
    if (map.IsOk() || count > 0) {
        if (!resread::Array(map, 2, count, data)) {
            why = "\"map_particle_idx_e2i\" does not hold one index per particle";
            return false;
        }
        mMapE2I = static_cast<const int16_t*>(data);
        for (uint32_t e = 0; e < count; ++e) {
            if (!ParticleIndex(mMapE2I[e], mNumParticles)) {
                why = "\"map_particle_idx_e2i\" names a particle past the count";
                return false;
            }
        }
    }
    mTopologyType = IntOr(lock, "topology_type", 0);
    const res::CResLock sets = lock(TStr("vec_dcs"));
    // A missing entry is accepted as zero sets; an entry of another kind is refused.
    if (sets.IsOk() && !sets.GetCell()->IsPlainArray()) {
        why = "\"vec_dcs\" is not an array";
        return false;
    }
    const uint32_t numSets = sets.IsOk() ? sets.Size() : 0u;
    // One record more than needed, so an empty table is still a block.
    mConstraintSets = static_cast<TConstraintSet*>(krt::mem::Alloc(sizeof(TConstraintSet) * (numSets + 1), 2));
    for (uint32_t i = 0; i < numSets; ++i) {
        const res::CResLock set = sets[i];
        if (set.Type() != res::eDict) {
            why = "a constraint set is not a dictionary";
            return false;
        }
        TConstraintSet& out = mConstraintSets[i];
        out.mIntensity = FloatOr(set, "intensity", 0.0f);
        // The block is raw memory, so each field is given a value. A set without a typed "vec_dc"
        // array stays as an empty set and is not an error.
        out.mNumConstraints = 0;
        out.mConstraints = nullptr;
        const res::CResLock dc = set(TStr("vec_dc"));
        if (dc.IsOk() && dc.GetCell()->IsTypedArray()) {
            // The array's own size is passed as the expected count, because no separate count is
            // stored; what remains to be checked is the 12-byte record.
            if (!resread::Array(dc, sizeof(TCPSDistanceConstraint), dc.Size(), data)) {
                why = "\"vec_dc\" does not hold 12-byte constraints";
                return false;
            }
            out.mNumConstraints = int32_t(dc.Size());
            out.mConstraints = static_cast<const TCPSDistanceConstraint*>(data);
            for (int32_t c = 0; c < out.mNumConstraints; ++c) {
                if (!ParticleIndex(out.mConstraints[c].mFirst, mNumParticles) ||
                    !ParticleIndex(out.mConstraints[c].mSecond, mNumParticles)) {
                    why = "a constraint names a particle past the count";
                    return false;
                }
            }
        }
        // Raised only after the set has passed its checks, so the count never includes a
        // half-filled record.
        mNumConstraintSets = int32_t(i + 1);
    }
    mCRIter = IntOr(lock, "cr_iter", 0);
    mCDIter = IntOr(lock, "cd_iter", 0);
    mCDMethod = IntOr(lock, "cd_method", 0);
    const res::CResLock gd = lock(TStr("GD_Descriptor"));
    if (gd.IsOk()) {
        // The topology type read here replaces the one taken from the top-level dictionary.
        if (gd.Type() != res::eDict || !resread::Int(gd(TStr("topology_type")), mTopologyType) ||
            !resread::Int(gd(TStr("num_bones")), mNumBones) || mNumBones < 0) {
            why = "\"GD_Descriptor\" lacks an int topology or bone count";
            return false;
        }
        const res::CResLock bones = gd(TStr("array_bone_id"));
        const uint32_t numNames = bones.IsOk() ? bones.Size() : 0u;
        // The names may be left out, but if they are given there must be one for each bone.
        if (bones.IsOk() && (!bones.GetCell()->IsPlainArray() || numNames != uint32_t(mNumBones))) {
            why = "\"array_bone_id\" does not hold num_bones names";
            return false;
        }
        // All types are checked before the block is allocated, so the building loop below has no
        // refusal in it.
        for (uint32_t i = 0; i < numNames; ++i) {
            if (bones[i].Type() != res::eId) {
                why = "a bone name is not an identifier";
                return false;
            }
        }
        mBoneNames = static_cast<TStr*>(krt::mem::Alloc(uint32_t(sizeof(TStr) * (numNames + 1)), 2));
        for (uint32_t i = 0; i < numNames; ++i) {
            new (&mBoneNames[i]) TStr(bones[i].AsStrId(TStr()));
            // Advanced after each name is built, so that Reset destroys the built names and never
            // touches raw memory.
            mNumBoneNames = int32_t(i + 1);
        }
        if (mTopologyType == 1) {
            // The product is taken in 64 bits because two large ints could overflow 32. Three
            // branches of four bones need num_bones to be at least 12; spare bones are allowed.
            if (!resread::Int(gd(TStr("num_branches")), mNumBranches) ||
                !resread::Int(gd(TStr("num_bones_per_branch")), mNumBonesPerBranch) || mNumBranches < 0 ||
                mNumBonesPerBranch < 0 || int64_t(mNumBranches) * mNumBonesPerBranch > mNumBones) {
                why = "branches do not fit the bones";
                return false;
            }
        }
        if (mTopologyType == 1 || mTopologyType == 3) {
            const res::CResLock b2p = gd(TStr("map_bone2particle"));
            // The bone map is optional and is looked up for topologies 1 and 3 only; otherwise
            // mBone2Particle stays null.
            if (b2p.IsOk() && b2p.GetCell()->IsTypedArray()) mBone2Particle = b2p.AsBinArray(res::BinArray()).mData;
        }
    }
    return true;
}

}  // namespace phy
}  // namespace vdl
