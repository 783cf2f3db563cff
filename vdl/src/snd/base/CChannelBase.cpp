/*
 * Queues sound instances on a channel and tracks when the queue will have played out. Play appends
 * to a doubly linked list, Skip and Reset take instances out, and Update picks the step for the
 * current state. The list owns one reference to each instance: Remove gives it back at once, while
 * Retire passes it to a second chain, to be released later through TakeRetired and ReleaseRetired.
 * Finish times are absolute seconds on the clock read by Now.
 */
#include "snd/base/CChannelBase.h"

#include <cmath>

#include "snd/base/CDeviceBase.h"
#include "snd/base/CInstance.h"
#include "snd/base/CSoundBase.h"
#include "krt/time/Clock.h"
#include "snd/soft/CChannel.h"

namespace vdl {
namespace snd {

CChannelBase::CChannelBase(CDeviceBase* device) : mDevice(device) {}

// Retired instances are no longer in the queue but still carry its reference, so both chains have
// to be emptied.
CChannelBase::~CChannelBase() {
    while (mHead != nullptr) {
        Remove(mHead);
    }
    ReleaseRetired(TakeRetired());
}

CChannelBase* CChannelBase::Create(CDeviceBase* device) {
    CChannel* channel = new CChannel(device);
    if (channel == nullptr) {
        return nullptr;
    }
    if (!channel->Init()) {
        channel->DeleteMe();
        return nullptr;
    }
    return channel;
}

double CChannelBase::Now() { return krt::time::GetCurrentSec(); }

void CChannelBase::Append(CInstance* instance) {
    instance->AddRef();
    instance->mPrev = mTail;
    instance->mNext = nullptr;
    if (mTail != nullptr) {
        mTail->mNext = instance;
    } else {
        mHead = instance;
    }
    mTail = instance;
    ++mCount;
}

// The links are undone first, because Release may destroy the instance.
void CChannelBase::Remove(CInstance* instance) {
    Unlink(instance);
    instance->Release();
}

// Nothing is released here: the queue's reference moves along with the instance. Unlink has
// cleared mNext, which now links the retired chain, newest first.
void CChannelBase::Retire(CInstance* instance) {
    Unlink(instance);
    instance->mNext = mRetired.load(std::memory_order_relaxed);
    mRetired.store(instance, std::memory_order_release);
    // After the list: an update that sees the flag sees the instance too.
    if (mDevice != nullptr) mDevice->mRetiredPending.store(true, std::memory_order_release);
}

// The whole chain is taken in one step. Acquire pairs with the release store in Retire, so the
// links written before it are visible here.
CInstance* CChannelBase::TakeRetired() {
    return mRetired.exchange(nullptr, std::memory_order_acquire);
}

void CChannelBase::ReleaseRetired(CInstance* chain) {
    while (chain != nullptr) {
        // The next link is read before Release, after which the instance may be gone.
        CInstance* next = chain->mNext;
        chain->mNext = nullptr;
        chain->Release();
        chain = next;
    }
}

// The instance must be in this channel's queue. One with null links that is not in it would pass
// for the sole node and set both head and tail to null.
void CChannelBase::Unlink(CInstance* instance) {
    if (instance->mPrev != nullptr) {
        instance->mPrev->mNext = instance->mNext;
    } else {
        mHead = instance->mNext;
    }
    if (instance->mNext != nullptr) {
        instance->mNext->mPrev = instance->mPrev;
    } else {
        mTail = instance->mPrev;
    }
    instance->mPrev = nullptr;
    instance->mNext = nullptr;
    --mCount;
    instance->SetState(CInstance::eInstanceStopped);
}

double CChannelBase::SumDurations(bool includeHead) {
    double sum = 0.0;
    for (CInstance* node = mHead; node != nullptr; node = node->mNext) {
        if (node == mHead && !includeHead) continue;
        sum += node->GetDuration();
    }
    return sum;
}

// The durations of the whole queue follow one common start: started at 10 with sounds of 2 and 3
// seconds, the channel finishes at 15.
void CChannelBase::RecalculateFinishTime() { mFinishTime = mStartTime + SumDurations(true); }

CInstance* CChannelBase::Play(CSoundBase* sound, int policy, float startOffset) {
    return PlayBody(sound, policy, startOffset);
}

CInstance* CChannelBase::PlayBody(CSoundBase* sound, int policy, float startOffset) {
    // Interrupt empties the channel first. The if-idle policy refuses with null only once mStarted
    // is set, so a queue that is still waiting accepts another sound. Other values simply append.
    if (policy == eChannelInterrupt) {
        ResetBody();
    } else if (policy == eChannelIfIdle && mStarted) {
        return nullptr;
    }
    CInstance* instance = new CInstance(this, sound, startOffset);
    if (instance == nullptr) {
        return nullptr;
    }
    // This must come before Append, which fills mHead. Only the first sound sets the start; later
    // ones extend the same run.
    if (mHead == nullptr) {
        mStartTime = Now();
    }
    instance->SetState(CInstance::eInstanceWaiting);
    Append(instance);
    RecalculateFinishTime();
    // The caller's reference, taken before the audio thread can end it.
    instance->AddRef();
    return instance;
}

void CChannelBase::Reset() { ResetBody(); }

// The playing instance is stopped while it is still linked, then the queue is emptied. mPaused is
// not touched, so a paused channel stays paused.
void CChannelBase::ResetBody() {
    mStarted = false;
    SkipPlayingInstance();
    while (mHead != nullptr) {
        Remove(mHead);
    }
    mStartTime = 0.0;
    mFinishTime = 0.0;
    mNeedUpdate = false;
}

void CChannelBase::Skip(CInstance* instance) { SkipBody(instance); }

void CChannelBase::SkipBody(CInstance* instance) {
    if (instance == nullptr) {
        return;
    }
    if (instance->GetState() == CInstance::eInstancePlaying && instance == mHead) {
        SkipPlayingInstance();
        Remove(mHead);
        mStarted = false;
    } else {
        // The search compares pointers only, so an instance that has already left the queue is
        // ignored. It stops after Remove, since the node may no longer exist.
        for (CInstance* node = mHead; node != nullptr; node = node->mNext) {
            if (node == instance) {
                Remove(node);
                break;
            }
        }
    }
    mFinishTime = mStartTime + SumDurations(true);
}

void CChannelBase::Pause() { PauseBody(); }

void CChannelBase::PauseBody() {
    if (mPaused) {
        return;
    }
    const int state = StateUnlocked();
    // An idle channel has no finish time to shift later, so no pause time is noted; the platform
    // is paused only if something is playing.
    if (state != eChannelIdle) {
        mPauseTime = Now();
        if (state == eChannelPlaying) PausePlatform();
    }
    mPaused = true;
}

void CChannelBase::Resume() { ResumeBody(); }

void CChannelBase::ResumeBody() {
    if (!mPaused) {
        return;
    }
    const int state = StateUnlocked();
    if (state != eChannelIdle) {
        // The finish moves by the length of the pause: due at 15, paused at 12 and resumed at 20,
        // it becomes 23, with 3 seconds left as before.
        mFinishTime += Now() - mPauseTime;
        if (state == eChannelPlaying) ResumePlatform();
    }
    mPaused = false;
    mPauseTime = 0.0;
}

void CChannelBase::SetAttenuationDistances(float minDistance, float maxDistance) {
    mMinDistance = minDistance;
    mMaxDistance = maxDistance;
}

// The subtraction is done in double, as a float could not hold a large clock value finely enough.
// The result is negative once the finish time has passed.
float CChannelBase::GetPendingTime() { return float(mFinishTime - Now()); }

float CChannelBase::GetCurrentTime() {
    if (mHead == nullptr) {
        return 0.0f;
    }
    return float(mHead->GetDuration() - GetPendingTime());
}

void CChannelBase::Update() {
    if (mPaused) {
        return;
    }
    switch (StateUnlocked()) {
        case eChannelPlaying:
            UpdateCasePlaying();
            break;
        case eChannelFinishing:
            UpdateCaseFinishing();
            // The finishing step can change the queue, so the head is looked at afresh. A
            // following instance gets its waiting step in the same update rather than one update
            // later.
            if (mHead != nullptr) {
                UpdateCaseWaiting();
            } else {
                mFinishTime = 0.0;
            }
            break;
        case eChannelWaiting:
            UpdateCaseWaiting();
            break;
        default:
            break;
    }
}

void CChannelBase::UpdateCaseFinishingCommon() {
    if (mHead != nullptr) {
        UpdateCaseWaiting();
    } else {
        mFinishTime = 0.0;
    }
}

float CChannelBase::ComputeSoundAttenuation(const GVec3<float>& position) const {
    const GVec3<float> listener = mDevice != nullptr ? mDevice->GetListenerPosition() : GVec3<float>();
    // Each limit is read once, so that the clamp and the division use the same minimum. With
    // limits 1 and 10, a distance of 5 gives 0.2, anything nearer than 1 gives 1, and anything
    // beyond 10 gives 0.1.
    const float minDistance = mMinDistance;
    const float maxDistance = mMaxDistance;
    float distance = Length(position - listener);
    if (distance < minDistance) distance = minDistance;
    if (distance > maxDistance) distance = maxDistance;
    return distance > 0.0f ? minDistance / distance : 1.0f;
}

// Only the offset in x and y counts. For a unit atVector in that plane the magnitude is the sine
// of the angle between it and the source. With atVector (0, -1, 0), a source 3 to the right in x
// gives magnitude 1 and a turned value of 3, hence -1.
float CChannelBase::ComputeSoundPanning(const GVec3<float>& position, const GVec3<float>& atVector) const {
    if (position.x == 0.0f && position.y == 0.0f && position.z == 0.0f) {
        return 0.0f;
    }
    const GVec3<float> listener = mDevice != nullptr ? mDevice->GetListenerPosition() : GVec3<float>();
    const GVec3<float> r(position.x - listener.x, position.y - listener.y, 0.0f);
    const float length = Length(r);
    // Written as a negation so that a length that is not a number also ends here, before the
    // division.
    if (!(length > 0.0f)) {
        return 0.0f;
    }
    const float magnitude = Length(Cross(r, atVector)) / length;
    float cosine = -atVector.y;
    // Rounding can push a component slightly past 1, where acos returns no number. acos covers
    // only half a turn, so the sign of atVector.x chooses the side.
    if (cosine > 1.0f) cosine = 1.0f;
    if (cosine < -1.0f) cosine = -1.0f;
    float alpha = std::acos(cosine);
    if (atVector.x < 0.0f) alpha = -alpha;
    const float turned = r.x * std::cos(alpha) + r.y * std::sin(alpha);
    return turned > 0.0f ? -magnitude : magnitude;
}

}  // namespace snd
}  // namespace vdl
