// The renderable frame of the scene graph (type 0): its own hierarchy root,
// an ordered list of named visuals, each with the skin table of a skinned
// visual and its matrix palette, the local box and sphere (union of the
// visuals'), the pass mask (OR of the visuals'), the render matrix handed to
// the render target and an optional animation controller. Objects come from
// the world's pool; groups update them, the spatial index asks them for
// their world volume and the render phases commit them pass by pass.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/TBaseStrideIterator.h"
#include "dtl/TInlineVector.h"
#include "dtl/delegate.h"
#include "gal/galPass.h"
#include "gfx/BoundingVolumes.h"
#include "gfx/CScnFrame.h"
#include "gfx/CStaticBatches.h"
#include "gfx/CVisual.h"
#include "gfx/gfxScnFrame.h"
#include "numeric/GMat3x4.h"
#include "numeric/TQuaternion.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace vdl {
class gfxAnimation;
class gfxAnimLayerList;
class gfxPhysics;
namespace gal {
class CRenderTargetBase;
}
namespace gfx {

class CAnimLayerList;
class CPhysicsBindings;
class CScnAnim;
class CScnGrp;
class CScnObj;

// An object's animation controller; counted by the object that holds it.
class IObjController : public dtl::CRefCount {
public:
    // Null detaches the controller from its object.
    virtual void RegisterObj(CScnObj* object) = 0;
    virtual void Update(int milliseconds) = 0;
    virtual dtl::TTypeId GetType() const = 0;
    virtual CScnObj* GetObj() const = 0;
};

}  // namespace gfx

// Opaque user data of an object; the object holds one reference.
class gfxUserData : public dtl::CRefCount {};

// User data read by the "FennickRender" service: objects carrying it are
// drawn after the others, largest key first.
class gfxSortUserData : public gfxUserData {
public:
    explicit gfxSortUserData(uint32_t key = 0) : mSortKey(key) {}
    uint32_t mSortKey;
};

namespace gfx {

class CScnObj : public CScnFrame {
public:
    struct TSkinInfo {
        TName mBoneName;
        GMat3x4<float> mBindMatrix;  // quantised: 14 fraction bits rotation, 12 translation
        CHierarchyNode* mBone;       // not counted; null when the hierarchy lacks the name
    };
    struct TVisualInfo {
        TName mName;
        dtl::CRefPtr<CVisual> mVisual;
        std::vector<TSkinInfo> mSkins;
        std::vector<GMat3x4<float> > mPalette;  // object space, one per skin once built
    };
    // One entry inline: most objects carry a single visual.
    using TVisualList = dtl::TInlineVector<TVisualInfo, 1>;
    using TBatchIdSource = dtl::delegate<unsigned int(const CScnObj*)>;

    CScnObj();
    ~CScnObj() override;

    // A null world is reported and refused. Reads "Visuals" (unless
    // skipVisuals) and "Properties"/"Flags" (bit 3 forced on).
    bool Init(const TName& name, const TName& nodeName, const res::CResLock& lock, CHierarchyNode* parent,
              CWorld* world, bool skipVisuals);
    // One visual per dictionary entry; false without a resource manager or
    // for a cell that is not a dictionary.
    bool AddVisuals(const res::CResLock& dict);
    bool AddVisual(const TName& name, CVisual* visual);
    // An index outside the list is refused with a notify report.
    bool SetVisual(int index, CVisual* visual);
    bool SetVisual(const TName& name, CVisual* visual);
    bool RemoveVisual(int index);
    bool RemoveVisual(const TName& name);
    int FindVisual(const TName& name) const;
    // The empty name for an index outside the list (reported).
    TName GetVisualId(int index) const;
    void SendVisualToBack(int index);
    void SendVisualToBack(const TName& name);
    int GetNumVisuals() const { return int(mVisuals.size()); }
    CVisual* GetVisual(int index) const;

    void ResetSkinTable();
    void ResetSkinTable(TVisualInfo& entry);
    void ResetFromRes(const res::CResRef& ref);
    void UpdateVolume();
    void OnHierarchyChanged();

    void Update(float seconds) override;
    // True when Update has nothing to do: no controller, animation or
    // physics bindings, no visual updated every frame and nothing stale.
    bool IsQuiet() const {
        return mController == nullptr && mPropAnim == nullptr && mPhysics == nullptr && !mHasLiveVisuals && !mStale;
    }
    // Sets mStale (clearing mVolumeCurrent) and wakes the object: every
    // stale mark goes through here.
    void MarkStale() {
        mStale = true;
        mVolumeCurrent = false;
        Wake();
    }
    // Owed after each change that can end IsQuiet: a listed object joins its
    // group's awake list (see CScnGrp::Update); nothing while it is in it or
    // in no update list.
    void Wake() {
        if (!mAwake && mUpdateGroup != nullptr) EnlistAwake();
    }
    void UpdateSpatial(bool exact) override;
    // Per visual: a group header named after the entry, then the visual's
    // material groups. A stale object updates first.
    void AddAnimProps(CPropRange& range) override;
    // Refreshes every material's shader instance after an animation wrote
    // its parameters.
    void OnAnimUpdate(CPropRange& range) override;
    // The part of a hierarchy animation resource that belongs to this
    // object: "Scene" → "Childs" → the entry named like its node.
    res::CResLock FindNodeAnim(const res::CResLock& animation) const;
    uint32_t GetPasses() {
        if (mStale) Update(0.0f);
        return mPasses;
    }

