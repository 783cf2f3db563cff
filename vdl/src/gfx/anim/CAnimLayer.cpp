/*
 * Plays named animation layers on top of a base hierarchy animation, each layer weighted by a fade
 * in, a fade out and its node weights. A frame's time is cut at the next synchronisation point of
 * the base or a layer; each piece advances the base, then lets the layers blend their root
 * movement into the same delta, which is added to the list's root transform. After the last piece
 * the base writes its values, the layers mix theirs into the base's table, and the root is
 * reconciled with any move made by the game. An idle base stops the whole list, layers included.
 * The handle classes at the end forward to a layer or list and fall back to doing nothing or to a
 * default when they hold none.
 */
#include "gfx/CAnimLayer.h"

#include <cmath>
#include <cstring>

#include "anm/CAnimPlayer.h"
#include "anm/CAnimRes.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnFrame.h"
#include "krt/ptable/CPropDef.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "res/CResRef.h"

namespace vdl {
namespace gfx {

namespace {

using TQuatF = numeric::TQuaternion<float>;

// The largest int, so it loses each minimum taken against a real time and keeps the cutting loop
// from running.
constexpr int kNoSync = 2147483647;
// Cuts of one list update: a queue reporting the same synchronisation point
// again must not stall the frame.
constexpr int kMaxCuts = 256;

// The two resting fades differ in their start weight: 1 means fully in, and 0 means not yet going
// out, which GetFadeOutWeight turns into 1.
anm::CFadeController NoFadeIn() { return anm::CFadeController(1.0f, 0u, 0u); }
anm::CFadeController NoFadeOut() { return anm::CFadeController(0.0f, 0u, 0u); }

// Length in ms of an animation resource; false for any other resource.
bool AnimLength(const res::CResRef& ref, int& length) {
    // On failure `length` keeps the caller's value. Lengths that do not fit an int are capped.
    const anm::CAnimRes* anim = anm::AsAnimRes(ref.GetRes());
    if (anim == nullptr) return false;
    length = anim->mLengthMs > 2147483647u ? 2147483647 : int(anim->mLengthMs);
    return true;
}

// Turns a fraction of the clip into ms: 0.25 of 2000 gives 500, and 1.5 is held to 1 and gives
// 2000. A NaN fails the first comparison and reads as 0.
int ClampFraction(float fraction, int length) {
    const float f = fraction > 0.0f ? (fraction < 1.0f ? fraction : 1.0f) : 0.0f;
    return int(f * float(length));
}

// Whether entry `i` is a pointer-form vector or rotation.
bool BoundEntry(const CPropTable& table, uint32_t i) {
    const CPropType* type = table.GetType(i);
    return type == CPropTypeBuilder<GVec3<float> >::PointerType() || type == CPropTypeBuilder<TQuatF>::PointerType();
}

// Rescales a running fade to speed `s` and lowers `t` to its remaining time.
void LimitByFade(anm::CFadeController& fade, float s, int& t) {
    // A finished fade sets no limit, and speed 0 must leave here because the lines below divide by
    // it.
    if (fade.time >= fade.endTime || s == 0.0f) return;
    if (fade.speed != s) {
        // Converts elapsed time and end to the new speed so the fade keeps its progress. At speed
        // 1 with time 100, delay 500 and fade time 300, a change to speed 2 gives time 50 and end
        // 400, so 350 ms remain.
        fade.time = anm::TruncateMs(float(fade.time) * fade.speed / s);
        fade.endTime = anm::TruncateMs(std::fabs(float(fade.delay + fade.fadeTime) / s));
        fade.speed = s;
    }
    const int left = fade.endTime - fade.time;
    if (left < t) t = left;
}

}  // namespace

// --- CAnimLayer -------------------------------------------------------------

CAnimLayer::CAnimLayer() : mFadeIn(NoFadeIn()), mFadeOut(NoFadeOut()) {}

CAnimLayer::~CAnimLayer() = default;

void CAnimLayer::Done() {
    CancelFading();
    CHierarchyAnimBase::Done();
}

float CAnimLayer::GetFadeInWeight() const { return mFadeIn.Weight(); }

float CAnimLayer::GetFadeOutWeight() const { return mFadeOut.Complete() ? 0.0f : 1.0f - mFadeOut.Weight(); }

// Takes the smaller of the two and not their product, so where a fade in at 0.6 overlaps a fade
// out at 0.3 the layer weighs 0.3.
float CAnimLayer::GetWeight() const {
    const float in = GetFadeInWeight();
    const float out = GetFadeOutWeight();
    return in < out ? in : out;
}

// The second test also catches a fade whose weight has reached zero before the controller counts
// as complete.
bool CAnimLayer::FadedOut() const { return mFadeOut.Complete() || GetFadeOutWeight() == 0.0f; }

bool CAnimLayer::IsFinished() const { return IsIdle() || FadedOut(); }

void CAnimLayer::CancelFading() {
    CancelFadeIn();
    CancelFadeOut();
}

void CAnimLayer::CancelFadeIn() { mFadeIn = NoFadeIn(); }

void CAnimLayer::CancelFadeOut() { mFadeOut = NoFadeOut(); }

void CAnimLayer::SetFadeOut(int ms) {
    if (IsIdle() || FadedOut()) return;
    // Starts from the weight the fade out has already reached, so a second call while fading does
    // not make the layer jump back to full. The delay is 0: it begins now, wherever the clip is.
    mFadeOut = anm::CFadeController(mFadeOut.Weight(), 0u, ms > 0 ? uint32_t(ms) : 0u);
}

// Both fades are held to 0..length, so the delay computed for the fade out cannot go negative.
// With a length of 1000, a fade in of 200 and a fade out of 300, the first runs from the start and
// the second waits 700 ms. A resource that is no animation has no length to fit, so the fades are
// cleared.
void CAnimLayer::SetFades(const res::CResRef& ref, int fadeIn, int fadeOut) {
    int length = 0;
    if (!AnimLength(ref, length)) {
        CancelFading();
        return;
    }
    // Negative fades read as none.
    const int fi = fadeIn < length ? (fadeIn > 0 ? fadeIn : 0) : length;
    const int fo = fadeOut < length ? (fadeOut > 0 ? fadeOut : 0) : length;
    // With no fade in the controller starts at 1; starting at 0 is only for a fade that has time
    // to rise.
    mFadeIn = anm::CFadeController(fi <= 0 ? 1.0f : 0.0f, 0u, uint32_t(fi));
    mFadeOut = anm::CFadeController(0.0f, uint32_t(length - fo), uint32_t(fo));
}

// Fractions of the clip, not ms. Overload choice rests on the argument type: a literal 1 means one
// millisecond, 1.0f the whole clip.
void CAnimLayer::SetFades(const res::CResRef& ref, float fadeIn, float fadeOut) {
    int length = 0;
    if (!AnimLength(ref, length)) {
        CancelFading();
        return;
    }
    SetFades(ref, ClampFraction(fadeIn, length), ClampFraction(fadeOut, length));
}

void CAnimLayer::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, int fadeIn, int fadeOut) {
    CHierarchyAnimBase::SetAnimation(ref, source);
    SetFades(ref, fadeIn, fadeOut);
}

void CAnimLayer::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, float fadeIn, float fadeOut) {
    CHierarchyAnimBase::SetAnimation(ref, source);
    SetFades(ref, fadeIn, fadeOut);
}

