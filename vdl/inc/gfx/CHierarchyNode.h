// Transform node of the scene graph. Each node keeps a local transform (relative
// to its parent), a scale outside the transform chain, a rest transform and a
// cached global transform refreshed only when read after being marked stale.
// Trees are headed by CHierarchyRoot; roots may nest below nodes of another
// hierarchy. A non-root node's cached global is in its root's space; a root's
// (and a rootless node's) is the world transform. Main thread only; const reads
// refresh the cache.
//
// Ownership: a linked bare node (no frame) belongs to its parent and dies with
// it; a node with a frame belongs to that frame, and while linked holds one
// counted reference on it (never on plain frames, type 3).
#pragma once

#include <cstddef>
#include <cstdint>

#include "anm/TAffineTranform.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"

namespace vdl {
class CPropRange;
namespace gfx {

class CScnFrame;
class CHierarchyRoot;

class CHierarchyNode {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    using TQuat = numeric::TQuaternion<float>;
    using TAffine = anm::TAffineTranform<GMat3x3<float>, GVec3<float> >;

    static constexpr uint8_t kAnimable = 0x1u;
    static constexpr uint8_t kGlobalStale = 0x2u;

    // The frame is stored, not counted.
    CHierarchyNode(CScnFrame* frame, const TName& name, CHierarchyRoot* root);
    virtual ~CHierarchyNode();
    CHierarchyNode(const CHierarchyNode&) = delete;
    CHierarchyNode& operator=(const CHierarchyNode&) = delete;

    // Nodes and roots share one pool of the program, made with the first node
    // and ended with the last; larger derived kinds use the global heap.
    // Throws std::bad_alloc when no memory could be had.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    const TName& GetName() const { return mName; }
    CHierarchyNode* Begin() { return this; }
    // Pre-order successor of this node's subtree; null when none.
    CHierarchyNode* End() const;
    // Pre-order successor of this node (its first child, else End()).
    CHierarchyNode* Next() const { return mFirstChild != nullptr ? mFirstChild : End(); }

    // Appends `child` as last child. The child must be unlinked. A child that
    // is this node or one of its ancestors is refused with a notify report.
    void Link(CHierarchyNode* child);
    // Detaches from the parent; the node keeps the coordinates it had in its
    // former root's space. May destroy the frame (and this node) when the link
    // held the frame's last reference.
    void UnLink();
    void SetFrame(CScnFrame* frame);
    void SetAnimable(bool animable);
    bool IsAnimable() const { return (mFlags & kAnimable) != 0; }
    bool IsStale() const { return (mFlags & kGlobalStale) != 0; }
    bool IsSkeletal() const;

    CHierarchyNode* FindSibling(const TName& name);
    // Pre-order search of the subtree (this node included) that tests nested
    // roots but does not enter them.
    CHierarchyNode* FindChild(const TName& name);
    CHierarchyNode* FindChild(const CHierarchyNode* node);
    // The same, entering nested hierarchies.
    CHierarchyNode* FindChildRecursive(const TName& name);
    CHierarchyNode* FindChildRecursive(const CHierarchyNode* node);

    void SetLocal(const GVec3<float>& pos, const TQuat& rot);
    void SetLocal(const TAffine& transform);
    void SetGlobal(const GVec3<float>& pos, const TQuat& rot);
    void SetGlobal(const TAffine& transform);
    void SetGlobalRot(const TQuat& rot);
    void SetGlobalPos(const GVec3<float>& pos);
    TAffine GetGlobal() const;
    // True when GetGlobal() would give mGlobal as it stands: current, and the
    // node its own root or rootless.
    bool GlobalIsOwn() const { return !IsStale() && (mRoot == nullptr || IsRoot()); }
    // GetGlobal().pos, the same bits, without the global rotation's product.
    GVec3<float> GetGlobalPos() const;
    TQuat GetGlobalRot() const;
    void SetGlobalDirty();
    void ClearGlobalDirty() const;

    void NotifyChanged();
    void NotifyPropertyChanged();
    void NotifyUpdated();

    // Adds the node's transform properties at the range's end, bound to its
    // fields: a bone below a skeletal root "BonePos" and "BoneRot", any other
    // node "Positions", "Rotations" and "Scales".
    void AddAnimProps(CPropRange& range);
    // Writes position and rotation (and, for a root, scale) into the range's
    // first entries and marks them modified; nothing for an empty range.
    void OnSincTable(CPropRange& range) const;

    CScnFrame* GetFrame() const { return mFrame; }
    CHierarchyNode* GetParent() const { return mParent; }
    CHierarchyNode* GetFirstChild() const { return mFirstChild; }
    CHierarchyNode* GetNextSibling() const { return mNext; }
    CHierarchyRoot* GetRoot() const { return mRoot; }
    bool IsRoot() const;

    // The links first, the transforms after, and last the fields GetGlobal
    // and a render matrix read of a node (mFlags, mRoot, mGlobal, mScale),
    // next to a root's counters: for an object's own root one short run of
    // lines. No padding is left before the counters, so a root still fits
    // the node pool's slot.
    CScnFrame* mFrame;
    TName mName;
    CHierarchyNode* mParent;
    CHierarchyNode* mFirstChild;
    CHierarchyNode* mLastChild;
    CHierarchyNode* mNext;
    CHierarchyNode* mPrev;
    // The placement read from the resource; mRefTransform's matrix is always
    // mRefRot.ToMat3x3() (ClearGlobalDirty takes it for a global rotation of
    // mRefRot's bits): set the two together.
    TAffine mRefTransform;
    TQuat mRefRot;
    GVec3<float> mLocalPos;
    TQuat mLocalRot;
    mutable TQuat mGlobalRot;
    mutable uint8_t mFlags;
    CHierarchyRoot* mRoot;
    mutable TAffine mGlobal;
    GVec3<float> mScale;

protected:
    // Unlinks or deletes the children, then unlinks this node; idempotent.
    void Teardown();

private:
    enum ECounter { kPropCounter, kChangeCounter };
    void BumpUpRootChain(ECounter counter);
    // Both walk this node's subtree up to `end`, its End().
    void SetGlobalDirty(CHierarchyNode* end);
    void UpdateSpatialEntries(CHierarchyNode* end);
    template <class TMatch>
    CHierarchyNode* Search(const TMatch& match, bool enterNested);
};

// Head of a hierarchy; its mRoot is itself. The counters let readers notice
// changes: properties, structure (link, unlink, animable flag), transforms.
class CHierarchyRoot : public CHierarchyNode {
public:
    CHierarchyRoot(CScnFrame* frame, const TName& name);
    // Tears the subtree down while this is still a root: the children's
    // unlinking counts changes on it.
    ~CHierarchyRoot() override;

    uint32_t mPropChangeCount;
    uint32_t mChangeCount;
    uint32_t mUpdateCount;
};

inline bool CHierarchyNode::IsRoot() const { return mRoot == static_cast<const CHierarchyNode*>(this); }

}  // namespace gfx
}  // namespace vdl
