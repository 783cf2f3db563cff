/*
 * Keeps a group of scene frames: a subtree of hierarchy nodes that is entered in the scene's
 * spatial index and in the group's update lists while the group belongs to a scene. One list holds
 * the objects, cameras and nested groups in the order they registered; a second holds the awake
 * ones, so a quiet object costs nothing per update. Both lists and the walk flags are shared
 * state, and frames may join or leave in the middle of a walk. A group must have its scene set
 * before its nodes register, and must unregister them before the scene is cleared. The handle
 * classes further down forward to the group, answer an empty handle or false when there is none,
 * and settle who holds the reference.
 */
#include "gfx/CScnGrp.h"

#include <algorithm>

#include "gfx/CHierarchyNode.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnLight.h"
#include "gfx/CScnOccluder.h"
#include "gfx/CScnReflector.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxScnCam.h"
#include "krt/dbg/Notify.h"

namespace vdl {
namespace gfx {

namespace {

// Decides which frames get an update entry. Registering and unregistering both ask it, so the
// frames taken off the lists are of the same kinds as those put on.
bool IsUpdated(const CScnFrame* frame) {
    return frame->mType == CScnFrame::eObject || frame->mType == CScnFrame::eCamera ||
           frame->mType == CScnFrame::eGroup;
}

// A plain frame made on demand that nobody took goes again.
void DropUnheldPlain(CScnFrame* frame) {
    if (frame != nullptr && frame->mType == CScnFrame::eFrame && frame->GetRefCount() == 0) {
        // The count goes from 0 to 1 and back, so the ordinary release path runs for a frame that
        // never had a holder.
        frame->AddRef();
        frame->Release();
    }
}

// Each listed frame takes its first entry off `list` (a frame listed
// k times, its first k entries); the rest keep their order. One pass over the
// list, however many frames go. `frameOf` gives an entry's frame.
template <class TEntry, class TFrameOf>
void DropListed(std::vector<TEntry>& list, std::vector<CScnFrame*>& gone, TFrameOf frameOf) {
    const auto same = [&](CScnFrame* frame, const TEntry& entry) { return frame == frameOf(entry); };
    // One frame, the usual case for a single object leaving, needs neither the sort nor the buffer
    // below. A frame that is not listed changes nothing.
    if (gone.size() == 1) {
        const auto at = std::find_if(list.begin(), list.end(), [&](const TEntry& entry) { return same(gone[0], entry); });
        if (at != list.end()) list.erase(at);
        return;
    }
    if (gone.empty()) return;
    // A whole group in the order it registered in: everything goes.
    if (gone.size() == list.size() && std::equal(gone.begin(), gone.end(), list.begin(), same)) {
        list.clear();
        return;
    }
    // Sorting by address allows a binary search per entry and puts repeats side by side; the
    // caller's vector is left reordered. With gone = A, A, B and list = A, C, A, B, A, the first
    // two A entries use up both A slots, B uses its own, and the last A finds no free slot, so C,
    // A remain.
    std::sort(gone.begin(), gone.end());
    std::vector<uint8_t> taken(gone.size(), 0);
    size_t kept = 0;
    for (const TEntry& entry : list) {
        CScnFrame* const frame = frameOf(entry);
        size_t i = size_t(std::lower_bound(gone.begin(), gone.end(), frame) - gone.begin());
        while (i < gone.size() && gone[i] == frame && taken[i] != 0) ++i;
        if (i < gone.size() && gone[i] == frame) {
            taken[i] = 1;
            continue;
        }
        // Compacts in place: kept never runs ahead of the entry being read, so no unread entry is
        // overwritten, and the resize only trims the tail.
        list[kept++] = entry;
    }
    list.resize(kept);
}

bool ComesBefore(const CScnGrp::TAwakeFrame& entry, uint64_t order) { return entry.mOrder < order; }

// Null stands for a camera or nested group in the update code, which has no quiet state to ask
// about and no link back to its list.
CScnObj* ObjectOf(CScnFrame* frame) {
    return frame->mType == CScnFrame::eObject ? static_cast<CScnObj*>(frame) : nullptr;
}

}  // namespace

// The awake list starts out empty, which counts as sorted.
CScnGrp::CScnGrp()
    : CScnFrame(kVisible, eGroup),
      mScene(nullptr),
      mHierarchyAnim(nullptr),
      mPropAnim(nullptr),
      mNextOrder(0),
      mAwakeSorted(true),
      mWalking(false),
      mAwakeChanged(false),
      mWalkAll(false) {}

CScnGrp::~CScnGrp() {
    DropAnims();
    // Must come before mScene is cleared, because unregistering does nothing without a scene.
    if (mNode != nullptr) UnRegisterSpatial(mNode);
    mScene = nullptr;
    // Nothing is listed outside a scene; an object left listed keeps no link.
    for (CScnFrame* frame : mUpdateFrames) {
        CScnObj* object = ObjectOf(frame);
        // The link is cleared only when it points here; an object listed by another group keeps
        // that group's link and awake state.
        if (object != nullptr && object->mUpdateGroup == this) {
            object->mUpdateGroup = nullptr;
            object->mAwake = false;
        }
    }
    std::vector<CScnFrame*>().swap(mUpdateFrames);
    std::vector<TAwakeFrame>().swap(mAwakeFrames);
}

// Gives the group its own root node, linked below parent if there is one, before the base
// initialisation takes the node over. Fails on a null world, and also when the base reports
// success but no node was set.
bool CScnGrp::Init(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, CWorld* aWorld, bool flag) {
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, aWorld, "gfx::CScnGrp::Init: CWorld can't be null here!!!");
    if (aWorld == nullptr) return false;
    auto* root = new CHierarchyRoot(this, Id(gid_Root));
    if (parent != nullptr) parent->Link(root);
    return CScnFrame::Init(name, lock, root, aWorld, flag) && mNode != nullptr;
}

// A scene puts the whole subtree into its index and the update lists; null takes it out again. The
// two branches set mScene in opposite order because registering and unregistering both need it to
// be set. Null for a group that is in no scene does nothing.
void CScnGrp::AddToScene(CScene* scene) {
    if (scene != nullptr) {
        mScene = scene;
        RegisterSpatial(mNode);
    } else if (mScene != nullptr) {
        UnRegisterSpatial(mNode);
        mScene = nullptr;
    }
}

// Does the same as adding to a null scene, and a second call finds mScene already null and
// returns.
void CScnGrp::OnRemoveFromScene() {
    if (mScene == nullptr) return;
    if (mNode != nullptr) UnRegisterSpatial(mNode);
    mScene = nullptr;
}

// Differs from an ordinary removal only in how the index lets go of the frames: they are forgotten
// rather than unregistered one by one. The update lists are cleared of them in the same way.
void CScnGrp::OnSceneEnd() {
    if (mScene == nullptr) return;
    if (mNode != nullptr) UnRegisterSpatial(mNode, true);
    mScene = nullptr;
}

void CScnGrp::RemoveFromScene() {
    if (mScene == nullptr) return;
    // Holds a reference until the return, so the group outlives the call even if the scene held
    // the last one.
    const dtl::CRefPtr<CScnGrp> hold(this);
    mScene->RemoveGroup(hold);
}

// Climbs from the node itself to the nearest group that has a scene of its own. A nested group
// normally has none and is passed over, so frames below it are registered and updated by the
// enclosing group that is in the scene.
CScnGrp* CScnGrp::FindSceneGroup(CHierarchyNode* node) {
    for (CHierarchyNode* n = node; n != nullptr; n = n->mParent) {
        CScnFrame* frame = n->mFrame;
        if (frame != nullptr && frame->mType == eGroup && static_cast<CScnGrp*>(frame)->mScene != nullptr) {
            return static_cast<CScnGrp*>(frame);
        }
    }
    return nullptr;
}

// Walks node and everything below it, up to the node that End gives. Without a scene or a spatial
// index nothing is registered, and so nothing gets an update entry either. Frames that already
// have an index item are skipped, so registering an overlapping subtree again adds no second
// entry.
void CScnGrp::RegisterSpatial(CHierarchyNode* node) {
    if (mScene == nullptr || node == nullptr || mScene->GetSpatialMgr() == nullptr) return;
    CSpatialMgr& index = *mScene->GetSpatialMgr();
    CHierarchyNode* const end = node->End();
    for (CHierarchyNode* n = node; n != nullptr && n != end; n = n->Next()) {
        CScnFrame* frame = n->mFrame;
        if (frame == nullptr || frame->mSpatialItem != nullptr) continue;  // registered once
        index.RegisterFrame(frame);
        // The group itself is indexed but not listed, since its own update would otherwise call
        // itself.
        if (frame != this && IsUpdated(frame)) Enter(frame);
    }
}

// Gives the frame the next order number and lists it. Numbers only grow, so they record the order
// of registration, and an object keeps its number for as long as it stays listed, however often it
// falls quiet and wakes.
void CScnGrp::Enter(CScnFrame* frame) {
    const uint64_t order = mNextOrder++;
    mUpdateFrames.push_back(frame);
    CScnObj* object = ObjectOf(frame);
    if (object == nullptr) {
        // Cameras and nested groups are always awake.
        Awaken(TAwakeFrame{order, frame});
        return;
    }
    // An object keeps one place in one list: a second entry, possible only
    // when the index failed to make its item, stays out of the awake list.
    if (object->mUpdateGroup != nullptr) return;
    // The link has to be set before Enlist, which ignores objects that are not linked to this
    // group.
    object->mUpdateGroup = this;
    object->mUpdateOrder = order;
    if (!object->IsQuiet()) Enlist(object);
}

// Wakes a listed object. It comes back under its stored order number, so it regains its old place
// among the others instead of going last. An object already awake, or listed elsewhere, is left
// alone.
void CScnGrp::Enlist(CScnObj* object) {
    if (object->mAwake || object->mUpdateGroup != this) return;
    object->mAwake = true;
    Awaken(TAwakeFrame{object->mUpdateOrder, object});
}

// Adds an entry while keeping the list in order where that matters. With orders 2 and 7 awake,
// waking 5 during a walk inserts it to give 2, 5, 7. Outside a walk it is appended as 2, 7, 5 and
// the next walk sorts once, which is cheaper than inserting when many wake together.
void CScnGrp::Awaken(const TAwakeFrame& entry) {
    if (mAwakeFrames.empty() || mAwakeFrames.back().mOrder < entry.mOrder) {
        mAwakeFrames.push_back(entry);
    } else if (mWalking && mAwakeSorted) {
        // The walk meets it when it lies after the frame being updated.
        mAwakeFrames.insert(std::lower_bound(mAwakeFrames.begin(), mAwakeFrames.end(), entry.mOrder, ComesBefore),
                            entry);
    } else {
        mAwakeFrames.push_back(entry);
        mAwakeSorted = false;
    }
    // Tells a walk in progress that its index may no longer point at the entry it was updating.
    mAwakeChanged = true;
}

// Takes frames off both lists and breaks the objects' links to the group. The vector passed in may
// come back reordered.
void CScnGrp::Leave(std::vector<CScnFrame*>& gone) {
    // The awake entries of the frames that go: a listed object's one entry,
    // and for any other frame its first entry each time it goes.
    std::vector<CScnFrame*> awake;
    for (CScnFrame* frame : gone) {
        CScnObj* object = ObjectOf(frame);
        if (object == nullptr) {
            awake.push_back(frame);
        } else if (object->mUpdateGroup == this) {
            // Clearing the link here also means that an object named twice in gone is put forward
            // only once for the awake list.
            object->mUpdateGroup = nullptr;
            // The awake state is read before it is reset; a quiet object has no awake entry to
            // remove.
            if (object->mAwake) awake.push_back(frame);
            object->mAwake = false;
        }
    }
    const size_t before = mAwakeFrames.size();
    DropListed(mAwakeFrames, awake, [](const TAwakeFrame& entry) { return entry.mFrame; });
    // A walk has to find its place again only if awake entries really went; the departure of quiet
    // objects does not disturb it.
    if (mAwakeFrames.size() != before) mAwakeChanged = true;
    DropListed(mUpdateFrames, gone, [](CScnFrame* frame) { return frame; });
}

// Drops a single object from the update lists without touching the spatial index. Does nothing
// once the object has left this group, so repeated calls do no harm.
void CScnGrp::Forget(CScnObj* object) {
    if (object->mUpdateGroup != this) return;
    std::vector<CScnFrame*> gone(1, object);
    Leave(gone);
}

void CScnGrp::UnRegisterSpatial(CHierarchyNode* node) { UnRegisterSpatial(node, false); }

void CScnGrp::UnRegisterSpatial(CHierarchyNode* node, bool indexEnds) {
    if (mScene == nullptr || node == nullptr || mScene->GetSpatialMgr() == nullptr) return;
    CSpatialMgr& index = *mScene->GetSpatialMgr();
    CHierarchyNode* const end = node->End();
    // The frames are gathered first and dropped together, so the lists are passed over once rather
    // than once per frame.
    std::vector<CScnFrame*> gone;
    // A walk of the whole group meets the frames of its update list.
    if (node == mNode) gone.reserve(mUpdateFrames.size());
    for (CHierarchyNode* n = node; n != nullptr && n != end; n = n->Next()) {
        CScnFrame* frame = n->mFrame;
        if (frame == nullptr) continue;
        if (indexEnds) {
            index.ForgetFrame(frame);
        } else {
            index.UnregisterFrame(frame);
        }
        if (frame != this && IsUpdated(frame)) gone.push_back(frame);
    }
    Leave(gone);
}

// Creates child frames from a resource and registers them if the group is in a scene, directly or
// through an enclosing group. The resource itself is the description when it has a Childs entry,
// otherwise its Scene entry is; with neither, nothing is created.
void CScnGrp::AddFrames(const res::CResRef& ref, bool flag) {
    if (mNode == nullptr) return;
    const res::CResLock lock(ref);
    res::CResLock desc = lock;
    if (!lock(Id(gid_Childs)).IsOk()) {
        desc = lock(Id(gid_Scene));
        if (!desc.IsOk()) return;
    }
    // Remembers where the new children begin, relying on them being linked after the existing
    // ones. With A and B present and C and D created, last is B and the loop below registers C and
    // D; in a group that was empty it starts at the first child.
    CHierarchyNode* const last = mNode->mLastChild;
    CreateChilds(desc, mNode, flag);
    CScnGrp* owner = FindSceneGroup(mNode);
    // Outside a scene the new frames stay unregistered until AddToScene walks the whole subtree.
    if (owner == nullptr) return;
    for (CHierarchyNode* n = last != nullptr ? last->mNext : mNode->mFirstChild; n != nullptr; n = n->mNext) {
        owner->RegisterSpatial(n);
    }
}

void CScnGrp::ReleaseFrames() {
    if (mNode == nullptr) return;
    CHierarchyNode* child = mNode->mFirstChild;
    while (child != nullptr) {
        // The next sibling is read first, because unlinking takes the child out of the chain and
        // may end its life.
        CHierarchyNode* const next = child->mNext;
        if (child->mFrame != nullptr) child->mFrame->UnLink();
        child = next;
    }
}

// Only a group at the top of its hierarchy does any work. A nested group returns at once, since
// the frames below it are listed by the enclosing group that is in the scene.
void CScnGrp::Update(float seconds) {
    if (mNode == nullptr || mNode->mParent != nullptr) return;
    UpdateAnims(seconds);
    if (mWalkAll) {
        WalkAll(seconds);
    } else {
        WalkAwake(seconds);
    }
    // Objects that have fallen quiet leave the awake list only now, after the walk. They keep
    // their link, their order number and their place in mUpdateFrames, so Enlist can bring them
    // back.
    size_t kept = 0;
    for (const TAwakeFrame& entry : mAwakeFrames) {
        CScnObj* object = ObjectOf(entry.mFrame);
        if (object != nullptr && object->IsQuiet()) {
            object->mAwake = false;
            continue;
        }
        mAwakeFrames[kept++] = entry;
    }
    mAwakeFrames.resize(kept);
    // A walk of this group that called this one finds its place again.
    mAwakeChanged = true;
}

// Updates the awake frames in order of registration, and copes with frames that wake, leave or
// start another walk of this group while it runs.
void CScnGrp::WalkAwake(float seconds) {
    if (!mAwakeSorted) {
        std::sort(mAwakeFrames.begin(), mAwakeFrames.end(),
                  [](const TAwakeFrame& a, const TAwakeFrame& b) { return a.mOrder < b.mOrder; });
        mAwakeSorted = true;
    }
    // An inner walk must not clear the flag for the outer one, so the earlier value is put back at
    // the end.
    const bool outer = mWalking;
    mWalking = true;
    // After an update that added or removed entries the walk goes on from
    // the first entry after the one it updated.
    for (size_t i = 0; i < mAwakeFrames.size();) {
        // Copied, because the update may reallocate the list or remove this very entry.
        const TAwakeFrame entry = mAwakeFrames[i];
        // Reset before each update, so that the flag speaks for that update alone.
        mAwakeChanged = false;
        const CScnObj* object = ObjectOf(entry.mFrame);
        // An object may have turned quiet since it was listed; it is passed over here and removed
        // after the walk.
        if (object == nullptr || !object->IsQuiet()) entry.mFrame->Update(seconds);
        if (!mAwakeChanged) {
            ++i;
            continue;
        }
        // With orders 2, 5, 7 and the walk at 5, an update that removes 2 and 5 leaves 7 at index
        // 0, and the search returns 0. Simply stepping on would miss it. If 3 woke instead, the
        // list is 2, 3, 5, 7 and the walk goes on at 7; 3 waits for the next update.
        i = size_t(std::upper_bound(mAwakeFrames.begin(), mAwakeFrames.end(), entry.mOrder,
                                    [](uint64_t order, const TAwakeFrame& e) { return order < e.mOrder; }) -
                   mAwakeFrames.begin());
    }
    mWalking = outer;
}

// The alternative walk over every listed frame. It asks each object directly whether it is quiet
// and does not depend on the awake list, nor does it set mWalking, so frames woken meanwhile may
// be appended unsorted.
void CScnGrp::WalkAll(float seconds) {
    // Walked against the live size: an update may unlink frames.
    for (size_t i = 0; i < mUpdateFrames.size(); ++i) {
        CScnFrame* frame = mUpdateFrames[i];
        if (frame->mType == eObject && static_cast<const CScnObj*>(frame)->IsQuiet()) continue;
        frame->Update(seconds);
    }
}

CScnFrame* CScnGrp::FirstFrame() const { return GetChild(); }

// Continues from a direct child of this group. A frame that was unlinked or moved to another
// parent ends the iteration with null.
CScnFrame* CScnGrp::NextFrame(const CScnFrame* frame) const {
    if (frame == nullptr || frame->mNode == nullptr || frame->mNode->mParent != mNode) return nullptr;
    return frame->GetNextSibling();
}

// Searches the whole subtree, starting at the group's own node. A node without a frame counts as a
// plain frame, and one is obtained for it only when that type is asked for.
CScnFrame* CScnGrp::FindFirst(eType type) const {
    if (mNode == nullptr) return nullptr;
    CHierarchyNode* const end = mNode->End();
    for (CHierarchyNode* n = mNode; n != nullptr && n != end; n = n->Next()) {
        if (n->mFrame == nullptr) {
            if (type == eFrame) return GetFrameFromHierarchyNode(n);
        } else if (n->mFrame->mType == type) {
            return n->mFrame;
        }
    }
    return nullptr;
}

CScnFrame* CScnGrp::FindKind(const TName& name, eType type) const {
    CScnFrame* frame = FindChild(name, false);
    if (frame != nullptr && frame->mType == type) return frame;
    // The lookup may have made a plain frame just to answer; since its type does not match, it is
    // not left behind.
    DropUnheldPlain(frame);
    return nullptr;
}

bool CScnGrp::AddKind(CScnFrame* frame) {
    if (mNode == nullptr || frame == nullptr) return false;
    Link(frame);
    return true;
}

// Unlinks a frame only if it is found as a child of this group. The extra reference keeps it alive
// through UnLink; if nobody else holds it, it goes at the final Release.
void CScnGrp::ReleaseKind(CScnFrame* frame) {
    if (frame == nullptr || FindChild(frame, false) == nullptr) return;
    frame->AddRef();
    frame->UnLink();
    frame->Release();
}

// Unlike the overload above, this one returns the frame with the added reference still on it, and
// the caller must release it.
CScnFrame* CScnGrp::ReleaseKind(const TName& name, eType type) {
    CScnFrame* frame = FindKind(name, type);
    if (frame == nullptr) return nullptr;
    frame->AddRef();
    frame->UnLink();
    return frame;
}

// Links a newly created frame into the group. The frame is returned even when the group has no
// node to link it to.
CScnFrame* CScnGrp::Adopt(CScnFrame* created) {
    if (created != nullptr && mNode != nullptr) Link(created);
    return created;
}

// The world makes the frame without a parent and Adopt then links it here; without a world the
// result is null. The creators below work in the same way.
CScnObj* CScnGrp::CreateObject(const TName& name, const res::CResLock& lock, bool flag) {
    return mWorld != nullptr ? static_cast<CScnObj*>(Adopt(mWorld->CreateObject(name, lock, nullptr, flag))) : nullptr;
}
CScnCam* CScnGrp::CreateCamera(const TName& name, const res::CResLock& lock, bool flag) {
    return mWorld != nullptr ? static_cast<CScnCam*>(Adopt(mWorld->CreateCamera(name, lock, nullptr, flag))) : nullptr;
}
// Returns the base type, because what the world makes from the resource need not be a dummy; the
// handle version checks the type.
CScnFrame* CScnGrp::CreateDummy(const TName& name, const res::CResLock& lock, bool flag) {
    return mWorld != nullptr ? Adopt(mWorld->CreateDummy(name, lock, nullptr, flag)) : nullptr;
}
CScnLight* CScnGrp::CreateLight(const TName& name, const res::CResLock& lock, bool flag) {
    return mWorld != nullptr ? static_cast<CScnLight*>(Adopt(mWorld->CreateLight(name, lock, nullptr, flag))) : nullptr;
}
CScnOccluder* CScnGrp::CreateOccluder(const TName& name, const res::CResLock& lock, bool flag) {
    return mWorld != nullptr ? static_cast<CScnOccluder*>(Adopt(mWorld->CreateOccluder(name, lock, nullptr, flag)))
                             : nullptr;
}
CScnReflector* CScnGrp::CreateReflector(const TName& name, const res::CResLock& lock, bool flag) {
    return mWorld != nullptr ? static_cast<CScnReflector*>(Adopt(mWorld->CreateReflector(name, lock, nullptr, flag)))
                             : nullptr;
}

// Each successful test replaces the earlier choice, so this relies on a test succeeding only for a
// hit nearer than distance and storing the new value there. The value passed in therefore limits
// the search. Only the object's own visible flag counts: a visible object below a hidden group can
// still be picked.
CScnObj* CScnGrp::SelectObj(const GVec3<float>& origin, const GVec3<float>& dir, float& distance) const {
    if (mNode == nullptr) return nullptr;
    CScnObj* best = nullptr;
    CHierarchyNode* const end = mNode->End();
    for (CHierarchyNode* n = mNode; n != nullptr && n != end; n = n->Next()) {
        CScnFrame* frame = n->mFrame;
        if (frame == nullptr || frame->mType != eObject || (frame->mFlags & kVisible) == 0) continue;
        auto* object = static_cast<CScnObj*>(frame);
        if (object->TestNearestRayCollision(origin, dir, distance)) best = object;
    }
    return best;
}

bool CScnGrp::TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& distance) const {
    return SelectObj(origin, dir, distance) != nullptr;
}

