/*
 * Keeps physics entities and scene frames in step by copying world poses between them. Load asks
 * the universe for an entity group, so a universe has to be set first; Bind then pairs those
 * entities with the owner's child frames by name. The flags given to Bind decide whether a pair
 * joins the graphics-to-physics list, the physics-to-graphics list or both. UpdateG2P and
 * UpdateP2G walk these lists, and UpdatePhysics steps the universe.
 */
#include "gfx/CPhysicsBindings.h"

#include <cmath>
#include <utility>

#include "gfx/CHierarchyNode.h"
#include "gfx/CScnObj.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxScnFrame.h"
#include "krt/strings/StaticHashString.h"
#include "res/CResLock.h"

namespace vdl {
namespace gfx {

namespace {

using TQuat = numeric::TQuaternion<float>;

// Interned again whenever the shared-string manager starts.
const krt::StaticHashString<krt::CHStrMgrNS> sBindingsKey("phy2gfx_bindings");

const CScnFrame::TName& BindingsKey() {
    return sBindingsKey;
}

}  // namespace

// The owner is held without a count, because a counted reference from its own bindings would keep
// it alive as long as they exist. DetachOwner therefore has to clear those pointers.
CBoundFrame::CBoundFrame(CScnFrame* frame, const CScnObj* owner)
    : mFrame(frame), mCounted(frame != nullptr && frame != static_cast<const CScnFrame*>(owner)) {
    if (mCounted) mFrame->AddRef();
}

// The count moves along with the pointer, so there is no AddRef here, and the emptied source has
// nothing left to release.
CBoundFrame::CBoundFrame(CBoundFrame&& other) noexcept : mFrame(other.mFrame), mCounted(other.mCounted) {
    other.mFrame = nullptr;
    other.mCounted = false;
}

CBoundFrame& CBoundFrame::operator=(CBoundFrame&& other) noexcept {
    // Without this test, moving an object onto itself would release its frame in Reset and then
    // copy back the cleared fields.
    if (this != &other) {
        Reset();
        mFrame = other.mFrame;
        mCounted = other.mCounted;
        other.mFrame = nullptr;
        other.mCounted = false;
    }
    return *this;
}

void CBoundFrame::Reset() {
    CScnFrame* frame = mFrame;
    const bool counted = mCounted;
    // The fields are cleared before Release, which may destroy the frame, so this object never
    // points at a dead one.
    mFrame = nullptr;
    mCounted = false;
    if (counted) frame->Release();
}

CHierarchyNode* CBoundFrame::Node() const { return mFrame != nullptr ? mFrame->mNode : nullptr; }

// On false, pose is left as the caller had it.
bool CBoundFrame::GetWorldPose(GPosQuat<float>& pose) const {
    const CHierarchyNode* node = Node();
    if (node == nullptr) return false;
    pose.mPos = node->GetGlobal().pos;
    pose.mQuat = node->GetGlobalRot();
    return true;
}

void CBoundFrame::SetWorldPose(const GPosQuat<float>& pose) const {
    if (CHierarchyNode* node = Node()) node->SetGlobal(pose.mPos, pose.mQuat);
}

// The binding stays in its lists; a rigid or geometry binding without a frame simply does nothing
// on update.
void CPhysicsBindings::IBinding::ForgetFrame(const CScnFrame* frame) {
    if (frame != nullptr && mFrame.Get() == frame) mFrame.Reset();
}

void TBindRigid2Frame::UpdateG2P() {
    GPosQuat<float> pose;
    if (mRigid.IsOk() && mFrame.GetWorldPose(pose)) mRigid.SetPQ(pose);
}

void TBindRigid2Frame::UpdateP2G() {
    // A missing frame or node needs no test here, since SetWorldPose ignores it.
    if (mRigid.IsOk()) mFrame.SetWorldPose(mRigid.GetPQ());
}

void TBindGeom2Frame::UpdateG2P() {
    GPosQuat<float> pose;
    if (mGeom.IsOk() && mFrame.GetWorldPose(pose)) mGeom.SetPQ(pose);
}

void TBindGeom2Frame::UpdateP2G() {
    if (mGeom.IsOk()) mFrame.SetWorldPose(mGeom.GetPQ());
}

// Finds a frame for each bone by name below the bound frame and stores the starting local pose of
// the first one found. An invalid object or a negative bone count leaves both vectors empty.
TBindCPS2Frame::TBindCPS2Frame(CBoundFrame&& frame, const phyCPS& cps, const CScnObj* owner)
    : IBinding(std::move(frame)), mCPS(cps), mRootPos(), mRootRot(TQuat::Identity()), mFirstBoneFrame(-1) {
    const int bones = mCPS.IsOk() ? mCPS.GetNumBones() : 0;
    mBonePoses.resize(size_t(bones > 0 ? bones : 0));
    mBoneFrames.resize(mBonePoses.size());
    CScnFrame* const bound = mFrame.Get();
    if (bound == nullptr) return;
    for (int i = 0; i < bones; ++i) {
        // A plain frame made on demand lives while somebody holds it.
        const dtl::CRefPtr<CScnFrame> found(bound->FindChild(mCPS.GetBoneName(i), true));
        if (!found) continue;
        // The slot takes its own reference before found lets go at the end of the pass.
        mBoneFrames[size_t(i)] = CBoundFrame(found.Get(), owner);
        // If bones 0 and 1 have no frame and bone 2 has one, this becomes 2. A value of -1 means
        // no bone has a frame, and GetRootPose then fails.
        if (mFirstBoneFrame < 0) mFirstBoneFrame = i;
    }
    if (mFirstBoneFrame < 0) return;
    if (const CHierarchyNode* node = mBoneFrames[size_t(mFirstBoneFrame)].Node()) {
        // Stored now because UpdateP2G later overwrites the pose of this very node.
        mRootPos = node->mLocalPos;
        mRootRot = node->mLocalRot;
    }
}

// Puts the stored local pose under the parent's current world pose instead of reading the node, so
// the output of UpdateP2G doesn't feed back into the root. With an unrotated parent at (10, 0, 0)
// and mRootPos (0, 2, 0) the result is (10, 2, 0); without a parent the stored pose is already
// global.
bool TBindCPS2Frame::GetRootPose(GPosQuat<float>& pose) const {
    if (mFirstBoneFrame < 0) return false;
    const CHierarchyNode* node = mBoneFrames[size_t(mFirstBoneFrame)].Node();
    if (node == nullptr) return false;
    const CHierarchyNode* parent = node->mParent;
    if (parent == nullptr) {
        pose = GPosQuat<float>(mRootPos, mRootRot);
        return true;
    }
    const TQuat parentRot = parent->GetGlobalRot();
    pose.mPos = parent->GetGlobal().pos + parentRot.Rotate(mRootPos);
    pose.mQuat = parentRot * mRootRot;
    return true;
}

// Starts from the same root pose as UpdateG2P but hands it to Reset rather than SetRootPQ.
void TBindCPS2Frame::SyncG2P() {
    GPosQuat<float> root;
    if (mCPS.IsOk() && GetRootPose(root)) mCPS.Reset(root);
}

void TBindCPS2Frame::UpdateG2P() {
    GPosQuat<float> root;
    if (mCPS.IsOk() && GetRootPose(root)) mCPS.SetRootPQ(root);
}

void TBindCPS2Frame::UpdateP2G() {
    GPosQuat<float> root;
    if (!mCPS.IsOk() || !GetRootPose(root)) return;
    // Slot 0 exists here: GetRootPose succeeds only if some bone has a frame, so the vector is not
    // empty.
    mBonePoses[0] = root;
    mCPS.UpdateGD(mBonePoses.data());
    // Slot k is bone k: a bone without a frame leaves the others in place.
    for (size_t k = 0; k < mBoneFrames.size(); ++k) mBoneFrames[k].SetWorldPose(mBonePoses[k]);
}

void TBindCPS2Frame::ForgetFrame(const CScnFrame* frame) {
    IBinding::ForgetFrame(frame);
    for (CBoundFrame& bone : mBoneFrames) {
        // The slot is emptied, not erased, because its index has to go on matching the bone
        // number.
        if (frame != nullptr && bone.Get() == frame) bone.Reset();
    }
}

CPhysicsBindings::CPhysicsBindings(CScnObj* owner)
    : mOwner(owner), mOwnsUniverse(false), mAutoUpdatePhysics(false), mRunning(true) {}

// The bindings go first, as they refer to entities of the group, and the group goes before the
// universe that created it. The three lists share the same pointers, so only mBindings may delete
// them.
CPhysicsBindings::~CPhysicsBindings() {
    for (IBinding* binding : mBindings) delete binding;
    std::vector<IBinding*>().swap(mBindings);
    std::vector<IBinding*>().swap(mPhysicsToGraphics);
    std::vector<IBinding*>().swap(mGraphicsToPhysics);
    mGroup.Destroy();
    if (mOwnsUniverse) mUniverse.Destroy();
    mGroup = phyGroup();
    mUniverse = phyUniverse();
    mOwner = nullptr;
    mResource = res::CResRef();
}

// Afterwards Bind returns 0 and Load names its group with an empty name; a second call does
// nothing.
void CPhysicsBindings::DetachOwner() {
    if (mOwner == nullptr) return;
    for (IBinding* binding : mBindings) binding->ForgetFrame(mOwner);
    mOwner = nullptr;
}

int CPhysicsBindings::Load(const res::CResRef& res, int groupParam) {
    // Kept in a member because Bind reads its key dictionary from the same resource later.
    mResource = res;
    const res::CResLock lock(mResource);
    if (!lock(Id(gid_Scene)).IsOk()) return 0;
    const TName name = mOwner != nullptr ? mOwner->mName : TName();
    mGroup = mUniverse.CreateGroup(name, mResource, groupParam);
    return mGroup.GetNumEntities();
}

// Returns the number of bindings made, and needs an earlier Load for the resource and the group.
// Only the dictionary's keys are used: of five keys, one without a frame and one whose kind the
// flags leave out, three are counted.
int CPhysicsBindings::Bind(unsigned flags) {
    const res::CResLock lock(mResource);
    const res::CResLock keys = lock(Id(gid_Scene))(BindingsKey());
    if (!keys.IsOk() || keys.Type() != res::eDict || keys.Size() == 0) return 0;
    if (mOwner == nullptr || !mGroup.IsOk()) return 0;
    int made = 0;
    const uint32_t count = keys.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const TName key = keys.DictKey(i).AsStrId(TName());
        phyEntity entity = mGroup.FindEntity(key);
        const dtl::CRefPtr<CScnFrame> frame(mOwner->FindChild(key, true));
        if (!frame) continue;
        made += BindEntity(entity, frame.Get(), flags);
    }
    return made;
}

// The entity's kind selects one flag; if that flag is off or the entity is invalid, the result is
// 0.
int CPhysicsBindings::BindEntity(phyEntity& entity, CScnFrame* frame, unsigned flags) {
    if (frame == nullptr) return 0;
    if (phyGeom* geom = entity.get_if<phyGeom>()) {
        return (flags & kBindGeoms) != 0 && geom->IsOk() ? BindGeom(entity, frame, flags) : 0;
    }
    if (phyRigid* rigid = entity.get_if<phyRigid>()) {
        return (flags & kBindRigids) != 0 && rigid->IsOk() ? BindRigid(entity, frame, flags) : 0;
    }
    if (phyCPS* cps = entity.get_if<phyCPS>()) {
        return (flags & kBindCPS) != 0 && cps->IsOk() ? BindCPS(entity, frame, flags) : 0;
    }
    return 0;
}

// Takes ownership of the binding. With both direction flags it joins both lists; with neither it
// is kept but not updated. The constant 1 lets Bind add up the results.
int CPhysicsBindings::Adopt(IBinding* binding, unsigned flags) {
    mBindings.push_back(binding);
    if ((flags & kGraphicsToPhysics) != 0) mGraphicsToPhysics.push_back(binding);
    if ((flags & kPhysicsToGraphics) != 0) mPhysicsToGraphics.push_back(binding);
    return 1;
}

int CPhysicsBindings::BindGeom(phyEntity& entity, CScnFrame* frame, unsigned flags) {
    const phyGeom* geom = entity.get_if<phyGeom>();
    if (geom == nullptr) return 0;
    return Adopt(new TBindGeom2Frame(CBoundFrame(frame, mOwner), *geom), flags);
}

int CPhysicsBindings::BindRigid(phyEntity& entity, CScnFrame* frame, unsigned flags) {
    const phyRigid* rigid = entity.get_if<phyRigid>();
    if (rigid == nullptr) return 0;
    return Adopt(new TBindRigid2Frame(CBoundFrame(frame, mOwner), *rigid), flags);
}

int CPhysicsBindings::BindCPS(phyEntity& entity, CScnFrame* frame, unsigned flags) {
    const phyCPS* cps = entity.get_if<phyCPS>();
    if (cps == nullptr) return 0;
    // The owner is passed a second time so that bone frames follow the same counting rule as the
    // main frame.
    return Adopt(new TBindCPS2Frame(CBoundFrame(frame, mOwner), *cps, mOwner), flags);
}

void CPhysicsBindings::UpdateG2P() {
    if (!mRunning) return;
    for (size_t i = 0; i < mGraphicsToPhysics.size(); ++i) mGraphicsToPhysics[i]->UpdateG2P();
}

void CPhysicsBindings::UpdateP2G() {
    if (!mRunning) return;
    for (size_t i = 0; i < mPhysicsToGraphics.size(); ++i) mPhysicsToGraphics[i]->UpdateP2G();
}

void CPhysicsBindings::UpdatePhysics(float dt) {
    // The sign of dt is dropped, so -0.02 steps the simulation forward by 0.02.
    if (mRunning && mUniverse.IsOk()) mUniverse.UpdateStep(std::fabs(dt));
}

// Runs even when mRunning is false, unlike the updates. The first loop finishes before any SyncP2G
// starts.
void CPhysicsBindings::Sync() {
    for (size_t i = 0; i < mGraphicsToPhysics.size(); ++i) mGraphicsToPhysics[i]->SyncG2P();
    for (size_t i = 0; i < mGraphicsToPhysics.size(); ++i) mGraphicsToPhysics[i]->SyncP2G();
}

void CPhysicsBindings::DrawDebug() const {
    if (mUniverse.IsOk()) mUniverse.DrawDebug();
}

}  // namespace gfx

// With own set, the destructor of the bindings also destroys the universe; otherwise that stays
// with the caller.
void gfxPhysics::SetUniverse(const phyUniverse& universe, bool own) {
    if (!mBindings) return;
    mBindings->mUniverse = universe;
    mBindings->mOwnsUniverse = own;
}

bool gfxPhysics::BindExt(phyEntity& entity, gfxScnFrame& frame, unsigned flags) {
    if (!mBindings) return false;
    // Keeps the frame referenced until BindExt has returned.
    const dtl::CRefPtr<gfx::CScnFrame> held(frame.Get());
    return mBindings->BindExt(entity, held.Get(), flags);
}

}  // namespace vdl
