/*
 * Plays queued animations one after another and cross-fades between them. Waiting entries sit in a
 * transition list; when the clock of the active animation reaches an entry's start point, the
 * entry becomes a new link on top of a chain of players, and the old chain hangs below it until
 * the fade ends. Time runs through the queue in sub-steps, down the chain and back up with the
 * root transform, and only then are the property outputs written, bottom link first. The links
 * share the queue's base object, which holds the output table, the accumulated root motion and the
 * callbacks. The handle class at the end counts references to the queue and accepts a null one.
 */
#include "anm/CFadeQueue.h"

#include <cmath>
#include <new>

#include "anm/CAPI.h"
#include "anm/CMemPoolManager.h"
#include "anm/CAnimRes.h"
#include "anm/CCodecMgr.h"
#include "anm/CHeadManager.h"

namespace vdl {
namespace anm {

namespace {
// Largest int32, so it loses each minimum taken against a real time, and an ordinary step compares
// below it and ends the sub-step loops.
constexpr int32_t kNever = 2147483647;

// Clamps to 0..1. A NaN fails both comparisons and comes out as 0.
float Unit(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }

}  // namespace

// Transition queue.

void CTransQueue::Append(const res::CResRef& resource, const anmSourceInfo& source, const anmTransitionInfo& transition) {
    waiting.push_back(TInfo{resource, source, transition});
}

// Milliseconds until the front entry is due. A negative startAt, or no running animation, means at
// once. With startAt 0.75, endTime 2000 and time 1000 the answer is 500; at time 1800 it is -300,
// which a looping animation turns into 1700. Without looping the negative value stands: callers
// step the old animation back by it and the new one gains that time.
int32_t CTransQueue::GetTransitionTime(CAnimState* state) const {
    if (waiting.size() == 0) return kNever;
    const TInfo& e = waiting[0];
    const float a = state != nullptr ? e.transition.startAt : -1.0f;
    if (a < 0.0f) return 0;
    if (state->speed == 0.0f) return kNever;
    // Must come before the clock is read, because time and endTime are expressed at the clock's
    // speed.
    state->AdoptSpeed();
    const CTimeController& c = state->controller;
    int32_t t = state->speed > 0.0f ? TruncateMs(a * float(c.endTime) - float(c.time))
                                    : TruncateMs(float(c.time) - a * float(c.endTime));
    // The point lies in the next cycle of a looping animation. Measured at
    // the clock's speed, as the time is.
    if (t < 0 && state->loop) t += c.endTime;
    return t;
}

// Limits how much of the outgoing animation is left after the start point. With duration 1000,
// startAt 0.5, a positive speed and a maximum of 200, the overlap of 500 is too long, so startAt
// becomes 0.8.
void CTransQueue::CorrectTransTime(TInfo& entry, CAnimState* state) const {
    if (state == nullptr || entry.transition.startAt < 0.0f || entry.source.loop) return;
    const CTimeController& c = state->controller;
    const float share = entry.source.speed > 0.0f ? 1.0f - entry.transition.startAt : entry.transition.startAt;
    const int32_t overlap = TruncateMs(share * float(c.duration));
    if (overlap <= maxTransitionTime) return;
    // The overlap is limited to the maximum: the start point moves later.
    const float limited = float(maxTransitionTime) * c.invDuration;
    entry.transition.startAt = entry.source.speed > 0.0f ? Unit(1.0f - limited) : Unit(limited);
}

// Shortens the fade, which is a fraction of the outgoing animation's duration. With maxBlendTime
// 300 and duration 1200 a fadeLength of 0.5 drops to 0.25. The state must not be null;
// GetTimeCorrection handles that case first.
void CTransQueue::CorrectFadeTime(TInfo& entry, CAnimState* state) const {
    int32_t m = maxBlendTime;
    // A looping source may not fade in for longer than its first pass, counted from its start
    // position in the direction of play.
    if (entry.source.loop) {
        const CAnimRes* anim = AsAnimRes(entry.resource.GetRes());
        const float length = anim != nullptr ? float(anim->mLengthMs) : 0.0f;
        const float start = Unit(entry.source.start);
        const int32_t cycle = TruncateMs(length * (entry.source.speed > 0.0f ? 1.0f - start : start));
        if (cycle < m) m = cycle;
    }
    const CTimeController& c = state->controller;
    // Equal lengths give exactly 1, free of rounding from the inverse, and this also covers zero
    // against zero.
    const float g = m == c.duration ? 1.0f : Unit(float(m) * c.invDuration);
    if (entry.transition.fadeLength > g) entry.transition.fadeLength = g;
    // A looping outgoing animation must not wrap during the fade, so the fade is also held to the
    // part of the cycle left after the start point, or after the current position when the entry
    // starts at once.
    if (state->loop) {
        float l = entry.transition.startAt >= 0.0f ? entry.transition.startAt : state->Progress();
        if (state->speed > 0.0f) l = 1.0f - l;
        if (entry.transition.fadeLength > l) entry.transition.fadeLength = l;
    }
}

CTransQueue::TInfo CTransQueue::GetTimeCorrection(const TInfo& entry, CAnimState* state) const {
    TInfo c = entry;
    if (state == nullptr) {
        // With nothing to fade from, the entry starts immediately, with no fade length.
        c.transition = anmTransitionInfo{-1.0f, 0.0f, 0.0f};
        return c;
    }
    // The order matters: the fade limit reads startAt, which the first call may have moved.
    CorrectTransTime(c, state);
    CorrectFadeTime(c, state);
    return c;
}

// Fade controller.

CFadeController::CFadeController(float start, uint32_t delayMs, uint32_t fadeMs)
    : startWeight(start), fadeTime(int32_t(fadeMs)), delay(int32_t(delayMs)) {
    // Weight gained per millisecond: a start of 0.2 and a fade of 400 ms give 0.002. A zero-length
    // fade gets rate 0 instead of a division by zero.
    weightRate = fadeTime > 0 ? (1.0f - start) * (1.0f / float(fadeTime)) : 0.0f;
    endTime = delay + fadeTime;
}

// Here the fade length is a fraction of the length of the animation passed in. If the resource is
// no animation, the times keep their defaults.
CFadeController::CFadeController(const anmTransitionInfo& transition, const res::CResRef& ref)
    : startWeight(transition.startWeight) {
    const CAnimRes* anim = AsAnimRes(ref.GetRes());
    if (anim != nullptr) {
        fadeTime = endTime = TruncateMs(float(anim->mLengthMs) * transition.fadeLength);
        weightRate = fadeTime > 0 ? (1.0f - startWeight) * (1.0f / float(fadeTime)) : 0.0f;
    }
}

// Moves the fade clock by step, which may be negative, and returns what did not fit: the excess
// past the end, multiplied by speed, or the amount below zero. Speed 0 freezes the fade.
int32_t CFadeController::Update(int32_t step, float s) {
    if (s == 0.0f) return 0;
    const float a = std::fabs(s);
    if (a != speed) {
        // On a speed change the clock is converted to the new scale: with a 400 ms fade at time
        // 100, going from speed 1 to 2 gives time 50 and endTime 200. A finished fade restarts
        // from the full length, so truncation cannot make it unfinished.
        const float n = time == endTime ? float(delay + fadeTime) : float(time) * speed;
        speed = a;
        time = TruncateMs(n * (1.0f / a));
        endTime = TruncateMs(std::fabs((1.0f / a) * float(delay + fadeTime)));
    }
    // The sum is taken in 64 bits because time plus a large step could overflow int32.
    const int64_t next = int64_t(time) + step;
    if (next > endTime) {
        time = endTime;
        return TruncateMs(float(next - endTime) * speed);
    }
    if (next < 0) {
        time = 0;
        return int32_t(-next > kNever ? kNever : -next);
    }
    time = int32_t(next);
    return 0;
}

// Holds the start weight during the delay, then rises linearly. Completion returns exactly 1,
// whatever the rounding of the rate.
float CFadeController::Weight() const {
    if (Complete()) return 1.0f;
    if (time < delay) return startWeight;
    return startWeight + float(time - delay) * weightRate;
}

// Fade players.

CFadeQueueBase::CFadeQueueBase() : rootRotation(numeric::TQuaternion<float>::Identity()) {
    RotationRows(rootRotation, rootMatrix);
}

void CFadeQueueBase::Accumulate(const TTransform& t) { AccumulateRoot(rootRotation, rootMatrix, rootPosition, t); }

// Builds the link in pool memory, so it must be destroyed through Delete and not with a plain
// delete. Returns null without an API instance or when the pool yields nothing.
CFadePlayer* CFadePlayer::New() {
    if (CAPI::sInstance == nullptr) return nullptr;
    void* memory = CAPI::sInstance->mPools->mFadePlayers.Alloc();
    return memory != nullptr ? new (memory) CFadePlayer() : nullptr;
}

void CFadePlayer::Delete(CFadePlayer* player) {
    if (player == nullptr) return;
    player->~CFadePlayer();
    if (CAPI::sInstance != nullptr) CAPI::sInstance->mPools->mFadePlayers.Free(player);
}

CFadePlayer::~CFadePlayer() {
    // Comes before queue is cleared, since RemoveNext needs the queue to report the release.
    // Deleting the next link runs this destructor again, so the whole chain below goes.
    RemoveNext();
    queue = nullptr;
    if (player != nullptr) {
        // The resource is reached through the player's state, so the codec manager is told before
        // the player is destroyed. This balances OnTransformAdd in Init.
        const CAnimRes* anim = player->state.Resource();
        if (anim != nullptr && anim->mCodecMgr != nullptr) anim->mCodecMgr->OnTransformRelease();
        player->~CAnimPlayer();
        if (CAPI::sInstance != nullptr) CAPI::sInstance->mPools->mAnimPlayers.Free(player);
        player = nullptr;
    }
    if (root != nullptr) {
        root->~CRootPlayerBase();
        if (CAPI::sInstance != nullptr) CAPI::sInstance->mPools->mRootBasePlayers.Free(root);
        root = nullptr;
    }
}

// Sets up the link on top of previous and takes ownership of that chain. The output comes from the
// player below if there is one, otherwise from the table.
bool CFadePlayer::Init(CFadeQueueBase* base, const res::CResRef& ref, const anmSourceInfo& source,
                       const anmTransitionInfo& transition, const CPropTable& table, CFadePlayer* previous) {
    queue = base;
    if (player == nullptr) player = CAnimPlayer::New();
    if (player == nullptr) return true;
    const anmHeadChunk head{res::CResLock(ref)};
    if (previous != nullptr && previous->player != nullptr) {
        player->SetOutput(previous->player->output, false);
        // The same header and the same output mean that the binds of the player below fit here
        // too, so they are shared.
        if (previous->player->state.head == head) {
            player->SetSource(ref, head, source, previous->player->binds);
        } else {
            player->SetSource(ref, head, source);
        }
    } else {
        player->SetOutput(table, true);
        player->SetSource(ref, head, source);
    }
    const CAnimRes* anim = player->state.Resource();
    if (root == nullptr && anim != nullptr && anim->mCharacter && CAPI::sInstance != nullptr) {
        void* memory = CAPI::sInstance->mPools->mRootBasePlayers.Alloc();
        if (memory != nullptr) root = new (memory) CRootPlayerBase();
    }
    if (anim != nullptr && anim->mCodecMgr != nullptr) anim->mCodecMgr->OnTransformAdd();
    next = previous;
    if (previous != nullptr) {
        const float length = previous->player != nullptr ? float(previous->player->state.controller.duration) : 0.0f;
        // The fraction refers to the previous animation's duration: 1500 ms with fadeLength 0.2
        // fades for 300 ms.
        const float fadeMs = length * transition.fadeLength;
        fade = CFadeController(transition.startWeight, 0u, fadeMs > 0.0f ? uint32_t(TruncateMs(fadeMs)) : 0u);
    }
    return true;
}

// Advances the fade first, as its end decides whether the chain below still moves or is released.
// The transform is filled from the bottom up: each link with root motion merges its own movement
// into what the links below left in t.
void CFadePlayer::UpdateTime(int32_t step, TTransform& t) {
    if (next != nullptr) {
        fade.Update(step, player != nullptr ? player->state.speed : 1.0f);
        if (fade.time < fade.endTime) {
            next->UpdateTime(step, t);
        } else {
            RemoveNext();
        }
    }
    if (player != nullptr) player->UpdateTime(step);
    // A link without a chain under it moves at full weight.
    if (root != nullptr && player != nullptr) {
        t = root->Synchronize(player->state, t, next != nullptr ? fade.Weight() : 1.0f);
    }
}

// The bottom link overwrites the output and each link above blends over it, so the recursion must
// come before the blend. At weight 0 the result from below stays as it is.
void CFadePlayer::UpdateOutput() {
    if (player == nullptr) return;
    if (next == nullptr) {
        player->CopyOutput();
        return;
    }
    next->UpdateOutput();
    if (fade.Complete()) {
        player->BlendOutput(1.0f);
    } else if (fade.Weight() > 0.0f) {
        player->BlendOutput(fade.Weight());
    }
}

void CFadePlayer::GetRootOutput(TTransform& t) {
    if (root == nullptr || player == nullptr) return;
    if (next == nullptr) {
        t = root->GetOutput(player->state);
        return;
    }
    if (next->root != nullptr) next->GetRootOutput(t);
    const float w = fade.Complete() ? 1.0f : fade.Weight();
    if (w > 0.0f) t = root->BlendOutput(player->state, t, w);
}

void CFadePlayer::SetOutput(const CPropTable& table) {
    for (CFadePlayer* link = this; link != nullptr && link->player != nullptr; link = link->next) {
        // Only the lowest link of a run with common binds passes true; links above it that share
        // those binds pass false.
        const bool shared = link->next != nullptr && link->next->player != nullptr &&
                            link->next->player->binds == link->player->binds;
        link->player->SetOutput(table, !shared);
    }
}

// True when each link that has a player stands at its end: endTime when playing forward, 0 when
// playing backward. One looping or stopped animation keeps the whole chain unfinished.
bool CFadePlayer::IsFinished() const {
    for (const CFadePlayer* link = this; link != nullptr; link = link->next) {
        if (link->player == nullptr) continue;
        CAnimState& s = link->player->state;
        if (s.loop || s.speed == 0.0f) return false;
        s.AdoptSpeed();
        const bool atEnd = s.speed > 0.0f ? s.controller.time == s.controller.endTime : s.controller.time == 0;
        if (!atEnd) return false;
    }
    return true;
}

// Time until the next event at which a root-motion step must be split: a loop wrap or a fade end,
// here or further down. A link without a root player answers kNever and the links below it are not
// asked.
int32_t CFadePlayer::GetSynchroTime() const {
    if (root == nullptr || player == nullptr) return kNever;
    int32_t a = kNever;
    CAnimState& s = player->state;
    if (s.loop && s.speed != 0.0f) {
        s.AdoptSpeed();
        a = s.speed > 0.0f ? s.controller.endTime - s.controller.time : s.controller.time;
    }
    if (next != nullptr) {
        CFadeController& f = const_cast<CFadeController&>(fade);
        if (!f.Complete() && f.Weight() < 1.0f && f.speed != 0.0f) {
            // A step of 0 does not advance the fade; it only converts its clock to the player's
            // speed, so that the time left is comparable with the animation's.
            f.Update(0, std::fabs(s.speed));
            const int32_t left = f.endTime - f.time;
            if (left < a) a = left;
        }
        const int32_t below = next->GetSynchroTime();
        if (below < a) a = below;
    }
    return a;
}

void CFadePlayer::RemoveNext() {
    if (next != nullptr) {
        // The callback runs before the deletion, so the listener still gets a live link.
        if (queue != nullptr && queue->onRelease != nullptr) queue->onRelease(queue->notifyContext, next);
        Delete(next);
        next = nullptr;
    }
    fade = CFadeController();
}

void CFadePlayer::End() {
    RemoveNext();
    queue = nullptr;
}

// Fade queue.

CFadeQueue::~CFadeQueue() {
    CancelActive();
    transitions.waiting.destroyall();
}

void CFadeQueue::SetOutput(const CPropTable& table) {
    if (table.GetPointerRef() == base.output.GetPointerRef()) return;
    base.output = table;
    if (active != nullptr) active->SetOutput(table);
}

// A step of 50 with a loop wrap 20 ms away moves 20 first and then 30, and each part is added to
// the root motion separately. Properties are written once, after the last part.
void CFadeQueue::Update(int32_t step) {
    // Each sub-step ends where an activation, a fade end or a loop wrap of a
    // root-motion animation falls; bounded so that zero-length clocks cannot
    // hold the loop.
    for (int round = 0; round < 256; ++round) {
        int32_t b = transitions.GetTransitionTime(GetState());
        if (active != nullptr) {
            const int32_t synchro = active->GetSynchroTime();
            if (synchro < b) b = synchro;
        }
        if (step < b) break;
        UpdateTime(b);
        step -= b;
        if (b <= 0 && transitions.waiting.size() == 0 && active == nullptr) break;
    }
    UpdateTime(step);
    UpdateOutput();
}

void CFadeQueue::UpdateTime(int32_t step) {
    TTransform t = TTransform::Identity();
    UpdateTime(step, t);
    base.Accumulate(t);
}

// Runs the active animation exactly to the start point, activates the entry and gives the
// remaining time to the new chain. Entries due at once can follow each other within one call.
void CFadeQueue::UpdateTime(int32_t step, TTransform& t) {
    for (int round = 0; round < 256; ++round) {
        const int32_t r = transitions.GetTransitionTime(GetState());
        if (step < r) break;
        if (active != nullptr) active->UpdateTime(r, t);
        if (transitions.waiting.size() != 0) ActiveNext();
        step -= r;
    }
    if (active != nullptr) active->UpdateTime(step, t);
}

void CFadeQueue::UpdateOutput() {
    if (active != nullptr) active->UpdateOutput();
}

int32_t CFadeQueue::GetSynchroTime() {
    int32_t t = transitions.GetTransitionTime(GetState());
    if (active != nullptr) {
        const int32_t synchro = active->GetSynchroTime();
        if (synchro < t) t = synchro;
    }
    return t;
}

void CFadeQueue::ActiveNext() {
    if (transitions.waiting.size() == 0) return;
    // Corrected against the state of the outgoing animation, so this must precede the change of
    // active. The result is a copy and survives the erase below.
    const CTransQueue::TInfo c = transitions.GetTimeCorrection(transitions.waiting[0], GetState());
    transitions.waiting.erase(transitions.waiting.begin());
    // The first animation supplies the output table if none was set; later ones reuse it.
    if (!base.output.HasTable() && CAPI::sInstance != nullptr) {
        base.output = CAPI::sInstance->mHeadManager->CreateDefaultTable(res::CResLock(c.resource));
    }
    CFadePlayer* link = CFadePlayer::New();
    if (link == nullptr) return;
    link->Init(&base, c.resource, c.source, c.transition, base.output, active);
    active = link;
    PrunePlayers();
    if (base.onActivate != nullptr) base.onActivate(base.notifyContext, active);
}

// Keeps at most maxFadePlayers links, with 0 treated as 1. For 2 the walk stops at the second link
// and releases everything below it.
void CFadeQueue::PrunePlayers() {
    const uint32_t n = base.maxFadePlayers == 0 ? 1u : base.maxFadePlayers;
    CFadePlayer* link = active;
    for (uint32_t i = 1; link != nullptr && i < n; ++i) link = link->next;
    if (link != nullptr) link->RemoveNext();
}

void CFadeQueue::CancelActive() {
    if (active == nullptr) return;
    if (base.onRelease != nullptr) base.onRelease(base.notifyContext, active);
    CFadePlayer::Delete(active);
    active = nullptr;
}

bool CFadeQueue::IsFinished() const {
    if (transitions.waiting.size() != 0) return false;
    return active == nullptr || active->IsFinished();
}

uint32_t CFadeQueue::GetNumActive() const {
    uint32_t n = 0;
    for (const CFadePlayer* link = active; link != nullptr; link = link->next) ++n;
    return n;
}

}  // namespace anm

namespace {
// The cast is unchecked, so this function may only be paired with an owner that is a CFadeQueue,
// as GetAnimState does.
anm::CAnimState* QueueState(dtl::CRefCount* owner) { return static_cast<anm::CFadeQueue*>(owner)->GetState(); }
}  // namespace

anmQueue::anmQueue(anm::CFadeQueue* queue) : mQueue(queue) {
    if (mQueue != nullptr) mQueue->AddRef();
}
anmQueue::anmQueue(const anmQueue& other) : anmQueue(other.mQueue) {}
anmQueue& anmQueue::operator=(const anmQueue& other) {
    // The new reference is taken before the old one is released, so assigning a handle to itself
    // cannot destroy the queue.
    if (other.mQueue != nullptr) other.mQueue->AddRef();
    if (mQueue != nullptr) mQueue->Release();
    mQueue = other.mQueue;
    return *this;
}
anmQueue::~anmQueue() {
    if (mQueue != nullptr) mQueue->Release();
}
// Read when an entry is activated: waiting entries follow the new limit, running fades keep their
// length.
void anmQueue::SetMaxBlendTime(int ms) {
    if (mQueue != nullptr) mQueue->transitions.maxBlendTime = ms;
}
int anmQueue::GetMaxBlendTime() const { return mQueue != nullptr ? mQueue->transitions.maxBlendTime : 0; }
void anmQueue::SetMaxTransitionTime(int ms) {
    if (mQueue != nullptr) mQueue->transitions.maxTransitionTime = ms;
}
int anmQueue::GetMaxTransitionTime() const { return mQueue != nullptr ? mQueue->transitions.maxTransitionTime : 0; }
// Takes effect at the next activation, which prunes the chain; links already playing are not cut
// here.
void anmQueue::SetMaxFadePlayers(unsigned int count) {
    if (mQueue != nullptr) mQueue->base.maxFadePlayers = count;
}
unsigned int anmQueue::GetMaxFadePlayers() const { return mQueue != nullptr ? mQueue->base.maxFadePlayers : 0u; }
unsigned int anmQueue::GetNumWaiting() const { return mQueue != nullptr ? mQueue->transitions.waiting.size() : 0u; }
unsigned int anmQueue::GetNumActive() const { return mQueue != nullptr ? mQueue->GetNumActive() : 0u; }
unsigned int anmQueue::GetNumSources() const { return mQueue != nullptr ? mQueue->GetNumSources() : 0u; }
bool anmQueue::IsEmpty() const {
    return mQueue == nullptr || (mQueue->transitions.waiting.size() == 0 && mQueue->active == nullptr);
}
void anmQueue::CancelWaiting() {
    if (mQueue != nullptr) mQueue->transitions.waiting.destroyall();
}
void anmQueue::CancelActive() {
    if (mQueue != nullptr) mQueue->CancelActive();
}
void anmQueue::Cancel() {
    CancelWaiting();
    CancelActive();
}
anmState anmQueue::GetAnimState() const { return mQueue != nullptr ? anmState(mQueue, &QueueState) : anmState(); }

}  // namespace vdl