// These casts go by mType, which must match the real class of the frame. They are defined here,
// where both derived classes are complete.
CScnObj* CScnFrame::AsObj() { return mType == eObject ? static_cast<CScnObj*>(this) : nullptr; }
const CScnObj* CScnFrame::AsObj() const { return mType == eObject ? static_cast<const CScnObj*>(this) : nullptr; }
CScnGrp* CScnFrame::AsGrp() { return mType == eGroup ? static_cast<CScnGrp*>(this) : nullptr; }
const CScnGrp* CScnFrame::AsGrp() const { return mType == eGroup ? static_cast<const CScnGrp*>(this) : nullptr; }

}  // namespace gfx

gfxScnObj gfxScnFrame::AsObj() const { return gfxScnObj(mFrame ? mFrame->AsObj() : nullptr); }
gfxScnGrp gfxScnFrame::AsGrp() const { return gfxScnGrp(mFrame ? mFrame->AsGrp() : nullptr); }

namespace {

// The nearest group at or above the frame's node, as a handle.
gfxScnGrp ParentGroupOf(const gfx::CScnFrame* frame) {
    gfx::CScnFrame* group = frame != nullptr ? frame->GetParentGroup() : nullptr;
    return gfxScnGrp(static_cast<gfx::CScnGrp*>(group));
}

}  // namespace

