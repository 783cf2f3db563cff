/*
 * Samples one bone's position, rotation and scale from an animation and reports them through a
 * stored offset, for playback of root motion. anmRoot is a counted handle to a pooled CRootPlayer,
 * and copies of a handle share that player with its clock. Setting a source registers the player
 * with the animation's codecs; each read then checks the binding, samples if the position has
 * changed and applies the offset. Rebase takes a new offset from the current sample, so
 * Synchronize reads the output before it rebases.
 */
#include "anm/CRootPlayer.h"

#include <cmath>
#include <new>

#include "anm/CAPI.h"
#include "anm/CMemPoolManager.h"
#include "anm/CAnimRes.h"
#include "anm/CCodecMgr.h"
#include "anm/TFrameOps.h"
#include "anm/anmIds.h"

namespace vdl {
namespace anm {

using TQuat = numeric::TQuaternion<float>;

// On entry matrix must hold the rows of rotation, and it does so again on exit because both are
// multiplied by t.rotation on the right. The step's position is turned by the old matrix: with a
// quarter turn about z, a step of (1, 0, 0) adds (0, 1, 0) to position.
void AccumulateRoot(TQuat& rotation, float* matrix, GVec3<float>& position, const TTransform& t) {
    // The copy is needed because the product below writes into matrix while later entries still
    // read the old values.
    float m[9];
    for (int i = 0; i < 9; ++i) m[i] = matrix[i];
    rotation = rotation * t.rotation;
    const GVec3<float>& p = t.position;
    position += GVec3<float>(m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
                             m[6] * p.x + m[7] * p.y + m[8] * p.z);
    float r[9];
    RotationRows(t.rotation, r);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            matrix[3 * row + col] = m[3 * row] * r[col] + m[3 * row + 1] * r[3 + col] + m[3 * row + 2] * r[6 + col];
        }
    }
}

void RotationRows(const TQuat& q, float* rows) {
    const GMat3x4<float> m = q.ToMat3x4();
    for (int row = 0; row < 3; ++row) {
        // Rows of the 3x4 matrix are four floats apart; the fourth of each is left out, so row 1
        // is read from elements 4 to 6.
        for (int col = 0; col < 3; ++col) rows[3 * row + col] = m.m[4 * row + col];
    }
}

// Converting a float outside the int32_t range is undefined, so the ends are clamped first.
// 2147483520 is the largest float below 2^31. NaN gives 0, and other values drop their fraction:
// -1.9 becomes -1.
int32_t TruncateMs(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483647;
    if (v <= -2147483520.0f) return -2147483647;
    return int32_t(v);
}

const TTransform& TTransform::Identity() {
    static const TTransform sIdentity{GVec3<float>(), TQuat::Identity(), GVec3<float>(1.0f, 1.0f, 1.0f)};
    return sIdentity;
}

namespace {
GVec3<float> Apply(const float* m, const GVec3<float>& v) {
    return GVec3<float>(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                        m[6] * v.x + m[7] * v.y + m[8] * v.z);
}
// Requires the frame's stride to equal sizeof(T), so that stepping by T lands on whole elements:
// with a 12-byte T, slot 2 starts at byte 24. On failure out is left untouched.
template <class T>
bool ReadSlot(CAnimProvider* provider, uint32_t slot, T& out) {
    if (provider == nullptr || provider->frame.data == nullptr || slot >= provider->frame.length ||
        provider->frame.stride != sizeof(T)) {
        return false;
    }
    out = LoadValue<T>(static_cast<const uint8_t*>(provider->frame.data) + size_t(slot) * sizeof(T));
    return true;
}
}  // namespace

CRootPlayerBase::CRootPlayerBase() {
    output = TTransform::Identity();
    ResetOffset();
}

void CRootPlayerBase::ResetOffset() {
    offsetRotation = TQuat::Identity();
    RotationRows(offsetRotation, offsetMatrix);
    offsetPosition = GVec3<float>();
}

// Looks the three slots up again when the head changes. The lookups stop at the first one missing,
// so the indices mean something only while bound is true.
bool CRootPlayerBase::UpdateBinding(const CAnimState& state) {
    if (!head.IsEmpty() && state.head == head) return bound;
    head = state.head;
    const anmHeadChunk character = head.FindChunk(gid_Character);
    bound = !character.IsEmpty() && character.FindOffset(gid_Positions, positionIndex) &&
            character.FindOffset(gid_Rotations, rotationIndex) && character.FindOffset(gid_Scales, scaleIndex);
    lastSample = -1.0f;
    // An empty head defeats the early return above, so a failed binding is tried again on the next
    // call.
    if (!bound) head = anmHeadChunk();
    return bound;
}

