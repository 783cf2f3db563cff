// A fixed pool of the device's channels treated as one voice: each play goes
// to the channel that frees soonest, within the player's maximum latency.
#pragma once

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "snd/base/CChannelBase.h"
#include "dtl/svector.h"

namespace vdl {
namespace snd {

class CDeviceBase;
class CChannelBase;
class CInstance;
class CSoundBase;

class CPlayer : public dtl::CRefCount {
public:
    enum { ePlayerDropIfBusy = 0, ePlayerInterrupt = 1 };

    explicit CPlayer(CDeviceBase* device) : mDevice(device) {}
    ~CPlayer() override = default;

    void AddChannel(CChannelBase* channel);
    void SetMaxLatency(double seconds) { mMaxLatency = seconds; }
    // The returned instance carries one reference for the caller to adopt.
    CInstance* Play(CSoundBase* sound, int policy, float startOffset);
    void Pause();
    void Resume();
    void Stop();
    void SetVolume(float volume);
    void SetAttenuationDistances(float minDistance, float maxDistance);

    bool IsOk() const { return mIsOk; }
    bool IsPaused() const { return mPaused; }
    CChannelBase* GetChannelAt(uint32_t index) const { return mChannels[index].Get(); }
    uint32_t GetChannelCount() const { return mChannels.size(); }

    CDeviceBase* mDevice;
    dtl::svector<dtl::CRefPtr<CChannelBase>> mChannels;
    double mMaxLatency = 0.0;
    bool mPaused = false;
    bool mIsOk = true;
};

}  // namespace snd
}  // namespace vdl