gfxScnGrp gfxScnObj::GetParentGroup() const { return ParentGroupOf(mObj.Get()); }

// Gives only the scene the group was itself added to. A nested group yields an empty handle even
// while the group around it is in a scene.
gfxScene gfxScnGrp::GetParentScene() const { return gfxScene(mGrp ? mGrp->mScene : nullptr); }

gfxScnFrame gfxScnGrp::NextFrame(const gfxScnFrame& frame) const {
    return gfxScnFrame(mGrp ? mGrp->NextFrame(frame.Get()) : nullptr);
}

gfxScnObj gfxScnGrp::FindObject(const TName& name) const {
    return gfxScnObj(mGrp ? static_cast<gfx::CScnObj*>(mGrp->FindKind(name, gfx::CScnFrame::eObject)) : nullptr);
}

gfxScnObj gfxScnGrp::ReleaseObject(const TName& name) {
    if (!mGrp) return gfxScnObj();
    gfx::CScnFrame* frame = mGrp->ReleaseKind(name, gfx::CScnFrame::eObject);
    // The handle must take its reference before the one from ReleaseKind is dropped. Counting just
    // these two, the count goes 1, 2, 1; in the opposite order it could reach 0 and end the frame
    // before it is returned.
    const gfxScnObj handle(static_cast<gfx::CScnObj*>(frame));
    if (frame != nullptr) frame->Release();  // the handle holds it now
    return handle;
}