    // Commits [first, end) for one pass; always true.
    static bool Commit(CScnObj* const* first, CScnObj* const* end, const galPass& pass,
                       gal::CRenderTargetBase* target, const TBatchIdSource& batchId);
    // The same with the batch id of first[i] in batchIds[i].
    static bool Commit(CScnObj* const* first, CScnObj* const* end, const galPass& pass,
                       gal::CRenderTargetBase* target, const unsigned* batchIds);
    void _BuildTmpRenderMatrix(const gal::CRenderTargetBase* target);
    void _BuildMatrixPalette(const gal::CRenderTargetBase* target, TVisualInfo& entry);

    void SetController(IObjController* controller);
    IObjController* GetController() const { return mController; }
    // The controller, a new layer list when there is none; with `replace` a
    // controller of another kind gives way to a new layer list. Null only
    // when the held controller is of another kind and `replace` is false.
    CAnimLayerList* CreateDefaultController(bool replace);
    // The property animation of the object's frames, created on first use and
    // bound to the object's root; SetPropAnim takes one over from the object
    // that holds it (any other leaves the object without one).
    CScnAnim* CreatePropAnim();
    void SetPropAnim(CScnAnim* anim);
    CScnAnim* GetPropAnimSlot() const { return mPropAnim; }
    void SetUserData(gfxUserData* data);
    gfxUserData* GetUserData() const { return mUserData; }
    // The physics bindings, made on first use. Destroying detaches them from
    // the object and drops its reference (a handle may keep them alive).
    CPhysicsBindings* CreatePhysicsBindings();
    void DestroyPhysicsBindings();
    CPhysicsBindings* GetPhysicsBindings() const { return mPhysics; }

    // Object-space ray test over the visuals; the ray is first tested against
    // the spatial entry's sphere (without one, the local sphere under the
    // world transform). Lowers `distance` on a nearer hit.
    bool TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& distance) const;

    void End();

    TVisualList mVisuals;
    gfxUserData* mUserData;  // one reference held
    TBoundingSphere<float> mBSphere;
    TAABB mAABB;
    float mContributionScale;
    bool mHasSkinning;
    // The copies a CStaticBatches made of the object's draws (owned by it;
    // null while the object draws on its own). Beside the render matrix, in
    // the lines the commit fetches ahead.
    CStaticBatches::TObjectCopies* mStaticCopies = nullptr;
    const GMat3x4<float>* mRenderMatrix;  // null stands for the identity
    GMat3x4<float> mRenderMatrixStorage;
    uint32_t mPaletteStamp;
    uint32_t mBoneLinkStamp;
    IObjController* mController;  // one reference held
    CScnAnim* mPropAnim;          // one reference held
    CPhysicsBindings* mPhysics;   // one reference held; its owner pointer is not counted
    // Beside the three pointers above: IsQuiet reads all five.
    bool mStale;
    bool mHasLiveVisuals;
    // mAABB and mBSphere were made from the visual list as it stands: set by
    // UpdateVolume, cleared with every mStale set and by a visual's
    // _SetDirty. A stale Update keeps them when it is set and every visual
    // still has this object as its owner (a shared visual tells only its owner).
    bool mVolumeCurrent;
    bool mAwake;  // in mUpdateGroup's awake list
    uint32_t mPasses;
    // The group whose update list holds the object (not counted; set and
    // cleared by that group), and the object's place in it: a later entry
    // has a larger order.
    CScnGrp* mUpdateGroup;
    uint64_t mUpdateOrder;

private:
    // Wake's call: CScnGrp::Enlist on mUpdateGroup.
    void EnlistAwake();
    // AddVisual without the volume refresh, which the caller owes.
    bool AppendVisual(const TName& name, CVisual* visual);
    void LookUpBones();
    void UpdatePropAnim(int ms);
    void DropPropAnim();
    // End's releases: visuals (after they lose this owner), controller,
    // animation and physics bindings, in that order.
    void ReleaseParts();
    // World transform of the node (rotation and translation, no scale).
    GMat3x4<float> WorldMatrix() const;
};

// Turns a transform towards the camera whose world-to-camera matrix is
// `view`: upright keeps the third axis vertical.
void Align2Camera(const GVec3<float>& position, const numeric::TQuaternion<float>& rotation,
                  const GMat3x4<float>& view, GMat3x4<float>& out, bool upright, bool towardCamera);

}  // namespace gfx

