/*
 * Plays one animation into a property table. CAnimState holds the settings and a CTimeController
 * clock, which counts in playback milliseconds: at speed 2 it ends after half the animation's
 * length. anmPlayer's updates and seeks move that clock, then WriteOutput turns it into a sample
 * position, refreshes the bindings if needed and has the frames of the bound properties copied or
 * blended into the table. Players are counted on the codec manager, so `binds` and `codecs` must
 * change together with the matching add and release calls. anmState is a view of the state that
 * keeps its owner alive.
 */
#include "anm/CAnimPlayer.h"

#include <cmath>
#include <new>

#include "anm/CAPI.h"
#include "anm/CMemPoolManager.h"
#include "anm/CAnimRes.h"
#include "anm/CCodecMgr.h"
#include "anm/CHeadManager.h"
#include "anm/CPropRegistry.h"

namespace vdl {
namespace anm {

namespace {
// Largest int32_t; stands for a time that does not end.
constexpr int32_t kForever = 2147483647;

// NaN fails both comparisons and gives 0.
float Clamp01(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }

uint32_t ValueRevision(const CPropTableConst& table) {
    return table.HasTable() ? table.GetTable()->mValueCounter : 0u;
}
uint32_t LayoutRevision(const CPropTableConst& table) {
    return table.HasTable() ? table.GetTable()->mStructureCounter : 0u;
}

CHeadManager* HeadManager() { return CAPI::sInstance != nullptr ? CAPI::sInstance->mHeadManager : nullptr; }
}  // namespace

void CTimeController::Init() {
    // `intervals` arrives as the number of samples: 31 samples have 30 gaps between them. 0 stays
    // 0. Without gaps invIntervals is infinite, which SetToSample avoids by handling that case
    // first.
    if (intervals != 0) --intervals;
    endTime = duration;
    invDuration = duration > 0 ? 1.0f / float(duration) : 0.0f;
    invIntervals = 1.0f / float(intervals);
}

void CTimeController::Adopt(float s) {
    if (s == 0.0f || s == speed) return;
    // Reads the animation time at the old speed, then converts it to the new one, so the pose does
    // not jump. With a duration of 2000, time 500 at speed 1 becomes 250 at speed 2 and endTime
    // becomes 1000. A clock at its end takes the full duration instead of the rounded product, so
    // that it is still exactly at endTime afterwards.
    const float reached = time == endTime ? float(duration) : float(time) * std::fabs(speed);
    speed = s;
    const float inverse = 1.0f / std::fabs(s);
    time = TruncateMs(reached * inverse);
    endTime = TruncateMs(std::fabs(inverse * float(duration)));
}

int32_t CTimeController::Update(int32_t step, float s) {
    if (s == 0.0f) return 0;
    // A negative step is a positive one at the opposite speed. INT32_MIN has no positive
    // counterpart, so the largest value takes its place.
    if (step < 0) {
        s = -s;
        step = step == INT32_MIN ? kForever : -step;
    }
    Adopt(s);
    if (speed > 0.0f) {
        const int64_t next = int64_t(time) + step;
        // Stops at the end and returns the part beyond it, times the speed; landing exactly on the
        // end returns 0. The sum is 64-bit so a large step cannot overflow.
        if (next > endTime) {
            time = endTime;
            return TruncateMs(float(next - endTime) * speed);
        }
        time = int32_t(next);
        return 0;
    }
    const int64_t next = int64_t(time) - step;
    // Backwards the end is 0. Both factors are negative, so the result is positive: time 100, step
    // 150 and speed -1 return 50.
    if (next < 0) {
        time = 0;
        return TruncateMs(float(next) * speed);
    }
    time = int32_t(next);
    return 0;
}

bool CTimeController::Loop() {
    // Wraps only when the clock rests on the end it is running towards, judged by the controller's
    // own speed.
    if (speed > 0.0f && time == endTime) {
        time = 0;
        return true;
    }
    if (speed < 0.0f && time == 0) {
        time = endTime;
        return true;
    }
    return false;
}

const CAnimRes* CAnimState::Resource() const {
    return animation.IsOk() ? AsAnimRes(animation.GetRes()) : nullptr;
}

void CAnimState::SetClock(const res::CResRef& ref, const anmSourceInfo& info) {
    start = info.start;
    speed = info.speed;
    loop = info.loop;
    smooth = info.smooth;
    // Starts from a fresh clock. `start` is a fraction of the length: 0.25 of 2000 ms sets the
    // time to 500. The speed is not applied yet; Update or AdoptSpeed rescales the time later,
    // which keeps the fraction.
    controller = CTimeController();
    const CAnimRes* anim = AsAnimRes(ref.GetRes());
    if (anim != nullptr) {
        controller.duration = int32_t(anim->mLengthMs);
        controller.intervals = anim->mDuration;
        controller.Init();
        controller.time = TruncateMs(Clamp01(start) * float(controller.endTime));
    }
}

void CAnimState::UpdateTime(int32_t step) {
    // A looping clock left at its end by the last step wraps before the new step is added.
    if (loop) controller.Loop();
    // Each round ends at an end or returns an overrun; a round that wraps and
    // returns no progress ends the loop too (a clock of length 0).
    for (int round = 0; round < 64; ++round) {
        const int32_t overrun = controller.Update(step, speed);
        if (!loop || overrun <= 0 || controller.endTime <= 0) break;
        controller.Loop();
        step = overrun;
    }
}

float CAnimState::SamplePosition() const {
    const CTimeController& c = controller;
    float p;
    // The end maps exactly to the last sample, with no rounding. Otherwise, with duration 2000, 30
    // intervals, speed 2 and time 250: 250 * 2 / 2000 = 0.25, times 30 is 7.5; without `smooth`
    // that is cut to 7.
    if (c.time == c.endTime) {
        p = float(c.intervals);
    } else {
        p = Clamp01(c.invDuration * (float(c.time) * std::fabs(c.speed))) * float(c.intervals);
    }
    return smooth ? p : std::floor(p);
}

int32_t CAnimState::AnimTime() const {
    return controller.time == controller.endTime ? controller.duration
                                                 : TruncateMs(float(controller.time) * std::fabs(controller.speed));
}

float CAnimState::Progress() const {
    if (controller.time == controller.endTime) return 1.0f;
    return Clamp01(float(controller.time) * std::fabs(controller.speed) * controller.invDuration);
}

// Brings the clock to the speed set on the state without a step; anmState's end queries need this
// because SetSpeed stores the number only.
void CAnimState::AdoptSpeed() {
    if (speed != 0.0f && speed != controller.speed) controller.Adopt(speed);
}

void CAnimState::SetToAverage(float fraction) { controller.time = TruncateMs(Clamp01(fraction) * float(controller.endTime)); }

void CAnimState::SetToSample(float sample) {
    // With no intervals the product below could be 0 times infinity. Otherwise sample 15 of 30
    // intervals becomes the fraction 0.5.
    if (controller.intervals == 0) {
        controller.time = 0;
        return;
    }
    const float top = float(controller.intervals);
    const float s = sample > top ? top : (sample > 0.0f ? sample : 0.0f);
    SetToAverage(s * controller.invIntervals);
}

void CAnimState::SetToTime(int32_t ms) {
    const int32_t x = ms < 0 ? 0 : (ms < controller.duration ? ms : controller.duration);
    // `ms` is animation time, so it is divided by the speed: 1000 at speed 2 puts the clock at
    // 500.
    controller.time = TruncateMs(float(x) * (1.0f / std::fabs(controller.speed)));
}

CAnimPlayer* CAnimPlayer::New() {
    if (CAPI::sInstance == nullptr) return nullptr;
    void* memory = CAPI::sInstance->mPools->mAnimPlayers.Alloc();
    return memory != nullptr ? new (memory) CAnimPlayer() : nullptr;
}

CAnimPlayer::~CAnimPlayer() { NotifyPlayerRelease(binds); }

void CAnimPlayer::DeleteMe() {
    this->~CAnimPlayer();
    // Without the library the pool and its pages are gone already.
    if (CAPI::sInstance != nullptr) CAPI::sInstance->mPools->mAnimPlayers.Free(this);
}

void CAnimPlayer::SetSource(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info) {
    const bool same = ref.GetRes() != nullptr && ref.GetRes() == state.animation.GetRes();
    // Has to run before state.animation is replaced, since it compares the old header with the new
    // one. Equal headers let the bindings carry over to the new animation.
    if (!rebind && !same) {
        rebind = anmHeadChunk(state.animation) != anmHeadChunk(res::CResLock(ref));
    }
    state.SetClock(ref, info);
    state.animation = res::CResLock(ref);
    state.head = head;
    // Sample positions are 0 or more, so -1 forces the next WriteOutput to write.
    lastSample = -1.0f;
    const CAnimRes* anim = state.Resource();
    if (anim != nullptr) {
        if (same) return;
        // Release goes to the old codec manager and add to the new one, so the assignment has to
        // sit between them. Bindings that no longer fit are dropped, and TestBinding makes new
        // ones.
        NotifyPlayerRelease(binds);
        codecs = anim->mCodecMgr;
        if (!rebind) {
            NotifyPlayerAdd(binds);
        } else {
            binds = TBinds();
        }
    } else {
        NotifyPlayerRelease(binds);
        codecs = nullptr;
        binds = TBinds();
    }
}

void CAnimPlayer::SetSource(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info,
                            const TBinds& list) {
    const bool same = ref.GetRes() != nullptr && ref.GetRes() == state.animation.GetRes();
    rebind = false;
    state.SetClock(ref, info);
    state.animation = res::CResLock(ref);
    state.head = head;
    lastSample = -1.0f;
    const CAnimRes* anim = state.Resource();
    if (anim != nullptr) {
        if (same) {
            // Both calls reach the same codec manager here. Adding first keeps the count of a
            // property used by both lists from reaching 0 in between.
            NotifyPlayerAdd(list);
            NotifyPlayerRelease(binds);
            binds = list;
        } else {
            NotifyPlayerRelease(binds);
            codecs = anim->mCodecMgr;
            binds = list;
            NotifyPlayerAdd(binds);
        }
    } else if (!same) {
        NotifyPlayerRelease(binds);
        codecs = nullptr;
        binds = TBinds();
    }
}

void CAnimPlayer::SetOutput(const CPropTableConst& table, bool rebindOutput) {
    if (table.GetPointerRef() != output.GetPointerRef()) {
        output = table;
        // Forgets the last write, so the new table gets filled even at an unchanged position.
        outputStamp = -1;
    }
    rebind = rebindOutput;
}

bool CAnimPlayer::TestBinding() {
    // Bindings stay while they are not flagged, not empty and made for the table's present layout.
    // An empty list is therefore looked up again on each write.
    if (!rebind && binds.GetSize() != 0 && (!output.HasTable() || binds.mPtr->layout == LayoutRevision(output))) {
        rebind = false;
        return false;
    }
    TBinds fresh;
    if (CHeadManager* manager = HeadManager()) {
        fresh = manager->CreateBind(state.head.mHeader, state.head.mIndex, output);
    }
    if (fresh.HasTable()) fresh.mPtr->layout = LayoutRevision(output);
    rebind = false;
    NotifyPlayerAdd(fresh);
    NotifyPlayerRelease(binds);
    binds = fresh;
    return true;
}

void CAnimPlayer::NotifyPlayerAdd(const TBinds& list) {
    if (codecs == nullptr) return;
    for (uint32_t i = 0; i < list.GetSize(); ++i) {
        if (list[i].property >= 0) codecs->OnPlayerAdd(uint32_t(list[i].property));
    }
}

void CAnimPlayer::NotifyPlayerRelease(const TBinds& list) {
    if (codecs == nullptr) return;
    for (uint32_t i = 0; i < list.GetSize(); ++i) {
        if (list[i].property >= 0) codecs->OnPlayerRelease(uint32_t(list[i].property));
    }
}

void CAnimPlayer::WriteOutput(float weight) {
    const float p = state.SamplePosition();
    const bool rebound = TestBinding();
    // Nothing to do when the bindings held, no one else has changed the table's values and the
    // sample is the same.
    if (!rebound && outputStamp == int32_t(ValueRevision(output)) && p == lastSample) return;
    if (!output.HasTable()) {
        CPropTableConst::TPointerRef* record = nullptr;
        if (!CPropTableConst::Create(record)) return;
        output = CPropTableConst(record);
        --record->mRefCount;  // the handle took its own reference
    }
    ptable& table = const_cast<ptable&>(*output.GetTable());
    if (weight >= 1.0f) {
        CopyFrames(table, binds, p);
    } else {
        CopyBlendFrames(table, binds, p, weight);
    }
    lastSample = p;
    // Taken after the copy, because CopyAll raises the value counter; an earlier reading would
    // make the next call write again.
    outputStamp = int32_t(ValueRevision(output));
}

void CAnimPlayer::CopyOutput() { WriteOutput(1.0f); }

void CAnimPlayer::BlendOutput(float weight) {
    // Written this way to reject NaN along with 0 and negative weights.
    if (!(weight > 0.0f)) return;
    WriteOutput(weight >= 1.0f ? 1.0f : weight);
}

namespace {
template <bool kBlend>
void CopyAll(CCodecMgr* codecs, ptable& table, const CAnimPlayer::TBinds& list, float position, float weight) {
    const CPropRegistry* registry = CAPI::sInstance != nullptr ? CAPI::sInstance->mPropRegistry : nullptr;
    for (uint32_t i = 0; codecs != nullptr && registry != nullptr && i < list.GetSize(); ++i) {
        CBindGrp<TBindAnim>::TInfo& info = list[i];
        if (info.binds.size() == 0 || info.property < 0) continue;
        CAnimProvider* provider = codecs->Provider(uint32_t(info.property));
        const CPropRegistry::TTypeData* type = registry->TypeOfRecord(uint32_t(info.property));
        if (provider == nullptr || type == nullptr || provider->users <= 0) continue;
        // The provider belongs to the animation's codec manager, not to this player, so its frame
        // is rebuilt only if another position was decoded last.
        if (provider->lastTime != position) provider->BuildFrame(position);
        const TArray<const void> frame{provider->frame.data, provider->frame.length, provider->frame.stride};
        const TArray<const TBindAnim> binds{info.binds.data(), info.binds.size(), uint32_t(sizeof(TBindAnim))};
        if (kBlend) {
            type->copyBlendFrame(table, frame, binds, weight);
        } else {
            type->copyFrame(table, frame, binds);
        }
        info.modified = true;
    }
    ++table.mValueCounter;
}
}  // namespace

void CAnimPlayer::CopyFrames(ptable& table, const TBinds& list, float position) {
    CopyAll<false>(codecs, table, list, position, 1.0f);
}

void CAnimPlayer::CopyBlendFrames(ptable& table, const TBinds& list, float position, float weight) {
    CopyAll<true>(codecs, table, list, position, weight);
}

}  // namespace anm

anmPlayer::anmPlayer(const anmPlayer& other) : mPlayer(other.mPlayer) {
    if (mPlayer != nullptr) mPlayer->AddRef();
}
anmPlayer::anmPlayer(const res::CResRef& ref, const anmSourceInfo& info) { SetAnimation(ref, info); }
anmPlayer::anmPlayer(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info) {
    SetAnimation(ref, head, info);
}
anmPlayer::anmPlayer(const res::CResRef& ref, const anmSourceInfo& info, const CPropTableConst& table) {
    SetAnimation(ref, info, table);
}
anmPlayer::anmPlayer(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info,
                     const CPropTableConst& table) {
    SetAnimation(ref, head, info, table);
}
anmPlayer& anmPlayer::operator=(const anmPlayer& other) {
    if (other.mPlayer != nullptr) other.mPlayer->AddRef();
    if (mPlayer != nullptr) mPlayer->Release();
    mPlayer = other.mPlayer;
    return *this;
}
anmPlayer::~anmPlayer() {
    if (mPlayer != nullptr) mPlayer->Release();
    mPlayer = nullptr;
}

bool anmPlayer::Ensure() {
    if (mPlayer == nullptr) {
        mPlayer = anm::CAnimPlayer::New();
        if (mPlayer != nullptr) mPlayer->AddRef();
    }
    return mPlayer != nullptr;
}

void anmPlayer::SetAnimation(const res::CResRef& ref, const anmSourceInfo& info) {
    SetAnimation(ref, anmHeadChunk(res::CResLock(ref)), info);
}

void anmPlayer::SetAnimation(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info) {
    // Refused input leaves the player and its current animation as they are.
    if (anm::AsAnimRes(ref.GetRes()) == nullptr || anm::HeadManager() == nullptr) return;
    if (mPlayer == nullptr) {
        if (!Ensure()) return;
        // Only a new player gets a default table, built from the animation's header; later
        // animations write into the table it already has.
        mPlayer->output = anm::HeadManager()->CreateDefaultTable(head.mHeader, head.mIndex);
        mPlayer->rebind = true;
        mPlayer->outputStamp = -1;
    }
    if (mPlayer->state.head == head) {
        // An equal header means the bindings still fit. The extra handle keeps the list alive
        // while SetSource replaces `binds`.
        const anm::CAnimPlayer::TBinds own = mPlayer->binds;
        mPlayer->SetSource(ref, head, info, own);
    } else {
        mPlayer->SetSource(ref, head, info);
    }
}

void anmPlayer::SetAnimation(const res::CResRef& ref, const anmSourceInfo& info, const CPropTableConst& table) {
    SetAnimation(ref, anmHeadChunk(res::CResLock(ref)), info, table);
}

void anmPlayer::SetAnimation(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info,
                             const CPropTableConst& table) {
    if (!Ensure()) return;
    if (anm::AsAnimRes(ref.GetRes()) == nullptr) return;
    mPlayer->SetSource(ref, head, info);
    mPlayer->SetOutput(table, true);
}

void anmPlayer::SetOutput(const CPropTableConst& table) {
    if (Ensure()) mPlayer->SetOutput(table, true);
}

CPropTableConst anmPlayer::GetOutput() const { return mPlayer != nullptr ? mPlayer->output : CPropTableConst(); }

namespace {
// Valid only for the CAnimPlayer that GetAnimState passes as owner, as the cast is not checked.
anm::CAnimState* PlayerState(dtl::CRefCount* owner) { return static_cast<anm::CAnimPlayer*>(owner)->GetState(); }
}  // namespace

anmState anmPlayer::GetAnimState() const { return mPlayer != nullptr ? anmState(mPlayer, &PlayerState) : anmState(); }

void anmPlayer::SetToAverage(float fraction) {
    if (mPlayer == nullptr) return;
    mPlayer->state.SetToAverage(fraction);
    mPlayer->CopyOutput();
}
void anmPlayer::SetToSample(float sample) {
    if (mPlayer == nullptr) return;
    mPlayer->state.SetToSample(sample);
    mPlayer->CopyOutput();
}
void anmPlayer::SetToTime(int32_t ms) {
    if (mPlayer == nullptr) return;
    mPlayer->state.SetToTime(ms);
    mPlayer->CopyOutput();
}
void anmPlayer::Update(int32_t step) {
    if (mPlayer == nullptr) return;
    mPlayer->UpdateTime(step);
    mPlayer->CopyOutput();
}

anmState::anmState(const anmState& other) : mOwner(other.mOwner), mGetter(other.mGetter) {
    if (mOwner != nullptr) mOwner->AddRef();
}
anmState::anmState(dtl::CRefCount* owner, TGetter getter) : mOwner(owner), mGetter(getter) {
    if (mOwner != nullptr) mOwner->AddRef();
}
anmState& anmState::operator=(const anmState& other) {
    if (other.mOwner == mOwner && other.mGetter == mGetter) return *this;
    if (other.mOwner != nullptr) other.mOwner->AddRef();
    if (mOwner != nullptr) mOwner->Release();
    mOwner = other.mOwner;
    mGetter = other.mGetter;
    return *this;
}
anmState::~anmState() {
    if (mOwner != nullptr) mOwner->Release();
}

resFileId anmState::GetFile() const {
    const anm::CAnimState* s = Resolve();
    const anm::CAnimRes* anim = s != nullptr ? s->Resource() : nullptr;
    return anim != nullptr ? anim->mSourceId : resFileId();
}
int anmState::GetNumSamples() const {
    const anm::CAnimState* s = Resolve();
    // Intervals plus one: 30 intervals are 31 samples. An animation of a single sample has no
    // intervals and reports 0.
    return s == nullptr || s->controller.intervals == 0 ? 0 : int(s->controller.intervals + 1);
}
int anmState::GetDuration() const {
    const anm::CAnimState* s = Resolve();
    return s != nullptr ? s->controller.duration : 0;
}
float anmState::GetSpeed() const {
    const anm::CAnimState* s = Resolve();
    return s != nullptr ? s->speed : 0.0f;
}
bool anmState::GetLoop() const {
    const anm::CAnimState* s = Resolve();
    return s != nullptr && s->loop;
}
bool anmState::GetSmooth() const {
    const anm::CAnimState* s = Resolve();
    return s != nullptr && s->smooth;
}
int anmState::GetAnimTime() const {
    const anm::CAnimState* s = Resolve();
    return s != nullptr ? s->AnimTime() : 0;
}
float anmState::GetAnimAverage() const {
    const anm::CAnimState* s = Resolve();
    return s != nullptr ? s->Progress() : 0.0f;
}
bool anmState::IsFinished() const {
    anm::CAnimState* s = Resolve();
    if (s == nullptr) return true;
    if (s->loop || s->speed == 0.0f) return false;
    // The query is const but may rescale the clock, so that time and endTime belong to the speed
    // being tested.
    s->AdoptSpeed();
    return (s->speed > 0.0f && s->controller.time == s->controller.endTime) ||
           (s->speed < 0.0f && s->controller.time == 0);
}
int anmState::GetTimeToEnd() const {
    anm::CAnimState* s = Resolve();
    if (s == nullptr) return 0;
    if (s->speed == 0.0f) return anm::kForever;
    s->AdoptSpeed();
    // Playback time rather than animation time: duration 2000 at speed 2 with the clock at 250
    // leaves 1000 - 250 = 750. Looping is not considered.
    return s->speed > 0.0f ? s->controller.endTime - s->controller.time : s->controller.time;
}
void anmState::SetSpeed(float speed) {
    if (anm::CAnimState* s = Resolve()) s->speed = speed;
}
void anmState::SetLoop(bool loop) {
    if (anm::CAnimState* s = Resolve()) s->loop = loop;
}
void anmState::SetSmooth(bool smooth) {
    if (anm::CAnimState* s = Resolve()) s->smooth = smooth;
}
void anmState::SetTime(int ms) {
    // Moves the clock only; unlike anmPlayer::SetToTime, it leaves the output table as it is until
    // the player's next write.
    if (anm::CAnimState* s = Resolve()) s->SetToTime(ms);
}
void anmState::SetAnimAverage(float fraction) {
    if (anm::CAnimState* s = Resolve()) s->SetToAverage(fraction);
}

}  // namespace vdl
