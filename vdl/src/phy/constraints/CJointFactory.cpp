/*
 * Builds joints from a position and a rotation code, keeps them in the rigid system's list and
 * offers them to callers through phyJoint handles. Creation checks the handles, makes the joint,
 * fills in its two sides, sets the frame and then links it into the body layers. The system owns
 * its joints and deletes them in RemoveJoint. A phyJoint looks its joint up in that list on each
 * use, so a call through a handle whose joint is gone does nothing or returns a default.
 */
#include "phy/constraints/CJointFactory.h"

#include <algorithm>

#include "krt/ptable/CPropTable.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/helpers/CQueryIntersectionResults.h"

namespace vdl {
namespace phy {

namespace {

// Gives every combination the same signature, so that plain function pointers to them fit in one
// table.
template <class P, class R>
CJoint* NewJoint() {
    return new GPosRotJoint<P, R>();
}

template <class S, class T>
using TSwingTwist = GSwingTwistJointImp<S, T>;

// The table index is the rotation code, so the order of entries is part of the interface. Codes 0
// to 2 are free, locked and full rotation. From 3 on the code is 3 + 3 * swing + twist, with swing
// free, lock, cone and twist free, lock, limit: code 10 leaves 7, which is cone swing with locked
// twist.
template <class P>
CJoint* NewForRot(int rot) {
    using TMaker = CJoint* (*)();
    static const TMaker kMakers[12] = {
        &NewJoint<P, CFreeRotJointImp>,
        &NewJoint<P, CLockRotJointImp>,
        &NewJoint<P, CFullRotJointImp>,
        &NewJoint<P, TSwingTwist<CFreeSwingJointImp, CFreeTwistJointImp>>,
        &NewJoint<P, TSwingTwist<CFreeSwingJointImp, CLockTwistJointImp>>,
        &NewJoint<P, TSwingTwist<CFreeSwingJointImp, CLimitTwistJointImp>>,
        &NewJoint<P, TSwingTwist<CLockSwingJointImp, CFreeTwistJointImp>>,
        &NewJoint<P, TSwingTwist<CLockSwingJointImp, CLockTwistJointImp>>,
        &NewJoint<P, TSwingTwist<CLockSwingJointImp, CLimitTwistJointImp>>,
        &NewJoint<P, TSwingTwist<CConeSwingJointImp, CFreeTwistJointImp>>,
        &NewJoint<P, TSwingTwist<CConeSwingJointImp, CLockTwistJointImp>>,
        &NewJoint<P, TSwingTwist<CConeSwingJointImp, CLimitTwistJointImp>>,
    };
    // Does no range check of its own; rot must already be within 0 to 11.
    return kMakers[rot]();
}

}  // namespace

// Accepts 3 position codes and 12 rotation codes, 36 joint types in all, and returns null for
// anything else. The caller owns the new joint.
CJoint* CJointFactory::Create(int pos, int rot) {
    if (pos < 0 || pos > 2 || rot < 0 || rot > 11) return nullptr;
    switch (pos) {
        case 0:
            return NewForRot<CFreePosJointImp>(rot);
        case 1:
            return NewForRot<CLockPosJointImp>(rot);
        default:
            return NewForRot<CFullPosJointImp>(rot);
    }
}

// ---- the rigid system's joint list

CJoint* CConstrainedRigidSystem::CreateJoint(int pos, int rot) {
    // The joint comes back without bodies or frames, which FinishJoint fills in. Setting mSystem
    // here matters because the joint takes its step length and its handle from it.
    CJoint* joint = CJointFactory::Create(pos, rot);
    if (joint == nullptr) return nullptr;
    joint->mSystem = this;
    joint->mJointParams = mJointParams;
    mJoints.push_back(joint);
    ++mNumJointsCreated;
    mConstraintsDirty = true;
    return joint;
}

// Only compares addresses and never follows the pointer, so it can be asked about a joint that has
// already been deleted.
bool CConstrainedRigidSystem::HasJoint(const CJoint* joint) const {
    return joint != nullptr && std::find(mJoints.begin(), mJoints.end(), joint) != mJoints.end();
}

// A joint that is not in the list is left alone. Query results and bodies are told while the joint
// still exists, and it is deleted last.
void CConstrainedRigidSystem::RemoveJoint(CJoint* joint) {
    auto it = std::find(mJoints.begin(), mJoints.end(), joint);
    if (it == mJoints.end()) return;
    CQueryIntersectionResults::InvalidateEntity(joint);
    // mBody1 is null if the joint was created but never given its bodies, and Disconnect would
    // follow it.
    if (joint->mBody1 != nullptr) joint->Disconnect(mNumLayers - 1);
    mJoints.erase(it);
    delete joint;
    mConstraintsDirty = true;
    ++mNumJointsRemoved;
}

// Taking joints from the back means each erase has no later elements to shift.
void CConstrainedRigidSystem::ClearJoints() {
    while (!mJoints.empty()) RemoveJoint(mJoints.back());
}

// The object may be a body or a geom, since both sides are matched by address. Matches are
// collected first because RemoveJoint erases from the list being walked.
void CConstrainedRigidSystem::RemoveJointsOf(const void* object) {
    std::vector<CJoint*> gone;
    for (CJoint* j : mJoints) {
        if (j->mBody1 == object || j->mAttach2 == object) gone.push_back(j);
    }
    for (CJoint* j : gone) RemoveJoint(j);
}

}  // namespace phy

// ---- handles

namespace {

// The record is read only after IsOk, and the entity type is checked before the cast, because the
// handle base is shared by other kinds of entity.
phy::CConstrainedRigidSystem* JointOwner(const GPhyHandle<phy::IEntity>& h) {
    return h.IsOk() && h.GetRecord()->mObject->GetEntityType() == phy::IEntity::eRigidSystem
               ? static_cast<phy::CConstrainedRigidSystem*>(h.GetRecord()->mObject)
               : nullptr;
}

// The body of a live handle of system `s`, or null.
phy::CRigid* JointBodyOf(phy::CConstrainedRigidSystem* s, const phyRigid& body) {
    // Rejects a body that belongs to another system. The callers do not test s themselves, so they
    // count on a null system giving null here.
    if (!body.IsOk() || body.GetRecord()->mObject != s) return nullptr;
    return static_cast<phy::CRigid*>(body.mBody);
}

// Attachment and body 1 must be in place before SetFramePQ, which expresses the world frame
// relative to both. Propagate comes last, as it needs the bodies to set layers and wake a frozen
// partner.
phyJoint FinishJoint(phy::CConstrainedRigidSystem* s, int pos, int rot, const GPosQuat<float>& frame,
                     phy::CJoint::EAttachType type, void* attach2, phy::CRigid* body1) {
    phy::CJoint* j = s->CreateJoint(pos, rot);
    if (j == nullptr) return phyJoint();
    j->mAttachType = type;
    j->mAttach2 = attach2;
    j->mBody1 = body1;
    j->SetFramePQ(frame);
    j->Propagate();
    return j->GetAPI();
}

}  // namespace

// Ties the body to the world, so the frame itself serves as the fixed anchor.
phyJoint phyCRS::CreateJoint(int pos, int rot, const GPosQuat<float>& frame, const phyRigid& body) const {
    phy::CConstrainedRigidSystem* s = JointOwner(*this);
    phy::CRigid* b1 = JointBodyOf(s, body);
    if (b1 == nullptr) return phyJoint();
    return FinishJoint(s, pos, rot, frame, phy::CJoint::eAttachWorld, nullptr, b1);
}

phyJoint phyCRS::CreateJoint(int pos, int rot, const GPosQuat<float>& frame, const phyGeom& geom,
                             const phyRigid& body) const {
    phy::CConstrainedRigidSystem* s = JointOwner(*this);
    phy::CRigid* b1 = JointBodyOf(s, body);
    phy::CGeom* g = phyGeom::GetImp(geom);
    if (b1 == nullptr || g == nullptr) return phyJoint();
    // A body's own geom is reached through its body, not as an attachment.
    if (g->mOwner != nullptr && g->mOwner->GetEntityType() == phy::IEntity::eRigid) return phyJoint();
    return FinishJoint(s, pos, rot, frame, phy::CJoint::eAttachGeom, g, b1);
}

// Both bodies must belong to this system and must differ. The last argument becomes body 1 and
// attach2 becomes side 2, which decides the sign of relative velocities and impulses.
phyJoint phyCRS::CreateJoint(int pos, int rot, const GPosQuat<float>& frame, const phyRigid& attach2,
                             const phyRigid& body) const {
    phy::CConstrainedRigidSystem* s = JointOwner(*this);
    phy::CRigid* b1 = JointBodyOf(s, body);
    phy::CRigid* b2 = JointBodyOf(s, attach2);
    if (b1 == nullptr || b2 == nullptr || b1 == b2) return phyJoint();
    return FinishJoint(s, pos, rot, frame, phy::CJoint::eAttachRigid, b2, b1);
}

unsigned phyCRS::GetNumJoints() const {
    phy::CConstrainedRigidSystem* s = JointOwner(*this);
    return s != nullptr ? unsigned(s->mJoints.size()) : 0u;
}

// Gate for the methods below: each call searches the joint list, so its cost grows with the number
// of joints.
phy::CJoint* phyJoint::Imp() const { return IsOk() ? static_cast<phy::CJoint*>(mJoint) : nullptr; }

// Needs both a live system and a joint still in its list; the owner is checked first because the
// list lives in it.
bool phyJoint::IsOk() const {
    phy::CConstrainedRigidSystem* s = JointOwner(*this);
    return s != nullptr && s->HasJoint(static_cast<const phy::CJoint*>(mJoint));
}

// The joint goes first, then this handle is emptied. Other copies keep their pointer but fail
// IsOk, since the list no longer has it. Returns false if the joint was already gone.
bool phyJoint::Destroy() {
    phy::CJoint* j = Imp();
    if (j == nullptr) return false;
    j->mSystem->RemoveJoint(j);
    ReleaseRecord();
    mJoint = nullptr;
    return true;
}

phyCRS phyJoint::GetCRS() const {
    phy::CJoint* j = Imp();
    return j != nullptr ? phyCRS(j->mSystem->mWeakObj) : phyCRS();
}

// The joint's address, or 0 for a dead handle. It is unique only among live joints, because memory
// can be reused.
uintptr_t phyJoint::GetUID() const { return Imp() != nullptr ? reinterpret_cast<uintptr_t>(mJoint) : 0u; }

void* phyJoint::GetUserData() const {
    phy::CJoint* j = Imp();
    return j != nullptr ? j->mUserData : nullptr;
}

void phyJoint::SetUserData(void* data) const {
    if (phy::CJoint* j = Imp()) j->mUserData = data;
}

int phyJoint::GetFlags() const {
    phy::CJoint* j = Imp();
    return j != nullptr ? j->mFeatureFlags : 0;
}

// True if any bit of the mask is set, not all of them: flags 2 with mask 6 gives true. A mask of 0
// gives false.
bool phyJoint::HasFlags(int mask) const { return (GetFlags() & mask) != 0; }

void phyJoint::SetFlags(int flags) const {
    if (phy::CJoint* j = Imp()) j->SetFlags(flags);
}

// Also an any-bit test. A dead handle reports not broken, so use IsOk to tell the two apart.
bool phyJoint::IsBroken(unsigned mask) const {
    phy::CJoint* j = Imp();
    return j != nullptr && (j->mBrokenDOF & mask) != 0;
}

GPosQuat<float> phyJoint::GetFramePQ() const {
    phy::CJoint* j = Imp();
    return j != nullptr ? j->GetFramePQ() : GPosQuat<float>();
}

void phyJoint::SetFramePQ(const GPosQuat<float>& pose) const {
    if (phy::CJoint* j = Imp()) j->SetFramePQ(pose);
}

void phyJoint::SetFramePQ(const phy::TPosQuatFixed& pose) const { SetFramePQ(phy::ToFloatPose(pose)); }

void phyJoint::SetTargetFramePQ(const GPosQuat<float>& pose) const {
    if (phy::CJoint* j = Imp()) j->SetTargetFramePQ(pose);
}

void phyJoint::SetTargetFrameVel(const GVec3<float>& linear, const GVec3<float>& angular) const {
    if (phy::CJoint* j = Imp()) j->SetTargetFrameVel(linear, angular);
}

void phyJoint::SetElasticity(const GVec3<float>& linear, const GVec3<float>& angular) const {
    if (phy::CJoint* j = Imp()) j->SetElasticity(linear, angular);
}

void phyJoint::SetDamping(const GVec3<float>& linear, const GVec3<float>& angular) const {
    if (phy::CJoint* j = Imp()) j->SetDamping(linear, angular);
}

void phyJoint::SetImpulseLimits(const GVec3<float>& linear, const GVec3<float>& angular) const {
    if (phy::CJoint* j = Imp()) j->SetImpulseLimits(linear, angular);
}

void phyJoint::SetForceLimits(const GVec3<float>& force, const GVec3<float>& torque) const {
    if (phy::CJoint* j = Imp()) j->SetForceLimits(force, torque);
}

void phyJoint::SetMotorForceLimits(const GVec3<float>& force, const GVec3<float>& torque) const {
    if (phy::CJoint* j = Imp()) j->SetMotorForceLimits(force, torque);
}

void phyJoint::SetBreakForce(float force, float torque) const {
    if (phy::CJoint* j = Imp()) j->SetBreakForce(force, torque);
}

void phyJoint::SetBreakImpulse(float impulse, float twist) const {
    if (phy::CJoint* j = Imp()) j->SetBreakImpulse(impulse, twist);
}

void phyJoint::SetPosLimits(unsigned axes, float min, float max) const {
    if (phy::CJoint* j = Imp()) j->SetPosLimits(axes, min, max);
}

void phyJoint::SetRotLimits(unsigned axes, float min, float max) const {
    if (phy::CJoint* j = Imp()) j->SetRotLimits(axes, min, max);
}

bool phyJoint::ExportTweaks(CPropTable& table) const {
    phy::CJoint* j = Imp();
    if (j == nullptr) return false;
    j->Export(table);
    return true;
}

// Returns false for a dead handle and leaves the table untouched.
bool phyJoint::SyncTweaks(CPropTable& table) const {
    phy::CJoint* j = Imp();
    if (j == nullptr) return false;
    j->Sync(table);
    // Sync marks the entries it refreshes as modified. Clearing the marks leaves only edits made
    // after this point for the next sync to apply.
    if (table.GetTable() != nullptr) table.ClearAllModified();
    return true;
}

}  // namespace vdl