bool CRootPlayerBase::Sample(const CAnimState& state, float position, GVec3<float>& v, TQuat& r, GVec3<float>& s) {
    const CAnimRes* anim = state.Resource();
    if (anim == nullptr || anim->mCodecMgr == nullptr) return false;
    CCodecMgr* codecs = anim->mCodecMgr;
    for (uint32_t i = 0; i < 3; ++i) {
        CAnimProvider* provider = codecs->Provider(i);
        // Providers belong to the animation, not to this player, so a frame may already stand at
        // this position or have been moved elsewhere by another user. Decoding is skipped when the
        // time matches exactly.
        if (provider != nullptr && provider->users > 0 && provider->lastTime != position) provider->BuildFrame(position);
    }
    return ReadSlot(codecs->Provider(0), positionIndex, v) && ReadSlot(codecs->Provider(1), rotationIndex, r) &&
           ReadSlot(codecs->Provider(2), scaleIndex, s);
}

// The returned reference is to the output member, which later calls overwrite. When binding or
// sampling fails, the last output comes back unchanged.
const TTransform& CRootPlayerBase::GetOutput(const CAnimState& state) {
    const float p = state.SamplePosition();
    // UpdateBinding has to run before the comparison, since it resets lastSample when the head
    // changes.
    if (!UpdateBinding(state) || state.Resource() == nullptr || p == lastSample) return output;
    GVec3<float> v, s;
    TQuat r;
    if (!Sample(state, p, v, r, s)) return output;
    output.position = Apply(offsetMatrix, v) + offsetPosition;
    output.rotation = offsetRotation * r;
    output.scale = s;
    // Set after a successful sample, so that a failed one is retried at the same position.
    lastSample = p;
    return output;
}

void CRootPlayerBase::Rebase(CAnimState& state) {
    if (!UpdateBinding(state) || state.Resource() == nullptr) return;
    if (state.loop) state.controller.Loop();
    state.controller.Update(0, state.speed);
    GVec3<float> v, s;
    TQuat r;
    if (!Sample(state, state.SamplePosition(), v, r, s)) return;
    offsetRotation = r.Conjugate();
    RotationRows(offsetRotation, offsetMatrix);
    offsetPosition = -v;
    output = TTransform::Identity();
}

TTransform CRootPlayerBase::Synchronize(CAnimState& state) {
    // Must be a copy: Rebase resets output to the identity.
    const TTransform result = GetOutput(state);
    Rebase(state);
    return result;
}

// A weight that is zero, negative or NaN returns t, and one of 1 or more returns the sampled
// output whole. In between, position and rotation are blended but scale stays that of t.
TTransform CRootPlayerBase::BlendOutput(const CAnimState& state, const TTransform& t, float weight) {
    if (!UpdateBinding(state) || state.Resource() == nullptr || !(weight > 0.0f)) return t;
    const TTransform& o = GetOutput(state);
    if (weight >= 1.0f) return o;
    TTransform result = t;
    result.position = BlendValue(t.position, o.position, weight);
    result.rotation = BlendValue(t.rotation, o.rotation, weight);
    return result;
}

TTransform CRootPlayerBase::Synchronize(CAnimState& state, const TTransform& t, float weight) {
    // Clamps to 0..1: 1.5 becomes 1, and NaN fails both comparisons and becomes 0. The rebase
    // below happens even at weight 0.
    const float w = weight > 1.0f ? 1.0f : (weight > 0.0f ? weight : 0.0f);
    const TTransform result = BlendOutput(state, t, w);
    Rebase(state);
    return result;
}

// Returns null when there is no library instance or the pool gives no memory. The object lives in
// pool memory, so it must end through DeleteMe and not through delete.
CRootPlayer* CRootPlayer::New() {
    if (CAPI::sInstance == nullptr) return nullptr;
    void* memory = CAPI::sInstance->mPools->mRootPlayers.Alloc();
    return memory != nullptr ? new (memory) CRootPlayer() : nullptr;
}

CRootPlayer::~CRootPlayer() {
    if (codecs != nullptr) codecs->OnTransformRelease();
    codecs = nullptr;
}

