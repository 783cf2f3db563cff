#include "snd/soft/CChannel.h"

#include "snd/base/CDeviceBase.h"
#include "snd/base/CInstance.h"
#include "snd/base/CSoundBase.h"
#include "snd/base/TAudioSafeRegion.h"
#include "snd/CMixer.h"

namespace vdl {
namespace snd {

CChannel::CChannel(CDeviceBase* device) : CChannelBase(device) {}

CChannel::~CChannel() {
    TAudioSafeRegion region(GetAudioOut());
    ResetBody();
    if (mMixerChannel != nullptr) {
        mMixerChannel->SetOnUpdate(CMixerChannel::TOnUpdate());
        mMixerChannel->Stop();
        mMixerChannel = nullptr;
    }
}

sal::CAudioOut* CChannel::GetAudioOut() const { return mDevice != nullptr ? mDevice->GetAudioOut() : nullptr; }

bool CChannel::Init() {
    TAudioSafeRegion region(GetAudioOut());
    if (mDevice == nullptr) {
        return false;
    }
    mMixerChannel = mDevice->GetMixerChannel(mDevice->GetChannelCount());
    if (mMixerChannel == nullptr) {
        return false;
    }
    mMixerChannel->SetOnUpdate(CMixerChannel::TOnUpdate(this, &CChannel::_MyUpdate));
    return true;
}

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
    mMixerChannel->Play(sound != nullptr ? sound->GetMixerData() : nullptr, volume, mHead->mStartOffset, pan,
                        mHead->mPitch.load());
    mHead->SetState(CInstance::eInstancePlaying);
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

bool CChannel::_MyUpdate() {
    if (mMixerChannel == nullptr) {
        return false;
    }
    // Time left counts whole milliseconds: a rest shorter than that is not played.
    if (mHead != nullptr && mMixerChannel->GetTimeLeft() == 0 &&
        mHead->GetState() == CInstance::eInstancePlaying) {
        if (mHead->mLoop && mHead->mLoopCount != 1) {
            if (mHead->mLoopCount > 1) {
                mHead->SetLoopLocked(true, mHead->mLoopCount - 1);
            }
            mStarted = false;
        } else {
            mMixerChannel->Stop();
            Remove(mHead);
            mStarted = false;
        }
    }
    if (mMixerChannel->GetTimeLeft() > 0) {
        UpdateCasePlaying();
    } else {
        UpdateCaseWaiting();
    }
    return mHead != nullptr;
}

CInstance* CChannel::Play(CSoundBase* sound, int policy, float startOffset) {
    TAudioSafeRegion region(GetAudioOut());
    return PlayBody(sound, policy, startOffset);
}

void CChannel::Pause() {
    TAudioSafeRegion region(GetAudioOut());
    PauseBody();
    if (mMixerChannel != nullptr) mMixerChannel->SetPaused(true);
}

void CChannel::Resume() {
    TAudioSafeRegion region(GetAudioOut());
    ResumeBody();
    if (mMixerChannel != nullptr) mMixerChannel->SetPaused(false);
}

void CChannel::Reset() {
    TAudioSafeRegion region(GetAudioOut());
    ResetBody();
}

void CChannel::Skip(CInstance* instance) {
    TAudioSafeRegion region(GetAudioOut());
    SkipBody(instance);
}

void CChannel::SkipPlayingInstance() {
    if (mMixerChannel != nullptr) {
        // Stop clears the voice's pause flag; a paused channel keeps its voice paused.
        const bool paused = mMixerChannel->IsPaused();
        mMixerChannel->Stop();
        mMixerChannel->SetPaused(paused);
    }
}

float CChannel::GetPendingTime() {
    TAudioSafeRegion region(GetAudioOut());
    if (mHead == nullptr) {
        return 0.0f;
    }
    if (mStarted) {
        const double left = mMixerChannel != nullptr ? mMixerChannel->GetTimeLeft() / 1000.0 : 0.0;
        return float(left + SumDurations(false));
    }
    return float(SumDurations(true));
}

float CChannel::GetCurrentTime() {
    TAudioSafeRegion region(GetAudioOut());
    if (mHead == nullptr || !mStarted || mMixerChannel == nullptr) {
        return 0.0f;
    }
    return float(mMixerChannel->GetCurrentTime() / 1000.0);
}

}  // namespace snd
}  // namespace vdl
