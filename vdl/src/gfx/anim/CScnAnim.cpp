/*
 * Plays queued animations on a node hierarchy through a property table that the queue writes and
 * the nodes read. CScnAnim holds the root, the queue and the table; CHierarchyAnimBase adds
 * descriptors that give weights to nodes, and CNodeDescIter pairs the two in pre-order. The table
 * is a run of groups, each a bone header followed by position, rotation and, for roots, scale. A
 * frame must advance time first, then write the output, then copy it into the nodes, as
 * CHierarchyAnim::Update does. The gfxAnimation handles at the end share a controller by reference
 * count.
 */
#include "gfx/CScnAnim.h"

#include "anm/CAnimRes.h"
#include "anm/CFadeQueue.h"
#include "anm/anmHeadChunk.h"
#include "gfx/CDbgRecords.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnFrame.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/gfxGID.h"
#include "krt/ptable/CPropRange.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace vdl {
namespace gfx {

namespace {

using TQuatF = numeric::TQuaternion<float>;

// Pre-order successor of `node`'s subtree, or null.
CHierarchyNode* AfterSubtree(const CHierarchyNode* node) { return node != nullptr ? node->End() : nullptr; }

// The frame of the node's owning root when that is an invisible scene object.
bool OwnerHidden(const CHierarchyNode* node) {
    const CHierarchyRoot* owner = node->GetRoot();
    return owner != nullptr && CScnAnim::HiddenObject(owner->GetFrame());
}

// Checks the entry type before reading, so that a walk ends at the first entry that is not a bone
// header, as well as at the end of the table.
bool BoneHeaderAt(const CPropTable& table, uint32_t index, anmBoneHeader& out) {
    if (index >= table.GetSize()) return false;
    const CPropType* type = table.GetType(index);
    if (type == nullptr || type != CPropTypeBuilder<anmBoneHeader>::Type()) return false;
    out = table.GetValue<anmBoneHeader>(index);
    return true;
}

}  // namespace

// --- CScnAnim ---------------------------------------------------------------

CScnAnim::CScnAnim() : mRoot(nullptr), mQueue(nullptr), mDbgInfo(nullptr), mRegenerate(true) {}

// DoneBase still needs the queue to cancel its work, so the reference taken in Queue is given back
// only afterwards.
CScnAnim::~CScnAnim() {
    DoneBase();
    if (mQueue != nullptr) mQueue->Release();
    mQueue = nullptr;
}

// Binding the root that is already set keeps the queue and table as they are. A null root unbinds
// and returns false.
bool CScnAnim::Init(CHierarchyRoot* root) {
    if (root != mRoot) {
        Done();
        mRoot = root;
        mRegenerate = true;
    }
    return root != nullptr;
}

// Moves a running animation to another root: unlike Init, it leaves the queue untouched. The table
// still describes the old nodes, so mRegenerate must force a rebuild before it is used again.
void CScnAnim::ResetNode(CHierarchyRoot* root) {
    if (root == mRoot) return;
    if (root == nullptr) {
        Done();
        return;
    }
    mRoot = root;
    mRegenerate = true;
}

void CScnAnim::Done() { DoneBase(); }

// Empties the queue but keeps the object and its reference, so a later SetAnimation can use it
// again.
void CScnAnim::DoneBase() {
    mRoot = nullptr;
    if (mQueue != nullptr) {
        mQueue->transitions.waiting.destroyall();
        mQueue->CancelActive();
    }
    if (mTable.HasTable()) mTable.Remove(0, mTable.GetSize());
    DestroyDbgInfo();
}

void CScnAnim::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source) {
    Queue(ref, source, anmTransitionInfo{-1.0f, 0.0f, 0.2f}, true);
}

void CScnAnim::AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                             const anmTransitionInfo& transition) {
    Queue(ref, source, transition, false);
}

