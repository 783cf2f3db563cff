#include "gfx/CHierarchyNode.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dtl/lazyPool.h"
#include "gfx/CScnFrame.h"
#include "gfx/CScnObj.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/gfxGID.h"
#include "krt/dbg/Notify.h"
#include "krt/ptable/CPropRange.h"
#include "krt/strings/StaticHashString.h"

namespace vdl {
namespace gfx {

namespace {

// Interned again whenever the shared-string manager starts.
const krt::StaticHashString<krt::CHStrMgrNS> sSkeletonName("Skeleton");

const CHierarchyNode::TName& SkeletonName() {
    return sSkeletonName;
}

// Asks for the cache lines of `bytes` bytes from `object`; a hint only.
void PrefetchLines(const void* object, std::size_t bytes) {
    const char* const first = static_cast<const char*>(object);
    for (std::size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(first + offset);
    __builtin_prefetch(first + bytes - 1);
}

// In a walk of `top`'s subtree that ends at `end` (top's End()): the node
// after `n`'s own subtree, and the node after `n`. Top's end is not searched
// again.
CHierarchyNode* PastSubtree(const CHierarchyNode* n, const CHierarchyNode* top, CHierarchyNode* end) {
    return n == top ? end : n->End();
}
CHierarchyNode* NextInWalk(const CHierarchyNode* n, const CHierarchyNode* top, CHierarchyNode* end) {
    return n->mFirstChild != nullptr ? n->mFirstChild : PastSubtree(n, top, end);
}

bool IsCountedFrame(const CScnFrame* frame) { return frame != nullptr && frame->mType != CScnFrame::eFrame; }

// Rigid inverse applied to a point: Mᵀ (p − t).
GVec3<float> InverseRigidApply(const CHierarchyNode::TAffine& a, const GVec3<float>& p) {
    return a.mat.TransposeTimes(p - a.pos);
}

// `use` applied to n->GetGlobal(), read in place when that is the node's own
// refreshed field; GetGlobalRot() alike.
template <class TUse>
auto WithGlobal(const CHierarchyNode* n, const TUse& use) {
    if (n->GlobalIsOwn()) return use(n->mGlobal);
    return use(n->GetGlobal());
}
CHierarchyNode::TQuat GlobalRotOf(const CHierarchyNode* n) { return n->GlobalIsOwn() ? n->mGlobalRot : n->GetGlobalRot(); }

// TQuat::FromRotation(m). The identity's bits (+0 off the diagonal) give the
// identity quaternion there, (+0, +0, +0, 1): trace 3, w = sqrt(4) / 2 = 1,
// x = (0 - 0) * 0.25 = +0 and alike, length 1; an unrotated frame skips the
// square roots and divisions.
CHierarchyNode::TQuat RotationOf(const GMat3x3<float>& m) {
    static constexpr float kIdentity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    static_assert(sizeof kIdentity == sizeof m.m, "a 3x3 matrix is nine floats");
    if (std::memcmp(m.m, kIdentity, sizeof kIdentity) == 0) return CHierarchyNode::TQuat::Identity();
    return CHierarchyNode::TQuat::FromRotation(m);
}

// A slot of the node pool holds a node or a root.
struct alignas(alignof(CHierarchyRoot)) TNodeSlot {
    unsigned char mBytes[std::max(sizeof(CHierarchyNode), sizeof(CHierarchyRoot))];
};

// A root in 256 bytes on 64-bit: the member order leaves no padding.
static_assert(sizeof(void*) != 8 || sizeof(TNodeSlot) == 256, "a node pool slot grew");

constexpr uint32_t kNodePageSize = 16384;
constexpr int kNodePoolMemory = 2;

// Null while no pooled node exists.
dtl::objectPool<TNodeSlot>* sNodePool = nullptr;

}  // namespace

void* CHierarchyNode::operator new(std::size_t size) {
    if (size > sizeof(TNodeSlot)) return ::operator new(size);
    void* slot = dtl::LazyPoolAlloc(sNodePool, kNodePageSize, "gfx::CHierarchyNode::Nodes", kNodePoolMemory);
    if (slot == nullptr) throw std::bad_alloc();
    return slot;
}

void CHierarchyNode::operator delete(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    if (size > sizeof(TNodeSlot)) {
        ::operator delete(block);
        return;
    }
    dtl::LazyPoolFree(sNodePool, static_cast<TNodeSlot*>(block));
}

CHierarchyNode::CHierarchyNode(CScnFrame* frame, const TName& name, CHierarchyRoot* root)
    : mFrame(frame),
      mName(name),
      mParent(nullptr),
      mFirstChild(nullptr),
      mLastChild(nullptr),
      mNext(nullptr),
      mPrev(nullptr),
      mRefTransform(),
      mRefRot(TQuat::Identity()),
      mLocalPos(),
      mLocalRot(TQuat::Identity()),
      mGlobalRot(TQuat::Identity()),
      mFlags(kAnimable),
      mRoot(root),
      mGlobal(),
      mScale(1.0f, 1.0f, 1.0f) {}

// A root's destructor tears it down first; what is left then needs nothing.
CHierarchyNode::~CHierarchyNode() {
    if (mFirstChild != nullptr || mFrame != nullptr || mParent != nullptr) Teardown();
}

void CHierarchyNode::Teardown() {
    CHierarchyNode* child = mFirstChild;
    // A level's children were made long before its end and are no longer in
    // cache: while a child's frame is released, the node after the next one
    // and the next one's frame are read in.
    if (child != nullptr && child->mNext != nullptr) PrefetchLines(child->mNext, sizeof(CHierarchyRoot));
    while (child != nullptr) {
        CHierarchyNode* next = child->mNext;
        if (next != nullptr) {
            if (next->mNext != nullptr) PrefetchLines(next->mNext, sizeof(CHierarchyRoot));
            if (next->mFrame != nullptr) PrefetchLines(next->mFrame, sizeof(CScnObj));
        }
        // A counted frame owns its node; a bare node, even one carrying an
        // on-demand plain frame, belongs to its parent.
        if (IsCountedFrame(child->mFrame)) {
            child->UnLink();
        } else {
            delete child;
        }
        child = next;
    }
    if (mFrame != nullptr && !IsCountedFrame(mFrame)) {
        // The plain frame made for this bare node dies with it, or, while a
        // handle holds it, lives on without a node.
        CScnFrame* const plain = mFrame;
        plain->mNode = nullptr;
        if (plain->GetRefCount() == 0) plain->DeleteMe();
    }
    mFrame = nullptr;
    UnLink();
    mFirstChild = mLastChild = mNext = mPrev = mParent = nullptr;
    mRoot = nullptr;
    mFlags &= static_cast<uint8_t>(~(kAnimable | kGlobalStale));
}

CHierarchyNode* CHierarchyNode::End() const {
    for (const CHierarchyNode* n = this; n != nullptr; n = n->mParent) {
        if (n->mNext != nullptr) return n->mNext;
    }
    return nullptr;
}

void CHierarchyNode::Link(CHierarchyNode* child) {
    if (child == nullptr) return;
    for (const CHierarchyNode* a = this; a != nullptr; a = a->mParent) {
        if (a == child) {
            VDL_ASSERT_MSG(krt::dbg::LIB_GFX, a != child,
                           "CHierarchyNode::Link: \"%s\" is this node or one of its ancestors", child->mName.GetText());
            return;
        }
    }
    if (mLastChild == nullptr) {
        mFirstChild = mLastChild = child;
    } else {
        child->mNext = nullptr;
        child->mPrev = mLastChild;
        mLastChild->mNext = child;
        mLastChild = child;
    }
    if (child->mRoot == nullptr) {
        // The new sibling links are set, so the walk ends at the child's End.
        CHierarchyNode* const end = child->End();
        CHierarchyNode* n = child;
        while (n != end) {
            if (n->mRoot != nullptr) {
                n = n->End();
                continue;
            }
            n->mRoot = mRoot;
            n = n->Next();
        }
    }
    child->mParent = this;
    child->SetGlobalDirty();
    if (IsCountedFrame(child->mFrame)) child->mFrame->AddRef();
    BumpUpRootChain(kChangeCounter);
}

void CHierarchyNode::UnLink() {
    if (mParent == nullptr) return;
    if (IsStale()) ClearGlobalDirty();
    BumpUpRootChain(kChangeCounter);
    if (mPrev != nullptr) mPrev->mNext = mNext; else mParent->mFirstChild = mNext;
    if (mNext != nullptr) mNext->mPrev = mPrev; else mParent->mLastChild = mPrev;
    mNext = mPrev = mParent = nullptr;
    if (!IsRoot()) {
        CHierarchyRoot* const former = mRoot;
        CHierarchyNode* n = this;
        while (n != nullptr) {  // unlinked: the subtree ends at null
            if (n->mRoot != former) {
                // A nested root caches its world transform, which moved with
                // this node from the former root's world into its space.
                if (n->IsRoot()) n->SetGlobalDirty();
                n = n->End();
                continue;
            }
            n->mRoot = nullptr;
            n = n->Next();
        }
    }
    mLocalPos = mGlobal.pos;
    mLocalRot = mGlobalRot;
    if (IsCountedFrame(mFrame)) mFrame->Release();
}

void CHierarchyNode::SetFrame(CScnFrame* frame) {
    if (mParent != nullptr) {
        if (IsCountedFrame(mFrame)) mFrame->Release();
        if (IsCountedFrame(frame)) frame->AddRef();
    }
    mFrame = frame;
}

void CHierarchyNode::SetAnimable(bool animable) {
    if (IsAnimable() == animable) return;
    if (animable) mFlags |= kAnimable; else mFlags &= static_cast<uint8_t>(~kAnimable);
    BumpUpRootChain(kChangeCounter);
}

void CHierarchyNode::AddAnimProps(CPropRange& range) {
    if (!IsRoot() && mRoot != nullptr && mRoot->IsSkeletal()) {
        range.AddBound<GVec3<float> >(gid_BonePos, &mLocalPos);
        range.AddBound<TQuat>(gid_BoneRot, &mLocalRot);
        return;
    }
    range.AddBound<GVec3<float> >(gid_Positions, &mLocalPos);
    range.AddBound<TQuat>(gid_Rotations, &mLocalRot);
    range.AddBound<GVec3<float> >(gid_Scales, &mScale);
}

void CHierarchyNode::OnSincTable(CPropRange& range) const {
    if (range.GetSize() == 0) return;
    CPropTable& table = range.GetTable();
    const uint32_t first = range.GetBegin();
    table.SetValue<GVec3<float> >(first, mLocalPos);
    if (range.GetSize() > 1) table.SetValue<TQuat>(first + 1, mLocalRot);
    if (IsRoot() && range.GetSize() > 2) table.SetValue<GVec3<float> >(first + 2, mScale);
}

bool CHierarchyNode::IsSkeletal() const {
    return mFirstChild != nullptr && mFirstChild == mLastChild && mFirstChild->mName == SkeletonName();
}

CHierarchyNode* CHierarchyNode::FindSibling(const TName& name) {
    for (CHierarchyNode* n = this; n != nullptr; n = n->mNext) {
        if (n->mName == name) return n;
    }
    return nullptr;
}

template <class TMatch>
CHierarchyNode* CHierarchyNode::Search(const TMatch& match, bool enterNested) {
    CHierarchyNode* const end = End();
    CHierarchyNode* n = this;
    while (n != end && n != nullptr) {
        if (match(n)) return n;
        n = (!enterNested && n != this && n->mRoot != mRoot) ? n->End() : n->Next();
    }
    return nullptr;
}

CHierarchyNode* CHierarchyNode::FindChild(const TName& name) {
    return Search([&](const CHierarchyNode* n) { return n->mName == name; }, false);
}
CHierarchyNode* CHierarchyNode::FindChild(const CHierarchyNode* node) {
    return Search([&](const CHierarchyNode* n) { return n == node; }, false);
}
CHierarchyNode* CHierarchyNode::FindChildRecursive(const TName& name) {
    return Search([&](const CHierarchyNode* n) { return n->mName == name; }, true);
}
CHierarchyNode* CHierarchyNode::FindChildRecursive(const CHierarchyNode* node) {
    return Search([&](const CHierarchyNode* n) { return n == node; }, true);
}

void CHierarchyNode::SetGlobalDirty() { SetGlobalDirty(End()); }

// This node's own successor past its subtree is `end`: not searched again.
void CHierarchyNode::SetGlobalDirty(CHierarchyNode* end) {
    CHierarchyNode* n = this;
    while (n != end && n != nullptr) {
        if (n->IsStale()) {
            n = PastSubtree(n, this, end);
            continue;
        }
        n->mFlags |= kGlobalStale;
        n = NextInWalk(n, this, end);
    }
}

void CHierarchyNode::ClearGlobalDirty() const {
    const CHierarchyNode* const parent = mParent;
    if (parent == nullptr) {
        mGlobalRot = mLocalRot;
        mGlobal.pos = mLocalPos;
    } else if (IsRoot()) {
        // The parent's own global rotation and transform when they are its
        // world ones (GetGlobalRot and GetGlobal would return them), else theirs.
        if (parent->IsStale()) parent->ClearGlobalDirty();
        if (parent->mRoot == nullptr || parent->IsRoot()) {
            mGlobalRot = parent->mGlobalRot * mLocalRot;
            mGlobal.pos = parent->mGlobal.TransformPoint(mLocalPos);
        } else {
            const TQuat parentRot = parent->GetGlobalRot();
            const TAffine parentWorld = parent->GetGlobal();
            mGlobalRot = parentRot * mLocalRot;
            mGlobal.pos = parentWorld.TransformPoint(mLocalPos);
        }
    } else if (parent == mRoot) {
        mGlobalRot = mLocalRot;
        mGlobal.pos = mLocalPos;
    } else {
        if (parent->IsStale()) parent->ClearGlobalDirty();
        mGlobalRot = parent->mGlobalRot * mLocalRot;
        mGlobal.pos = parent->mGlobal.TransformPoint(mLocalPos);
    }
    // A global rotation of the reference rotation's bits has its matrix made.
    const bool reference = std::memcmp(&mGlobalRot, &mRefRot, sizeof mRefRot) == 0;
    mGlobal.mat = reference ? mRefTransform.mat : mGlobalRot.ToMat3x3();
    mFlags &= static_cast<uint8_t>(~kGlobalStale);
}

CHierarchyNode::TAffine CHierarchyNode::GetGlobal() const {
    if (IsStale()) ClearGlobalDirty();
    if (mRoot == nullptr || IsRoot()) return mGlobal;
    return WithGlobal(mRoot, [this](const TAffine& root) { return root * mGlobal; });
}

GVec3<float> CHierarchyNode::GetGlobalPos() const {
    if (IsStale()) ClearGlobalDirty();
    if (mRoot == nullptr || IsRoot()) return mGlobal.pos;
    return WithGlobal(mRoot, [this](const TAffine& root) { return root.TransformPoint(mGlobal.pos); });
}

CHierarchyNode::TQuat CHierarchyNode::GetGlobalRot() const {
    if (IsStale()) ClearGlobalDirty();
    if (mRoot == nullptr || IsRoot()) return mGlobalRot;
    return GlobalRotOf(mRoot) * mGlobalRot;
}

void CHierarchyNode::UpdateSpatialEntries(CHierarchyNode* end) {
    CHierarchyNode* n = this;
    while (n != end && n != nullptr) {
        if (n->mFrame != nullptr && n->mFrame->mSpatialItem != nullptr) gfx::MarkSpatialMoved(n->mFrame->mSpatialItem);
        n = NextInWalk(n, this, end);
    }
}

// Neither pass links or unlinks: the subtree's end is found once for both.
void CHierarchyNode::SetLocal(const GVec3<float>& pos, const TQuat& rot) {
    CHierarchyNode* const end = End();
    SetGlobalDirty(end);
    mLocalPos = pos;
    mLocalRot = rot;
    NotifyUpdated();
    UpdateSpatialEntries(end);
}

void CHierarchyNode::SetLocal(const TAffine& transform) { SetLocal(transform.pos, RotationOf(transform.mat)); }

void CHierarchyNode::SetGlobal(const GVec3<float>& pos, const TQuat& rot) {
    CHierarchyNode* const end = End();
    SetGlobalDirty(end);
    if (mParent == nullptr) {
        mLocalPos = pos;
        mLocalRot = rot;
    } else {
        const TQuat parentRot = GlobalRotOf(mParent);
        mLocalRot = parentRot.Conjugate() * rot;
        mLocalPos = WithGlobal(mParent, [&pos](const TAffine& parentWorld) { return InverseRigidApply(parentWorld, pos); });
    }
    NotifyUpdated();
    UpdateSpatialEntries(end);
}

void CHierarchyNode::SetGlobal(const TAffine& transform) { SetGlobal(transform.pos, RotationOf(transform.mat)); }

void CHierarchyNode::SetGlobalRot(const TQuat& rot) {
    // GetGlobal's translation, without its rotation product.
    SetGlobal(GetGlobalPos(), RotationOf(rot.ToMat3x3()));
}

void CHierarchyNode::SetGlobalPos(const GVec3<float>& pos) {
    // GetGlobal's rotation, without its translation.
    if (IsStale()) ClearGlobalDirty();
    if (mRoot == nullptr || IsRoot()) {
        SetGlobal(pos, RotationOf(mGlobal.mat));
        return;
    }
    SetGlobal(pos, RotationOf(WithGlobal(mRoot, [this](const TAffine& root) { return root.mat * mGlobal.mat; })));
}

void CHierarchyNode::BumpUpRootChain(ECounter counter) {
    CHierarchyRoot* root = mRoot;
    while (root != nullptr) {
        if (counter == kPropCounter) ++root->mPropChangeCount; else ++root->mChangeCount;
        if (root->mParent == nullptr) break;
        root = root->mParent->mRoot;
    }
}

void CHierarchyNode::NotifyChanged() { BumpUpRootChain(kChangeCounter); }
void CHierarchyNode::NotifyPropertyChanged() { BumpUpRootChain(kPropCounter); }
void CHierarchyNode::NotifyUpdated() {
    if (mRoot != nullptr) ++mRoot->mUpdateCount;
}

CHierarchyRoot::CHierarchyRoot(CScnFrame* frame, const TName& name)
    : CHierarchyNode(frame, name, nullptr), mPropChangeCount(0), mChangeCount(0), mUpdateCount(0) {
    mRoot = this;
}

CHierarchyRoot::~CHierarchyRoot() { Teardown(); }

}  // namespace gfx
}  // namespace vdl
