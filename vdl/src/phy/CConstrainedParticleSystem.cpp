/*
 * Simulates ropes and cloths as particles joined by distance constraints, advanced in fixed steps.
 * The caller moves the root, which places the key particles, then passes in frame time; a step
 * integrates the remaining particles from their last two positions, relaxes the constraints and
 * pushes particles out of nearby geoms. Velocity is never stored: it is the difference between
 * mPositions and mPrevPositions, so code that writes one array but not the other changes speed as
 * well as place. Bone poses come from an interpolation between those two arrays. The handle
 * classes at the end forward to the system through its weak record.
 */
#include "phy/CConstrainedParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "krt/dbg/Debug.h"
#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "phy/deformers/GeometryDeformers.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace vdl {
namespace phy {

namespace {

using TCPSVec = col::TVec3;

TCPSVec MinVec(const TCPSVec& a, const TCPSVec& b) {
    return TCPSVec(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
TCPSVec MaxVec(const TCPSVec& a, const TCPSVec& b) {
    return TCPSVec(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// -2 ln 0.01 in float: the first-order damping that leaves 1 % of a speed
// after 1 / (2 c) seconds.
constexpr float kLn100Twice = 9.2103405f;

// Gives the share of a particle's displacement that survives a step. With h = 1/60 and c = 1, x is
// about 0.154 and the factor 0.846; with c = 7, x passes 1 and the factor stops at 0, since a
// negative one would reverse the motion.
float VelocityFactorOf(float h, float c) {
    const float x = kLn100Twice * h * c;
    return x < 1.0f ? 1.0f - x : 0.0f;
}

}  // namespace

CConstrainedParticleSystem::CConstrainedParticleSystem(CUniverse* world, const res::CResLock& lock)
    : mUniverse(world) {
    mBV = col::TSimpleBV3(col::GAABB<3u>());
    mBVDirty = true;
    const bool read = mDescriptor.Init(lock);
    // The record exists before validation because the destructor uses it unconditionally, even for
    // a refused system.
    mWeak = new GWeakObj<IEntity>();
    mWeak->mObject = this;
    mWeak->AddRef();
    // The record's address serves as the group number, so live systems do not share one.
    mCOP.mCollisionGroup = mCOP.mIntersectionGroup = reinterpret_cast<uintptr_t>(mWeak);
    const char* why = "the descriptor is unreadable";
    if (!read || !Validate(lock, why)) {
        if (read) {
            const char* source = lock.GetRes() != nullptr ? lock.GetRes()->GetSourceInfo() : nullptr;
            VDL_NOTIFY(krt::dbg::LIB_PHY, "particle system %s refused: %s", source != nullptr ? source : "?", why);
        }
        return;
    }
    const CCPS_Descriptor& d = mDescriptor;
    mTotalMass = d.mTotalMass;
    mAirDrag = d.mAirDragCoeff;
    mParticleRadius = d.mParticleRadius;
    mGravity = world != nullptr ? world->mGravity : TCPSVec(0.0f, 0.0f, -9.8f);
    mGravityStep = mGravity * (mFixedDT * mFixedDT);
    mVelocityFactor = VelocityFactorOf(mFixedDT, mAirDrag);
    mNumSets = d.mNumConstraintSets;
    if (mNumSets >= 1) {
        float longest = 0.0f;
        const CCPS_Descriptor::TConstraintSet& stretch = d.mConstraintSets[0];
        for (int c = 0; c < stretch.mNumConstraints; ++c) longest = std::max(longest, stretch.mConstraints[c].mRestLength);
        // Half the longest rest length of set 0, squared, is the move beyond which SetRootPQ
        // treats the motion as a jump. A longest link of 0.2 gives 0.1 squared, or 0.01.
        mDiscontinuityThresholdSq = (0.5f * longest) * (0.5f * longest);
    }
    // The extra float keeps the request above zero bytes when there are no constraint sets.
    mStiffness = static_cast<float*>(krt::mem::Alloc(uint32_t(sizeof(float) * size_t(mNumSets + 1)), 2));
    for (int s = 0; s < mNumSets; ++s) mStiffness[s] = d.mConstraintSets[s].mIntensity;
    mRelaxIterations = d.mCRIter;
    mCollisionIterations = d.mCDIter;
    mCollisionMethod = d.mCDMethod;
    const uint32_t n = uint32_t(d.mNumParticles);
    // One allocation holds four arrays of n vectors. Integrate swaps the first two pointers, so
    // only mPositionBlock still marks the start and can be freed.
    mPositionBlock = static_cast<TCPSVec*>(krt::mem::Alloc(uint32_t(sizeof(TCPSVec) * 4u * n), 2));
    for (uint32_t i = 0; i < 4u * n; ++i) new (&mPositionBlock[i]) TCPSVec();
    mPrevPositions = mPositionBlock;
    mPositions = mPositionBlock + n;
    mTargets = mPositionBlock + 2u * n;
    mInterpolated = mPositionBlock + 3u * n;
    // Needs the four array pointers set above, as it fills the targets and both position arrays.
    Reset(TPosQuatPhy(d.mParticles[0].mPos, d.mParticles[0].mRot));
    if (mCollisionMethod == 1) {
        // Key particles are not projected, so record i belongs to particle i + mNumKeyParticles.
        const uint32_t dynamic = n - uint32_t(d.mNumKeyParticles);
        mProjection = static_cast<col::TProjectionData*>(
            krt::mem::Alloc(uint32_t(sizeof(col::TProjectionData) * dynamic), 2));
        for (uint32_t i = 0; i < dynamic; ++i) new (&mProjection[i]) col::TProjectionData();
    }
    InitGD();
    if (d.mNumBones > 0) {
        mScratchPoses = static_cast<TPosQuatPhy*>(krt::mem::Alloc(uint32_t(sizeof(TPosQuatPhy) * size_t(d.mNumBones)), 2));
        for (int b = 0; b < d.mNumBones; ++b) new (&mScratchPoses[b]) TPosQuatPhy();
    }
}

// Checks the counts and indices that later code uses without testing, and sets `why` on refusal.
// Particle k must exist, for example, because ComputeBox starts from it.
bool CConstrainedParticleSystem::Validate(const res::CResLock& lock, const char*& why) const {
    const CCPS_Descriptor& d = mDescriptor;
    const int n = d.mNumParticles;
    const int k = d.mNumKeyParticles;
    if (n < 1 || k >= n) {
        why = "no dynamic particle";
        return false;
    }
    if (d.mParticles == nullptr) {
        why = "no particle records";
        return false;
    }
    for (int s = 0; s < d.mNumConstraintSets; ++s) {
        const CCPS_Descriptor::TConstraintSet& set = d.mConstraintSets[s];
        for (int c = 0; c < set.mNumConstraints; ++c) {
            const float length = set.mConstraints[c].mRestLength;
            // The negated comparison also refuses NaN. Relaxation divides by the rest length, so 0
            // must not get through.
            if (!(length > 0.0f) || !std::isfinite(length)) {
                why = "a rest length is not a finite length above 0";
                return false;
            }
        }
    }
    if (d.mCRIter > kMaxIterations || d.mCDIter > kMaxIterations) {
        why = "\"cr_iter\" or \"cd_iter\" above 64";
        return false;
    }
    // The rope and cloth setters write mStiffness[1] and mStiffness[2] directly, so those sets
    // have to exist.
    if ((d.mTopologyType == 3 && d.mNumConstraintSets < 2) || (d.mTopologyType == 1 && d.mNumConstraintSets < 3)) {
        why = "a rope needs 2 constraint sets and a cloth 3";
        return false;
    }
    // Bones are particles (a cloth's bone indices are particle indices), and
    // the pose scratch block is sized by the bone count: more bones than
    // particles is damage, whatever the topology.
    if (d.mNumBones > n) {
        why = "more bones than particles";
        return false;
    }
    const bool bones = lock(CCPS_Descriptor::TStr("GD_Descriptor")).IsOk();
    if (bones && (d.mTopologyType == 1 || d.mTopologyType == 3)) {
        if (d.mNumBones < 1) {
            why = "\"num_bones\" below 1";
            return false;
        }
        if (d.mTopologyType == 1) {
            // The product is formed in 64 bits so that large counts cannot wrap. Entries run from
            // 1 to `written`, which is why the limit is n - 1: 3 branches of 4 bones use entries 1
            // to 12 and need at least 13 particles.
            const int64_t written = int64_t(d.mNumBranches) * d.mNumBonesPerBranch;
            if (d.mNumBonesPerBranch < 1 || d.mNumBranches < 0 || written > int64_t(n) - 1 || d.mMapE2I == nullptr) {
                why = "the cloth's rows leave the particle map";
                return false;
            }
            for (int64_t e = 1; e <= written; ++e) {
                if (d.mMapE2I[e] >= d.mNumBones) {
                    why = "a cloth bone's particle index is not below \"num_bones\"";
                    return false;
                }
            }
        }
    }
    return true;
}

CConstrainedParticleSystem::~CConstrainedParticleSystem() {
    if (mStiffness != nullptr) krt::mem::Free(mStiffness);
    if (mPositionBlock != nullptr) krt::mem::Free(mPositionBlock);
    if (mProjection != nullptr) krt::mem::Free(mProjection);
    if (mScratchPoses != nullptr) krt::mem::Free(mScratchPoses);
    delete mGD;
    // Clearing the object before dropping the reference lets handles that still share the record
    // see that the system is gone.
    mWeak->mObject = nullptr;
    mWeak->Release();
    mCollisionGeoms.clear();
}

CConstrainedParticleSystem* CConstrainedParticleSystem::GetImp(const phyCPS& handle) {
    if (!handle.IsOk()) return nullptr;
    // The dynamic cast gives null both for a record whose object has gone and for one that belongs
    // to another kind of entity.
    return dynamic_cast<CConstrainedParticleSystem*>(handle.GetRecord()->mObject);
}

phyEntity CConstrainedParticleSystem::GetEntityAPI() { return phyEntity(phyCPS(mWeak)); }

void* CConstrainedParticleSystem::Notify_NewExt(IEntity* other) {
    if (other != nullptr && other->GetEntityType() == eGeom) {
        auto* geom = static_cast<CGeom*>(other);
        // The handle is kept beside the raw pointer so that CollisionResponse can tell whether the
        // geom still exists before touching it.
        mCollisionGeoms.push_back(TNearGeom{geom, phyGeom(geom->mWeak)});
    }
    return other;
}

void CConstrainedParticleSystem::Notify_VanishedExt(IEntity*, void* ext) {
    for (size_t i = 0; i < mCollisionGeoms.size(); ++i) {
        if (mCollisionGeoms[i].mGeom == ext) {
            // Overwrites the entry with the last one and drops the tail, so list order is not
            // kept. Only the first match goes.
            mCollisionGeoms[i] = mCollisionGeoms.back();
            mCollisionGeoms.pop_back();
            return;
        }
    }
}

void CConstrainedParticleSystem::SetGravity(const GVec3<float>& gravity) {
    mGravity = gravity;
    // Acceleration enters the integration as a displacement per step, g times h squared: 9.8 at h
    // = 1/60 gives about 0.0027. The product is cached, so a change of gravity or step length has
    // to refresh it.
    mGravityStep = gravity * (mFixedDT * mFixedDT);
}

void CConstrainedParticleSystem::SetAirDragCoeff(float drag) {
    mAirDrag = drag;
    mVelocityFactor = VelocityFactorOf(mFixedDT, drag);
}

void CConstrainedParticleSystem::SetFixedDT(float dt) {
    mGravityStep = mGravity * (dt * dt);
    mFixedDT = dt;
    mVelocityFactor = VelocityFactorOf(dt, mAirDrag);
}

void CConstrainedParticleSystem::SetEnabled(bool enabled) {
    if (enabled == mEnabled) return;
    // The flag changes while the system is out of the universe, so AddEntity meets it with its new
    // state. Disabling also forgets the nearby geoms.
    if (mUniverse != nullptr) mUniverse->RemoveEntity(this);
    mEnabled = enabled;
    if (!enabled) mCollisionGeoms.clear();
    if (mUniverse != nullptr) mUniverse->AddEntity(this);
}

// Runs as many fixed steps as the elapsed time allows, keeps the rest in mRemainder and returns
// the time simulated.
float CConstrainedParticleSystem::Advance(float dt) {
    const float h = mFixedDT;
    const float t = mRemainder + dt;
    // A step of 0 or an endless span would never finish.
    if (!(h > 0.0f) || !std::isfinite(t)) return 0.0f;
    if (t <= h) {
        mRemainder = t;
        return 0.0f;
    }
    float stepped = 0.0f;
    float left;
    do {
        stepped += h;
        UpdateStep();
        left = t - stepped;
    } while (h < left);
    mRemainder = left;
    return stepped;
}

void CConstrainedParticleSystem::UpdateStep() {
    Integrate();
    ConstraintRelaxation(mRelaxIterations);
    // Collisions come last so that their corrections, not the constraints, settle where particles
    // end the step.
    CollisionResponse(mCollisionIterations);
    SetDirtyBV();
}

void CConstrainedParticleSystem::Integrate() {
    // After the swap mPositions holds the older positions, which the loops read once and then
    // overwrite in place. Key particles must be copied forward, or they would fall back to where
    // they were a step earlier.
    std::swap(mPrevPositions, mPositions);
    const int n = NumParticles();
    const int k = NumKeyParticles();
    for (int i = 0; i < k; ++i) mPositions[i] = mPrevPositions[i];
    for (int i = k; i < n; ++i) {
        const TCPSVec x = mPrevPositions[i];
        const TCPSVec old = mPositions[i];
        // With x = 1.0, old = 0.9 and a factor of 0.8, the particle goes to 1.08 before gravity is
        // added.
        mPositions[i] = x + (x - old) * mVelocityFactor + mGravityStep;
    }
}

// Corrections are written at once, so later constraints see earlier ones and the order matters.
// Sets run from last to first, which gives set 0, the stretch set, the final say in each pass.
void CConstrainedParticleSystem::ConstraintRelaxation(int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        for (int s = mNumSets - 1; s >= 0; --s) {
            const float stiffness = mStiffness[s];
            if (!(stiffness > 0.0f)) continue;
            const CCPS_Descriptor::TConstraintSet& set = mDescriptor.mConstraintSets[s];
            for (int c = 0; c < set.mNumConstraints; ++c) {
                const TCPSDistanceConstraint& dc = set.mConstraints[c];
                TCPSVec& pi = mPositions[dc.mFirst];
                TCPSVec& pj = mPositions[dc.mSecond];
                const TCPSVec d = pj - pi;
                const float rest = dc.mRestLength;
                // First-order |d| around the rest length; no square root.
                const float approx = (Dot(d, d) + rest * rest) / (2.0f * rest);
                // Set 1 acts only on pairs closer than their rest length; it pushes them apart and
                // never pulls them together.
                if (s == 1 && !(approx < rest)) continue;
                // With rest 1, a distance of 1.2 and stiffness 1, approx is 1.22 and sigma 0.18,
                // which brings the distance to about 0.98. approx cannot fall below half the rest
                // length, so the division holds even for coinciding particles.
                const float sigma = stiffness * (1.0f - rest / approx);
                // mWeight is the first particle's share and the second takes the remainder. Key
                // particles get no special treatment here: an end stays put only when its share is
                // 0.
                pi = pi + d * (sigma * dc.mWeight);
                pj = pj - d * (sigma * (1.0f - dc.mWeight));
            }
        }
    }
}

void CConstrainedParticleSystem::Reset(const TPosQuatPhy& root) {
    mRootPose = root;
    const int n = NumParticles();
    // Particle 0 sits exactly on the root; its own descriptor position is not added, unlike those
    // of the others.
    mTargets[0] = root.mPos;
    for (int i = 1; i < n; ++i) mTargets[i] = root.mPos + root.mQuat.Rotate(mDescriptor.mParticles[i].mPos);
    // Equal current and previous positions mean the system starts at rest.
    for (int i = 0; i < n; ++i) mPrevPositions[i] = mPositions[i] = mTargets[i];
    mRemainder = 0.0f;
    SetDirtyBV();
}

// Moves the root and its key particles. A small move places only the keys and lets the constraints
// pull the others along; a jump carries the whole system rigidly, since dragging it would stretch
// the links violently.
void CConstrainedParticleSystem::SetRootPQ(const TPosQuatPhy& root) {
    const int n = NumParticles();
    const int k = NumKeyParticles();
    const TPosQuatPhy old = mRootPose;
    mTargets[0] = root.mPos;
    const TCPSVec move = old.mPos - root.mPos;
    float largest = Dot(move, move);
    for (int i = 1; i < k; ++i) {
        mTargets[i] = root.mPos + root.mQuat.Rotate(mDescriptor.mParticles[i].mPos);
        const TCPSVec off = mTargets[i] - mPositions[i];
        largest = std::max(largest, Dot(off, off));
    }
    // Compares squares, the largest of the root's move and the keys' offsets. With a longest link
    // of 0.2, a move of 0.05 gives 0.0025 and is followed normally, while 0.15 gives 0.0225 and
    // exceeds 0.01.
    mDiscontinuity = mDiscontinuityThresholdSq < largest;
    if (mDiscontinuity) {
        const numeric::TQuaternion<float> back = old.mQuat.Conjugate();
        for (int i = k; i < n; ++i) {
            // Takes the particle into the old root's frame and out through the new one, so the
            // current shape is kept. The conjugate stands for the inverse only while the root
            // quaternion has unit length.
            mTargets[i] = root.mPos + root.mQuat.Rotate(back.Rotate(mPositions[i] - old.mPos));
        }
        // Writing both arrays removes all velocity, so the jump is not carried on as speed.
        for (int i = 0; i < n; ++i) mPrevPositions[i] = mPositions[i] = mTargets[i];
    } else {
        for (int i = 0; i < k; ++i) mPositions[i] = mTargets[i];
    }
    mRootPose = root;
    ConstraintRelaxation(1);
    SetDirtyBV();
}

bool CConstrainedParticleSystem::DetectKPDiscontinuity(float distance) const {
    const float limit = distance * distance;
    for (int i = 0; i < NumKeyParticles(); ++i) {
        const TCPSVec off = mPositions[i] - mTargets[i];
        if (Dot(off, off) > limit) return true;
    }
    return false;
}

void CConstrainedParticleSystem::SetKPToTargetConfiguration() {
    // The previous positions stay as they are, so the gap shows up as motion, unlike in
    // ResetToTargetConfiguration, which also stops the particles.
    for (int i = 0; i < NumKeyParticles(); ++i) mPositions[i] = mTargets[i];
}

void CConstrainedParticleSystem::ResetToTargetConfiguration() {
    for (int i = 0; i < NumParticles(); ++i) mPrevPositions[i] = mPositions[i] = mTargets[i];
}

void CConstrainedParticleSystem::SetToTargetConfiguration(float t) {
    const int n = NumParticles();
    if (t < 0.0f) {
        for (int i = 0; i < n; ++i) mPositions[i] = mTargets[i];
        return;
    }
    for (int i = 0; i < n; ++i) {
        // The pull weakens with the depth ratio: at 0.25 and t = 0.8 a particle covers 0.6 of the
        // way, and at 1 it does not move. A negative t has already put all particles on their
        // targets.
        const float f = std::max(0.0f, std::min(1.0f, (1.0f - mDescriptor.mParticles[i].mDepthRatio) * t));
        mPositions[i] = mPositions[i] + (mTargets[i] - mPositions[i]) * f;
    }
}

void CConstrainedParticleSystem::SaveVelocities() {
    // Afterwards mPrevPositions holds displacements instead of positions. Integrate and UpdateGD
    // read it as positions, so it must be refilled before either runs.
    for (int i = 0; i < NumParticles(); ++i) mPrevPositions[i] = mPositions[i] - mPrevPositions[i];
}

void CConstrainedParticleSystem::ResetVelocities() {
    for (int i = 0; i < NumParticles(); ++i) mPrevPositions[i] = mPositions[i];
}

float CConstrainedParticleSystem::GetTotalConstraintError() const {
    if (mNumSets < 1) return 0.0f;
    float sum = 0.0f;
    const CCPS_Descriptor::TConstraintSet& set = mDescriptor.mConstraintSets[0];
    for (int c = 0; c < set.mNumConstraints; ++c) {
        const TCPSDistanceConstraint& dc = set.mConstraints[c];
        // Uses the true length here, so the result measures the real error and not the estimate
        // the relaxation works with.
        sum += std::fabs(Length(mPositions[dc.mSecond] - mPositions[dc.mFirst]) - dc.mRestLength);
    }
    return sum;
}

void CConstrainedParticleSystem::UpdateGD(TPosQuatPhy* poses) const {
    if (mGD == nullptr) return;
    // Draws the system between its last two steps: 0.005 left over from a step of 0.02 gives a
    // quarter of the way. This hides the fixed step at the cost of lagging by up to one step.
    const float alpha = std::max(0.0f, std::min(1.0f, mRemainder / mFixedDT));
    for (int i = 0; i < NumParticles(); ++i) {
        mInterpolated[i] = mPrevPositions[i] + (mPositions[i] - mPrevPositions[i]) * alpha;
    }
    mGD->ComputeGD(poses, mInterpolated);
}

void CConstrainedParticleSystem::UpdateGD(TPosQuatFixed* poses) const {
    if (mGD == nullptr) return;
    // Slot 0 is an input as well as an output: the caller's first pose is handed to the deformer.
    // A deformer exists only with at least one bone, so the scratch block has this slot.
    mScratchPoses[0] = ToFloatPose(poses[0]);
    UpdateGD(mScratchPoses);
    for (int b = 0; b < mDescriptor.mNumBones; ++b) poses[b] = ToFixedPose(mScratchPoses[b]);
}

void CConstrainedParticleSystem::InitGD() {
    delete mGD;
    mGD = nullptr;
    // Without bones, or with another topology, mGD stays null and UpdateGD leaves the caller's
    // poses untouched.
    if (mDescriptor.mNumBones < 1) return;
    if (mDescriptor.mTopologyType == 1) mGD = new CRectangularSurfaceGD(&mDescriptor);
    if (mDescriptor.mTopologyType == 3) mGD = new CCurveGD(&mDescriptor);
}

// Collisions and bounds.

void CConstrainedParticleSystem::ComputeBox(col::GAABB<3u>& box) const {
    const int n = NumParticles();
    const int k = NumKeyParticles();
    const TCPSVec r(mParticleRadius, mParticleRadius, mParticleRadius);
    // Starts from the first dynamic particle; key particles do not count towards the bounds.
    box.mMin = box.mMax = mPositions[k];
    for (int i = k; i < n; ++i) {
        box.mMin = MinVec(box.mMin, mPositions[i] - r);
        box.mMax = MaxVec(box.mMax, mPositions[i] + r);
    }
}

void CConstrainedParticleSystem::ComputeBV(col::TSimpleBV3& out) const {
    if (!IsValid()) {
        out = col::TSimpleBV3(col::GAABB<3u>());
        return;
    }
    col::GAABB<3u> box;
    ComputeBox(box);
    out = col::TSimpleBV3(box);
}

void CConstrainedParticleSystem::RecomputeBV() {
    ComputeBV(mBV);
    RecomputeBS();
}

void CConstrainedParticleSystem::RecomputeBS() {
    const col::GAABB<3u>& box = mBV.get<col::GAABB<3u>>();
    mBSCentre = (box.mMin + box.mMax) * 0.5f;
    const TCPSVec extent = box.mMax - box.mMin;
    // Half the longest side may fall short of particles near the box corners, so the loop below
    // widens the sphere. In a 4 by 2 by 2 box the radius starts at 2, and a particle of radius 0.1
    // centred 2.2 away raises it to 2.3.
    mBSRadius = 0.5f * std::max(extent.x, std::max(extent.y, extent.z));
    mBSRadiusSq = mBSRadius * mBSRadius;
    for (int i = NumKeyParticles(); i < NumParticles(); ++i) UpdateBS(i);
}

void CConstrainedParticleSystem::UpdateBS(int index) {
    const TCPSVec off = mPositions[index] - mBSCentre;
    const float d2 = Dot(off, off);
    const float inner = mBSRadius - mParticleRadius;
    // Comparing squares avoids a root for particles already inside. The sphere only grows and its
    // centre stays fixed.
    if (d2 > inner * inner) {
        mBSRadius = std::sqrt(d2) + mParticleRadius;
        mBSRadiusSq = mBSRadius * mBSRadius;
    }
}

void CConstrainedParticleSystem::UpdateAABB(int index) {
    col::GAABB<3u>& box = mBV.get<col::GAABB<3u>>();
    const TCPSVec r(mParticleRadius, mParticleRadius, mParticleRadius);
    box.mMin = MinVec(box.mMin, mPositions[index] - r);
    box.mMax = MaxVec(box.mMax, mPositions[index] + r);
}

void CConstrainedParticleSystem::SetDirtyBV() {
    mBVDirty = true;
    if (mUniverse != nullptr) mUniverse->NotifyEntityDirtyBV(this);
}

void CConstrainedParticleSystem::BoundsStage() { RecomputeBV(); }

void CConstrainedParticleSystem::BeginCollisionTreatment() {
    // The culling test reads the bounding sphere, which goes out of date as particles move, so it
    // is rebuilt before geoms are tried.
    BoundsStage();
    mInTreatment = true;
}

// Gathers corrections in mProjection without moving particles. That array exists only for
// collision method 1, so callers must check the method first.
void CConstrainedParticleSystem::ProjectDynamic(const CGeom* geom, bool& hit) {
    const int k = NumKeyParticles();
    const float radius = mParticleRadius;
    hit = geom->ProjectSphereSet(unsigned(NumParticles() - k), mPositions + k, 1, &radius, mProjection);
}

bool CConstrainedParticleSystem::CollideWith(const CGeom* geom) {
    if (mCollisionMethod != 1 || geom == nullptr) return false;
    bool hit = false;
    ProjectDynamic(geom, hit);
    return hit;
}

bool CConstrainedParticleSystem::CollideWithCulled(const CGeom* geom) {
    // Outside an open treatment, this call opens and closes its own, so the correction is applied
    // at once. Inside one, corrections from several geoms wait for EndCollisionTreatment and are
    // averaged.
    const bool opened = !mInTreatment;
    if (opened) BeginCollisionTreatment();
    TCPSVec centre;
    float radius = 0.0f;
    geom->mShape->ComputeBoundingSphere(geom->GetTransformS2W(), centre, radius);
    const TCPSVec off = mBSCentre - centre;
    const float reach = mBSRadius + radius;
    bool hit = false;
    if (Dot(off, off) < reach * reach && mCollisionMethod == 1) ProjectDynamic(geom, hit);
    if (opened) EndCollisionTreatment();
    return hit;
}

void CConstrainedParticleSystem::EndCollisionTreatment() {
    if (mCollisionMethod == 1) {
        const int k = NumKeyParticles();
        for (int i = k; i < NumParticles(); ++i) {
            col::TProjectionData& p = mProjection[i - k];
            // Dividing by the hit count keeps several geoms from adding up to an overshoot: a
            // total of 0.6 from two hits moves the particle by 0.3. Previous positions are not
            // touched, so the push also becomes velocity in the next step.
            if (p.mCount > 0) mPositions[i] = mPositions[i] + p.mDisplacement * (1.0f / float(p.mCount));
            // Cleared after use, or the next treatment would apply the same correction again.
            p = col::TProjectionData();
        }
    }
    mInTreatment = false;
}

void CConstrainedParticleSystem::CollisionResponse(int passes) {
    if (mCollisionGeoms.empty() || passes <= 0) return;
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass starts from the positions the previous one corrected, so further passes can
        // resolve what averaging left over.
        BeginCollisionTreatment();
        if (mCollisionMethod == 1) {
            for (const TNearGeom& near : mCollisionGeoms) {
                if (!near.mHandle.IsOk()) continue;
                bool hit = false;
                ProjectDynamic(near.mGeom, hit);
            }
        }
        EndCollisionTreatment();
    }
}

void CConstrainedParticleSystem::ResetCollisionData() {
    if (mCollisionMethod != 1) return;
    // Drops gathered corrections without applying them.
    for (int i = 0; i < NumParticles() - NumKeyParticles(); ++i) mProjection[i] = col::TProjectionData();
}

// The debug object has no 3D operations yet: nothing is drawn.
void CConstrainedParticleSystem::DrawDebug() {}

CConstrainedParticleSystem* CUniverse::CreateCPS(const res::CResLock& lock) {
    auto* system = new CConstrainedParticleSystem(this, lock);
    if (!system->IsValid()) {
        // A refused system is deleted before it joins the universe, so the caller gets null and
        // nothing needs removing.
        delete system;
        return nullptr;
    }
    AddEntity(system);
    return system;
}

}  // namespace phy

// Handles.

namespace {

// Performs no checks, so forwarding methods need a handle to a live particle system; GetImp is the
// checked route.
phy::CConstrainedParticleSystem* CPSOf(const phyCPS& handle) {
    return static_cast<phy::CConstrainedParticleSystem*>(handle.GetRecord()->mObject);
}

}  // namespace

phyCPS phyUniverse::CreateCPS(const res::CResRef& resource) const {
    const res::CResLock item = res::CResLock(resource)(phy::CCPS_Descriptor::TStr("phyCPS_Descriptor"));
    if (!item.IsOk()) return phyCPS();
    phy::CConstrainedParticleSystem* system = Imp()->CreateCPS(item);
    return system != nullptr ? phyCPS(system->mWeak) : phyCPS();
}

// Takes elapsed time and may run no step or several, whereas SingleStep runs exactly one and
// leaves the remainder alone.
float phyCPS::UpdateStep(float dt) const { return CPSOf(*this)->Advance(dt); }
void phyCPS::SingleStep() const { CPSOf(*this)->UpdateStep(); }
void phyCPS::Reset(const GPosQuat<float>& root) const { CPSOf(*this)->Reset(root); }
void phyCPS::Reset(const phy::TPosQuatFixed& root) const { CPSOf(*this)->Reset(phy::ToFloatPose(root)); }
void phyCPS::SetRootPQ(const GPosQuat<float>& root) const { CPSOf(*this)->SetRootPQ(root); }
void phyCPS::SetRootPQ(const phy::TPosQuatFixed& root) const { CPSOf(*this)->SetRootPQ(phy::ToFloatPose(root)); }
void phyCPS::UpdateGD(GPosQuat<float>* poses) const { CPSOf(*this)->UpdateGD(poses); }
void phyCPS::UpdateGD(phy::TPosQuatFixed* poses) const { CPSOf(*this)->UpdateGD(poses); }
int phyCPS::GetNumParticles() const { return CPSOf(*this)->NumParticles(); }
int phyCPS::GetNumKP() const { return CPSOf(*this)->NumKeyParticles(); }
int phyCPS::GetNumBones() const { return CPSOf(*this)->mDescriptor.mNumBones; }
krt::HashString<krt::CHStrMgrNS> phyCPS::GetBoneName(int bone) const {
    return CPSOf(*this)->mDescriptor.GetBoneName(bone);
}
GVec3<float> phyCPS::GetPos(int index) const { return CPSOf(*this)->mPositions[index]; }
GVec3<float> phyCPS::GetPos_HP(int index) const { return CPSOf(*this)->mPositions[index]; }
GVec3<float> phyCPS::GetPosKP(int index) const { return CPSOf(*this)->mPositions[index]; }
// Writes the target, while GetPosKP reads the current position, so a new value is not read back
// until the targets are applied. SetRootPQ recomputes the key targets and overwrites it.
void phyCPS::SetPosKP(int index, const GVec3<float>& target) const { CPSOf(*this)->mTargets[index] = target; }
float phyCPS::GetAirDragCoeff() const { return CPSOf(*this)->mAirDrag; }
void phyCPS::SetAirDragCoeff(float drag) const { CPSOf(*this)->SetAirDragCoeff(drag); }
float phyCPS::GetParticleRadius() const { return CPSOf(*this)->mParticleRadius; }
void phyCPS::SetParticleRadius(float radius) const { CPSOf(*this)->mParticleRadius = radius; }
float phyCPS::GetTotalMass() const { return CPSOf(*this)->mTotalMass; }
void phyCPS::SetTotalMass(float mass) const { CPSOf(*this)->mTotalMass = mass; }
bool phyCPS::IsEnabled() const { return CPSOf(*this)->mEnabled; }
void phyCPS::SetEnabled(bool enabled) const { CPSOf(*this)->SetEnabled(enabled); }
unsigned phyCPS::GetPriority() const { return CPSOf(*this)->GetPriority(); }
void phyCPS::SetPriority(unsigned priority) const { CPSOf(*this)->mPriority = priority; }
void* phyCPS::GetUserData() const { return CPSOf(*this)->mUserData; }
void phyCPS::SetUserData(void* data) const { CPSOf(*this)->mUserData = data; }
phyCOP phyCPS::GetCOP() const { return phyCOP(&CPSOf(*this)->mCOP); }
phyCPS phyCPS::Next() const {
    phy::CConstrainedParticleSystem* system = CPSOf(*this);
    if (system->mUniverse == nullptr) return phyCPS();
    phy::ISystem* next = system->mUniverse->GetNextSystem(system);
    return next != nullptr ? next->GetEntityAPI().get<phyCPS>() : phyCPS();
}
float phyCPS::GetTotalConstraintError() const { return CPSOf(*this)->GetTotalConstraintError(); }
void phyCPS::BeginCollisionTreatment() const { CPSOf(*this)->BeginCollisionTreatment(); }
bool phyCPS::CollideWith(const phyGeom& geom) const {
    phy::CGeom* g = phyGeom::GetImp(geom);
    // Takes the culled path, so it also works without a surrounding Begin and End pair; an
    // unresolved geom counts as no hit.
    return g != nullptr && CPSOf(*this)->CollideWithCulled(g);
}
void phyCPS::EndCollisionTreatment() const { CPSOf(*this)->EndCollisionTreatment(); }
void phyCPS::SetDrawDebugFlags(unsigned flags) const { CPSOf(*this)->mDrawDebugFlags = flags; }
void phyCPS::DrawDebug() const { CPSOf(*this)->DrawDebug(); }
void phyCPS::DrawDebug(unsigned flags) const {
    CPSOf(*this)->mDrawDebugFlags = flags;
    CPSOf(*this)->DrawDebug();
}

bool phyCPS::Destroy() {
    // The checked lookup makes a repeated call return false instead of deleting twice.
    phy::CConstrainedParticleSystem* system = phy::CConstrainedParticleSystem::GetImp(*this);
    if (system == nullptr) return false;
    if (system->mUniverse != nullptr) system->mUniverse->RemoveEntity(system);
    // The system still holds its own reference from construction, so the record lasts until the
    // destructor has cleared its object.
    const bool last = ReleaseRecord();
    delete system;
    return last;
}

namespace {

phy::CConstrainedParticleSystem* CPSOfTopology(const phyCPS& handle, int topology) {
    phy::CConstrainedParticleSystem* system = phy::CConstrainedParticleSystem::GetImp(handle);
    return system != nullptr && system->mDescriptor.mTopologyType == topology ? system : nullptr;
}

}  // namespace

phyRope::phyRope(const phyCPS& system) {
    phy::CConstrainedParticleSystem* s = CPSOfTopology(system, 3);
    // A system of another topology leaves the handle empty, so the stiffness indices below match
    // the sets that Validate required.
    if (s != nullptr) static_cast<phyCPS&>(*this) = phyCPS(s->mWeak);
}
float phyRope::GetStretch() const { return CPSOf(*this)->mStiffness[0]; }
void phyRope::SetStretch(float value) const { CPSOf(*this)->mStiffness[0] = value; }
float phyRope::GetBend() const { return CPSOf(*this)->mStiffness[1]; }
// A value of 0 or less switches the set off, because relaxation skips it.
void phyRope::SetBend(float value) const { CPSOf(*this)->mStiffness[1] = value; }

phyCloth::phyCloth(const phyCPS& system) {
    phy::CConstrainedParticleSystem* s = CPSOfTopology(system, 1);
    if (s != nullptr) static_cast<phyCPS&>(*this) = phyCPS(s->mWeak);
}
float phyCloth::GetStretch() const { return CPSOf(*this)->mStiffness[0]; }
void phyCloth::SetStretch(float value) const { CPSOf(*this)->mStiffness[0] = value; }
float phyCloth::GetShear() const { return CPSOf(*this)->mStiffness[1]; }
void phyCloth::SetShear(float value) const { CPSOf(*this)->mStiffness[1] = value; }
float phyCloth::GetBend() const { return CPSOf(*this)->mStiffness[2]; }
// Set 2 is relaxed before shear and stretch, so those two can override part of its correction in
// the same pass.
void phyCloth::SetBend(float value) const { CPSOf(*this)->mStiffness[2] = value; }

}  // namespace vdl
