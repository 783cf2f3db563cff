// Physics bindings of a scene object: bodies of a physics group (rigid bodies,
// geoms, particle systems) tied to frames of the object's hierarchy, each
// copying a world pose one way (physics to graphics, graphics to physics, or
// both). The set owns the group made from the object's physics description
// and may own the physics world it steps.
//
// Ownership: the object holds one reference on the set; the set's owner
// pointer is not counted, and a binding of the owner's own frame does not
// count it either, so dropping the object frees the set. The object detaches
// the set when it lets it go; a detached set keeps its bindings but binds
// nothing more. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "gfx/CScnFrame.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"
#include "phy/CGeom.h"
#include "phy/CGroup.h"
#include "res/CResRef.h"

namespace vdl {

class gfxScnFrame;

namespace gfx {

class CScnObj;

// A frame a binding reads or writes. Counted, except the set's owner.
class CBoundFrame {
public:
    CBoundFrame() = default;
    CBoundFrame(CScnFrame* frame, const CScnObj* owner);
    CBoundFrame(CBoundFrame&& other) noexcept;
    CBoundFrame& operator=(CBoundFrame&& other) noexcept;
    CBoundFrame(const CBoundFrame&) = delete;
    CBoundFrame& operator=(const CBoundFrame&) = delete;
    ~CBoundFrame() { Reset(); }

    void Reset();
    CScnFrame* Get() const { return mFrame; }
    // The frame's node, or null (no frame, or a frame without node).
    CHierarchyNode* Node() const;
    // World position and rotation of the node; false without one.
    bool GetWorldPose(GPosQuat<float>& pose) const;
    void SetWorldPose(const GPosQuat<float>& pose) const;

private:
    CScnFrame* mFrame = nullptr;
    bool mCounted = false;
};

class CPhysicsBindings : public dtl::CRefCount {
public:
    using TName = CScnFrame::TName;

    // Bind flags.
    static constexpr unsigned kBindGeoms = 0x1u;
    static constexpr unsigned kBindRigids = 0x2u;
    static constexpr unsigned kBindCPS = 0x4u;
    static constexpr unsigned kPhysicsToGraphics = 0x10000u;
    static constexpr unsigned kGraphicsToPhysics = 0x20000u;

    class IBinding {
    public:
        explicit IBinding(CBoundFrame&& frame) : mFrame(static_cast<CBoundFrame&&>(frame)) {}
        virtual ~IBinding() = default;
        IBinding(const IBinding&) = delete;
        IBinding& operator=(const IBinding&) = delete;

        virtual void SyncG2P() { UpdateG2P(); }
        virtual void SyncP2G() { UpdateP2G(); }
        virtual void UpdateG2P() = 0;
        virtual void UpdateP2G() = 0;
        virtual phyEntity GetEntity() const = 0;
        // Lets go of the frame when it is `frame` (the owner ending).
        virtual void ForgetFrame(const CScnFrame* frame);

        CBoundFrame mFrame;
    };

    explicit CPhysicsBindings(CScnObj* owner);
    ~CPhysicsBindings() override;

    // Replaces the description; with a "Scene" cell, makes the group in the
    // world (the former group handle is released, not destroyed) and returns
    // its entity count, else 0.
    int Load(const res::CResRef& res, int groupParam);
    // Binds each entity named in "Scene" → "phy2gfx_bindings" to the owner's
    // frame of the same name (the owner itself included); the count made.
    int Bind(unsigned flags);
    int BindEntity(phyEntity& entity, CScnFrame* frame, unsigned flags);
    bool BindExt(phyEntity& entity, CScnFrame* frame, unsigned flags) { return BindEntity(entity, frame, flags) != 0; }
    int BindGeom(phyEntity& entity, CScnFrame* frame, unsigned flags);
    int BindRigid(phyEntity& entity, CScnFrame* frame, unsigned flags);
    int BindCPS(phyEntity& entity, CScnFrame* frame, unsigned flags);

    void UpdateG2P();
    void UpdateP2G();
    // Steps the world by |dt| seconds.
    void UpdatePhysics(float dt);
    void Sync();
    void DrawDebug() const;
    phyEntity FindBinding(const TName&) const { return phyEntity(); }
    void Unbind(int, bool) {}