gfxScnObj gfxScnGrp::CreateObject(const TName& name, const res::CResRef& ref, bool flag) {
    return gfxScnObj(mGrp ? mGrp->CreateObject(name, res::CResLock(ref), flag) : nullptr);
}

namespace {

// A named direct child of the kind's type, as that kind's handle.
template <class THandle, class TKind>
THandle FindAs(gfx::CScnGrp* group, const gfxScnGrp::TName& name, gfx::CScnFrame::eType type) {
    // FindKind has already compared the type, so the cast is right as long as the caller pairs
    // TKind with its matching type value.
    return THandle(group != nullptr ? static_cast<TKind*>(group->FindKind(name, type)) : nullptr);
}

// Unlinks the named direct child of that type; the handle takes over the
// reference ReleaseKind hands back.
template <class THandle, class TKind>
THandle ReleaseAs(gfx::CScnGrp* group, const gfxScnGrp::TName& name, gfx::CScnFrame::eType type) {
    gfx::CScnFrame* frame = group != nullptr ? group->ReleaseKind(name, type) : nullptr;
    const THandle handle(static_cast<TKind*>(frame));
    if (frame != nullptr) frame->Release();
    return handle;
}

// False means that a handle was empty or that the group has no node to link to.
bool AddTo(gfx::CScnGrp* group, gfx::CScnFrame* frame) { return group != nullptr && frame != nullptr && group->AddKind(frame); }

void ReleaseFrom(gfx::CScnGrp* group, gfx::CScnFrame* frame) {
    if (group != nullptr) group->ReleaseKind(frame);
}

}  // namespace

