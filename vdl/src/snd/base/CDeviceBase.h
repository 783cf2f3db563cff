// A sound device: owns every channel it made (channel i is bound to mixer
// voice i for the device's life), the listener and the master volume.
#pragma once

#include <atomic>
#include <cstdint>

#include "snd/base/AtomicValues.h"
#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "snd/base/CChannelBase.h"
#include "dtl/svector.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace sal {
class CAudioOut;
}
namespace snd {

class CAPI;
class CChannelBase;
class CPlayer;
class CMixerChannel;

class CDeviceBase : public dtl::CRefCount {
public:
    explicit CDeviceBase(CAPI* api);
    ~CDeviceBase() override;

    // Null for an index other than 0 or a device whose Init fails.
    static CDeviceBase* Create(CAPI* api, int index);

    virtual void Update();
    virtual void SetMasterVolume(float volume);
    virtual void SetListenerAtVector(const GVec3<float>& atVector) { (void)atVector; }
    virtual void SetListenerPosition(const GVec3<float>& position) { (void)position; }
    virtual GVec3<float> GetListenerAtVector() const { return mListenerAtVector.load(); }
    virtual GVec3<float> GetListenerPosition() const { return mListenerPosition.load(); }
    virtual void PausePlatform();
    virtual void ResumePlatform();
    // The lock that guards what the mix reads; null when there is none.
    virtual sal::CAudioOut* GetAudioOut() const { return nullptr; }
    // The mixer voice a new channel at `index` drives (software device only).
    virtual CMixerChannel* GetMixerChannel(unsigned index) const {
        (void)index;
        return nullptr;
    }

    CPlayer* GetPlayer(int count, float maxLatency);
    CChannelBase* GetChannel();
    void ResetChannels();

    bool IsOk() const { return mIsOk; }
    uint32_t GetChannelCount() const { return mChannels.size(); }
    uint32_t GetSupportedChannelCount() const { return mSupportedChannelCount; }
    float GetMasterVolume() const { return mMasterVolume.load(); }

    CAPI* mAPI;
    TRelaxedVec3 mListenerPosition;
    TRelaxedVec3 mListenerAtVector;
    TRelaxed<float> mMasterVolume{1.0f};
    bool mIsOk = true;
    uint32_t mSupportedChannelCount = 0;
    dtl::svector<dtl::CRefPtr<CChannelBase>> mChannels;
    // Raised by a channel after it retired an instance (on the audio thread),
    // lowered by the update that takes the channels' retired lists: an update
    // that finds it low has nothing to release.
    std::atomic<bool> mRetiredPending{false};
};

}  // namespace snd
}  // namespace vdl
