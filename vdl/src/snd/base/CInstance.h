// One play of a sound on a channel. Instances are also the channel's queue
// nodes (mPrev, mNext, changed only under the output's lock).
#pragma once

#include <cstdint>

#include "snd/base/AtomicValues.h"
#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "snd/base/CSoundBase.h"

namespace vdl {
namespace snd {

class CChannelBase;
class CSoundBase;

class CInstance : public dtl::CRefCount {
public:
    enum { eInstanceWaiting = 0, eInstancePlaying = 1, eInstanceStopped = 2 };

    CInstance(CChannelBase* channel, CSoundBase* sound, float startOffset);
    ~CInstance() override;

    // Seconds of all plays at the current pitch (100 plays for an endless
    // loop); cached until pitch or loop change. Under the lock.
    double GetDuration();
    float GetPendingTime() const;
    float GetCurrentTime() const;
    void SetVolume(float volume);
    void SetPosition(const GVec3<float>& position);
    void SetPitch(float pitch);
    void SetLoop(bool loop, int count);
    // The hook's own loop countdown, already under the lock.
    void SetLoopLocked(bool loop, int count);
    void Stop();

    int GetState() const { return mState.load(); }
    void SetState(int state) { mState.store(state); }

    CChannelBase* mChannel;
    dtl::CRefPtr<CSoundBase> mSound;
    TRelaxed<int32_t> mState{eInstanceStopped};
    TRelaxedVec3 mPosition;
    TRelaxed<float> mPitch;
    double mDuration = 0.0;
    TRelaxed<float> mVolume;
    bool mLoop = false;
    int32_t mLoopCount = 0;
    bool mDurationDirty = true;
    float mStartOffset;

    CInstance* mPrev = nullptr;
    CInstance* mNext = nullptr;
};

}  // namespace snd
}  // namespace vdl