// The fades are set at once from the length of the added resource, replacing those that were
// running for the current animation.
void CAnimLayer::AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                               const anmTransitionInfo& transition, int fadeIn, int fadeOut) {
    CHierarchyAnimBase::AddTransition(ref, source, transition);
    SetFades(ref, fadeIn, fadeOut);
}

void CAnimLayer::AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                               const anmTransitionInfo& transition, float fadeIn, float fadeOut) {
    CHierarchyAnimBase::AddTransition(ref, source, transition);
    SetFades(ref, fadeIn, fadeOut);
}

void CAnimLayer::ReleaseAnimation() {
    CScnAnim::ReleaseAnimation();
    // Clears the fades too, so a finished fade out does not mute whatever is set next.
    CancelFading();
}

// Advances the animation and its fades, then blends the layer's root movement into the delta
// shared by the list. An idle layer drops its fades; a faded one no longer advances.
void CAnimLayer::UpdateTime(int ms, anm::TTransform& listDelta) {
    if (IsIdle()) {
        CancelFading();
        return;
    }
    if (FadedOut()) return;
    // The layer's movement is gathered apart from the list's, because it has to be weighted before
    // it may touch the shared delta.
    anm::TTransform layerDelta = anm::TTransform::Identity();
    CHierarchyAnimBase::UpdateTime(ms, layerDelta);
    const anm::CAnimState* state = mQueue->GetState();
    const float speed = state != nullptr ? state->speed : 1.0f;
    mFadeIn.Update(ms, speed);
    mFadeOut.Update(ms, speed);
    // The animation can end during the update above; such a layer adds no root movement for this
    // step.
    if (IsIdle()) return;
    if (!FadedOut()) {
        SyncRoot(listDelta, layerDelta);
        return;
    }
    // Calls the inherited version on purpose of keeping mFadeOut as it stands: FadedOut still
    // holds, so UpdateOutput skips the layer in this frame.
    CScnAnim::ReleaseAnimation();
}

