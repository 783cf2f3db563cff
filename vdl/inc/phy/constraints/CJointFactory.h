// Concrete joints: one class per pair of a position part and a rotation part
// (3 x 12), forwarding the solver slots to the parts under the joint's broken
// state, and the factory that picks the class from the two joint types.
#pragma once

#include "phy/constraints/JointParts.h"

namespace vdl {
namespace phy {

template <class P, class R>
class GPosRotJoint final : public CJoint {
public:
    GPosRotJoint() : mPos(*this), mRot(*this) {}

    void PreSolveVel() override {
        const uint32_t broken = mBrokenDOF;
        const bool posBroken = (broken & kDofPos) != 0, rotBroken = (broken & kDofRot) != 0;
        if (posBroken && rotBroken) return;
        RecomputeGlobalPQ();
        if (posBroken) {
            ApplyJointAngularElasticityAndDamping();
            mRot.PreSolveVel();
            return;
        }
        ApplyJointLinearElasticityAndDamping();
        if (!rotBroken) ApplyJointAngularElasticityAndDamping();
        mPos.PreSolveVel();
        if (!rotBroken) mRot.PreSolveVel();
    }
    void SolveVel() override {
        if ((mBrokenDOF & kDofPos) != 0) {
            if ((mBrokenDOF & kDofRot) == 0) mRot.SolveVel();
            return;
        }
        if (!P::kFree) mPos.SolveVel();
        if (!R::kFree && (mBrokenDOF & kDofRot) == 0) mRot.SolveVel();
    }
    void PreSolvePos() override {}
    void SolvePos() override {
        // Contacts' variations before this joint leave its bodies' inertia behind.
        mBody1->SyncPendingInertia();
        if (CRigid* b2 = Rigid2()) b2->SyncPendingInertia();
        if ((mBrokenDOF & kDofPos) != 0) {
            if ((mBrokenDOF & kDofRot) == 0) mRot.SolvePos();
            return;
        }
        if (!P::kFree) mPos.SolvePos();
        if (!R::kFree && (mBrokenDOF & kDofRot) == 0) mRot.SolvePos();
    }
    uint32_t GetDOF() const override { return mPos.GetDOF() | mRot.GetDOF(); }
    unsigned GetNumDOF() const override { return mPos.GetNumAxes() + mRot.GetNumAxes(); }
    void SetPosLimits(unsigned axes, float min, float max) override { mPos.SetLimits(axes, min, max); }
    void SetRotLimits(unsigned axes, float min, float max) override { mRot.SetLimits(axes, min, max); }
    void Export(CPropTable& table) const override {
        CJoint::Export(table);
        mPos.Export(table);
        mRot.Export(table);
    }
    void Sync(CPropTable& table) override {
        CJoint::Sync(table);
        mPos.Sync(table);
        mRot.Sync(table);
    }

    P mPos;
    R mRot;
};

class CJointFactory {
public:
    // A new joint of the pair, not yet attached; null (nothing allocated) for
    // a position type outside 0..2 or a rotation type outside 0..11.
    static CJoint* Create(int pos, int rot);
};

}  // namespace phy
}  // namespace vdl