// Shared path of SetAnimation and AddTransition; replace decides whether waiting and active
// animations are dropped first.
void CScnAnim::Queue(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition,
                     bool replace) {
    {
        // The resource is checked before anything is cancelled, so a missing or empty animation
        // leaves the current one playing. The scope ends the lock before the queue is touched.
        const res::CResLock lock(ref);
        if (!lock.IsOk() || anmHeadChunk(lock).IsEmpty()) return;
    }
    if (replace && mQueue != nullptr) {
        mQueue->transitions.waiting.destroyall();
        mQueue->CancelActive();
    }
    if (mQueue == nullptr) {
        mQueue = new anm::CFadeQueue();
        if (mQueue == nullptr) return;
        // This reference belongs to the controller and is released in the destructor.
        mQueue->AddRef();
        mQueue->SetOutput(mTable);
    }
    mQueue->transitions.Append(ref, source, transition);
}

void CScnAnim::ReleaseAnimation() {
    if (mQueue == nullptr) return;
    mQueue->transitions.waiting.destroyall();
    mQueue->CancelActive();
}

// A false result also proves that mQueue is not null; the update methods rely on this.
bool CScnAnim::IsIdle() const {
    return mQueue == nullptr || (mQueue->active == nullptr && mQueue->transitions.waiting.size() == 0);
}

// The controller owns the record and deletes it in DestroyDbgInfo. Init runs on each call, also
// for a record that already exists.
CAnimDbgInfo* CScnAnim::CreateDbgInfo() {
    if (mDbgInfo == nullptr) mDbgInfo = new CAnimDbgInfo();
    mDbgInfo->Init(this);
    return mDbgInfo;
}

void CScnAnim::DestroyDbgInfo() {
    delete mDbgInfo;
    mDbgInfo = nullptr;
}

// Only frames of type eObject can count as hidden; a camera or group is animated whatever its
// flags say.
bool CScnAnim::HiddenObject(const CScnFrame* frame) {
    return frame != nullptr && frame->GetType() == CScnFrame::eObject && (frame->GetFlags() & CScnFrame::kVisible) == 0;
}

bool CScnAnim::RootHidden() const { return mRoot != nullptr && HiddenObject(mRoot->GetFrame()); }

// --- CNodeDescIter ----------------------------------------------------------

CNodeDescIter::CNodeDescIter(CHierarchyNode* root, const CNodeDesc* first, const CNodeDesc* last)
    : mNode(root), mEnd(AfterSubtree(root)), mSubtreeEnd(mEnd), mDesc(first), mDescEnd(last) {
    // With no hierarchy the descriptors are treated as used up, so that MoveNodeIter returns
    // before it touches a node.
    if (root == nullptr) mDesc = mDescEnd;
}

// A node that does not match is skipped with its whole subtree, so descriptors must be in
// pre-order and a node's parent must have been visited before it can be found. mDesc must not be
// at the end.
void CNodeDescIter::SeekDesc() {
    while (mNode != mEnd && !(mNode->GetName() == mDesc->mName)) mNode = mNode->End();
}

// Places the iterator on the first matching pair and must run once before the walk starts.
void CNodeDescIter::MoveNodeIter() {
    if (mDesc == mDescEnd) return;
    SeekDesc();
    mSubtreeEnd = (mNode != mEnd && mDesc->mSubtree) ? mNode->End() : mEnd;
}

// Steps to the next node, keeping the descriptor while it covers a subtree that is not finished.
// Take A with children B and C, and descriptors A (node only) and B (subtree). From A the step
// reaches B and its own descriptor, B's children keep that descriptor, and at C, where B's subtree
// ends, the descriptors run out.
bool CNodeDescIter::Next() {
    if (mNode != mEnd) mNode = mNode->Next();
    if (mDesc != mDescEnd && mDesc->mSubtree && mNode != mSubtreeEnd) return Valid();
    if (mDesc != mDescEnd) ++mDesc;
    if (mDesc != mDescEnd && mNode != mEnd) SeekDesc();
    mSubtreeEnd = (mDesc != mDescEnd && mDesc->mSubtree && mNode != mEnd) ? mNode->End() : mEnd;
    return Valid();
}