class gfxScnGrp;

// Counted handle of an object. Every operation on an empty handle does
// nothing and returns false, 0, -1, null, an empty handle or the empty name.
class gfxScnObj {
public:
    using TName = gfx::CScnFrame::TName;

    gfxScnObj() = default;
    explicit gfxScnObj(gfx::CScnObj* object) : mObj(object) {}
    gfx::CScnObj* Get() const { return mObj.Get(); }
    bool IsEmpty() const { return mObj.Get() == nullptr; }

    int GetNumVisuals() const { return mObj ? mObj->GetNumVisuals() : 0; }
    gfxVisual GetVisual(int index) const { return gfxVisual(mObj ? mObj->GetVisual(index) : nullptr); }
    TName GetVisualId(int index) const { return mObj ? mObj->GetVisualId(index) : TName(); }
    int FindVisual(const TName& name) const { return mObj ? mObj->FindVisual(name) : -1; }
    bool AddVisual(const TName& name, const gfxVisual& visual) { return mObj && mObj->AddVisual(name, visual.Get()); }
    bool SetVisual(int index, const gfxVisual& visual) { return mObj && mObj->SetVisual(index, visual.Get()); }
    bool SetVisual(const TName& name, const gfxVisual& visual) { return mObj && mObj->SetVisual(name, visual.Get()); }
    bool RemoveVisual(int index) { return mObj && mObj->RemoveVisual(index); }
    bool RemoveVisual(const TName& name) { return mObj && mObj->RemoveVisual(name); }
    void SendVisualToBack(int index) { if (mObj) mObj->SendVisualToBack(index); }
    void SendVisualToBack(const TName& name) { if (mObj) mObj->SendVisualToBack(name); }

    bool IsVisible() const { return Bit(gfx::CScnFrame::kVisible); }
    bool IsShadowCast() const { return Bit(gfx::CScnFrame::kShadowCaster); }
    bool IsShadowRecv() const { return Bit(gfx::CScnFrame::kShadowReceiver); }
    bool IsCullable() const { return Bit(gfx::CScnFrame::kCullable); }
    void SetVisible(bool value, bool recursive) { SetBit(gfx::CScnFrame::kVisible, value, recursive); }
    void SetShadowCast(bool value, bool recursive) { SetBit(gfx::CScnFrame::kShadowCaster, value, recursive); }
    void SetShadowRecv(bool value, bool recursive) { SetBit(gfx::CScnFrame::kShadowReceiver, value, recursive); }
    void SetCullable(bool value, bool recursive) { SetBit(gfx::CScnFrame::kCullable, value, recursive); }
    void SetAlignBones(bool value, bool recursive) { SetBit(gfx::CScnFrame::kAlignBones, value, recursive); }
    // Only the low four bits of the layer survive.
    void SetTransparentLayer(unsigned char layer, bool recursive);

    bool HasSkining() const { return mObj && mObj->mHasSkinning; }
    const gfx::TAABB* GetAABB() const { return mObj ? &mObj->mAABB : nullptr; }
    bool GetBSphere(GVec3<float>& centre, float& radius) const;
    gfxUserData* GetUserData() const { return mObj ? mObj->GetUserData() : nullptr; }
    void SetUserData(gfxUserData* data) { if (mObj) mObj->SetUserData(data); }
    gfx::IObjController* GetController() const { return mObj ? mObj->GetController() : nullptr; }
    void SetController(gfx::IObjController* controller) { if (mObj) mObj->SetController(controller); }
    // The object's layer list, created when it has no controller.
    gfxAnimLayerList GetHierarchyAnim() const;
    void SetHierarchyAnim(const gfxAnimLayerList& list) const;
    gfxAnimation GetPropAnim() const;
    void SetPropAnim(const gfxAnimation& anim) const;
    bool HasPhysics() const { return mObj && mObj->GetPhysicsBindings() != nullptr; }
    gfxPhysics GetPhysics() const;
    void DestroyPhysics() const { if (mObj) mObj->DestroyPhysicsBindings(); }
    void SetContributionScaleFactor(float scale) { if (mObj) mObj->mContributionScale = scale; }
    float GetContributionScaleFactor() const { return mObj ? mObj->mContributionScale : 1.0f; }
    gfxScnFrame GetFrame() const { return gfxScnFrame(mObj.Get()); }
    gfxScnGrp GetParentGroup() const;
    TName GetName() const { return mObj ? mObj->mName : TName(); }
    void ResetFromRes(const res::CResRef& ref) { if (mObj) mObj->ResetFromRes(ref); }
    // Sets the distance to the largest float first; `hit` is not written.
    bool TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& distance,
                                 GVec3<float>& hit) const;

private:
    bool Bit(uint32_t bit) const { return mObj && (mObj->mFlags & bit) != 0; }
    void SetBit(uint32_t bit, bool value, bool recursive);

    dtl::CRefPtr<gfx::CScnObj> mObj;
};

}  // namespace vdl
