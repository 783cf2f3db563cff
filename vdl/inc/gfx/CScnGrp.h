// The frame (type 2) that holds one loaded hierarchy below its root node
// "Root". While in a scene it keeps the frames of its subtree registered in
// the scene's spatial index and the objects, cameras and nested groups among
// them in its update list, and updates them once per frame. A group nested in
// another group's hierarchy is passive: the enclosing group (the nearest one
// in a scene) registers and updates its frames. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/CScnFrame.h"
#include "gfx/CScnObj.h"
#include "gfx/gfxScnFrame.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace vdl {
namespace gfx {

class CScene;
class CScnAnim;
class CScnCam;
class CScnLight;
class CScnOccluder;
class CScnReflector;

class CScnGrp : public CScnFrame {
public:
    CScnGrp();
    ~CScnGrp() override;

    // A null world is reported and refused.
    bool Init(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, CWorld* aWorld, bool flag);

    // Null leaves the current scene.
    void AddToScene(CScene* scene);
    void OnRemoveFromScene();
    // As OnRemoveFromScene, for a scene whose index goes next: the frames
    // forget their items instead of freeing them one by one.
    void OnSceneEnd();
    void RemoveFromScene();
    CScene* GetScene() const { return mScene; }
    // Registers (unregisters) the frames of the node's subtree with the
    // scene's index and the update list; nothing while in no scene.
    void RegisterSpatial(CHierarchyNode* node);
    void UnRegisterSpatial(CHierarchyNode* node);
    // The nearest group in a scene at or above the node, or null.
    static CScnGrp* FindSceneGroup(CHierarchyNode* node);

    void AddFrames(const res::CResRef& ref, bool flag);
    void ReleaseFrames();
    // Updates the awake frames of the update list in its order: every
    // camera and nested group, and each object that was not quiet when it
    // was last updated or has woken since (CScnObj::Wake). A frame that wakes
    // or joins the list during the walk is updated in it when it lies after
    // the frame being updated; a frame that leaves is not. Objects found
    // quiet at the end leave the awake list.
    void Update(float seconds) override;
    // A listed object that stopped being quiet joins the awake list.
    void Enlist(CScnObj* object);
    // The object leaves the update list and the awake list when it is in them.
    void Forget(CScnObj* object);

    CScnFrame* FirstFrame() const;
    CScnFrame* NextFrame(const CScnFrame* frame) const;
    CScnFrame* FindFirst(eType type) const;
    // A named direct child of that type, or null.
    CScnFrame* FindKind(const TName& name, eType type) const;
    // Links the frame below the group; false for a null frame or a group
    // without node.
    bool AddKind(CScnFrame* frame);
    // Unlinks the frame when it lies below the group.
    void ReleaseKind(CScnFrame* frame);
    // Unlinks the named direct child of that type; it comes back with one
    // reference the caller must drop.
    CScnFrame* ReleaseKind(const TName& name, eType type);

    CScnObj* CreateObject(const TName& name, const res::CResLock& lock, bool flag);
    CScnCam* CreateCamera(const TName& name, const res::CResLock& lock, bool flag);
    CScnFrame* CreateDummy(const TName& name, const res::CResLock& lock, bool flag);
    CScnLight* CreateLight(const TName& name, const res::CResLock& lock, bool flag);
    CScnOccluder* CreateOccluder(const TName& name, const res::CResLock& lock, bool flag);
    CScnReflector* CreateReflector(const TName& name, const res::CResLock& lock, bool flag);

    void SetVisible(bool value) { SetFlagsRec(kVisible, value ? kVisible : 0u, 5u); }
    void SetShadowCast(bool value) { SetFlagsRec(kShadowCaster, value ? kShadowCaster : 0u, 1u); }
    void SetShadowRecv(bool value) { SetFlagsRec(kShadowReceiver, value ? kShadowReceiver : 0u, 1u); }
    void SetCullable(bool value) { SetFlagsRec(kCullable, value ? kCullable : 0u, 1u); }

