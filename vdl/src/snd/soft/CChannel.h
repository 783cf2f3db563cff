// The software channel: drives one mixer voice and advances from that
// voice's hook inside the mixer's pass on the audio thread.
#pragma once

#include "snd/base/CChannelBase.h"

namespace vdl {
namespace snd {

class CMixerChannel;

class CChannel : public CChannelBase {
public:
    explicit CChannel(CDeviceBase* device);
    ~CChannel() override;

    // Takes the device's next mixer voice and hooks it; under the lock.
    bool Init();

    int GetState() const override;
    int StateUnlocked() const override;
    void UpdateCaseWaiting() override;
    void UpdateCasePlaying() override;
    CInstance* Play(CSoundBase* sound, int policy, float startOffset) override;
    void Pause() override;
    void Resume() override;
    void Reset() override;
    void Skip(CInstance* instance) override;
    void SkipPlayingInstance() override;
    float GetPendingTime() override;
    float GetCurrentTime() override;
    void ReleaseEnded() override;
    sal::CAudioOut* GetAudioOut() const override;
    void CheckErrors(const char*) {}

    // The voice's hook (audio thread, lock held): ends or loops the head and
    // starts the next one; true while the queue holds anything.
    bool _MyUpdate();

    CMixerChannel* mMixerChannel = nullptr;

private:
    class TLockScope;
    void HeadParams(float& volume, float& pan) const;
};

}  // namespace snd
}  // namespace vdl
