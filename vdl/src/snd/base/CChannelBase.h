// A channel: a queue of instances played back to back on one voice, with
// its play policy, 3D attenuation and panning, and the time still to run.
// Times are seconds of the engine clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "snd/base/AtomicValues.h"
#include "dtl/CRefCount.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace sal {
class CAudioOut;
}
namespace snd {

class CDeviceBase;
class CInstance;
class CSoundBase;

class CChannelBase : public dtl::CRefCount {
public:
    enum { eChannelQueue = 0, eChannelInterrupt = 1, eChannelIfIdle = 2 };
    enum { eChannelIdle = 0, eChannelWaiting = 1, eChannelPlaying = 2, eChannelFinishing = 3 };

    explicit CChannelBase(CDeviceBase* device);
    ~CChannelBase() override;

    // A new software channel bound to the device's next mixer voice, or null.
    static CChannelBase* Create(CDeviceBase* device);

    virtual int GetState() const { return eChannelIdle; }
    // GetState for callers that hold the lock already.
    virtual int StateUnlocked() const { return GetState(); }
    virtual void UpdateCaseFinishing() {}
    virtual void UpdateCaseWaiting() {}
    virtual void UpdateCasePlaying() {}
    virtual void PausePlatform() {}
    virtual void ResumePlatform() {}
    // The returned instance carries one reference for the caller to adopt.
    virtual CInstance* Play(CSoundBase* sound, int policy, float startOffset);
    virtual void Pause();
    virtual void Resume();
    virtual void Reset();
    virtual void Skip(CInstance* instance);
    virtual void SkipPlayingInstance() {}
    virtual void SetAttenuationDistances(float minDistance, float maxDistance);
    virtual void SetAs2D() { mIs2D = true; }
    virtual float GetPendingTime();
    virtual float GetCurrentTime();
    // The lock over what the mix reads; the base channel has none.
    virtual sal::CAudioOut* GetAudioOut() const { return nullptr; }

    void Update();
    void SetNeedUpdate(bool needUpdate) { mNeedUpdate = needUpdate; }
    void SetVolume(float volume) {
        mVolume = volume;
        mNeedUpdate = true;
    }
    float GetVolume() const { return mVolume; }
    double GetFinishTime() const { return mFinishTime; }
    void RecalculateFinishTime();
    float ComputeSoundAttenuation(const GVec3<float>& position) const;
    float ComputeSoundPanning(const GVec3<float>& position, const GVec3<float>& atVector) const;
    void UpdateCaseFinishingCommon();
    // Drops the instances the audio thread has ended since the last call.
    virtual void ReleaseEnded() { ReleaseRetired(TakeRetired()); }

    bool IsOk() const { return mIsOk; }
    bool IsStarted() const { return mStarted; }
    bool IsPaused() const { return mPaused; }
    bool Is2D() const { return mIs2D; }
    bool NeedsUpdate() const { return mNeedUpdate; }
    uint32_t GetQueueLength() const { return mCount; }
    CInstance* GetHead() const { return mHead; }

    CDeviceBase* mDevice;

protected:
    // Queue operations; under the lock for the software channel.
    void Append(CInstance* instance);
    // Unlinks and releases; sets the state to Stopped. Main thread.
    void Remove(CInstance* instance);
    // Unlinks and sets the state to Stopped, keeping the queue's reference
    // on the retired list: the audio thread never releases an instance (the
    // counts and the engine allocator belong to the main thread).
    void Retire(CInstance* instance);
    // Takes the retired list (under the lock); ReleaseRetired drops it
    // (main thread, after the lock).
    CInstance* TakeRetired();
    // Whether the list holds an instance, read without the lock: one that the
    // audio thread retires during or after the read waits for the next take.
    bool HasRetired() const { return mRetired.load(std::memory_order_acquire) != nullptr; }
    static void ReleaseRetired(CInstance* chain);
    void Unlink(CInstance* instance);
    double SumDurations(bool includeHead);
    static double Now();

    // The unlocked bodies that the software channel wraps in its lock.
    CInstance* PlayBody(CSoundBase* sound, int policy, float startOffset);
    void ResetBody();
    void SkipBody(CInstance* instance);
    void PauseBody();
    void ResumeBody();

    CInstance* mHead = nullptr;
    CInstance* mTail = nullptr;
    std::atomic<CInstance*> mRetired{nullptr};  // linked through mNext; written under the lock
    uint32_t mCount = 0;
    bool mIsOk = true;
    TRelaxed<bool> mStarted{false};
    TRelaxed<bool> mPaused{false};
    double mStartTime = 0.0;
    double mFinishTime = 0.0;
    double mPauseTime = 0.0;
    TRelaxed<bool> mNeedUpdate{false};
    TRelaxed<bool> mIs2D{false};
    TRelaxed<float> mVolume{1.0f};
    TRelaxed<float> mMinDistance{1.0f};
    TRelaxed<float> mMaxDistance{1.0f};
};

}  // namespace snd
}  // namespace vdl