    // Nearest visible object the ray hits below `distance`, which it lowers.
    CScnObj* SelectObj(const GVec3<float>& origin, const GVec3<float>& dir, float& distance) const;
    bool TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& distance) const;

    const std::vector<CScnFrame*>& GetUpdateFrames() const { return mUpdateFrames; }

    // Animations of the group's hierarchy, bound to its root: made on first
    // use; the setters take an animation over from the group holding it in
    // the same slot (any other leaves the slot empty). They run in Update
    // while the group is not nested.
    CScnAnim* CreateHierarchyAnim();
    CScnAnim* CreatePropAnim();
    void SetHierarchyAnim(CScnAnim* anim);
    void SetPropAnim(CScnAnim* anim);
    CScnAnim* GetHierarchyAnimSlot() const { return mHierarchyAnim; }
    CScnAnim* GetPropAnimSlot() const { return mPropAnim; }

    // An entry of the awake list: a listed frame and its order.
    struct TAwakeFrame {
        uint64_t mOrder;
        CScnFrame* mFrame;  // not counted
    };

    CScene* mScene;  // not counted
    std::vector<CScnFrame*> mUpdateFrames;  // not counted; in order of entry
    CScnAnim* mHierarchyAnim;  // counted
    CScnAnim* mPropAnim;       // counted
    // The frames of mUpdateFrames that Update visits, each once, in the same
    // order (by mOrder once mAwakeSorted is true).
    std::vector<TAwakeFrame> mAwakeFrames;
    uint64_t mNextOrder;  // the order of the next entry of mUpdateFrames
    bool mAwakeSorted;
    bool mWalking;        // Update's walk is under way
    bool mAwakeChanged;   // entries came or went since the walk's last step
    // Test reference: Update walks the whole update list, each frame that is
    // not a quiet object updated (the awake list is kept all the same).
    bool mWalkAll;

private:
    // Lists the frame at the end of mUpdateFrames.
    void Enter(CScnFrame* frame);
    // The entry joins the awake list: in its place during a walk, else at
    // the end (sorted when the next walk begins).
    void Awaken(const TAwakeFrame& entry);
    // The frames leave mUpdateFrames and the awake list: each its first
    // entry each time it is named.
    void Leave(std::vector<CScnFrame*>& gone);
    void WalkAwake(float seconds);
    void WalkAll(float seconds);
    CScnFrame* Adopt(CScnFrame* created);
    void MoveAnim(CScnAnim* CScnGrp::*slot, CScnAnim* anim);
    void UpdateAnims(float seconds);
    void DropAnims();
    // `indexEnds`: the scene's index is destroyed next (see OnSceneEnd).
    void UnRegisterSpatial(CHierarchyNode* node, bool indexEnds);
};

}  // namespace gfx

class gfxAnimation;
class gfxScene;
class gfxScnCam;
class gfxScnLight;
class gfxScnOccluder;
class gfxScnReflector;

// Counted handle of a group; every operation on an empty handle does nothing
// and returns an empty handle, false, 0 or the null name. Per kind: Find (a
// named direct child of that kind), Add (links a node below the group, held
// while it moves), Release by handle (unlinks it when below the group),
// Release by name (unlinks a direct child of that kind and hands it over)
// and Create (made by the world, linked below the group; empty on failure).
class gfxScnGrp {
public:
    using TName = gfx::CScnFrame::TName;
    gfxScnGrp() = default;
    explicit gfxScnGrp(gfx::CScnGrp* group) : mGrp(group) {}
    gfx::CScnGrp* Get() const { return mGrp.Get(); }
    bool IsEmpty() const { return mGrp.Get() == nullptr; }