gfxScnCam gfxScnGrp::FindCamera(const TName& name) const {
    return FindAs<gfxScnCam, gfx::CScnCam>(mGrp.Get(), name, gfx::CScnFrame::eCamera);
}
bool gfxScnGrp::AddCamera(const gfxScnCam& camera) { return AddTo(mGrp.Get(), camera.Get()); }
void gfxScnGrp::ReleaseCamera(const gfxScnCam& camera) { ReleaseFrom(mGrp.Get(), camera.Get()); }
gfxScnCam gfxScnGrp::ReleaseCamera(const TName& name) {
    return ReleaseAs<gfxScnCam, gfx::CScnCam>(mGrp.Get(), name, gfx::CScnFrame::eCamera);
}
// Takes no resource: the camera is created from an empty lock.
gfxScnCam gfxScnGrp::CreateCamera(const TName& name) {
    return gfxScnCam(mGrp ? mGrp->CreateCamera(name, res::CResLock(), false) : nullptr);
}

gfxScnDummy gfxScnGrp::FindDummy(const TName& name) const {
    return FindAs<gfxScnDummy, gfx::CScnDummy>(mGrp.Get(), name, gfx::CScnFrame::eDummy);
}
bool gfxScnGrp::AddDummy(const gfxScnDummy& dummy) { return AddTo(mGrp.Get(), dummy.Get()); }
void gfxScnGrp::ReleaseDummy(const gfxScnDummy& dummy) { ReleaseFrom(mGrp.Get(), dummy.Get()); }
gfxScnDummy gfxScnGrp::ReleaseDummy(const TName& name) {
    return ReleaseAs<gfxScnDummy, gfx::CScnDummy>(mGrp.Get(), name, gfx::CScnFrame::eDummy);
}
gfxScnDummy gfxScnGrp::CreateDummy(const TName& name, const res::CResRef& ref, bool flag) {
    // By the time the type is tested the frame has already been linked. If it is not a dummy the
    // caller gets an empty handle, but the frame stays in the group.
    gfx::CScnFrame* made = mGrp ? mGrp->CreateDummy(name, res::CResLock(ref), flag) : nullptr;
    return gfxScnDummy(made != nullptr && made->mType == gfx::CScnFrame::eDummy ? static_cast<gfx::CScnDummy*>(made)
                                                                                : nullptr);
}