// --- CHierarchyAnimBase -----------------------------------------------------

CHierarchyAnimBase::CHierarchyAnimBase() : mStructureStamp(0), mPose(false), mDescsChanged(false) {}

CHierarchyAnimBase::~CHierarchyAnimBase() {
    DoneHierarchy();
    mDescs.destroyall();
    DoneBase();
}

bool CHierarchyAnimBase::Init(CHierarchyRoot* root) {
    if (!CScnAnim::Init(root)) return false;
    // One entry that covers the root's subtree animates the whole hierarchy at full weight until
    // SetDescriptor replaces it.
    mDescs.push_back(CNodeDesc{root->GetName(), 1.0f, true});
    mDescsChanged = true;
    return true;
}

// Descriptors are left alone here; only the destructor and SetDescriptor clear them.
void CHierarchyAnimBase::DoneHierarchy() {
    mStructureStamp = 0;
    mPose = false;
}

void CHierarchyAnimBase::Done() {
    DoneHierarchy();
    CScnAnim::Done();
}

namespace {
// Reads the flag only while there is no queue, so it has to run before the base call that creates
// one. Later animations do not change the flag, and a resource that is not an animation leaves it
// as it was.
void TakePoseFlag(const anm::CFadeQueue* queue, const res::CResRef& ref, bool& pose) {
    if (queue != nullptr) return;
    if (const anm::CAnimRes* anim = anm::AsAnimRes(ref.GetRes())) pose = anim->mPose;
}
}  // namespace

void CHierarchyAnimBase::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source) {
    TakePoseFlag(mQueue, ref, mPose);
    CScnAnim::SetAnimation(ref, source);
}

void CHierarchyAnimBase::AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                                       const anmTransitionInfo& transition) {
    TakePoseFlag(mQueue, ref, mPose);
    CScnAnim::AddTransition(ref, source, transition);
}

// Builds the list in the pre-order CNodeDescIter needs. The callback sets the weight and returns
// true if it holds for the whole subtree, whose nodes are then not asked about. An empty callback
// yields a single entry of weight 0 for the root, which GenerateAnimTable passes over.
void CHierarchyAnimBase::SetDescriptor(const TDescCallback& callback) {
    mDescs.destroyall();
    if (mRoot == nullptr) return;
    CHierarchyNode* const end = mRoot->End();
    CHierarchyNode* node = mRoot;
    while (node != nullptr && node != end) {
        float weight = 0.0f;
        const bool subtree = callback.empty() ? true : callback(weight, node->GetName());
        mDescs.push_back(CNodeDesc{node->GetName(), weight, subtree});
        node = subtree ? node->End() : node->Next();
    }
    mDescsChanged = true;
}

void CHierarchyAnimBase::SetDescriptor(const res::CResRef& ref) {
    mDescs.destroyall();
    if (mRoot == nullptr) return;
    const res::CResLock lock(ref);
    const res::CResLock found = FindDescriptor(lock, mRoot->GetName());
    if (found.IsOk()) {
        SetDescriptorRec(found, mRoot);
    } else {
        // A resource that does not name the root turns the whole hierarchy off with weight 0.
        mDescs.push_back(CNodeDesc{mRoot->GetName(), 0.0f, true});
    }
    mDescsChanged = true;
}

// Returns the first dictionary with this name, or an empty lock when there is no match or the
// resource is not an array.
res::CResLock CHierarchyAnimBase::FindDescriptor(const res::CResLock& array, const TName& name) const {
    if (array.Type() != res::eArray) return res::CResLock();
    for (uint32_t i = 0; i < array.Size(); ++i) {
        const res::CResLock element = array[i];
        if (element.Type() != res::eDict) continue;
        if (element(Id(gid_Name)).AsStrId(TName()) == name) return element;
    }
    return res::CResLock();
}