void CAnimLayer::SyncRoot(anm::TTransform& listDelta, const anm::TTransform& layerDelta) const {
    // The first descriptor supplies the root's node weight; without descriptors the layer leaves
    // the root movement alone.
    const float w = GetWeight() * (mDescs.size() > 0 ? mDescs[0].mWeight : 0.0f);
    // Written as a negation so that a NaN weight leaves too.
    if (!(w > 0.0f)) return;
    if (w >= 1.0f) {
        listDelta = layerDelta;
        return;
    }
    const float s = 1.0f - w;
    const GVec3<float>& p = listDelta.position;
    const GVec3<float>& q = layerDelta.position;
    // A linear blend: with w = 0.25, a list x of 4 and a layer x of 8 give 0.75 * 4 + 0.25 * 8 =
    // 5. Since each layer blends into the result of those before it, the order of the layers
    // matters.
    listDelta.position = GVec3<float>(s * p.x + w * q.x, s * p.y + w * q.y, s * p.z + w * q.z);
    const TQuatF& a = listDelta.rotation;
    const TQuatF& b = layerDelta.rotation;
    // q and -q are the same rotation. Flipping the sign when the dot product is negative makes the
    // blend take the shorter way round.
    const float u = numeric::Dot(a, b) >= 0.0f ? w : -w;
    TQuatF r(s * a.x + u * b.x, s * a.y + u * b.y, s * a.z + u * b.z, s * a.w + u * b.w);
    const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    // The weighted sum is not of unit length, so it is normalised; a zero sum is left undivided.
    if (len > 0.0f) r = TQuatF(r.x / len, r.y / len, r.z / len, r.w / len);
    listDelta.rotation = r;
}

// Gives the time to the queue's next synchronisation point or to the end of a running fade,
// whichever is nearer, so the list cuts the frame where a fade ends.
int CAnimLayer::GetSynchroTime() const {
    if (IsIdle() || FadedOut()) return kNoSync;
    int t = CHierarchyAnimBase::GetSynchroTime();
    const anm::CAnimState* state = mQueue->GetState();
    if (state == nullptr) return t;
    const float s = std::fabs(state->speed);
    // A query that rescales: the fades follow the playing speed.
    CAnimLayer* self = const_cast<CAnimLayer*>(this);
    LimitByFade(self->mFadeIn, s, t);
    LimitByFade(self->mFadeOut, s, t);
    return t;
}

