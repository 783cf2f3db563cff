// Scene animations: animation resources played on one node hierarchy. Each
// binds a hierarchy root (not owned), owns a fade queue of the animation
// library (created by the first queued animation) and an output property
// table the queue's active player writes. Hierarchy animations drive node
// transforms chosen and weighted by node descriptors. Times are integer
// milliseconds. Main thread only.
#pragma once

#include <cstdint>

#include "anm/anmTypes.h"
#include "dtl/CRefCount.h"
#include "dtl/delegate.h"
#include "dtl/svector.h"
#include "krt/ptable/CPropTable.h"
#include "krt/strings/HashString.h"

namespace vdl {
class anmState;
class anmQueue;
namespace res {
class CResRef;
class CResLock;
}  // namespace res
namespace anm {
class CFadeQueue;
}
namespace gfx {

class CAnimDbgInfo;
class CHierarchyNode;
class CHierarchyRoot;
class CScnFrame;

class CScnAnim : public dtl::CRefCount {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    CScnAnim();
    ~CScnAnim() override;
    CScnAnim(const CScnAnim&) = delete;
    CScnAnim& operator=(const CScnAnim&) = delete;

    // Binds `root` (Done first when it differs from the bound one); whether
    // the root is not null.
    virtual bool Init(CHierarchyRoot* root);
    virtual void Done();
    // Replaces everything queued and playing by `ref`.
    virtual void SetAnimation(const res::CResRef& ref, const anmSourceInfo& source);
    // Queues `ref` after what is queued.
    virtual void AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                               const anmTransitionInfo& transition);
    // `node` changed its animable flag.
    virtual void NotifyAnimable(CHierarchyNode* node) = 0;

    // Moves the binding, keeping queue, descriptors and what plays; null unbinds.
    void ResetNode(CHierarchyRoot* root);
    // Discards waiting transitions and cancels the active player.
    void ReleaseAnimation();
    CAnimDbgInfo* CreateDbgInfo();
    void DestroyDbgInfo();

    CHierarchyRoot* GetRoot() const { return mRoot; }
    anm::CFadeQueue* GetQueue() const { return mQueue; }
    const CPropTable& GetTable() const { return mTable; }
    // No waiting transition and no active player (also without a queue).
    bool IsIdle() const;
    // `frame` is a scene object whose visible flag is clear.
    static bool HiddenObject(const CScnFrame* frame);

protected:
    // The shared body of SetAnimation and AddTransition.
    void Queue(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition,
               bool replace);
    // Unbinding without the virtual call.
    void DoneBase();
    // True when the root's frame is a scene object that is not visible.
    bool RootHidden() const;

    CHierarchyRoot* mRoot;
    CPropTable mTable;
    anm::CFadeQueue* mQueue;  // counted
    CAnimDbgInfo* mDbgInfo;   // owned
    bool mRegenerate;
};

// Which node of a hierarchy an animation drives, and how strongly.
struct CNodeDesc {
    krt::HashString<krt::CHStrMgrNS> mName;
    float mWeight;
    bool mSubtree;  // the node and all below; else the node alone
};

// Pairs the nodes of a root's subtree with a descriptor list in pre-order.
class CNodeDescIter {
public:
    CNodeDescIter(CHierarchyNode* root, const CNodeDesc* first, const CNodeDesc* last);
    void MoveNodeIter();
    bool Next();
    bool Valid() const { return mDesc != mDescEnd && mNode != mEnd; }
    CHierarchyNode* GetNode() const { return mNode; }
    const CNodeDesc& GetDesc() const { return *mDesc; }

private:
    void SeekDesc();

    CHierarchyNode* mNode;
    CHierarchyNode* mEnd;
    CHierarchyNode* mSubtreeEnd;
    const CNodeDesc* mDesc;
    const CNodeDesc* mDescEnd;
};

class CHierarchyAnimBase : public CScnAnim {
public:
    using TDescCallback = dtl::delegate<bool(float&, const krt::HashString<krt::CHStrMgrNS>&)>;

    CHierarchyAnimBase();
    ~CHierarchyAnimBase() override;

    bool Init(CHierarchyRoot* root) override;
    void Done() override;
    void SetAnimation(const res::CResRef& ref, const anmSourceInfo& source) override;
    void AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                       const anmTransitionInfo& transition) override;
    void NotifyAnimable(CHierarchyNode*) override {}

    // The callback writes the node's weight; true makes it cover the subtree.
    void SetDescriptor(const TDescCallback& callback);
    void SetDescriptor(const res::CResRef& ref);
    res::CResLock FindDescriptor(const res::CResLock& array, const TName& name) const;
    void SetDescriptorRec(const res::CResLock& dict, CHierarchyNode* node);
    const dtl::svector<CNodeDesc>& GetDescriptors() const { return mDescs; }

    // Value bytes the table needs for the current descriptors.
    int GetTableSize() const;
    void InitializeAnimTable();
    void GenerateAnimTable();
    void TransformToLocal();
    void UpdateTime(int ms, anm::TTransform& delta);
    int GetSynchroTime() const;
    void UpdateOutput();
    void UpdateHierarchy();
    bool IsPose() const { return mPose; }

protected:
    void DoneHierarchy();

    int32_t mStructureStamp;
    bool mPose;
    dtl::svector<CNodeDesc> mDescs;
    bool mDescsChanged;
};

class CHierarchyAnim : public CHierarchyAnimBase {
public:
    CHierarchyAnim();
    // Advances the queue, accumulates root motion, writes the frame and the nodes.
    void Update(int ms);

    // Accumulated root motion: never applied to the hierarchy.
    numeric::TQuaternion<float> mRootRot;
    float mRootRows[9];
    GVec3<float> mRootPos;
};

}  // namespace gfx

// Counted handle of a scene animation; empty holds none.
class gfxAnimation {
public:
    gfxAnimation() : mAnim(nullptr) {}
    explicit gfxAnimation(gfx::CScnAnim* anim);
    gfxAnimation(const gfxAnimation& other);
    gfxAnimation& operator=(const gfxAnimation& other);
    ~gfxAnimation();

    gfx::CScnAnim* Get() const { return mAnim; }
    bool IsEmpty() const { return mAnim == nullptr; }
    anmState GetAnimState() const;
    anmQueue GetAnimQueue() const;
    void SetAnimation(const res::CResRef& ref, const anmSourceInfo& source) const;
    void AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                       const anmTransitionInfo& transition) const;
    void ReleaseAnimation() const;

private:
    bool Bound() const { return mAnim != nullptr && mAnim->GetRoot() != nullptr; }
    gfx::CScnAnim* mAnim;
};

}  // namespace vdl
