/*
 * Plays a queue of instances through one mixer voice, shared between the main thread and the audio
 * thread under the output's lock. Main-thread calls open a TLockScope, change the queue or the
 * voice, and release ended instances once the lock is dropped. On the audio thread the voice calls
 * _MyUpdate from its render loop with the lock already held; that hook retires or loops the head
 * and starts whatever comes next. Code reached from the hook must therefore use the unlocked
 * variants, such as StateUnlocked, because the lock is not recursive.
 */
#include "snd/soft/CChannel.h"

#include "snd/base/CDeviceBase.h"
#include "snd/base/CInstance.h"
#include "snd/base/CSoundBase.h"
#include "snd/base/TAudioSafeRegion.h"
#include "snd/CMixer.h"

namespace vdl {
namespace snd {

// Holds the output's lock for a main-thread operation; on leaving it takes
// the instances the audio thread ended, unlocks, then releases them.
class CChannel::TLockScope {
public:
    explicit TLockScope(CChannel* channel) : mChannel(channel), mOutput(channel->GetAudioOut()) {
        if (mOutput != nullptr) mOutput->Lock();
    }
    // The list is taken under the lock because the audio thread adds to it. The release comes
    // after Unlock so that the audio thread does not wait for it.
    ~TLockScope() {
        CInstance* ended = mChannel->TakeRetired();
        if (mOutput != nullptr) mOutput->Unlock();
        ReleaseRetired(ended);
    }
    TLockScope(const TLockScope&) = delete;
    TLockScope& operator=(const TLockScope&) = delete;

private:
    CChannel* mChannel;
    sal::CAudioOut* mOutput;
};

CChannel::CChannel(CDeviceBase* device) : CChannelBase(device) {}

CChannel::~CChannel() {
    // The scope ends before the base class is destroyed, so its destructor can still take what
    // ResetBody retired.
    TLockScope scope(this);
    ResetBody();
    if (mMixerChannel != nullptr) {
        // The voice belongs to the mixer and stays there after this channel is gone. Its hook
        // holds a plain pointer to the channel, so it must be removed here, under the lock.
        mMixerChannel->SetOnUpdate(CMixerChannel::TOnUpdate());
        mMixerChannel->Stop();
        mMixerChannel = nullptr;
    }
}

void CChannel::ReleaseEnded() {
    // Most frames end nothing: the output's lock is not taken for an empty list.
    if (!HasRetired()) {
        return;
    }
    // The empty scope does the work: its destructor takes and releases the list.
    TLockScope scope(this);
}

sal::CAudioOut* CChannel::GetAudioOut() const { return mDevice != nullptr ? mDevice->GetAudioOut() : nullptr; }

bool CChannel::Init() {
    TAudioSafeRegion region(GetAudioOut());
    if (mDevice == nullptr) {
        return false;
    }
    // The device's current channel count serves as the voice index. With 20 voices the valid
    // indices are 0 to 19, so a count of 20 gives null and Init fails.
    mMixerChannel = mDevice->GetMixerChannel(mDevice->GetChannelCount());
    if (mMixerChannel == nullptr) {
        return false;
    }
    mMixerChannel->SetOnUpdate(CMixerChannel::TOnUpdate(this, &CChannel::_MyUpdate));
    return true;
}

// The lock must be held. A head that has started but has no whole millisecond left counts as
// finishing until the hook retires it, unless the channel is paused, which still reports playing.
int CChannel::StateUnlocked() const {
    if (mHead == nullptr) {
        return eChannelIdle;
    }
    if (!mStarted) {
        return eChannelWaiting;
    }
    if ((mMixerChannel != nullptr && mMixerChannel->GetTimeLeft() > 0) || mPaused) {
        return eChannelPlaying;
    }
    return eChannelFinishing;
}

int CChannel::GetState() const {
    TAudioSafeRegion region(GetAudioOut());
    return StateUnlocked();
}

// Needs a non-null mHead. The factors multiply: attenuation 0.5, instance volume 0.8 and channel
// volume 0.5 give 0.2. A 2D channel skips the position and stays centred at full attenuation.
void CChannel::HeadParams(float& volume, float& pan) const {
    float attenuation = 1.0f;
    pan = 0.0f;
    if (!mIs2D) {
        const GVec3<float> position = mHead->mPosition.load();
        attenuation = ComputeSoundAttenuation(position);
        const GVec3<float> atVector =
            mDevice != nullptr ? mDevice->GetListenerAtVector() : GVec3<float>(0.0f, -1.0f, 0.0f);
        pan = ComputeSoundPanning(position, atVector);
    }
    volume = (attenuation * mHead->mVolume.load()) * mVolume.load();
}

void CChannel::UpdateCaseWaiting() {
    if (mHead == nullptr || mMixerChannel == nullptr) {
        return;
    }
    float volume = 0.0f;
    float pan = 0.0f;
    HeadParams(volume, pan);
    const CSoundBase* sound = mHead->mSound.Get();
    // A missing sound leaves the voice without data, so its time left is 0. The head is still
    // marked playing, and the next hook call can end it like one that ran out.
    mMixerChannel->Play(sound != nullptr ? sound->GetMixerData() : nullptr, volume, mHead->mStartOffset, pan,
                        mHead->mPitch.load());
    mHead->SetState(CInstance::eInstancePlaying);
    // Play has just used the current volume, pan and pitch, so a pending update is already
    // covered.
    mNeedUpdate = false;
    mStarted = true;
    mStartTime = Now();
    RecalculateFinishTime();
}

void CChannel::UpdateCasePlaying() {
    if (!mNeedUpdate || mMixerChannel == nullptr || mHead == nullptr) {
        return;
    }
    float volume = 0.0f;
    float pan = 0.0f;
    HeadParams(volume, pan);
    mMixerChannel->SetParams(volume, pan, mHead->mPitch.load());
    mNeedUpdate = false;
}

// The state test keeps a head that has not started yet, whose time left is also 0, from being
// retired unplayed.
bool CChannel::_MyUpdate() {
    if (mMixerChannel == nullptr) {
        return false;
    }
    // Time left counts whole milliseconds: a rest shorter than that is not played.
    if (mHead != nullptr && mMixerChannel->GetTimeLeft() == 0 &&
        mHead->GetState() == CInstance::eInstancePlaying) {
        // A count of 1 marks the last round, and a count below 1 repeats without end. A count of 3
        // goes to 2, then 1, and the head is retired after its third round.
        if (mHead->mLoop && mHead->mLoopCount != 1) {
            if (mHead->mLoopCount > 1) {
                mHead->SetLoopLocked(true, mHead->mLoopCount - 1);
            }
            mStarted = false;
        } else {
            // Drops the rest shorter than a millisecond, which the voice would otherwise go on
            // rendering if the queue is now empty.
            mMixerChannel->Stop();
            Retire(mHead);
            mStarted = false;
        }
    }
    // After an end or a loop the time left is 0, so the next round starts in this same call and
    // the voice can fill the remainder of the pass without a gap.
    if (mMixerChannel->GetTimeLeft() > 0) {
        UpdateCasePlaying();
    } else {
        UpdateCaseWaiting();
    }
    return mHead != nullptr;
}

CInstance* CChannel::Play(CSoundBase* sound, int policy, float startOffset) {
    TLockScope scope(this);
    return PlayBody(sound, policy, startOffset);
}

void CChannel::Pause() {
    TLockScope scope(this);
    PauseBody();
    // A paused voice neither renders nor calls its hook, so the queue stands still as well.
    if (mMixerChannel != nullptr) mMixerChannel->SetPaused(true);
}

void CChannel::Resume() {
    TLockScope scope(this);
    ResumeBody();
    if (mMixerChannel != nullptr) mMixerChannel->SetPaused(false);
}

void CChannel::Reset() {
    TLockScope scope(this);
    ResetBody();
}

void CChannel::Skip(CInstance* instance) {
    TLockScope scope(this);
    SkipBody(instance);
}

// Takes no lock, so the caller must hold it.
void CChannel::SkipPlayingInstance() {
    if (mMixerChannel != nullptr) {
        // Stop clears the voice's pause flag; a paused channel keeps its voice paused.
        const bool paused = mMixerChannel->IsPaused();
        mMixerChannel->Stop();
        mMixerChannel->SetPaused(paused);
    }
}

float CChannel::GetPendingTime() {
    TLockScope scope(this);
    if (mHead == nullptr) {
        return 0.0f;
    }
    if (mStarted) {
        // A started head counts only with what the voice has left, since its full duration would
        // include time already played.
        const double left = mMixerChannel != nullptr ? mMixerChannel->GetTimeLeft() / 1000.0 : 0.0;
        return float(left + SumDurations(false));
    }
    return float(SumDurations(true));
}

float CChannel::GetCurrentTime() {
    TLockScope scope(this);
    if (mHead == nullptr || !mStarted || mMixerChannel == nullptr) {
        return 0.0f;
    }
    // Measured from the beginning of the data and divided by the pitch: a start offset of 2 s at
    // pitch 2 reads 1 s at once.
    return float(mMixerChannel->GetCurrentTime() / 1000.0);
}

}  // namespace snd
}  // namespace vdl