// Gives the layer its own storage for vectors and rotations that the table holds by pointer.
// Without it the layer would evaluate into the same fields as the base, leaving the mixer nothing
// to blend. Needs a freshly generated table.
void CAnimLayer::OwnValues() {
    uint32_t count = 0;
    for (uint32_t i = 0; i < mTable.GetSize(); ++i) count += BoundEntry(mTable, i) ? 1u : 0u;
    // Sized once, before any address is taken: the table entries will point into this store, and
    // growing it later could move the slots.
    mStore.assign(count, TSlot());
    uint32_t next = 0;
    for (uint32_t i = 0; i < mTable.GetSize() && next < count; ++i) {
        if (!BoundEntry(mTable, i)) continue;
        TSlot* slot = &mStore[next++];
        // Same property id (name and pointer form), so the mixer pairs the
        // entry with the base table's; only the target moves.
        const CPropDef def(mTable.GetTable()->entry(i).mId);
        const size_t bytes =
            mTable.GetType(i) == CPropTypeBuilder<TQuatF>::PointerType() ? sizeof(TQuatF) : sizeof(GVec3<float>);
        // Seeds the slot with the present value, so an entry that the animation does not write
        // still has something sensible to mix.
        if (const void* value = mTable.GetValuePtr(i)) std::memcpy(slot->mValue, value, bytes);
        void* target = slot->mValue;
        // The definition was built above because the entry it is read from goes away here.
        // Inserting at the same index keeps the table's order.
        mTable.Remove(i, i + 1);
        mTable.Insert(i, def, &target);
    }
}

void CAnimLayer::UpdateOutput(CPropTable output) {
    if (RootHidden() || IsIdle() || FadedOut()) return;
    // The table is rebuilt if it is missing, if the descriptors changed, if a rebuild was asked
    // for or if the hierarchy's change count has moved on.
    if (!mTable.HasTable() || mDescsChanged || mRegenerate ||
        (mRoot != nullptr && mStructureStamp != int32_t(mRoot->mChangeCount))) {
        GenerateAnimTable();
        OwnValues();
        // Must follow OwnValues, so that the queue writes to the redirected entries.
        mQueue->SetOutput(mTable);
    }
    mQueue->UpdateOutput();
    // Comes before the mix, so that the mixer sees the converted pose.
    if (mPose) TransformToLocal();
    mMixer.SetTables(output, mTable);
    mMixer.Update(GetWeight());
}

// --- CAnimLayerList ---------------------------------------------------------

CAnimLayerList::CAnimLayerList()
    : mRoot(nullptr),
      mBase(nullptr),
      mRootRot(TQuatF::Identity()),
      mRootRows{1, 0, 0, 0, 1, 0, 0, 0, 1},
      mRootPos(),
      mSyncPos(),
      mSyncRot(TQuatF::Identity()),
      mForceSync(false) {}

CAnimLayerList::~CAnimLayerList() { Done(); }

// Attaches the list to the object's hierarchy. A null object tears everything down; a new root is
// passed on to the existing base and layers, which stay; the first root creates the base.
void CAnimLayerList::RegisterObj(CScnObj* object) {
    if (object == nullptr) {
        Done();
        return;
    }
    CHierarchyRoot* root = object->GetNode() != nullptr ? object->GetNode()->GetRoot() : nullptr;
    // Also the way out for an object without a node on a fresh list: both roots are null and no
    // base is made.
    if (root == mRoot) return;
    mRoot = root;
    if (mBase != nullptr) {
        mBase->ResetNode(root);
        for (auto& entry : mLayers) entry.second->ResetNode(root);
        return;
    }
    mBase = new CHierarchyAnimBase();
    if (mBase == nullptr) return;
    // The list's own reference, given back in Done.
    mBase->AddRef();
    mBase->Init(root);
}

CScnObj* CAnimLayerList::GetObj() const {
    return mRoot != nullptr && mRoot->GetFrame() != nullptr ? mRoot->GetFrame()->AsObj() : nullptr;
}