    gfxScnFrame GetFrame() const { return gfxScnFrame(mGrp.Get()); }
    TName GetName() const { return mGrp ? mGrp->mName : TName(); }
    gfxScene GetParentScene() const;
    gfxScnFrame FirstFrame() const { return gfxScnFrame(mGrp ? mGrp->FirstFrame() : nullptr); }
    gfxScnFrame NextFrame(const gfxScnFrame& frame) const;
    gfxScnFrame FindFirst(gfx::CScnFrame::eType type) const { return gfxScnFrame(mGrp ? mGrp->FindFirst(type) : nullptr); }
    gfxScnFrame FindFrame(const TName& name, gfx::CScnFrame::eType type) const {
        return gfxScnFrame(mGrp ? mGrp->FindKind(name, type) : nullptr);
    }
    bool AddFrame(const gfxScnFrame& frame) { return mGrp && frame.Get() && mGrp->AddKind(frame.Get()); }

    gfxScnObj FindObject(const TName& name) const;
    bool AddObject(const gfxScnObj& object) { return mGrp && object.Get() && mGrp->AddKind(object.Get()); }
    void ReleaseObject(const gfxScnObj& object) { if (mGrp) mGrp->ReleaseKind(object.Get()); }
    gfxScnObj ReleaseObject(const TName& name);
    gfxScnObj CreateObject(const TName& name, const res::CResRef& ref, bool flag);

    gfxScnCam FindCamera(const TName& name) const;
    bool AddCamera(const gfxScnCam& camera);
    void ReleaseCamera(const gfxScnCam& camera);
    gfxScnCam ReleaseCamera(const TName& name);
    // From an empty description, with the flag false.
    gfxScnCam CreateCamera(const TName& name);

    gfxScnDummy FindDummy(const TName& name) const;
    bool AddDummy(const gfxScnDummy& dummy);
    void ReleaseDummy(const gfxScnDummy& dummy);
    gfxScnDummy ReleaseDummy(const TName& name);
    gfxScnDummy CreateDummy(const TName& name, const res::CResRef& ref, bool flag);

    gfxScnLight FindLight(const TName& name) const;
    bool AddLight(const gfxScnLight& light);
    void ReleaseLight(const gfxScnLight& light);
    gfxScnLight ReleaseLight(const TName& name);
    gfxScnLight CreateLight(const TName& name, const res::CResRef& ref, bool flag);

    gfxScnOccluder FindOccluder(const TName& name) const;
    bool AddOccluder(const gfxScnOccluder& occluder);
    void ReleaseOccluder(const gfxScnOccluder& occluder);
    gfxScnOccluder ReleaseOccluder(const TName& name);
    gfxScnOccluder CreateOccluder(const TName& name, const res::CResRef& ref, bool flag);

    gfxScnReflector FindReflector(const TName& name) const;
    bool AddReflector(const gfxScnReflector& reflector);
    void ReleaseReflector(const gfxScnReflector& reflector);
    gfxScnReflector ReleaseReflector(const TName& name);
    gfxScnReflector CreateReflector(const TName& name, const res::CResRef& ref, bool flag);

    void AddFrames(const res::CResRef& ref, bool flag) { if (mGrp) mGrp->AddFrames(ref, flag); }
    void ReleaseFrames() { if (mGrp) mGrp->ReleaseFrames(); }
    void RemoveFromScene() { if (mGrp) mGrp->RemoveFromScene(); }
    void SetVisible(bool value) { if (mGrp) mGrp->SetVisible(value); }
    void SetShadowCast(bool value) { if (mGrp) mGrp->SetShadowCast(value); }
    void SetShadowRecv(bool value) { if (mGrp) mGrp->SetShadowRecv(value); }
    void SetCullable(bool value) { if (mGrp) mGrp->SetCullable(value); }
    // Both set the distance to the largest float first; `hit` is not written.
    gfxScnObj SelectObj(const GVec3<float>& origin, const GVec3<float>& dir, float& distance, GVec3<float>& hit) const;
    bool TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& distance,
                                 GVec3<float>& hit) const;

    // The group's animations, made on first use.
    gfxAnimation GetHierarchyAnim() const;
    gfxAnimation GetPropAnim() const;
    void SetHierarchyAnim(const gfxAnimation& anim) const;
    void SetPropAnim(const gfxAnimation& anim) const;

private:
    dtl::CRefPtr<gfx::CScnGrp> mGrp;
};

}  // namespace vdl