gfxScnLight gfxScnGrp::FindLight(const TName& name) const {
    return FindAs<gfxScnLight, gfx::CScnLight>(mGrp.Get(), name, gfx::CScnFrame::eLight);
}
bool gfxScnGrp::AddLight(const gfxScnLight& light) { return AddTo(mGrp.Get(), light.Get()); }
void gfxScnGrp::ReleaseLight(const gfxScnLight& light) { ReleaseFrom(mGrp.Get(), light.Get()); }
gfxScnLight gfxScnGrp::ReleaseLight(const TName& name) {
    return ReleaseAs<gfxScnLight, gfx::CScnLight>(mGrp.Get(), name, gfx::CScnFrame::eLight);
}
gfxScnLight gfxScnGrp::CreateLight(const TName& name, const res::CResRef& ref, bool flag) {
    return gfxScnLight(mGrp ? mGrp->CreateLight(name, res::CResLock(ref), flag) : nullptr);
}

gfxScnOccluder gfxScnGrp::FindOccluder(const TName& name) const {
    return FindAs<gfxScnOccluder, gfx::CScnOccluder>(mGrp.Get(), name, gfx::CScnFrame::eOccluder);
}
bool gfxScnGrp::AddOccluder(const gfxScnOccluder& occluder) { return AddTo(mGrp.Get(), occluder.Get()); }
void gfxScnGrp::ReleaseOccluder(const gfxScnOccluder& occluder) { ReleaseFrom(mGrp.Get(), occluder.Get()); }
gfxScnOccluder gfxScnGrp::ReleaseOccluder(const TName& name) {
    return ReleaseAs<gfxScnOccluder, gfx::CScnOccluder>(mGrp.Get(), name, gfx::CScnFrame::eOccluder);
}
gfxScnOccluder gfxScnGrp::CreateOccluder(const TName& name, const res::CResRef& ref, bool flag) {
    return gfxScnOccluder(mGrp ? mGrp->CreateOccluder(name, res::CResLock(ref), flag) : nullptr);
}