void CAnimLayerList::Done() {
    mRoot = nullptr;
    if (CHierarchyAnimBase* base = mBase) {
        // Cleared before the base is shut down, so a call that comes back into the list meanwhile
        // finds no base. A second Done finds nothing left to release.
        mBase = nullptr;
        base->Done();
        base->Release();
    }
    // The map stores plain pointers, so each layer's reference is released by hand before the
    // entries go.
    for (auto& entry : mLayers) {
        entry.second->Done();
        entry.second->Release();
    }
    mLayers.destroyall();
}

// Creates a layer under `name` and takes the list's reference. A name already in use has its layer
// replaced, and the old one lives on only if someone else holds it.
CAnimLayer* CAnimLayerList::NewLayer(const TName& name) {
    CAnimLayer* layer = new CAnimLayer();
    if (layer == nullptr) return nullptr;
    layer->AddRef();
    // Adds the name if it is missing; the check on `old` relies on a new slot being null.
    CAnimLayer*& slot = mLayers[name];
    CAnimLayer* old = slot;
    slot = layer;
    if (old != nullptr) old->Release();
    layer->Init(mRoot);
    return layer;
}

CAnimLayer* CAnimLayerList::CreateLayer(const TName& name, float weight) {
    CAnimLayer* layer = NewLayer(name);
    if (layer == nullptr) return nullptr;
    TDefaultAddLayerFunc func{weight};
    layer->SetDescriptor(TDescCallback(&func, &TDefaultAddLayerFunc::Callback));
    return layer;
}

CAnimLayer* CAnimLayerList::CreateLayer(const TName& name, const res::CResRef& descriptor) {
    CAnimLayer* layer = NewLayer(name);
    if (layer != nullptr) layer->SetDescriptor(descriptor);
    return layer;
}

CAnimLayer* CAnimLayerList::CreateLayer(const TName& name, const TDescCallback& callback) {
    CAnimLayer* layer = NewLayer(name);
    if (layer != nullptr) layer->SetDescriptor(callback);
    return layer;
}

CAnimLayer* CAnimLayerList::GetLayer(const TName& name) const {
    const auto* entry = mLayers.find(name);
    return entry != nullptr ? entry->second : nullptr;
}

void CAnimLayerList::DestroyLayer(const TName& name) {
    auto* entry = mLayers.find(name);
    if (entry == nullptr) return;
    // Read before the erase, which ends the life of the entry.
    CAnimLayer* layer = entry->second;
    mLayers.erase(name);
    if (layer != nullptr) layer->Release();
}

int CAnimLayerList::GetSynchroTime() const {
    if (mBase == nullptr || mBase->IsIdle()) return kNoSync;
    int t = mBase->GetSynchroTime();
    for (const auto& entry : mLayers) {
        const int layer = entry.second->GetSynchroTime();
        if (layer < t) t = layer;
    }
    return t;
}

// Advances in pieces that end at synchronisation points and writes the output once, at the end.
// With 40 ms and a point at 25, it runs 25, asks again, and runs the other 15 if the next point
// lies beyond that.
void CAnimLayerList::Update(int ms) {
    if (mBase == nullptr || mBase->IsIdle()) return;
    int step = GetSynchroTime();
    for (int cuts = 0; step <= ms && cuts < kMaxCuts; ++cuts) {
        // A point already passed counts as now; a negative step would lengthen the time left.
        if (step < 0) step = 0;
        UpdateTime(step);
        ms -= step;
        step = mBase->IsIdle() ? kNoSync : GetSynchroTime();
    }
    // Takes whatever time is left, also when the limit on cuts ended the loop.
    UpdateTime(ms > 0 ? ms : 0);
    UpdateOutput();
}

// The base fills the delta first and the layers blend over it, so swapping the two would lose the
// layers' share of the root movement.
void CAnimLayerList::UpdateTime(int ms) {
    if (mBase == nullptr || mBase->IsIdle()) return;
    anm::TTransform delta = anm::TTransform::Identity();
    mBase->UpdateTime(ms, delta);
    for (auto& entry : mLayers) entry.second->UpdateTime(ms, delta);
    anm::AccumulateRoot(mRootRot, mRootRows, mRootPos, delta);
}