// Children the resource does not list inherit this node's weight for their whole subtree. For a
// node N of weight 0.5 with children A and B, where only A is listed with weight 1, the entries
// are N 0.5 alone, A 1 with subtree, B 0.5 with subtree.
void CHierarchyAnimBase::SetDescriptorRec(const res::CResLock& dict, CHierarchyNode* node) {
    // Descriptors come from resources: keep the hierarchy's own depth, never
    // the resource's, and stop at a malformed entry.
    const float weight = dict(Id(gid_Weight)).AsFloat(1.0f);
    const res::CResLock childs = dict(Id(gid_Childs));
    if (!childs.IsOk()) {
        mDescs.push_back(CNodeDesc{node->GetName(), weight, true});
        return;
    }
    mDescs.push_back(CNodeDesc{node->GetName(), weight, false});
    for (CHierarchyNode* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        const res::CResLock found = FindDescriptor(childs, child->GetName());
        if (found.IsOk()) {
            SetDescriptorRec(found, child);
        } else {
            mDescs.push_back(CNodeDesc{child->GetName(), weight, true});
        }
    }
}

namespace {

// Slot bytes of a node's group: the header and the transform entries the
// node appends (two for a bone below a skeletal root, else three).
uint32_t GroupBytes(const CHierarchyNode* node) {
    const uint32_t header = ptable_raw::get_slot_size(PropDefOf<anmBoneHeader>(node->GetName()));
    const uint32_t vec = ptable_raw::get_slot_size(PropPointerDefOf<GVec3<float> >(gid_Positions));
    const uint32_t quat = ptable_raw::get_slot_size(PropPointerDefOf<TQuatF>(gid_Rotations));
    const bool bone = !node->IsRoot() && node->GetRoot() != nullptr && node->GetRoot()->IsSkeletal();
    // Scale has the same type as position, so a node that has it counts vec twice.
    return header + vec + quat + (bone ? 0u : vec);
}

template <class TVisit>
void WalkPairs(CHierarchyRoot* root, const dtl::svector<CNodeDesc>& descs, const TVisit& visit) {
    // The size test must come first, because taking the address of descs[0] needs an element.
    if (root == nullptr || descs.size() == 0) return;
    CNodeDescIter it(root, &descs[0], &descs[0] + descs.size());
    it.MoveNodeIter();
    while (it.Valid()) {
        visit(it.GetNode(), it.GetDesc());
        it.Next();
    }
}

}  // namespace

int CHierarchyAnimBase::GetTableSize() const {
    uint32_t bytes = 0;
    WalkPairs(mRoot, mDescs, [&](CHierarchyNode* node, const CNodeDesc& desc) {
        // The filter has to match the one in GenerateAnimTable, or the reserved size would not fit
        // the groups that are added.
        if (node->IsAnimable() && desc.mWeight > 0.0f) bytes += GroupBytes(node);
    });
    return int(bytes);
}

void CHierarchyAnimBase::InitializeAnimTable() {
    if (mTable.HasTable()) {
        mTable.Remove(0, mTable.GetSize());
        ++mTable.GetTable()->mStructureCounter;
    } else {
        mTable.EnsureTable();
    }
    // Reserved after the old entries are gone, so the space is there before the groups are
    // appended.
    if (ptable* table = mTable.GetTable()) table->reserve(uint32_t(GetTableSize()));
}

