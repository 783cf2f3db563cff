// The software device: 20 channels mixed by its own mixer into the platform
// output, which it creates, opens and enables.
#pragma once

#include "snd/base/CDeviceBase.h"

namespace vdl {
namespace snd {

class CMixer;

class CDevice : public CDeviceBase {
public:
    static constexpr uint32_t kChannelCount = 20;
    static constexpr unsigned kMixFrames = 4096;

    explicit CDevice(CAPI* api);
    ~CDevice() override;

    bool Init();

    // The channels advance on the audio thread; this only releases the
    // instances they ended since the last call.
    void Update() override;
    // The master level reaches the mixer, which applies it in its next pass.
    void SetMasterVolume(float volume) override;
    void SetListenerAtVector(const GVec3<float>& atVector) override;
    void SetListenerPosition(const GVec3<float>& position) override;
    sal::CAudioOut* GetAudioOut() const override { return mAudioOut; }
    CMixerChannel* GetMixerChannel(unsigned index) const override;

    CMixer* GetMixer() const { return mMixer; }

private:
    void MarkChannelsForUpdate();

    CMixer* mMixer = nullptr;
    sal::CAudioOut* mAudioOut = nullptr;
};

}  // namespace snd
}  // namespace vdl
