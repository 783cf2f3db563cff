/*
 * Holds the settings of one play of a sound and reports changes to the channel that queues it.
 * Volume and position changes only raise the channel's update flag, while pitch and loop changes
 * also alter the length, so they mark the cached duration dirty and have the channel recompute its
 * finish time under the audio lock. Times and stopping are handed to the channel.
 */
#include "snd/base/CInstance.h"

#include "snd/base/CChannelBase.h"
#include "snd/base/CSoundBase.h"
#include "snd/base/TAudioSafeRegion.h"

namespace vdl {
namespace snd {

// Pitch and volume are copied from the sound's defaults here, so a later change of those defaults
// does not reach this instance.
CInstance::CInstance(CChannelBase* channel, CSoundBase* sound, float startOffset)
    : mChannel(channel),
      mSound(sound),
      mPitch(sound != nullptr ? sound->mDefaultPitch : 1.0f),
      mVolume(sound != nullptr ? sound->mDefaultVolume : 1.0f),
      mStartOffset(startOffset) {}

CInstance::~CInstance() = default;

double CInstance::GetDuration() {
    if (mDurationDirty) {
        const double base = double(mSound ? mSound->mDuration : 0.0f) / double(mPitch.load());
        double duration = base;
        if (mLoop) {
            // A 3 second sound at pitch 1.5 lasts 2 seconds; looped 4 times it gives 8, and looped
            // with count 0 it gives 200.
            duration *= mLoopCount > 0 ? double(mLoopCount) : 100.0;
        }
        mDuration = duration;
        mDurationDirty = false;
    }
    return mDuration;
}

float CInstance::GetPendingTime() const {
    // A waiting or stopped instance reads 0, because the channel's time belongs to whatever it is
    // playing.
    return GetState() == eInstancePlaying && mChannel != nullptr ? mChannel->GetPendingTime() : 0.0f;
}

float CInstance::GetCurrentTime() const {
    return GetState() == eInstancePlaying && mChannel != nullptr ? mChannel->GetCurrentTime() : 0.0f;
}

void CInstance::SetVolume(float volume) {
    mVolume = volume;
    if (GetState() == eInstancePlaying && mChannel != nullptr) mChannel->SetNeedUpdate(true);
}

void CInstance::SetPosition(const GVec3<float>& position) {
    mPosition.store(position);
    if (GetState() == eInstancePlaying && mChannel != nullptr) mChannel->SetNeedUpdate(true);
}

void CInstance::SetPitch(float pitch) {
    mPitch = pitch;
    TAudioSafeRegion region(mChannel != nullptr ? mChannel->GetAudioOut() : nullptr);
    // Must come before RecalculateFinishTime, or a duration asked for there would still be the
    // cached one for the old pitch.
    mDurationDirty = true;
    if (mChannel != nullptr) {
        if (GetState() == eInstancePlaying) mChannel->SetNeedUpdate(true);
        mChannel->RecalculateFinishTime();
    }
}

void CInstance::SetLoop(bool loop, int count) {
    TAudioSafeRegion region(mChannel != nullptr ? mChannel->GetAudioOut() : nullptr);
    SetLoopLocked(loop, count);
}

void CInstance::SetLoopLocked(bool loop, int count) {
    mLoop = loop;
    mLoopCount = count;
    mDurationDirty = true;
    if (mChannel != nullptr) {
        if (GetState() == eInstancePlaying) mChannel->SetNeedUpdate(true);
        mChannel->RecalculateFinishTime();
    }
}

void CInstance::Stop() {
    const int state = GetState();
    // A stopped instance has already left the queue, since the channel sets that state as it
    // unlinks, so there is nothing to skip.
    if ((state == eInstanceWaiting || state == eInstancePlaying) && mChannel != nullptr) {
        mChannel->Skip(this);
    }
}

}  // namespace snd
}  // namespace vdl