void CHierarchyAnimBase::GenerateAnimTable() {
    InitializeAnimTable();
    if (mRoot != nullptr) {
        const bool skeletal = mRoot->IsSkeletal();
        WalkPairs(mRoot, mDescs, [&](CHierarchyNode* node, const CNodeDesc& desc) {
            // Written as a negated comparison so that a NaN weight is rejected along with zero and
            // negative ones.
            if (!node->IsAnimable() || !(desc.mWeight > 0.0f)) return;
            CHierarchyRoot* owner = node->GetRoot();
            anmBoneHeader header;
            header.parent = owner != nullptr ? owner->GetName() : node->GetName();
            // Nodes owned directly by a skeletal root are filed under the fixed name gid_Character
            // instead of the root's own name; nodes of nested roots keep their owner's name.
            if (owner == mRoot && skeletal && !(header.parent == gid_Character)) header.parent = gid_Character;
            header.weight = desc.mWeight;
            header.node = node;
            const uint32_t at = mTable.Add(PropDefOf<anmBoneHeader>(node->GetName()), header);
            if (at == CPropTable::INVALID_PROPERTY) return;
            CPropRange range(mTable, at + 1);
            node->AddAnimProps(range);
            const uint32_t added = mTable.GetSize() - (at + 1);
            if (added == 0) {
                mTable.Remove(at, at + 1);
                return;
            }
            // The count is known only once the node has appended its values. A bone at index 4
            // that adds two makes the size 7, so added is 7 - 5 = 2 and the next header lands on
            // 7.
            header.count = added;
            mTable.SetValue(at, header);
            mTable.SetModified(at, true);
        });
        // UpdateOutput compares this stamp with the root's change count to notice nodes that came
        // or went.
        mStructureStamp = int32_t(mRoot->mChangeCount);
    }
    mDescsChanged = false;
    mRegenerate = false;
}

// Turns values given relative to the reference pose into local transforms, in place. A pose with
// no rotation at (0, 1, 0) and a value of (0, 0.5, 0) give (0, 1.5, 0).
void CHierarchyAnimBase::TransformToLocal() {
    const uint32_t size = mTable.GetSize();
    anmBoneHeader header;
    for (uint32_t i = 0; i < size && BoneHeaderAt(mTable, i, header); i += header.count + 1) {
        CHierarchyNode* node = static_cast<CHierarchyNode*>(header.node);
        if (node == nullptr || OwnerHidden(node) || header.count < 2) continue;
        CPropRange range(mTable, i + 1, node->IsRoot() ? 3u : 2u);
        // Values that were not written again already hold the local result; a second pass would
        // apply the reference pose twice.
        if (!range.UpdateModified()) continue;
        mTable.SetModified(i + 1, true);
        mTable.SetModified(i + 2, true);
        const CHierarchyNode::TAffine& pose = node->mRefTransform;
        const GVec3<float> p = mTable.GetValue<GVec3<float> >(i + 1);
        GVec3<float> q;
        for (int r = 0; r < 3; ++r) q[r] = pose.mat(r, 0) * p.x + pose.mat(r, 1) * p.y + pose.mat(r, 2) * p.z + pose.pos[r];
        mTable.SetValue(i + 1, q);
        // The reference rotation stands on the left, in the same order as the matrix applied to
        // the position.
        mTable.SetValue(i + 2, node->mRefRot * mTable.GetValue<TQuatF>(i + 2));
    }
    if (ptable* table = mTable.GetTable()) ++table->mValueCounter;
}

void CHierarchyAnimBase::UpdateTime(int ms, anm::TTransform& delta) {
    if (mQueue != nullptr) mQueue->UpdateTime(ms, delta);
}

// Without a queue the result is the largest 32-bit integer, not zero.
int CHierarchyAnimBase::GetSynchroTime() const {
    return mQueue != nullptr ? mQueue->GetSynchroTime() : 2147483647;
}

// A rebuild has to come before the queue writes, since the old entries may no longer match the
// nodes or descriptors. The new table is then passed to the queue again.
void CHierarchyAnimBase::UpdateOutput() {
    if (RootHidden() || IsIdle()) return;
    if (!mTable.HasTable() || mDescsChanged || mRegenerate ||
        (mRoot != nullptr && mStructureStamp != int32_t(mRoot->mChangeCount))) {
        GenerateAnimTable();
        mQueue->SetOutput(mTable);
    }
    mQueue->UpdateOutput();
    if (mPose) TransformToLocal();
}