void CAnimLayerList::UpdateOutput() {
    if (mBase == nullptr || mBase->IsIdle()) return;
    // The root as the game left it: the outputs below may write its fields.
    const GVec3<float> seenPos = mRoot != nullptr ? mRoot->mLocalPos : GVec3<float>();
    const TQuatF seenRot = mRoot != nullptr ? mRoot->mLocalRot : TQuatF::Identity();
    mBase->UpdateOutput();
    CPropTable table = mBase->GetTable();
    if (!table.HasTable()) return;
    for (auto& entry : mLayers) {
        if (!entry.second->IsFinished()) entry.second->UpdateOutput(table);
    }
    // Entries 0, 1 and 2 must be the root's header, position and rotation before they are written
    // by index. A root that is not skeletal takes part only if mForceSync is set.
    if (mRoot != nullptr && mRoot->IsAnimable() && (mRoot->IsSkeletal() || mForceSync) && table.GetSize() > 2 &&
        table.GetType(0) == CPropTypeBuilder<anmBoneHeader>::Type() &&
        table.GetValue<anmBoneHeader>(0).node == mRoot && !CScnAnim::HiddenObject(mRoot->GetFrame())) {
        // Reconciled against the root as the game left it: the entries are
        // bound to the root's own fields, which the layers' mixers may have
        // written and which step 4 overwrites anyway.
        mRoot->mLocalPos = seenPos;
        mRoot->mLocalRot = seenRot;
        // Copies, because Synchronize may change its arguments and updates mRootPos and mRootRot
        // itself.
        GVec3<float> position = mRootPos;
        TQuatF rotation = mRootRot;
        Synchronize(position, rotation);
        table.SetValue(1, position);
        table.SetValue(2, rotation);
        table.SetModified(1, true);
        table.SetModified(2, true);
    }
    // Comes last, when the mixed values and the root are in their final state.
    mBase->UpdateHierarchy();
}

// Detects moves made by the game by comparing the root with what was written last time. If that
// was x = 5, the game has since set 20 and the animation has reached 6, then 20 wins and later
// movement is added from there. Position and rotation are judged separately.
void CAnimLayerList::Synchronize(GVec3<float>& position, TQuatF& rotation) {
    if (mRoot != nullptr) {
        const GVec3<float>& p = mRoot->mLocalPos;
        const TQuatF& r = mRoot->mLocalRot;
        // An exact comparison is enough, since the root should still hold the very values
        // recorded. The negated form counts a NaN as moved.
        const bool movedPos = !(p.x == mSyncPos.x && p.y == mSyncPos.y && p.z == mSyncPos.z);
        const bool movedRot = !(r.x == mSyncRot.x && r.y == mSyncRot.y && r.z == mSyncRot.z && r.w == mSyncRot.w);
        if (movedPos || movedRot) {
            mRootPos = movedPos ? p : position;
            mRootRot = movedRot ? r : rotation;
            // The rows are another form of mRootRot, and AccumulateRoot takes both, so they must
            // change together.
            anm::RotationRows(mRootRot, mRootRows);
            position = mRootPos;
            rotation = mRootRot;
        }
    }
    // Recorded on each call, moved or not, as the reference for the next comparison.
    mSyncPos = position;
    mSyncRot = rotation;
}

}  // namespace gfx

// --- gfxAnimLayer -----------------------------------------------------------

void gfxAnimLayer::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, int fadeIn,
                                int fadeOut) const {
    if (Bound()) mLayer->SetAnimation(ref, source, fadeIn, fadeOut);
}

void gfxAnimLayer::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, float fadeIn,
                                float fadeOut) const {
    if (Bound()) mLayer->SetAnimation(ref, source, fadeIn, fadeOut);
}

