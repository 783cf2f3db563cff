/*
 * Wires channels, mixer and platform output together and tears them down again. Once Init has
 * opened the output, the output pulls audio by calling CMixer::Process, which drives the voices
 * and through them the channels. Listener setters store the new value and flag the channels, which
 * pick it up in their next hook call on the audio thread. Update runs the other way and releases
 * what that thread has ended.
 */
#include "snd/soft/CDevice.h"

#include "snd/base/CChannelBase.h"
#include "sal/platform/CAudioOut.h"
#include "snd/CMixer.h"

namespace vdl {
namespace snd {

CDevice::CDevice(CAPI* api) : CDeviceBase(api) {}

CDevice::~CDevice() {
    // Channels use both the output's lock and the mixer's voices, so they are reset while both
    // exist. The output is closed before the mixer is deleted because its fill delegate points at
    // the mixer.
    ResetChannels();
    if (mAudioOut != nullptr) {
        mAudioOut->Disable();
        mAudioOut->Close();
        delete mAudioOut;
        mAudioOut = nullptr;
    }
    delete mMixer;
    mMixer = nullptr;
}

bool CDevice::Init() {
    mSupportedChannelCount = kChannelCount;
    mMixer = new CMixer();
    mAudioOut = sal::CAudioOut::CreateSesion();
    if (mMixer == nullptr || mAudioOut == nullptr) {
        return false;
    }
    const sal::CAudioOut::TOutputParams params = mAudioOut->GetBestParams();
    // The mixer must be ready before Open, which takes its parameters and a delegate into it.
    if (!mMixer->Init(params, kChannelCount, true, kMixFrames)) {
        return false;
    }
    if (mAudioOut->Open(mMixer->GetOutputParams(),
                        sal::CAudioOut::TFillDelegate(mMixer, &CMixer::Process)) != 0) {
        return false;
    }
    mAudioOut->Enable();
    return true;
}

void CDevice::Update() {
    // Lowered before the lists are taken: an instance retired after this
    // raises it again for the next update.
    if (!mRetiredPending.load(std::memory_order_acquire) || !mRetiredPending.exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    for (uint32_t i = 0; i < mChannels.size(); ++i) {
        if (mChannels[i]) mChannels[i]->ReleaseEnded();
    }
}

CMixerChannel* CDevice::GetMixerChannel(unsigned index) const {
    return mMixer != nullptr ? mMixer->GetChannel(index) : nullptr;
}

void CDevice::SetMasterVolume(float volume) {
    CDeviceBase::SetMasterVolume(volume);
    if (mMixer != nullptr) {
        // The fraction is dropped: 0.5 becomes 127.
        mMixer->SetVolume(static_cast<unsigned char>(mMasterVolume.load() * 255.0f));
    }
}

void CDevice::MarkChannelsForUpdate() {
    for (uint32_t i = 0; i < mChannels.size(); ++i) {
        if (mChannels[i]) mChannels[i]->SetNeedUpdate(true);
    }
}

void CDevice::SetListenerPosition(const GVec3<float>& position) {
    // An unchanged position must not make every channel recompute its volume and pan.
    if (position == mListenerPosition.load()) {
        return;
    }
    mListenerPosition.store(position);
    MarkChannelsForUpdate();
}

void CDevice::SetListenerAtVector(const GVec3<float>& atVector) {
    if (atVector == mListenerAtVector.load()) {
        return;
    }
    mListenerAtVector.store(atVector);
    MarkChannelsForUpdate();
}

}  // namespace snd
}  // namespace vdl