    // The owner lets the set go: bindings of its own frame drop it and
    // nothing more is bound.
    void DetachOwner();
    CScnObj* GetOwner() const { return mOwner; }

    res::CResRef mResource;
    CScnObj* mOwner;  // not counted
    phyUniverse mUniverse;
    phyGroup mGroup;
    bool mOwnsUniverse;
    bool mAutoUpdatePhysics;
    bool mRunning;
    std::vector<IBinding*> mBindings;           // owned, creation order
    std::vector<IBinding*> mPhysicsToGraphics;  // not owned
    std::vector<IBinding*> mGraphicsToPhysics;  // not owned

private:
    int Adopt(IBinding* binding, unsigned flags);
};

class TBindRigid2Frame : public CPhysicsBindings::IBinding {
public:
    TBindRigid2Frame(CBoundFrame&& frame, const phyRigid& rigid) : IBinding(static_cast<CBoundFrame&&>(frame)), mRigid(rigid) {}
    void UpdateG2P() override;
    void UpdateP2G() override;
    phyEntity GetEntity() const override { return phyEntity(mRigid); }
    phyRigid mRigid;
};

class TBindGeom2Frame : public CPhysicsBindings::IBinding {
public:
    TBindGeom2Frame(CBoundFrame&& frame, const phyGeom& geom) : IBinding(static_cast<CBoundFrame&&>(frame)), mGeom(geom) {}
    void UpdateG2P() override;
    void UpdateP2G() override;
    phyEntity GetEntity() const override { return phyEntity(mGeom); }
    phyGeom mGeom;
};

// Bones map onto the frames named after them below the bound frame, one slot
// per bone (empty when no frame has the bone's name). The root pose is the
// first found bone frame's parent combined with that frame's local pose at
// bind time. Without any bone frame the binding does nothing.
class TBindCPS2Frame : public CPhysicsBindings::IBinding {
public:
    TBindCPS2Frame(CBoundFrame&& frame, const phyCPS& cps, const CScnObj* owner);
    void SyncG2P() override;
    void UpdateG2P() override;
    void UpdateP2G() override;
    phyEntity GetEntity() const override { return phyEntity(mCPS); }
    void ForgetFrame(const CScnFrame* frame) override;
    // World pose of the system's root; false without a bone frame.
    bool GetRootPose(GPosQuat<float>& pose) const;

    phyCPS mCPS;
    GVec3<float> mRootPos;
    numeric::TQuaternion<float> mRootRot;
    std::vector<CBoundFrame> mBoneFrames;
    std::vector<GPosQuat<float> > mBonePoses;
    int mFirstBoneFrame;  // slot of the first bone with a frame, or -1
};

}  // namespace gfx

// Counted handle of a set of physics bindings. Every operation on an empty
// handle does nothing and returns false, 0 or an empty handle.
class gfxPhysics {
public:
    gfxPhysics() = default;
    explicit gfxPhysics(gfx::CPhysicsBindings* bindings) : mBindings(bindings) {}
    gfx::CPhysicsBindings* Get() const { return mBindings.Get(); }

    bool IsOk() const { return mBindings.Get() != nullptr; }
    void SetAutoUpdatePhysics(bool value) { if (mBindings) mBindings->mAutoUpdatePhysics = value; }
    void SetRunning(bool value) { if (mBindings) mBindings->mRunning = value; }
    bool IsRunning() const { return mBindings && mBindings->mRunning; }
    phyGroup GetPhyGroup() const { return mBindings ? mBindings->mGroup : phyGroup(); }
    phyUniverse GetUniverse() const { return mBindings ? mBindings->mUniverse : phyUniverse(); }
    void SetUniverse(const phyUniverse& universe, bool own);
    int Load(const res::CResRef& res, int groupParam) { return mBindings ? mBindings->Load(res, groupParam) : 0; }
    int Bind(unsigned flags) { return mBindings ? mBindings->Bind(flags) : 0; }
    bool BindExt(phyEntity& entity, gfxScnFrame& frame, unsigned flags);
    void Unbind(int, bool) {}
    void Sync() { if (mBindings) mBindings->Sync(); }

private:
    dtl::CRefPtr<gfx::CPhysicsBindings> mBindings;
};

}  // namespace vdl