void CRootPlayer::DeleteMe() {
    this->~CRootPlayer();
    if (CAPI::sInstance != nullptr) CAPI::sInstance->mPools->mRootPlayers.Free(this);
}

void CRootPlayer::SetSource(const res::CResRef& ref, const anmHeadChunk& newHead, const anmSourceInfo& info) {
    // Has to be worked out before state.animation is overwritten. Setting the same animation again
    // keeps the offset, output and codec registration, and changes just the clock and head.
    const bool same = ref.GetRes() != nullptr && ref.GetRes() == state.animation.GetRes();
    state.SetClock(ref, info);
    state.animation = res::CResLock(ref);
    state.head = newHead;
    const CAnimRes* anim = state.Resource();
    if (anim != nullptr && same) return;
    if (codecs != nullptr) codecs->OnTransformRelease();
    codecs = nullptr;
    if (anim != nullptr && !newHead.IsEmpty()) {
        output = TTransform::Identity();
        ResetOffset();
        lastSample = -1.0f;
        // A non-null codecs records that OnTransformAdd was called; the matching release comes on
        // the next change of animation or in the destructor.
        codecs = anim->mCodecMgr;
        if (codecs != nullptr) codecs->OnTransformAdd();
    }
}

}  // namespace anm

namespace {
// The downcast holds because GetAnimState pairs this function with a CRootPlayer.
anm::CAnimState* RootState(dtl::CRefCount* owner) { return static_cast<anm::CRootPlayer*>(owner)->GetState(); }
bool CanPlay(const res::CResRef& ref) {
    return anm::AsAnimRes(ref.GetRes()) != nullptr && anm::CAPI::sInstance != nullptr &&
           anm::CAPI::sInstance->mHeadManager != nullptr;
}
}  // namespace

anmRoot::anmRoot(const anmRoot& other) : mPlayer(other.mPlayer) {
    if (mPlayer != nullptr) mPlayer->AddRef();
}
anmRoot::anmRoot(const res::CResRef& ref, const anmSourceInfo& info) { SetAnimation(ref, info); }
anmRoot::anmRoot(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info) {
    SetAnimation(ref, head, info);
}
anmRoot& anmRoot::operator=(const anmRoot& other) {
    // Adding before releasing keeps self-assignment sound: with a count of 1, releasing first
    // would end the player that is about to be stored.
    if (other.mPlayer != nullptr) other.mPlayer->AddRef();
    if (mPlayer != nullptr) mPlayer->Release();
    mPlayer = other.mPlayer;
    return *this;
}
anmRoot::~anmRoot() {
    if (mPlayer != nullptr) mPlayer->Release();
}

void anmRoot::SetAnimation(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info) {
    // A reference that cannot be played leaves the current player and its animation as they were.
    if (!CanPlay(ref)) return;
    if (mPlayer == nullptr) {
        mPlayer = anm::CRootPlayer::New();
        if (mPlayer == nullptr) return;
        mPlayer->AddRef();
    }
    mPlayer->SetSource(ref, head, info);
}

void anmRoot::SetAnimation(const res::CResRef& ref, const anmSourceInfo& info) {
    SetAnimation(ref, anmHeadChunk(res::CResLock(ref)), info);
}

anm::TTransform anmRoot::GetOutput() {
    return mPlayer != nullptr ? mPlayer->GetOutput(mPlayer->state) : anm::TTransform::Identity();
}
anm::TTransform anmRoot::SetToAverage(float fraction) {
    if (mPlayer == nullptr) return anm::TTransform::Identity();
    mPlayer->state.SetToAverage(fraction);
    return GetOutput();
}
anm::TTransform anmRoot::SetToSample(float sample) {
    if (mPlayer == nullptr) return anm::TTransform::Identity();
    mPlayer->state.SetToSample(sample);
    return GetOutput();
}
anm::TTransform anmRoot::SetToTime(int32_t ms) {
    if (mPlayer == nullptr) return anm::TTransform::Identity();
    mPlayer->state.SetToTime(ms);
    return GetOutput();
}
anm::TTransform anmRoot::Update(int32_t step) {
    if (mPlayer == nullptr) return anm::TTransform::Identity();
    mPlayer->UpdateTime(step);
    return GetOutput();
}
anmState anmRoot::GetAnimState() const { return mPlayer != nullptr ? anmState(mPlayer, &RootState) : anmState(); }

}  // namespace vdl