void gfxAnimLayer::AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                                 const anmTransitionInfo& transition, int fadeIn, int fadeOut) const {
    if (Bound()) mLayer->AddTransition(ref, source, transition, fadeIn, fadeOut);
}

void gfxAnimLayer::AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                                 const anmTransitionInfo& transition, float fadeIn, float fadeOut) const {
    if (Bound()) mLayer->AddTransition(ref, source, transition, fadeIn, fadeOut);
}

void gfxAnimLayer::SetFadeOut(int ms) const {
    if (Bound()) mLayer->SetFadeOut(ms);
}

void gfxAnimLayer::CancelFading() const {
    if (Bound()) mLayer->CancelFading();
}

void gfxAnimLayer::CancelFadeIn() const {
    if (Bound()) mLayer->CancelFadeIn();
}

void gfxAnimLayer::CancelFadeOut() const {
    if (Bound()) mLayer->CancelFadeOut();
}

void gfxAnimLayer::ReleaseAnimation() const {
    if (Bound()) mLayer->ReleaseAnimation();
}

void gfxAnimLayer::SetNodeDescriptor(const res::CResRef& ref) const {
    if (Bound()) mLayer->SetDescriptor(ref);
}

void gfxAnimLayer::SetNodeDescriptor(const TDescCallback& callback) const {
    if (Bound()) mLayer->SetDescriptor(callback);
}

// Changes the state that is playing now, not later ones in the queue. The layer's fades pick up
// the new speed at their next update or synchronisation query.
void gfxAnimLayer::SetSpeed(float speed) const {
    if (!Bound() || mLayer->IsIdle()) return;
    if (anm::CAnimState* state = mLayer->GetQueue()->GetState()) state->speed = speed;
}

anmState gfxAnimLayer::GetAnimState() const {
    // A layer can be bound and still have no queue; both cases give a default state.
    if (!Bound() || mLayer->GetQueue() == nullptr) return anmState();
    return anmQueue(mLayer->GetQueue()).GetAnimState();
}

anmQueue gfxAnimLayer::GetAnimQueue() const { return anmQueue(Bound() ? mLayer->GetQueue() : nullptr); }

// Without a layer the answer is 1, full weight, and not 0.
float gfxAnimLayer::GetFadeWeight() const { return Bound() ? mLayer->GetWeight() : 1.0f; }

// --- gfxAnimLayerList -------------------------------------------------------

gfxAnimLayerList::gfxAnimLayerList(gfx::IObjController* controller)
    : gfxAnimLayerList(controller != nullptr && controller->GetType() == dtl::TypeId<gfx::CAnimLayerList>()
                           ? static_cast<gfx::CAnimLayerList*>(controller)
                           : nullptr) {}

gfxAnimation gfxAnimLayerList::GetBaseAnim() const { return gfxAnimation(mList ? mList->GetBaseAnim() : nullptr); }

gfxAnimLayer gfxAnimLayerList::CreateLayer(const TName& name, float weight) const {
    return gfxAnimLayer(mList ? mList->CreateLayer(name, weight) : nullptr);
}

gfxAnimLayer gfxAnimLayerList::CreateLayer(const TName& name, const res::CResRef& descriptor) const {
    return gfxAnimLayer(mList ? mList->CreateLayer(name, descriptor) : nullptr);
}

gfxAnimLayer gfxAnimLayerList::CreateLayer(const TName& name, const TDescCallback& callback) const {
    return gfxAnimLayer(mList ? mList->CreateLayer(name, callback) : nullptr);
}

gfxAnimLayer gfxAnimLayerList::GetLayer(const TName& name) const {
    return gfxAnimLayer(mList ? mList->GetLayer(name) : nullptr);
}

void gfxAnimLayerList::DestroyLayer(const TName& name) const {
    if (mList) mList->DestroyLayer(name);
}

void gfxAnimLayerList::SetForceSync(bool value) const {
    if (mList) mList->SetForceSync(value);
}

bool gfxAnimLayerList::GetForceSync() const { return mList ? mList->GetForceSync() : false; }

}  // namespace vdl