gfxScnReflector gfxScnGrp::FindReflector(const TName& name) const {
    return FindAs<gfxScnReflector, gfx::CScnReflector>(mGrp.Get(), name, gfx::CScnFrame::eReflector);
}
bool gfxScnGrp::AddReflector(const gfxScnReflector& reflector) { return AddTo(mGrp.Get(), reflector.Get()); }
void gfxScnGrp::ReleaseReflector(const gfxScnReflector& reflector) { ReleaseFrom(mGrp.Get(), reflector.Get()); }
gfxScnReflector gfxScnGrp::ReleaseReflector(const TName& name) {
    return ReleaseAs<gfxScnReflector, gfx::CScnReflector>(mGrp.Get(), name, gfx::CScnFrame::eReflector);
}
gfxScnReflector gfxScnGrp::CreateReflector(const TName& name, const res::CResRef& ref, bool flag) {
    return gfxScnReflector(mGrp ? mGrp->CreateReflector(name, res::CResLock(ref), flag) : nullptr);
}

gfxScnGrp gfxScnDummy::GetParentGroup() const { return ParentGroupOf(Get()); }
gfxScnGrp gfxScnLight::GetParentGroup() const { return ParentGroupOf(Get()); }
gfxScnGrp gfxScnOccluder::GetParentGroup() const { return ParentGroupOf(Get()); }
// A frame of another type, or an empty handle, gives an empty camera handle, so callers can use
// this as a type test.
gfxScnCam gfxScnFrame::AsCam() const {
    return gfxScnCam(mFrame != nullptr && mFrame->mType == gfx::CScnFrame::eCamera ? static_cast<gfx::CScnCam*>(mFrame)
                                                                                  : nullptr);
}
gfxScnLight gfxScnFrame::AsLight() const {
    return gfxScnLight(mFrame != nullptr && mFrame->mType == gfx::CScnFrame::eLight
                           ? static_cast<gfx::CScnLight*>(mFrame)
                           : nullptr);
}

gfxScnObj gfxScnGrp::SelectObj(const GVec3<float>& origin, const GVec3<float>& dir, float& distance,
                               GVec3<float>&) const {
    // The caller's value is overwritten, so the search has no nearer limit than kBigFloat. This
    // happens even when the handle is empty.
    distance = gfx::kBigFloat;
    return gfxScnObj(mGrp ? mGrp->SelectObj(origin, dir, distance) : nullptr);
}

bool gfxScnGrp::TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& distance,
                                        GVec3<float>&) const {
    // Set before the group is tested, so distance has a defined value on a false result too.
    distance = gfx::kBigFloat;
    return mGrp && mGrp->TestNearestRayCollision(origin, dir, distance);
}

}  // namespace vdl