// Copies the table into the nodes. Groups of hidden objects are skipped, but the loop still steps
// over their values.
void CHierarchyAnimBase::UpdateHierarchy() {
    if (RootHidden() || IsIdle()) return;
    const uint32_t size = mTable.GetSize();
    anmBoneHeader header;
    for (uint32_t i = 0; i < size && BoneHeaderAt(mTable, i, header); i += header.count + 1) {
        CHierarchyNode* node = static_cast<CHierarchyNode*>(header.node);
        if (node == nullptr || OwnerHidden(node)) continue;
        const bool root = node->IsRoot();
        const uint32_t n = root ? 3u : 2u;
        if (header.count >= 2) {
            // The range is clipped to the group, so a root with only two values does not reach
            // into the next header.
            CPropRange range(mTable, i + 1, n < header.count ? n : header.count);
            if (range.UpdateModified()) {
                node->mLocalPos = mTable.GetValue<GVec3<float> >(i + 1);
                node->mLocalRot = mTable.GetValue<TQuatF>(i + 2);
                if (root && header.count >= 3) node->mScale = mTable.GetValue<GVec3<float> >(i + 3);
                // A node that is already stale is not marked again, but it is still told of the
                // update.
                if (!node->IsStale()) node->SetGlobalDirty();
                node->NotifyUpdated();
            }
        }
        // Done for each root that gets here, even if its own values did not change.
        if (root && node->GetFrame() != nullptr && node->GetFrame()->GetSpatialItem() != nullptr) {
            MarkSpatialMoved(node->GetFrame()->GetSpatialItem());
        }
    }
}

// --- CHierarchyAnim ---------------------------------------------------------

CHierarchyAnim::CHierarchyAnim() : mRootRot(TQuatF::Identity()), mRootRows{1, 0, 0, 0, 1, 0, 0, 0, 1}, mRootPos() {}

// The root motion of this step is gathered apart from the bones: UpdateTime fills delta, which is
// added to the running root rotation and position before the pose is written.
void CHierarchyAnim::Update(int ms) {
    anm::TTransform delta = anm::TTransform::Identity();
    UpdateTime(ms, delta);
    anm::AccumulateRoot(mRootRot, mRootRows, mRootPos, delta);
    UpdateOutput();
    UpdateHierarchy();
}

}  // namespace gfx

// --- gfxAnimation -----------------------------------------------------------

gfxAnimation::gfxAnimation(gfx::CScnAnim* anim) : mAnim(anim) {
    if (mAnim != nullptr) mAnim->AddRef();
}

gfxAnimation::gfxAnimation(const gfxAnimation& other) : gfxAnimation(other.mAnim) {}

gfxAnimation& gfxAnimation::operator=(const gfxAnimation& other) {
    if (other.mAnim != mAnim) {
        // The new reference is taken before the old one is released, so the new controller
        // survives even if the old one held the last other reference to it.
        if (other.mAnim != nullptr) other.mAnim->AddRef();
        if (mAnim != nullptr) mAnim->Release();
        mAnim = other.mAnim;
    }
    return *this;
}

gfxAnimation::~gfxAnimation() {
    if (mAnim != nullptr) mAnim->Release();
}

// A handle without a controller or queue gives a default state, so callers need no check of their
// own.
anmState gfxAnimation::GetAnimState() const {
    if (!Bound() || mAnim->GetQueue() == nullptr) return anmState();
    return anmQueue(mAnim->GetQueue()).GetAnimState();
}

anmQueue gfxAnimation::GetAnimQueue() const { return anmQueue(Bound() ? mAnim->GetQueue() : nullptr); }

void gfxAnimation::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source) const {
    if (Bound()) mAnim->SetAnimation(ref, source);
}

void gfxAnimation::AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                                 const anmTransitionInfo& transition) const {
    if (Bound()) mAnim->AddTransition(ref, source, transition);
}

void gfxAnimation::ReleaseAnimation() const {
    if (Bound()) mAnim->ReleaseAnimation();
}

}  // namespace vdl
